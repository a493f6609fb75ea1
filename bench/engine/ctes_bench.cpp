// One model of many CTEs, evaluated with every rule (cache off, the project
// fingerprint given, best of three by processor time), with the CTEs written on one
// line (minified SQL, as generators write it) and one to a line. The rules place each
// CTE in the text by its line and column, so a text of one long line costs what a
// text of many short ones costs only when that placing walks the text once. Prints
// one JSON line per size and layout with the seconds taken.
//
// Every CTE but the first reads the one before it and names a label holding a
// two-byte character, so that columns (characters) and bytes part on every CTE after
// the first; the first imports a source. The authored text is the query's, so that
// the literals are looked up in a text as long.
//
// usage: vesk_ctes_bench [N,...]   (default 2000,4000,8000,50000)

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/engine/evaluation_seconds.hpp"

namespace {

// The model's SQL: `ctes` CTEs separated by `separator`, then the final select. The
// request holds it inside a JSON text, so a line break is written "\n".
std::string ctes_sql(std::size_t ctes, std::string_view separator) {
    std::string sql = "with shop_orders as (select * from __source('shop', 'orders'))";
    for (std::size_t i = 1; i < ctes; ++i) {
        const std::string n = std::to_string(i);
        const std::string before = i == 1 ? "shop_orders" : "orders_" + std::to_string(i - 1);
        sql += separator;
        sql += "orders_" + n + " as (select id, amount + " + n + " as amount, 'caf\xc3\xa9 " + n + "' as label from " +
               before + " where amount > 0)";
    }
    sql += " select id, amount, label from ";
    sql += ctes == 1 ? "shop_orders" : "orders_" + std::to_string(ctes - 1);
    return sql;
}

std::string request(std::size_t ctes, std::string_view separator) {
    const std::string sql = ctes_sql(ctes, separator);
    return R"({"config":{"select":["Q"],"cache":{"enabled":false}},"project_fingerprint":"bench",)"
           R"("models":[{"name":"shop__stg__orders",)"
           R"("relative_path":"models/shop/staging/shop__stg__orders.sql","query_sql":")" +
           sql + R"(","authored_sql":")" + sql + R"("}]})";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes;
    for (const char* at = argc > 1 ? argv[1] : "2000,4000,8000,50000"; *at != '\0';) {
        char* end = nullptr;
        const unsigned long size = std::strtoul(at, &end, 10);
        if (end == at || size == 0) {
            std::fprintf(stderr, "usage: vesk_ctes_bench [N,...]\n");
            return 2;
        }
        sizes.push_back(size);
        at = *end == ',' ? end + 1 : end;
    }
    for (const std::size_t size : sizes) {
        for (const auto& [layout, separator] : {std::pair<const char*, std::string_view>{"one_line", ", "},
                                                std::pair<const char*, std::string_view>{"lines", ",\\n"}}) {
            const std::string text = request(size, separator);
            std::printf("{\"input\":\"ctes\",\"layout\":\"%s\",\"size\":%zu,\"bytes\":%zu,\"seconds\":%.6f}\n",
                        layout, size, text.size(), vesk::bench::best_evaluation_seconds(text));
            std::fflush(stdout);
        }
    }
    return 0;
}
