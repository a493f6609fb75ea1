#pragma once
// Shared by the rule suites: a model with its SQL, a selection of rule codes with
// stand-in catalogue entries, and one call of the per-model driver.
//
// A stand-in entry's message is "<code> message" and its remediation
// "<code> remediation", so a test can tell the catalogue's texts from a message the
// rule formats itself. The real catalogue texts are checked end to end in tests/python.

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "src/facts/fault.hpp"
#include "src/facts/request.hpp"
#include "src/facts/selected_rules.hpp"
#include "src/rules/model_rules.hpp"
#include "src/rules/tests/cte_summaries_check.hpp"

namespace vesk::rules::testing {

// Selected rules with stand-in catalogue entries; the entries live as long as this.
class Selection {
public:
    Selection() = default;
    Selection(std::initializer_list<std::string_view> codes) {
        for (std::string_view code : codes) add(code);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

    const facts::RuleMetadata& add(std::string_view code) {
        facts::RuleMetadata& entry = entries_.emplace_back();
        entry.code = std::string(code);
        entry.message = entry.code + " message";
        entry.remediation = entry.code + " remediation";
        map_[entry.code] = &entry;
        return entry;
    }
    const facts::SelectedRuleMap& map() const { return map_; }

private:
    std::deque<facts::RuleMetadata> entries_;  // stable addresses for the map's views
    facts::SelectedRuleMap map_;
};

// The files of the SQL parser's corpus of realistic models, in path order.
inline std::vector<std::filesystem::path> corpus_files() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::filesystem::path(VESK_SOURCE_DIR) / "sql/tests/data/corpus"))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The whole file at `path`.
inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline facts::Model model_with_sql(std::string relative_path, std::string sql) {
    facts::Model model;
    model.relative_path = std::move(relative_path);
    model.query_sql = sql;
    model.authored_sql = std::move(sql);
    return model;
}

// Runs the per-model checks on `model` with the request's configuration.
inline Result<std::vector<facts::Fault>> check_model(const facts::Model& model, const Selection& selection,
                                                     const facts::EvaluateRequest& request = facts::make_default_evaluate_request(),
                                                     bool run_project_rules = true) {
    auto thresholds = compile_threshold_overrides(request.config.threshold_overrides);
    if (!thresholds.ok()) return std::move(thresholds).take_error();
    const ModelRuleContext context{model, request.config, selection.map(), request, *thresholds, run_project_rules};
    // Every test's SQL also checks that the summaries read off the text equal the rendered ones.
    expect_same_cte_summaries(model.query_sql, model.relative_path);
    return evaluate_model_rules(context);
}

// One fault on one line, for comparing lists in tests:
// "QVRTS000 models/a.sql:3:1 message | remediation".
inline std::string describe(const facts::Fault& fault) {
    return fault.code + " " + fault.path + ":" + std::to_string(fault.line) + ":" + std::to_string(fault.column) +
           " " + fault.message + " | " + fault.remediation;
}

inline std::vector<std::string> describe(const std::vector<facts::Fault>& faults) {
    std::vector<std::string> lines;
    for (const facts::Fault& fault : faults) lines.push_back(describe(fault));
    return lines;
}

}  // namespace vesk::rules::testing
