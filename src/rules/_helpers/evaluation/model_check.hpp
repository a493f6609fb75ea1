#pragma once
// What every per-model rule block sees: the model's context, its one parsed query,
// the analysis computed once for all blocks, and the one fault list they append to.
// Also the three fault builders every rule uses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "sql/ast.hpp"
#include "src/facts/fault.hpp"
#include "src/facts/results.hpp"
#include "src/rules/model_rules.hpp"
#include "src/rules/models/analysis.hpp"

namespace vesk::rules {

// A source position: line and column where a construct begins, both from 1.
struct Position {
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    friend bool operator==(const Position&, const Position&) = default;
};

inline Position position_of(sql::Pos pos) { return Position{pos.line, pos.column}; }

// The state one model's checks share. Blocks read everything and only append to
// `faults`; nothing reorders or removes a fault once appended.
struct ModelCheck {
    const ModelRuleContext& context;
    const sql::Query& query;                          // the model's one query
    const std::vector<std::string>& macro_references;  // of the whole query_sql, in text order
    const std::vector<CteSummary>& ctes;              // of the top-level WITH list, in order
    bool passthrough = false;                         // the model only passes one dependency through
    std::vector<facts::Fault>& faults;

    const facts::Model& model() const { return context.model; }
    // The catalogue entry of `code` when it is selected, else null.
    const facts::RuleMetadata* rule(std::string_view code) const;
};

// Whether the model only passes one dependency through: exactly one reference and one
// macro call, exactly one CTE, a passthrough select, and a body that selects plainly
// from a table named exactly like that CTE. The table's name is compared as written in
// the body (quotes kept) with the CTE's name as its summary holds it (quotes removed),
// byte for byte, so "from S" does not name a CTE s. The driver computes it once; it
// gates the minimum-coverage rules.
bool is_passthrough_model(const facts::Model& model, const sql::Query& query,
                          const std::vector<std::string>& macro_references, const std::vector<CteSummary>& ctes);

// A fault of `rule` at `position` (line 1, column 1 without one), with the catalogue's
// message and remediation, on the model's path.
facts::Fault make_rule_fault(const facts::Model& model, const facts::RuleMetadata& rule,
                             std::optional<Position> position);

// make_rule_fault with its message replaced, and its remediation too when one is given.
facts::Fault make_rule_fault_with_message(const facts::Model& model, const facts::RuleMetadata& rule,
                                          std::optional<Position> position, std::string message,
                                          std::optional<std::string> remediation = std::nullopt);

// A fault with exactly these four texts at line 1, column 1.
facts::Fault make_fault(std::string code, std::string path, std::string message, std::string remediation);

}  // namespace vesk::rules
