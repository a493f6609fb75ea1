// Times the project-level checks over generated facts: N SQL unit tests (every mode,
// resolving against the scope index), N/4 scenarios, N models in owner trees, and a
// scope index of 2.5 N entries (resources and role-container declarations). Every
// project-level rule is selected. Prints one JSON line per size: the size, the scope
// entries, the faults found and the best of three times in seconds.
//
// usage: vesk_project_rules_bench [N ...]   (default 5000 10000 20000)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "bench/common.hpp"
#include "src/facts/request.hpp"
#include "src/rules/model_rules.hpp"

namespace {

using namespace vesk;

// `word` indexes this list by `i % 16`, so it must keep exactly 16 entries.
const char* kWords[] = {"customer", "order", "payment", "invoice", "shipment", "product", "account", "session",
                        "event", "ledger", "refund", "region", "vendor", "stock", "price", "channel"};
// Indexed everywhere by `i % 4`, so the list must keep four entries.
const char* kDomains[] = {"sales", "finance", "logistics", "marketing"};

std::string word(std::size_t i) { return kWords[i % 16]; }

// For n = 5000 this builds 12,500 scope entries: 9,375 resources (6,250 models, 3,125 functions)
// and 3,125 macro declarations. It then adds 5,000 tests, 1,250 scenarios and 5,000 models. `n * 5
// / 2` rounds down for odd n.
facts::EvaluateRequest make_request(std::size_t n) {
    facts::EvaluateRequest request = facts::make_default_evaluate_request();
    const std::size_t scope_entries = n * 5 / 2;
    // Scope index: half models, a quarter functions, a quarter macro declarations.
    for (std::size_t i = 0; i < scope_entries; ++i) {
        const std::string domain = kDomains[i % 4];
        // The name ends in `i`, so every identity and name in the index is distinct.
        const std::string name = domain + "__" + word(i / 4) + "_" + std::to_string(i);
        if (i % 4 < 2) {
            facts::ScopeResource r;
            r.identity = name;
            r.kind = facts::ScopeResourceKind::Model;
            r.name = name;
            r.path = "models/" + domain + "/mart/" + word(i / 7) + "/" + name + ".sql";
            r.ownership_root = "models";
            request.scope_index.resources.push_back(std::move(r));
        } else if (i % 4 == 2) {
            facts::ScopeResource r;
            r.identity = name;
            r.kind = facts::ScopeResourceKind::Function;
            r.name = name;
            r.path = "functions/" + domain + "/" + name + ".sql";
            r.ownership_root = "functions";
            request.scope_index.resources.push_back(std::move(r));
        } else {
            facts::ScopeDeclaration d;
            d.identity = name;
            d.kind = facts::ScopeDeclarationKind::Macro;
            d.name = name;
            d.path = "macros/" + domain + "/" + word(i / 5) + "/" + word(i / 3) + "_" + std::to_string(i) + ".sql";
            d.role = "macros";
            d.role_root = "macros/" + domain;
            d.bucket_path = word(i / 5);
            d.ownership_root = "macros";
            request.scope_index.declarations.push_back(std::move(d));
        }
    }
    const auto& resources = request.scope_index.resources;
    const auto& declarations = request.scope_index.declarations;
    // `i % 4` chooses the mode: 0 and 1 target models, 2 targets a function, 3 targets a macro.
    // Within one domain a path repeats no `i % 16` and `i / 3` pair, so every source path differs.
    for (std::size_t i = 0; i < n; ++i) {
        facts::SqlTestFact t;
        t.block_index = i % 3;
        t.source_path = "tests/unit/" + std::string(kDomains[i % 4]) + "/test_" + word(i) + "__loads_" +
                        std::to_string(i / 3) + ".sql";
        t.ownership_root = "tests/unit";
        t.explicit_name = word(i) + ": loads " + std::to_string(i / 3);
        switch (i % 4) {
            case 0:
            case 1: {
                t.mode = facts::SqlTestMode::Model;
                // Names spread over the whole index, so look-ups reach its far end.
                t.target_model_names.push_back(resources[(i * 7919) % resources.size()].name);
                // In this case `i` is odd only when `i % 4 == 1`, so those tests name a second
                // target model.
                if (i % 2) t.target_model_names.push_back(resources[(i * 104729) % resources.size()].name);
                break;
            }
            case 2:
                t.mode = facts::SqlTestMode::Udf;
                // The tested resource is drawn from all resources, models and functions alike, not
                // only functions.
                t.tested_resources.push_back({facts::TestedResourceKind::Udf, resources[(i * 31) % resources.size()].name});
                break;
            default:
                t.mode = facts::SqlTestMode::Macro;
                t.tested_resources.push_back(
                    {facts::TestedResourceKind::Macro, declarations[(i * 17) % declarations.size()].name});
                break;
        }
        request.sql_tests.push_back(std::move(t));
    }
    for (std::size_t i = 0; i < n / 4; ++i) {
        facts::SqlScenarioFact s;
        s.source_path = "tests/scenarios/" + word(i) + "__case_" + std::to_string(i) + ".sql";
        s.ownership_root = "tests/scenarios";
        // Odd scenarios carry a description; even ones have none.
        s.description = i % 2 ? std::optional<std::string>("Refund is credited") : std::nullopt;
        request.sql_scenarios.push_back(std::move(s));
    }
    for (std::size_t i = 0; i < n; ++i) {
        facts::Model m;
        // Models set only a path. Models with the same domain and the same `word(i / 4)` and `i %
        // 50` share a directory.
        m.relative_path = "models/" + std::string(kDomains[i % 4]) + "/mart/" + word(i / 4) + "_" +
                          std::to_string(i % 50) + "/m" + std::to_string(i) + ".sql";
        request.models.push_back(std::move(m));
    }
    return request;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes;
    // An argument that is not a number reads as 0, which gives an empty request.
    for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<std::size_t>(std::atol(argv[i])));
    if (sizes.empty()) sizes = {5000, 10000, 20000};

    const char* codes[] = {"QVRTH301", "QVRTH302", "QVRTH303", "QVRTH304", "QVRTH305", "QVRTR500", "QVRTR501",
                           "QVRTR502", "QVRTR503", "QVRTT001", "QVRTT002", "QVRTT003", "QVRTT004", "QVRTT101"};
    // A deque keeps each entry at a fixed address as more are added, so the pointers stored in
    // `selected` stay valid.
    std::deque<facts::RuleMetadata> entries;
    facts::SelectedRuleMap selected;
    for (const char* code : codes) {
        entries.emplace_back().code = code;
        // The map key is the code held in the entry itself.
        selected[entries.back().code] = &entries.back();
    }

    for (std::size_t n : sizes) {
        // The request is built outside the timed runs; only the rule evaluation is timed.
        const facts::EvaluateRequest request = make_request(n);
        std::size_t faults = 0;
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            best = std::min(best, bench::elapsed_seconds([&] {
                                // `faults` keeps the count from the last of the three runs; each
                                // run evaluates the same request.
                                faults = rules::evaluate_project_rules(selected, request).size();
                            }));
        }
        std::printf("{\"tests\":%zu,\"scope_entries\":%zu,\"models\":%zu,\"faults\":%zu,\"seconds\":%.6f}\n", n,
                    request.scope_index.resources.size() + request.scope_index.declarations.size(),
                    request.models.size(), faults, best);
    }
    return 0;
}
