#pragma once
// The CTE summaries read with the model's text (a CTE whose text names no macro is not
// rendered) must equal the summaries that render every CTE, field for field, for every
// WITH of every query of a text. Used on the rules' own SQL (check_model), the parser's
// corpus, and any folders named in VESK_CTE_SUMMARY_DIRS.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sql/parser.hpp"
#include "sql/render.hpp"
#include "src/rules/analysis/queries.hpp"

namespace vesk::rules::testing {

inline void expect_same_cte_summary(const CteSummary& rendered, const CteSummary& read, std::string_view what) {
    EXPECT_EQ(rendered.name, read.name) << what;
    EXPECT_EQ(rendered.imports, read.imports) << what << " CTE " << rendered.name;
    EXPECT_EQ(rendered.issues, read.issues) << what << " CTE " << rendered.name;
    EXPECT_EQ(rendered.position, read.position) << what << " CTE " << rendered.name;
    EXPECT_EQ(rendered.passthrough, read.passthrough) << what << " CTE " << rendered.name;
    EXPECT_EQ(rendered.cte, read.cte) << what << " CTE " << rendered.name;
}

// Compares the two readings for every WITH in `sql` (which need not parse), and checks
// that each CTE name's position leads to the name in the text. Returns the number of
// CTEs compared.
inline std::size_t expect_same_cte_summaries(std::string_view sql, std::string_view what) {
    auto tree = sql::parse(sql);
    if (!tree.ok()) return 0;
    std::size_t compared = 0;
    for (const sql::Statement* statement : tree->statements()) {
        if (!statement->is_query()) continue;
        for (const sql::Query* query : collect_queries(*statement->query)) {
            if (query->with == nullptr) continue;
            const auto ctes = query->with->ctes;
            const std::vector<CteSummary> rendered = summarise_ctes(ctes);
            const std::vector<CteSummary> read = summarise_ctes(ctes, sql);
            EXPECT_EQ(rendered.size(), read.size()) << what;
            if (rendered.size() != read.size()) continue;
            for (std::size_t i = 0; i < rendered.size(); ++i) expect_same_cte_summary(rendered[i], read[i], what);
            for (const sql::Cte* cte : ctes) {
                const auto offset = offset_of_position(sql, cte->name.pos);
                EXPECT_TRUE(offset.has_value()) << what << " CTE " << cte->name.value;
                if (!offset) continue;
                if (cte->name.quote == sql::QuoteStyle::None)
                    EXPECT_EQ(sql.substr(*offset, cte->name.value.size()), cte->name.value) << what;
                else
                    EXPECT_EQ(sql.substr(*offset, 1), sql::render_ident(cte->name).substr(0, 1)) << what;
            }
            compared += ctes.size();
        }
    }
    return compared;
}

}  // namespace vesk::rules::testing
