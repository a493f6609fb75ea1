// The cost of the join rules (QVRTJ001, QVRTJ101, QVRTJ002) and the decision rules
// (QVRTH001, QVRTH002) in the per-model checks. Runs every model of a request through
// the per-model driver with nothing selected (parsing and the shared analysis only),
// with the join rules, with the decision rules, and with all five; then the same on
// one generated model whose WHERE holds 100,000 comparisons side by side and whose ON
// holds a chain of 100,000 comparisons nested in one another. Prints one JSON line of
// best-of-three seconds and fault counts.
//
// usage: vesk_join_decision_bench REQUEST

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "bench/common.hpp"
#include "src/facts/request_json.hpp"
#include "src/rules/model_rules.hpp"

namespace {

using vesk::bench::elapsed_seconds;

struct Selection {
    explicit Selection(std::initializer_list<std::string_view> codes) {
        entries.reserve(codes.size());
        for (std::string_view code : codes) {
            auto& entry = entries.emplace_back();
            entry.code = std::string(code);
            entry.message = entry.code;
        }
        for (const auto& entry : entries) map[entry.code] = &entry;
    }
    std::vector<vesk::facts::RuleMetadata> entries;
    vesk::facts::SelectedRuleMap map;
};

struct Figure {
    double seconds = 1e9;
    std::size_t faults = 0;
};

Figure run(const vesk::facts::EvaluateRequest& request, const std::vector<vesk::facts::Model>& models,
           const Selection& selection) {
    const auto thresholds = vesk::rules::compile_threshold_overrides(request.config.threshold_overrides);
    if (!thresholds.ok()) {
        std::fprintf(stderr, "thresholds: %s\n", thresholds.error().c_str());
        std::exit(1);
    }
    Figure figure;
    for (int round = 0; round < 3; ++round) {
        std::size_t faults = 0;
        const double seconds = elapsed_seconds([&] {
            for (const auto& model : models) {
                const vesk::rules::ModelRuleContext context{model, request.config, selection.map, request, *thresholds,
                                                            false};
                auto result = vesk::rules::evaluate_model_rules(context);
                if (!result.ok()) {
                    std::fprintf(stderr, "%s\n", result.error().c_str());
                    std::exit(1);
                }
                faults += result->size();
            }
        });
        figure.seconds = std::min(figure.seconds, seconds);
        figure.faults = faults;
    }
    return figure;
}

vesk::facts::Model long_model() {
    std::string sql = "select case when a.k = 1 then 2 end as c from a join b on a.k = b.k";
    std::string where = "\nwhere a.status = 'x0'";
    for (int i = 1; i < 100000; ++i) {
        sql += " = 1";
        where += " or a.amount > " + std::to_string(i);
    }
    vesk::facts::Model model;
    model.relative_path = "models/long.sql";
    model.query_sql = sql + where;
    model.authored_sql = model.query_sql;
    model.enum_columns = {"status"};
    return model;
}

void print(const char* name, const Figure& figure, bool last = false) {
    std::printf("\"%s\":{\"seconds\":%.6f,\"faults\":%zu}%s", name, figure.seconds, figure.faults, last ? "" : ",");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s REQUEST\n", argv[0]);
        return 2;
    }
    std::string text;
    if (!vesk::bench::read_file(argv[1], text)) return 2;
    auto request = vesk::facts::parse_evaluate_request(text);
    if (!request.ok()) {
        std::fprintf(stderr, "request read failed: %s\n", request.error().c_str());
        return 1;
    }
    const Selection none{};
    const Selection joins{"QVRTJ001", "QVRTJ101", "QVRTJ002"};
    const Selection decisions{"QVRTH001", "QVRTH002"};
    const Selection both{"QVRTJ001", "QVRTJ101", "QVRTJ002", "QVRTH001", "QVRTH002"};
    const std::vector<vesk::facts::Model> long_models{long_model()};

    std::printf("{\"models\":%zu,", request->models.size());
    print("parse_only", run(*request, request->models, none));
    print("joins", run(*request, request->models, joins));
    print("decisions", run(*request, request->models, decisions));
    print("all_five", run(*request, request->models, both));
    print("long_parse_only", run(*request, long_models, none));
    print("long_all_five", run(*request, long_models, both), true);
    std::printf("}\n");
    return 0;
}
