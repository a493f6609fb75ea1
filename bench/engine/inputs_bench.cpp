// Inputs that could make an evaluation grow faster than its size, each evaluated at
// a size n and at 4n (cache off, best of three by processor time). Prints one JSON
// line per input and size with the seconds taken; the runner prints how much each
// grows for four times its size.
//   select_star_allow  2,000 models of a few CTEs with a SELECT * each (the size of the
//                      engine bench's models), against n patterns of which one lets
//                      half the models through (QVRTS201)
//   enum_columns       one model comparing 10n enum columns, each with a literal, and
//                      declaring those columns as enums (QVRTH001)
//
// usage: vesk_inputs_bench [N]   (default 2000: select_star_allow at 2,000 and 8,000
//                                  patterns, enum_columns at 20,000 and 80,000 columns)

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/engine/evaluation_seconds.hpp"

namespace {

std::string select_star_request(std::size_t patterns) {
    std::string allow = "[";
    for (std::size_t i = 0; i < patterns; ++i) {
        if (i) allow += ",";
        const std::string folder = i + 1 == patterns ? "open" : "closed_" + std::to_string(i);
        allow += R"({"paths":["models/)" + folder + R"(/**"],"reason":"r"})";
    }
    allow += "]";
    std::string models = "[";
    for (std::size_t i = 0; i < 2000; ++i) {
        if (i) models += ",";
        const std::string folder = i % 2 ? "open" : "shut";
        const std::string n = std::to_string(i);
        const std::string sql = "with source as (select * from raw_" + n +
                                "), cleaned as (select id_" + n + ", amount_" + n + ", trim(lower(name_" + n +
                                ")) as name from source where id_" + n + " is not null and amount_" + n +
                                " > 0), final as (select * from cleaned) select * from final";
        models += R"({"relative_path":"models/)" + folder + "/m" + n + R"(.sql","query_sql":")" + sql + R"("})";
    }
    models += "]";
    return R"({"config":{"select":["QVRTS201"],"cache":{"enabled":false},"select_star_allow":)" + allow +
           R"(},"models":)" + models + "}";
}

std::string enum_columns_request(std::size_t columns) {
    std::string sql = "select a from t where ";
    std::string names = "[";
    for (std::size_t i = 0; i < columns; ++i) {
        if (i) {
            sql += " and ";
            names += ",";
        }
        sql += "c" + std::to_string(i) + " = 'v'";
        names += "\"c" + std::to_string(i) + "\"";
    }
    names += "]";
    return R"({"config":{"select":["QVRTH001"],"cache":{"enabled":false}},"models":[{"relative_path":"m.sql",)"
           R"("query_sql":")" + sql + R"(","authored_sql":")" + sql + R"(","enum_columns":)" + names + "}]}";
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
    for (const std::size_t size : {n, 4 * n})
        std::printf("{\"input\":\"select_star_allow\",\"size\":%zu,\"seconds\":%.6f}\n", size,
                    vesk::bench::best_evaluation_seconds(select_star_request(size)));
    for (const std::size_t size : {10 * n, 40 * n})
        std::printf("{\"input\":\"enum_columns\",\"size\":%zu,\"seconds\":%.6f}\n", size,
                    vesk::bench::best_evaluation_seconds(enum_columns_request(size)));
    return 0;
}
