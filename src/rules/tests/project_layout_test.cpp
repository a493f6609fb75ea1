/*
 * Checks how model paths resolve into domain root, level and owner path, and the layer rules
 * QVRTR500 to QVRTR503 from kLayersRules. resolve_model_layout is called directly with split level
 * segments and optional configured roots. layout_faults instead builds a request from model paths,
 * selects codes and renders faults as "CODE path:1:1 message | remediation" lines. Tests cover
 * resolution and ambiguity, rule edge cases, the fixed fault order, thresholds, configured roots
 * and code selection, and the choice of representative model. They also cover very deep paths and
 * the length cap on ambiguity messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/rules/tests/project_support.hpp"

namespace vesk::rules {
namespace {

using testing::describe;

// All four layout rule codes, selected by default.
const std::vector<std::string_view> kLayoutCodes = {"QVRTR500", "QVRTR501", "QVRTR502", "QVRTR503"};

// Evaluates the layer rules for an already prepared request. This lets tests change thresholds or
// layout config first.
std::vector<std::string> layout_faults(const facts::EvaluateRequest& request,
                                       const std::vector<std::string_view>& codes = kLayoutCodes) {
    testing::Selection selection;
    testing::select_all(selection, codes);
    return describe(evaluate_family_project_rules(kLayersRules, selection.map(), request));
}

// Builds a default request holding the given model paths, then evaluates it.
std::vector<std::string> layout_faults(const std::vector<std::string>& paths,
                                       const std::vector<std::string_view>& codes = kLayoutCodes) {
    return layout_faults(testing::request_with_models(paths), codes);
}

// Text following the path in every unresolved-model fault. It names the four levels that the
// default request configures, in configured order.
const std::string kUnresolved =
    ":1:1 model does not resolve beneath a configured domain root and level | Move this model beneath one of the "
    "configured levels: staging, intermediate/clean, intermediate/enriched, mart.";

TEST(LayoutResolutionTest, ReadsDomainRootLevelAndOwnerPath) {
    const std::vector<std::string> level_texts = {"staging", "intermediate/clean", "intermediate/enriched", "mart"};
    std::vector<std::vector<std::string_view>> levels;
    // Levels are matched as segment sequences, so "intermediate/clean" must appear as two
    // consecutive directories.
    for (const auto& level : level_texts) levels.push_back(split_segments(level));
    struct Case {
        std::string path;
        LayoutResolution::Kind kind;
        std::string root;
        std::string level;
        std::vector<std::string_view> owners;
    };
    using K = LayoutResolution::Kind;
    // The domain root is every segment between "models" and the level, and may span several, as in
    // finance/payments. The owner path is the directories after the level, excluding the file
    // name.
    const std::vector<Case> cases = {
        {"models/finance/staging/stg_orders.sql", K::Resolved, "finance", "staging", {}},
        {"models/finance/payments/mart/fct_x.sql", K::Resolved, "finance/payments", "mart", {}},
        {"models/finance/intermediate/clean/orders/int_x.sql", K::Resolved, "finance", "intermediate/clean", {"orders"}},
        {"models/f/mart/a/b/x.sql", K::Resolved, "f", "mart", {"a", "b"}},
        {"models/orders.sql", K::Unresolved, "", "", {}},
        {"staging/finance/x.sql", K::Unresolved, "", "", {}},
        {"models/finance/staging.sql", K::Unresolved, "", "", {}},
        {"models/staging/x.sql", K::Unresolved, "", "", {}},  // no domain root before the level
        {"models//staging/x.sql", K::Unresolved, "", "", {}},  // an empty domain root is no root
        {"Models/f/staging/x.sql", K::Unresolved, "", "", {}},
        {"models/f/intermediate/x.sql", K::Unresolved, "", "", {}},  // half a level
    };
    for (const Case& c : cases) {
        // No configured domain roots, so any position where a level matches is a candidate.
        const LayoutResolution r = resolve_model_layout(c.path, levels, {});
        EXPECT_EQ(r.kind, c.kind) << c.path;
        EXPECT_EQ(r.candidate.domain_root, c.root) << c.path;
        EXPECT_EQ(r.candidate.level, c.level) << c.path;
        EXPECT_EQ(r.candidate.owner_path, c.owners) << c.path;
    }
    // Both mart (after root a) and staging (after root a/mart/b) match, giving two candidates
    // labelled "root at level".
    const LayoutResolution ambiguous = resolve_model_layout("models/a/mart/b/staging/x.sql", levels, {});
    EXPECT_EQ(ambiguous.kind, K::Ambiguous);
    EXPECT_EQ(ambiguous.labels, (std::vector<std::string>{"a at mart", "a/mart/b at staging"}));
    // At one position the level texts order the candidates, not the configured order.
    const LayoutResolution same_k = resolve_model_layout(
        "models/a/x/y/f.sql", {split_segments("x/y"), split_segments("x")}, {});
    EXPECT_EQ(same_k.kind, K::Ambiguous);
    EXPECT_EQ(same_k.labels, (std::vector<std::string>{"a at x", "a at x/y"}));
    // Configured roots pick the position of the level.
    const LayoutResolution rooted = resolve_model_layout("models/a/mart/b/staging/x.sql", levels,
                                                         {split_segments("a/mart/b")});
    EXPECT_EQ(rooted.kind, K::Resolved);
    EXPECT_EQ(rooted.candidate.domain_root, "a/mart/b");
    EXPECT_EQ(rooted.candidate.level, "staging");
}

// Each case gives model paths and the full expected fault lines, remediation included.
TEST(LayoutRulesTest, EdgeCases) {
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a plain model", {"models/finance/staging/stg_orders.sql"}, {}},
        {"depth one is allowed", {"models/finance/intermediate/clean/orders/int_x.sql"}, {}},
        {"unresolved",
         {"models/orders.sql", "staging/finance/x.sql", "models/finance/staging.sql"},
         {"QVRTR500 models/orders.sql" + kUnresolved, "QVRTR500 staging/finance/x.sql" + kUnresolved,
          "QVRTR500 models/finance/staging.sql" + kUnresolved}},
        {"too deep",
         {"models/finance/mart/a/b/x.sql"},
         {"QVRTR502 models/finance/mart/a/b/x.sql:1:1 domain finance level mart has ownership depth 2; configured "
          "maximum is 1 | Flatten this path beneath finance/mart, promote part of it into the domain root, or set "
          "vesk.thresholds.max_subdomain_depth to at least 2."}},
        {"ambiguous",
         {"models/a/mart/b/staging/x.sql"},
         {"QVRTR500 models/a/mart/b/staging/x.sql:1:1 model has ambiguous domain-root and level candidates: a at "
          "mart, a/mart/b at staging | Set vesk.layout.domain_roots to the intended normalized roots."}},
        {"depth fault first, then the mixed owner",
         {"models/f/mart/orders/a.sql", "models/f/mart/orders/daily/b.sql"},
         {"QVRTR502 models/f/mart/orders/daily/b.sql:1:1 domain f level mart has ownership depth 2; configured "
          "maximum is 1 | Flatten this path beneath f/mart, promote part of it into the domain root, or set "
          "vesk.thresholds.max_subdomain_depth to at least 2.",
          "QVRTR501 models/f/mart/orders/a.sql:1:1 owner f/mart/orders mixes direct model models/f/mart/orders/a.sql "
          "with child-owned model models/f/mart/orders/daily/b.sql | Keep this owner as a leaf and flatten its child "
          "models, or move every direct model into a meaningfully named child owner."}},
        {"a mixed level folder",
         {"models/f/mart/x.sql", "models/f/mart/orders/y.sql"},
         {"QVRTR501 models/f/mart/x.sql:1:1 owner f/mart mixes direct model models/f/mart/x.sql with child-owned "
          "model models/f/mart/orders/y.sql | Keep this owner as a leaf and flatten its child models, or move every "
          "direct model into a meaningfully named child owner."}},
        {"owner directories sharing a prefix",
         {"models/f/mart/pay_in/a.sql", "models/f/mart/pay_out/b.sql"},
         {"QVRTR503 models/f/mart/pay_in/a.sql:1:1 2 sibling owner directories encode the implicit owner or bucket "
          "pay | Consolidate these siblings beneath pay/, or rename them when the shared token prefix is not a real "
          "concern."}},
        {"domain directories sharing a prefix",
         {"models/fin_core/staging/a.sql", "models/fin_ops/staging/b.sql"},
         {"QVRTR503 models/fin_core/staging/a.sql:1:1 2 sibling domain directories encode the implicit owner or "
          "bucket fin | Consolidate these siblings beneath fin/, or rename them when the shared token prefix is not "
          "a real concern."}},
        {"an empty owner directory is an owner like any other",
         {"models/f/mart//x.sql", "models/f/mart//o/y.sql"},
         {"QVRTR502 models/f/mart//o/y.sql:1:1 domain f level mart has ownership depth 2; configured maximum is 1 | "
          "Flatten this path beneath f/mart, promote part of it into the domain root, or set "
          "vesk.thresholds.max_subdomain_depth to at least 2.",
          "QVRTR501 models/f/mart//x.sql:1:1 owner f/mart/ mixes direct model models/f/mart//x.sql with child-owned "
          "model models/f/mart//o/y.sql | Keep this owner as a leaf and flatten its child models, or move every "
          "direct model into a meaningfully named child owner."}},
        {"no models", {}, {}},
    };
    // The case label goes into the failure message.
    for (const Case& c : cases) EXPECT_EQ(layout_faults(c.paths), c.expected) << c.what;
}

TEST(LayoutRulesTest, FaultOrderIsModelsThenOwnerTreesPreOrderThenDomainTreePostOrder) {
    // Request order for the per-model faults (not sorted); owner trees by (root, level);
    // a node's own owner faults before its children's; domain findings bottom-up.
    const std::vector<std::string> paths = {
        "models/z/mart/x.sql",                      // unresolved? no: resolved, root z
        "models/a.sql",                             // unresolved
        "models/z/mart/o/p/q.sql",                  // depth 2
        "models/z/mart/o/y.sql",                    // o mixes y with p/
        "models/z/mart/o/k_1/m.sql", "models/z/mart/o/k_2/n.sql",  // o: k_1, k_2 share "k"
        "models/d/e_1/staging/s.sql", "models/d/e_2/staging/t.sql",  // domain d: e_1, e_2
        "models/d_x/staging/u.sql",                 // root: d, d_x, z
    };
    std::vector<std::string> codes_and_paths;
    // The code is eight characters plus a space, so the first space from index 9 ends the
    // "path:1:1" location, leaving "CODE path:1:1".
    for (const std::string& line : layout_faults(paths)) codes_and_paths.push_back(line.substr(0, line.find(' ', 9)));
    EXPECT_EQ(codes_and_paths, (std::vector<std::string>{
                                   "QVRTR500 models/a.sql:1:1",
                                   "QVRTR502 models/z/mart/o/p/q.sql:1:1",
                                   "QVRTR502 models/z/mart/o/k_1/m.sql:1:1",
                                   "QVRTR502 models/z/mart/o/k_2/n.sql:1:1",
                                   "QVRTR501 models/z/mart/x.sql:1:1",      // level folder z/mart
                                   "QVRTR501 models/z/mart/o/y.sql:1:1",    // then owner o
                                   "QVRTR503 models/z/mart/o/k_1/m.sql:1:1",
                                   "QVRTR503 models/d/e_1/staging/s.sql:1:1",  // below d first
                                   "QVRTR503 models/d/e_1/staging/s.sql:1:1",  // then the root: d, d_x
                               }));
}

TEST(LayoutRulesTest, ThresholdsRootsAndSelection) {
    facts::EvaluateRequest request = testing::request_with_models(
        {"models/f/mart/pay_in/a.sql", "models/f/mart/pay_out/b.sql", "models/f/mart/x.sql"});
    // A zero prefix minimum switches QVRTR503 off for pay_in and pay_out. A zero depth limit makes
    // a.sql and b.sql (depth 1) each raise 502, and then f/mart still mixes x.sql with its
    // children (501).
    request.config.thresholds["min_shared_owner_prefix_directories"] = 0;
    request.config.thresholds["max_subdomain_depth"] = 0;
    auto faults = layout_faults(request);
    ASSERT_EQ(faults.size(), 3u);
    EXPECT_EQ(faults[0].substr(0, 9), "QVRTR502 ");
    EXPECT_EQ(faults[1].substr(0, 9), "QVRTR502 ");
    EXPECT_EQ(faults[2].substr(0, 9), "QVRTR501 ");

    facts::EvaluateRequest rooted = testing::request_with_models({"models/sales/staging/x.sql", "models/finance/staging/x.sql"});
    // With finance configured as the only root, the sales model cannot resolve.
    rooted.config.layout.domain_roots = {"finance"};
    EXPECT_EQ(layout_faults(rooted), std::vector<std::string>{"QVRTR500 models/sales/staging/x.sql" + kUnresolved});

    // Without QVRTR500 an unresolved or ambiguous model stays out of both trees.
    const std::vector<std::string> paths = {"models/f/mart/x.sql", "models/f/mart/a/mart/b/staging/y.sql",
                                            "models/fin_a/staging/s.sql", "models/fin_b/sources/t.sql"};
    EXPECT_EQ(layout_faults(paths, {"QVRTR501", "QVRTR502", "QVRTR503"}), std::vector<std::string>{});
    // An unselected rule is skipped while the others still see the trees.
    EXPECT_EQ(layout_faults({"models/f/mart/x.sql", "models/f/mart/o/y.sql"}, {"QVRTR501"}).size(), 1u);
    // Neither selected rule applies to these two resolved models, so the result is empty.
    EXPECT_EQ(layout_faults({"models/f/mart/x.sql", "models/f/mart/o/y.sql"}, {"QVRTR500", "QVRTR503"}).size(), 0u);
}

// o_1 has no direct model, so its fault cites a model from child b, which sorts before c. Within b
// it cites w.sql, the first in request order, not the first by name.
TEST(LayoutRulesTest, RepresentativeIsFirstDirectModelElseFirstChildByName) {
    // Owner o_1 holds only children; its representative is found through b/ before c/.
    const auto faults = layout_faults({"models/f/mart/o_2/z.sql", "models/f/mart/o_1/c/y.sql",
                                       "models/f/mart/o_1/b/w.sql", "models/f/mart/o_1/b/v.sql"},
                                      {"QVRTR503"});
    EXPECT_EQ(faults, std::vector<std::string>{
                          "QVRTR503 models/f/mart/o_1/b/w.sql:1:1 2 sibling owner directories encode the implicit owner "
                          "or bucket o | Consolidate these siblings beneath o/, or rename them when the shared token "
                          "prefix is not a real concern."});
}

TEST(LayoutRulesTest, DeepOwnerPathsNeedNoRecursion) {
    // 100,000 nested "d" owners. The test name requires the tree walk to manage this depth without
    // recursing.
    std::string deep = "models/f/mart";
    for (int i = 0; i < 100000; ++i) deep += "/d";
    facts::EvaluateRequest request = testing::request_with_models({deep + "/x.sql", deep + "/d/y.sql", deep + "/e/z.sql"});
    // The depth limit is raised far above the nesting so that 502 stays silent.
    request.config.thresholds["max_subdomain_depth"] = 1000000;
    const auto faults = layout_faults(request);
    ASSERT_EQ(faults.size(), 1u);  // the deepest "d" mixes x.sql with its children
    EXPECT_EQ(faults[0].substr(0, 9), "QVRTR501 ");
}

}  // namespace
}  // namespace vesk::rules

namespace vesk::rules {
namespace {

// The ambiguity message must name only a limited number of candidates and summarise the rest as a
// count.
TEST(LayoutRulesTest, AmbiguousMessageStaysBoundedOnHostilePaths) {
    // Every "mart" after the first domain segment is a candidate level: 100,000 of them.
    std::string path = "models/a";
    for (int i = 0; i < 100000; ++i) path += "/mart";
    path += "/x.sql";
    const auto faults = layout_faults(testing::request_with_models({path}), {"QVRTR500"});
    ASSERT_EQ(faults.size(), 1u);
    const std::string& line = faults[0];
    EXPECT_NE(line.find("candidates: a at mart, a/mart at mart, a/mart/mart at mart, "), std::string::npos);
    // 100,000 candidates with 99,936 summarised means 64 are named.
    EXPECT_NE(line.find(", and 99936 more | Set vesk.layout.domain_roots"), std::string::npos);
    EXPECT_LT(line.size(), 1000000u);
    // Up to the limit every candidate is listed.
    std::string listed = "models/a";
    // kMaxListedCandidates mart folders give exactly that many candidates, so none are summarised.
    for (std::size_t i = 0; i < kMaxListedCandidates; ++i) listed += "/mart";
    listed += "/x.sql";
    const auto all = layout_faults(testing::request_with_models({listed}), {"QVRTR500"});
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].find(" more "), std::string::npos);
    // One more level folder than the limit names exactly the one left over.
    const auto over = layout_faults(testing::request_with_models({"models/a/mart" + listed.substr(8)}), {"QVRTR500"});
    ASSERT_EQ(over.size(), 1u);
    EXPECT_NE(over[0].find(" at mart, and 1 more | "), std::string::npos);
}

}  // namespace
}  // namespace vesk::rules
