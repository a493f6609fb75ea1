// Column names that promise a type (QVRTN001-QVRTN003): a rule on facts the caller
// hands over with the model rather than on its SQL.

#include <string>
#include <string_view>

#include "src/rules/_helpers/check/model_check.hpp"
#include "src/rules/analysis/text.hpp"
#include "src/rules/naming/rules.hpp"

namespace vesk::rules::checks {
namespace {

struct TypeCheck {
    std::string_view code;
    std::string_view promise;  // what the name implies, as the message says it
};

constexpr TypeCheck kBoolean{"QVRTN001", "BOOLEAN"};
constexpr TypeCheck kTimestamp{"QVRTN002", "a timestamp"};
constexpr TypeCheck kDate{"QVRTN003", "DATE"};

// The family a column name belongs to, or null. Names compare byte for byte without
// folding, and the first family a name belongs to decides, so is_closed_at is only a
// boolean name.
const TypeCheck* promised_type(std::string_view name) {
    if (name.size() < 3) return nullptr;
    if (name.starts_with("is_") || (name.size() >= 4 && (name.starts_with("has_") || name.starts_with("can_"))))
        return &kBoolean;
    if (name.ends_with("_at") || name.ends_with("_ts") || (name.size() >= 10 && name.ends_with("_timestamp")))
        return &kTimestamp;
    if (name.size() >= 5 && name.ends_with("_date")) return &kDate;
    return nullptr;
}

// Whether a column type (ASCII upper-cased) keeps the promise of its name's family.
bool keeps_promise(const TypeCheck& promised, std::string_view upper_type) {
    if (&promised == &kBoolean) return upper_type == "BOOLEAN";
    if (&promised == &kTimestamp) return upper_type.find("TIMESTAMP") != std::string_view::npos;
    return upper_type == "DATE";
}

}  // namespace

Status column_types(ModelCheck& check) {
    for (const facts::Column& column : check.model().columns) {
        // The type is read only for a name that promises one, and the message built only
        // for a selected rule.
        const TypeCheck* promised = promised_type(column.name);
        if (promised == nullptr) continue;
        const std::string upper_type = ascii_uppered(column.type);
        if (keeps_promise(*promised, upper_type)) continue;
        const facts::RuleMetadata* rule = check.rule(promised->code);
        if (rule == nullptr) continue;  // that family's rule is not selected
        std::string message = "column ";
        message += column.name;
        message += " implies ";
        message += promised->promise;
        message += " but is typed ";
        message += upper_type;
        check.faults.push_back(make_rule_fault_with_message(check.model(), *rule, std::nullopt, std::move(message)));
    }
    return {};
}

}  // namespace vesk::rules::checks
