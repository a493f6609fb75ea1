// The model name grammar and the name and layer rules, through the per-model driver.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "src/rules/analysis/model_name.hpp"
#include "src/rules/tests/support.hpp"

namespace vesk::rules {
namespace {

using testing::Selection;

// Each case pairs a name with its expected parse. A ModelName carries the domain, the layer token,
// the optional fourth part and whether the layer token ends in "_v". The entity part must be valid
// for the parse to succeed ("sales__stg__Orders" fails), but it is not stored. Worked example:
// "sales__stg___orders" splits into "sales", "stg", "_orders", and "_orders" fails because a part
// may not start with an underscore.
TEST(ModelNameGrammar, ParsesThreeOrFourParts) {
    struct Case {
        std::string_view name;
        std::optional<ModelName> parsed;
    };
    const Case cases[] = {
        {"sales__stg__orders", ModelName{"sales", "stg", std::nullopt, false}},
        {"sales__mart_v__orders__crm", ModelName{"sales", "mart_v", "crm", true}},
        {"sales__stg_v__orders", ModelName{"sales", "stg_v", std::nullopt, true}},
        {"sales__int_clean__orders", ModelName{"sales", "int_clean", std::nullopt, false}},
        {"sales__int_enriched__orders", ModelName{"sales", "int_enriched", std::nullopt, false}},
        {"sales__int_v__orders", ModelName{"sales", "int_v", std::nullopt, true}},
        {"s1_x__mart__order_2__crm_v2", ModelName{"s1_x", "mart", "crm_v2", false}},
        {"Sales__stg__orders", std::nullopt},
        {"sales__stg__Orders", std::nullopt},
        {"sales__stg", std::nullopt},
        {"sales__stg__orders__crm__x", std::nullopt},
        {"sales__stage__orders", std::nullopt},
        {"sales__STG__orders", std::nullopt},
        // Splitting never merges: a third underscore starts the next part.
        {"sales__stg___orders", std::nullopt},
        {"sales____stg__orders", std::nullopt},
        {"sales__stg__orders__", std::nullopt},
        {"1sales__stg__orders", std::nullopt},
        {"sales__stg__orders-x", std::nullopt},
        {"sales__stg__ordérs", std::nullopt},
        {"", std::nullopt},
    };
    // Streaming the name into the expectation identifies which row of the table failed.
    for (const Case& c : cases) EXPECT_EQ(parse_model_name(c.name), c.parsed) << c.name;
}

// Splitting scans left to right and closes a part at each "__" it consumes. In "a____b" the two
// separators leave an empty middle part. In "a___b" the leftmost pair is taken first, so the stray
// underscore leads the second part. A lone "__" yields two empty parts, and a name with no
// separator comes back whole.
TEST(ModelNameGrammar, SplitsOnEveryDoubleUnderscore) {
    using Parts = std::vector<std::string_view>;
    EXPECT_EQ(split_model_name("a__b__c"), (Parts{"a", "b", "c"}));
    EXPECT_EQ(split_model_name("a____b"), (Parts{"a", "", "b"}));
    EXPECT_EQ(split_model_name("a___b"), (Parts{"a", "_b"}));
    EXPECT_EQ(split_model_name("__"), (Parts{"", ""}));
    EXPECT_EQ(split_model_name("orders"), (Parts{"orders"}));
}

// parse_model_name is cross-checked against an independent reading of the grammar built on
// split_model_name. The inputs are every sequence of up to five pieces joined by the three
// separators, so the two split paths must agree on every combination.
TEST(ModelNameGrammar, ParsesAsTheSplitPartsSay) {
    // The grammar read off split_model_name's parts, as a reference for every join of
    // up to five pieces by "__", "_" or "___".
    auto name_part = [](std::string_view part) {
        // A part must be non-empty and begin with a lowercase ASCII letter; this rejects empty
        // parts, leading digits, leading underscores and uppercase.
        if (part.empty() || part[0] < 'a' || part[0] > 'z') return false;
        for (char c : part)
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
        return true;
    };
    auto reference = [&](std::string_view name) -> std::optional<ModelName> {
        const std::vector<std::string_view> parts = split_model_name(name);
        // Two parts are too few and five are too many, matching the rejected "sales__stg" and
        // "sales__stg__orders__crm__x" rows above.
        if (parts.size() != 3 && parts.size() != 4) return std::nullopt;
        // Exactly these seven tokens are layers. Near misses such as "stage", "STG" or
        // "intermediate" fail here even when every other part is valid.
        const bool layer = parts[1] == "stg" || parts[1] == "stg_v" || parts[1] == "int_clean" ||
                           parts[1] == "int_enriched" || parts[1] == "int_v" || parts[1] == "mart" ||
                           parts[1] == "mart_v";
        // The domain, layer and entity are checked before the optional source so that a three-part
        // name never indexes past the end.
        if (!name_part(parts[0]) || !layer || !name_part(parts[2])) return std::nullopt;
        if (parts.size() == 4 && !name_part(parts[3])) return std::nullopt;
        // The source is set only for four-part names, and the view flag follows the layer token's
        // "_v" suffix, as in the table test.
        return ModelName{std::string(parts[0]), std::string(parts[1]),
                         parts.size() == 4 ? std::optional<std::string>(parts[3]) : std::nullopt,
                         parts[1].ends_with("_v")};
    };
    // The empty piece and "B1" make most joins invalid, so the comparison covers the rejection
    // paths as well as the successful parses.
    const std::string_view pieces[] = {"sales", "stg", "mart_v", "", "B1"};
    // Including "_" and "___" exercises the splitter's greedy, left-first handling of underscores
    // next to separators.
    const std::string_view joins[] = {"__", "_", "___"};
    std::size_t compared = 0;
    std::vector<std::size_t> at;
    // A name of length L pieces has L pieces and L-1 joins, interleaved as piece, join, piece and
    // so on.
    for (std::size_t length = 1; length <= 5; ++length) {
        // Even slots of at index pieces and odd slots index joins. Each new length restarts the
        // enumeration from the all-zero choice.
        at.assign(2 * length - 1, 0);
        while (true) {
            std::string name;
            // Builds the name by reading each slot through the array its parity selects.
            for (std::size_t i = 0; i < at.size(); ++i) name += i % 2 == 0 ? pieces[at[i]] : joins[at[i]];
            EXPECT_EQ(parse_model_name(name), reference(name)) << name;
            ++compared;
            // Advances at like an odometer, lowest slot first. A slot that reaches its array's
            // size wraps to zero and carries into the next slot.
            std::size_t i = 0;
            for (; i < at.size(); ++i) {
                const std::size_t limit = i % 2 == 0 ? std::size(pieces) : std::size(joins);
                if (++at[i] < limit) break;
                at[i] = 0;
            }
            // If the carry runs off the last slot, every combination for this length has been
            // seen.
            if (i == at.size()) break;
        }
    }
    // Guards that the enumeration actually ran to completion. The count is 5 + 5²·3 + 5³·3² +
    // 5⁴·3³ + 5⁵·3⁴ = 5 + 75 + 1125 + 16875 + 253125 = 271205.
    EXPECT_GT(compared, 250000u);
}

// For each layer token, the test checks the layer class, the folder chain a model of that layer
// must sit under, and the view flag. Unrecognised tokens fall back to the Mart class with no
// folders. The view flag depends only on a "_v" suffix, so "_v" counts as a view and "v" does not.
TEST(ModelNameGrammar, LayerClassesAndFolders) {
    using Folders = std::vector<std::string_view>;
    struct Case {
        std::string_view token;
        LayerClass layer_class;
        Folders folders;
        bool view;
    };
    const Case cases[] = {
        {"stg", LayerClass::Staging, {"staging"}, false},
        {"stg_v", LayerClass::Staging, {"staging"}, true},
        {"int_clean", LayerClass::Clean, {"intermediate", "clean"}, false},
        {"int_enriched", LayerClass::Enriched, {"intermediate", "enriched"}, false},
        {"int_v", LayerClass::Enriched, {"intermediate"}, true},
        {"mart", LayerClass::Mart, {"mart"}, false},
        {"mart_v", LayerClass::Mart, {"mart"}, true},
        {"intermediate", LayerClass::Mart, {}, false},
        {"_v", LayerClass::Mart, {}, true},
        {"v", LayerClass::Mart, {}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_layer_token(c.token), c.layer_class) << c.token;
        EXPECT_EQ(required_layer_folders(c.token), c.folders) << c.token;
        EXPECT_EQ(is_view_layer(c.token), c.view) << c.token;
    }
}

// One model run through the driver with the given selection; faults described one per
// line, or the failure message.
struct ModelSpec {
    // The default name parses as a stg model in the sales domain.
    std::string name = "sales__stg__orders";
    // The default path has a staging folder, so the folder rule raises nothing unless a test
    // changes the name or the path.
    std::string path = "models/sales/staging/orders.sql";
    std::string sql = "select 1";
    std::vector<facts::Reference> references;
    // These pairs are written onto the model's config after it is built, in list order.
    std::vector<std::pair<std::string, json::Value>> config;
};

// Builds a model from the spec, checks it with the selected rules and returns one description line
// per fault. The request defaults to the standard evaluate request, and callers pass their own to
// set domains or source tokens.
std::vector<std::string> run(const ModelSpec& spec, const Selection& selection,
                             const facts::EvaluateRequest& request = facts::make_default_evaluate_request()) {
    // The support helper builds the model from the path and SQL; the name, references and config
    // are then overwritten from the spec.
    facts::Model model = testing::model_with_sql(spec.path, spec.sql);
    model.name = spec.name;
    model.references = spec.references;
    for (const auto& [key, value] : spec.config) model.config[key] = value;
    auto faults = testing::check_model(model, selection, request);
    // A failed check becomes a single "error: " line. Any test expecting a list of faults then
    // fails with the message shown instead of hiding it.
    if (!faults.ok()) return {"error: " + faults.error()};
    return testing::describe(*faults);
}

// Shorthand for a reference of the given kind and name. The third member is left
// value-initialised.
facts::Reference ref(std::string kind, std::string name) { return facts::Reference{std::move(kind), std::move(name), {}}; }

// QVRTL001 judges only references whose kind is exactly "ref" and whose name parses. It reports
// each one whose layer class comes after the model's own. Here "source", "Ref" and an unparseable
// name are skipped, and stg to stg is allowed. The domain plays no part, so crm__mart_v__w is
// still reported. Faults follow the order of the references.
TEST(ForwardOnlyReferences, ReachingALaterLayerIsReported) {
    const Selection selection{"QVRTL001"};
    ModelSpec spec;
    spec.references = {ref("ref", "sales__int_clean__x"), ref("source", "sales__mart__y"), ref("ref", "sales__stg__z"),
                       ref("ref", "not a model"), ref("Ref", "sales__mart__w"), ref("ref", "crm__mart_v__w")};
    EXPECT_EQ(run(spec, selection),
              (std::vector<std::string>{
                  "QVRTL001 models/sales/staging/orders.sql:1:1 sales__stg__orders reaches forward from stg to int_clean "
                  "via sales__int_clean__x | QVRTL001 remediation",
                  "QVRTL001 models/sales/staging/orders.sql:1:1 sales__stg__orders reaches forward from stg to mart_v via "
                  "crm__mart_v__w | QVRTL001 remediation"}));
    // A mart model reads every lower layer; int_v and int_enriched share a class.
    spec.name = "sales__mart__orders";
    // The same references are reused: from a mart model, int_clean and stg are both lower layers,
    // so nothing is reported.
    EXPECT_EQ(run(spec, selection), std::vector<std::string>{});
    spec.name = "sales__int_v__orders";
    spec.references = {ref("ref", "sales__int_enriched__x"), ref("ref", "sales__int_clean__y")};
    // The int_v model's class equals int_enriched's and comes after int_clean's, so neither
    // reference is forward.
    EXPECT_EQ(run(spec, selection), std::vector<std::string>{});
    // A model whose own name does not parse is not judged.
    spec.name = "orders";
    spec.references = {ref("ref", "sales__mart__x")};
    // The reference to a mart model would be forward from any lower layer, but the model's own
    // layer is unknown, so the rule returns nothing.
    EXPECT_EQ(run(spec, selection), std::vector<std::string>{});
}

// QVRTL101 reports each qualified table reference with its line and column, 1-based. Worked
// example: in "select * from raw.orders" the 14 characters of "select * from " put "raw" at column
// 15. In the "é" row below, column 22 is reached only by counting "é" as one character rather than
// two bytes.
TEST(DeclaredTableReferences, QualifiedTablesOfCollectedQueries) {
    const Selection selection{"QVRTL101"};
    struct Case {
        std::string sql;
        std::vector<std::string> faults;
    };
    // Every case keeps the default path, so only the position and the rendered name vary after
    // this prefix.
    const std::string at = "QVRTL101 models/sales/staging/orders.sql:";
    const Case cases[] = {
        {"select * from raw.orders", {at + "1:15 raw qualified table \"raw.orders\" bypasses the Velmoric graph | QVRTL101 remediation"}},
        {"select * from orders", {}},
        // Navigation into a value of a relation before it is no table.
        {"select * from raw.orders o, o.lines l, o.items[0].tags t",
         {at + "1:15 raw qualified table \"raw.orders\" bypasses the Velmoric graph | QVRTL101 remediation"}},
        {"select * from __ref('x')", {}},
        {"select * from x.__ref('y')", {}},  // a call of any name passes
        {"select * from (select * from raw.orders) s", {}},
        {"select * from (raw.a join raw.b on true)", {}},  // a nested join is not entered
        // Quotes are kept in the rendered name and escaped by the quoting; the position is
        // the opening quote.
        {"select *\nfrom  \"Raw\".orders",
         {at + "2:7 raw qualified table \"\\\"Raw\\\".orders\" bypasses the Velmoric graph | QVRTL101 remediation"}},
        // Joins after their item, items in order, then the CTEs' queries.
        {"with c as (select * from db.s.c) select * from a.x join b.y on true, c.z",
         {at + "1:48 raw qualified table \"a.x\" bypasses the Velmoric graph | QVRTL101 remediation",
          at + "1:57 raw qualified table \"b.y\" bypasses the Velmoric graph | QVRTL101 remediation",
          at + "1:70 raw qualified table \"c.z\" bypasses the Velmoric graph | QVRTL101 remediation",
          at + "1:26 raw qualified table \"db.s.c\" bypasses the Velmoric graph | QVRTL101 remediation"}},
        // Only collected queries whose body is a plain SELECT are visited: a set
        // operation's plain branches are not queries of their own, its parenthesised ones are.
        {"select * from a.x union all (select * from d.w)",
         {at + "1:44 raw qualified table \"d.w\" bypasses the Velmoric graph | QVRTL101 remediation"}},
        // The earliest start among the parts, with columns counted in characters.
        {"select 'é' as x from\n  raw\n  .t",
         {at + "2:3 raw qualified table \"raw.t\" bypasses the Velmoric graph | QVRTL101 remediation"}},
        {"select 'é' as x from raw.t", {at + "1:22 raw qualified table \"raw.t\" bypasses the Velmoric graph | QVRTL101 remediation"}},
        // Backticks are kept like double quotes; the alias is not part of the name.
        {"select * from `raw`.`orders` as o",
         {at + "1:15 raw qualified table \"`raw`.`orders`\" bypasses the Velmoric graph | QVRTL101 remediation"}},
        // Non-ASCII text stands as itself inside the quotes; a combining mark is escaped.
        {"select * from café.\"e\u0301\"",
         {at + "1:15 raw qualified table \"café.\\\"e\\u{301}\\\"\" bypasses the Velmoric graph | QVRTL101 remediation"}},
        // A call of a qualified name, with or without arguments, is a table function.
        {"select * from raw.fn()", {}},
        // Subqueries in expressions are not collected, nor are a set operation's plain branches.
        {"select * from t where id in (select id from raw.x)", {}},
        {"select * from raw.a union all select * from raw.b", {}},
        // Each offending relation once, even when a name repeats.
        {"select * from raw.a, raw.a",
         {at + "1:15 raw qualified table \"raw.a\" bypasses the Velmoric graph | QVRTL101 remediation",
          at + "1:22 raw qualified table \"raw.a\" bypasses the Velmoric graph | QVRTL101 remediation"}},
    };
    // Each case starts from a fresh spec with the default name and path, so only the SQL differs.
    for (const Case& c : cases) {
        ModelSpec spec;
        spec.sql = c.sql;
        EXPECT_EQ(run(spec, selection), c.faults) << c.sql;
    }
}

// QVRTR001 gives every model one of three faults, or none. A name outside the grammar gets the
// intermediate-layer message when its second part begins with "int" ("int", "int_clean",
// "intégré"), and the generic grammar message otherwise ("in", "Int", an empty part). A parsing
// name is checked against the configured domains, case-sensitively. An empty domain list switches
// that check off. The domain fault carries its own remediation text instead of the catalogue one.
TEST(ModelNameGrammarRule, UnknownDomainsAndUnsupportedNames) {
    const Selection selection{"QVRTR001"};
    facts::EvaluateRequest request = facts::make_default_evaluate_request();
    struct Case {
        std::string name;
        std::vector<std::string> domains;
        std::string fault;  // empty for none
    };
    const std::string at = "QVRTR001 models/sales/staging/orders.sql:1:1 ";
    const std::string catalogue = " | QVRTR001 remediation";
    const Case cases[] = {
        {"sales__intermediate__orders", {}, at + "model \"sales__intermediate__orders\" uses unsupported intermediate layer \"intermediate\"" + catalogue},
        {"sales__int_clean__Orders", {}, at + "model \"sales__int_clean__Orders\" uses unsupported intermediate layer \"int_clean\"" + catalogue},
        {"sales__int", {}, at + "model \"sales__int\" uses unsupported intermediate layer \"int\"" + catalogue},
        {"sales__in__x", {}, at + "model \"sales__in__x\" does not follow <domain>__<layer>__<entity>[__<source>]" + catalogue},
        {"sales__Int__x", {}, at + "model \"sales__Int__x\" does not follow <domain>__<layer>__<entity>[__<source>]" + catalogue},
        {"orders", {}, at + "model \"orders\" does not follow <domain>__<layer>__<entity>[__<source>]" + catalogue},
        {"", {}, at + "model \"\" does not follow <domain>__<layer>__<entity>[__<source>]" + catalogue},
        {"a\tb\"c", {}, at + "model \"a\\tb\\\"c\" does not follow <domain>__<layer>__<entity>[__<source>]" + catalogue},
        // Empty parts: the second part decides, whatever the others hold.
        {"a____b", {}, at + "model \"a____b\" does not follow <domain>__<layer>__<entity>[__<source>]" + catalogue},
        {"__", {}, at + "model \"__\" does not follow <domain>__<layer>__<entity>[__<source>]" + catalogue},
        {"sales____int", {}, at + "model \"sales____int\" does not follow <domain>__<layer>__<entity>[__<source>]" + catalogue},
        {"sales__stg__orders__", {}, at + "model \"sales__stg__orders__\" does not follow <domain>__<layer>__<entity>[__<source>]" + catalogue},
        {"__stg__orders", {}, at + "model \"__stg__orders\" does not follow <domain>__<layer>__<entity>[__<source>]" + catalogue},
        {"__int_clean__orders", {}, at + "model \"__int_clean__orders\" uses unsupported intermediate layer \"int_clean\"" + catalogue},
        {"sales__int__", {}, at + "model \"sales__int__\" uses unsupported intermediate layer \"int\"" + catalogue},
        {"sales__int_clean__orders__crm__x", {},
         at + "model \"sales__int_clean__orders__crm__x\" uses unsupported intermediate layer \"int_clean\"" + catalogue},
        // Non-ASCII bytes: printable characters stand as themselves, others are escaped.
        {"ventes__stg__commandes_é", {}, at + "model \"ventes__stg__commandes_é\" does not follow <domain>__<layer>__<entity>[__<source>]" + catalogue},
        {"ventes__intégré__x", {}, at + "model \"ventes__intégré__x\" uses unsupported intermediate layer \"intégré\"" + catalogue},
        {"sales__stg__e\u0301\x7f", {}, at + "model \"sales__stg__e\\u{301}\\u{7f}\" does not follow <domain>__<layer>__<entity>[__<source>]" + catalogue},
        {"crm__stg__contacts", {"sales"},
         at + "model \"crm__stg__contacts\" uses unknown domain \"crm\" | Rename the model into a configured vesk domain, or "
              "add this domain to vesk.domains when it is an intentional project owner."},
        {"crm__stg__contacts", {}, ""},
        {"crm__stg__contacts", {"sales", "crm"}, ""},
        {"crm__stg__contacts", {"CRM"}, at + "model \"crm__stg__contacts\" uses unknown domain \"crm\" | Rename the model into a "
                                             "configured vesk domain, or add this domain to vesk.domains when it is an "
                                             "intentional project owner."},
    };
    for (const Case& c : cases) {
        // One request is reused across cases, so the domain list is overwritten each time rather
        // than accumulated.
        request.config.domains = c.domains;
        ModelSpec spec;
        spec.name = c.name;
        // An empty fault string in the table stands for no faults at all.
        const std::vector<std::string> expected = c.fault.empty() ? std::vector<std::string>{} : std::vector{c.fault};
        EXPECT_EQ(run(spec, selection, request), expected) << c.name;
    }
}

// QVRTR002 requires the layer's folders to appear as consecutive, whole, case-sensitive components
// of the path before its last "/". One matching run anywhere is enough:
// "intermediate/intermediate/clean" passes through its later pair, while
// "intermediate/other/clean" and "clean/intermediate" fail. Backslashes are not separators, so a
// Windows-style path has no folders. The message always uses the article "a", whatever the folder
// name.
TEST(FolderLayer, RequiredFoldersAsConsecutiveWholeFolders) {
    const Selection selection{"QVRTR002"};
    struct Case {
        std::string name;
        std::string path;
        std::string fault;  // empty for none
    };
    const Case cases[] = {
        {"sales__int_clean__x", "models/sales/intermediate/clean/x.sql", ""},
        {"sales__int_clean__x", "models/sales/intermediate/x.sql",
         "QVRTR002 models/sales/intermediate/x.sql:1:1 int_clean model \"sales__int_clean__x\" must live under a "
         "intermediate/clean/ folder | QVRTR002 remediation"},
        {"sales__int_clean__x", "intermediate/other/clean/x.sql",
         "QVRTR002 intermediate/other/clean/x.sql:1:1 int_clean model \"sales__int_clean__x\" must live under a "
         "intermediate/clean/ folder | QVRTR002 remediation"},
        {"sales__int_clean__x", "models/intermediate/intermediate/clean/x.sql", ""},
        {"sales__int_v__x", "a/intermediate/b/x.sql", ""},
        {"sales__int_enriched__x", "intermediate/enriched/x.sql", ""},
        {"sales__stg__x", "models/staging_old/x.sql",
         "QVRTR002 models/staging_old/x.sql:1:1 stg model \"sales__stg__x\" must live under a staging/ folder | QVRTR002 "
         "remediation"},
        // The file name is no folder; a path without folders always fails.
        {"sales__mart__x", "models/mart",
         "QVRTR002 models/mart:1:1 mart model \"sales__mart__x\" must live under a mart/ folder | QVRTR002 remediation"},
        {"sales__mart_v__x", "x.sql",
         "QVRTR002 x.sql:1:1 mart_v model \"sales__mart_v__x\" must live under a mart/ folder | QVRTR002 remediation"},
        {"sales__stg_v__x", "Staging/x.sql",
         "QVRTR002 Staging/x.sql:1:1 stg_v model \"sales__stg_v__x\" must live under a staging/ folder | QVRTR002 "
         "remediation"},
        {"sales__stg__x", "staging/x.sql", ""},
        {"orders", "x.sql", ""},  // not judged when the name does not parse
        // Path shapes: only "/" separates, the last part is always the file name.
        {"sales__stg__x", "staging/", ""},
        {"sales__stg__x", "/staging/x.sql", ""},
        {"sales__stg__x", "models//staging/x.sql", ""},
        {"sales__stg__x", "",
         "QVRTR002 :1:1 stg model \"sales__stg__x\" must live under a staging/ folder | QVRTR002 remediation"},
        {"sales__stg__x", "staging",
         "QVRTR002 staging:1:1 stg model \"sales__stg__x\" must live under a staging/ folder | QVRTR002 remediation"},
        {"sales__stg__x", "models\\staging\\x.sql",
         "QVRTR002 models\\staging\\x.sql:1:1 stg model \"sales__stg__x\" must live under a staging/ folder | QVRTR002 "
         "remediation"},
        {"sales__int_clean__x", "models/intermediate/clean",
         "QVRTR002 models/intermediate/clean:1:1 int_clean model \"sales__int_clean__x\" must live under a "
         "intermediate/clean/ folder | QVRTR002 remediation"},
        {"sales__int_clean__x", "clean/intermediate/x.sql",
         "QVRTR002 clean/intermediate/x.sql:1:1 int_clean model \"sales__int_clean__x\" must live under a "
         "intermediate/clean/ folder | QVRTR002 remediation"},
        {"sales__int_v__x", "models/intermediate_v/x.sql",
         "QVRTR002 models/intermediate_v/x.sql:1:1 int_v model \"sales__int_v__x\" must live under a intermediate/ "
         "folder | QVRTR002 remediation"},
    };
    // Each case sets both the name and the path; the SQL stays "select 1" and no references are
    // set.
    for (const Case& c : cases) {
        ModelSpec spec;
        spec.name = c.name;
        spec.path = c.path;
        const std::vector<std::string> expected = c.fault.empty() ? std::vector<std::string>{} : std::vector{c.fault};
        EXPECT_EQ(run(spec, selection), expected) << c.name << " at " << c.path;
    }
}

// QVRTR201 checks source tokens: the fourth part of a parsing name, then the names of references
// whose kind is not "ref". A retired token is reported ahead of any unapproved one, and the first
// retired token in that order wins. The fault names the replacement, escaped inside quotes. At
// most one fault is produced per model.
TEST(SourceTokenPolicy, AtMostOneFaultRetiredFirst) {
    const Selection selection{"QVRTR201"};
    facts::EvaluateRequest request = facts::make_default_evaluate_request();
    // Each retired token maps to its replacement. The second replacement contains a quote so that
    // its escaping is visible in the message.
    request.config.retired_source_tokens = {{"sf", "salesforce"}, {"old", "new\"one"}};
    // "salesforce" is approved, so renaming a retired "sf" to its replacement would satisfy the
    // rule.
    request.config.approved_source_tokens = {"salesforce", "crm"};
    const std::string at = "QVRTR201 models/sales/staging/orders.sql:1:1 ";
    const std::string unapproved =
        " | Rename the source suffix to a token listed in vesk.approved_source_tokens at this model path.";
    struct Case {
        std::string name;
        std::vector<facts::Reference> references;
        std::string fault;
    };
    const Case cases[] = {
        {"crm__stg__accounts__sf", {},
         at + "model \"crm__stg__accounts__sf\" uses retired source token \"sf\" | Rename the model's source token to "
              "\"salesforce\"; update references at the same model path."},
        // A second offending token adds nothing.
        {"crm__stg__accounts__sf", {ref("source", "old"), ref("source", "shopify")},
         at + "model \"crm__stg__accounts__sf\" uses retired source token \"sf\" | Rename the model's source token to "
              "\"salesforce\"; update references at the same model path."},
        // Retired tokens win over an earlier unapproved one; the replacement is quoted.
        {"crm__stg__accounts__shopify", {ref("ref", "sf"), ref("source", "old")},
         at + "model \"crm__stg__accounts__shopify\" uses retired source token \"old\" | Rename the model's source token "
              "to \"new\\\"one\"; update references at the same model path."},
        {"crm__stg__accounts__shopify", {},
         at + "model \"crm__stg__accounts__shopify\" uses unapproved source token \"shopify\"" + unapproved},
        // References of any kind but "ref" are judged like the suffix.
        {"crm__stg__accounts", {ref("ref", "x"), ref("source", "crm"), ref("", "stripe")},
         at + "model \"crm__stg__accounts\" uses unapproved source token \"stripe\"" + unapproved},
        {"crm__stg__accounts__crm", {ref("ref", "sales__stg__x")}, ""},
        {"crm__stg__accounts", {}, ""},
        // A name outside the grammar still has its references judged.
        {"Accounts__sf", {ref("source", "zendesk")}, at + "model \"Accounts__sf\" uses unapproved source token \"zendesk\"" + unapproved},
    };
    for (const Case& c : cases) {
        ModelSpec spec;
        spec.name = c.name;
        spec.references = c.references;
        // An empty fault means the model passes; otherwise exactly one line is expected.
        const std::vector<std::string> expected = c.fault.empty() ? std::vector<std::string>{} : std::vector{c.fault};
        EXPECT_EQ(run(spec, selection, request), expected) << c.name;
    }
    // With no approved list only retired tokens are reported.
    request.config.approved_source_tokens.clear();
    ModelSpec spec;
    spec.name = "crm__stg__accounts__shopify";
    EXPECT_EQ(run(spec, selection, request), std::vector<std::string>{});
}

// QVRTR301 reports each reference whose kind is exactly "ref" and whose name fails the model
// grammar, in reference order. "source" references and the uppercase kind "REF" are not judged,
// and a valid name like "sales__stg__orders" passes.
TEST(ReferenceNamePolicy, EveryRefOutsideTheGrammar) {
    const Selection selection{"QVRTR301"};
    ModelSpec spec;
    spec.references = {ref("ref", "orders"), ref("source", "crm"), ref("ref", "sales__stg__orders"),
                       ref("ref", "Sales__stg__x"), ref("REF", "bad")};
    const std::string remediation =
        " | Rename the referenced model to <domain>__<layer>__<entity>[__<source>] and update this __ref at the current "
        "model path.";
    EXPECT_EQ(run(spec, selection),
              (std::vector<std::string>{
                  "QVRTR301 models/sales/staging/orders.sql:1:1 reference \"orders\" does not follow vesk model grammar" +
                      remediation,
                  "QVRTR301 models/sales/staging/orders.sql:1:1 reference \"Sales__stg__x\" does not follow vesk model "
                  "grammar" + remediation}));
}

// QVRTR401 passes only when the contract config value is exactly the JSON string "enforced". Case
// variants, trailing spaces, booleans, null, numbers, arrays, an object holding "enforced": true
// and a missing key all fail.
TEST(EnforcedContract, OnlyTheStringEnforcedPasses) {
    const Selection selection{"QVRTR401"};
    const std::string fault = "QVRTR401 models/sales/staging/orders.sql:1:1 QVRTR401 message | QVRTR401 remediation";
    json::Value object = json::Value::object();
    // Builds the object {"enforced": true}, which shows that a structured contract is not accepted
    // in place of the string.
    object.as_object().push_back_unique("enforced", json::Value::boolean(true));
    struct Case {
        std::optional<json::Value> contract;
        bool passes;
    };
    const Case cases[] = {
        {json::Value("enforced"), true},
        {json::Value("Enforced"), false},
        {json::Value("enforced "), false},
        {json::Value::boolean(true), false},
        {json::Value(), false},
        {object, false},
        {std::nullopt, false},
        {json::Value(""), false},
        {json::Value::u64(1), false},
        {json::Value::f64(1.5), false},
        {json::Value(json::Array{json::Value("enforced")}), false},
    };
    for (const Case& c : cases) {
        ModelSpec spec;
        // Every case gets the same materialized setting, so the outcome depends only on the
        // contract value.
        spec.config.emplace_back("materialized", json::Value("enforced"));
        // A nullopt contract leaves the key absent, which fails just as an explicit null does.
        if (c.contract) spec.config.emplace_back("contract", *c.contract);
        const std::vector<std::string> expected = c.passes ? std::vector<std::string>{} : std::vector{fault};
        EXPECT_EQ(run(spec, selection), expected);
    }
}

TEST(NameAndLayerBlocks, RunInTheirOrderEachOnlyWhenSelected) {
    facts::EvaluateRequest request = facts::make_default_evaluate_request();
    request.config.domains = {"sales"};
    request.config.approved_source_tokens = {"crm"};
    ModelSpec spec;
    spec.name = "crm__stg__orders__shopify";
    spec.path = "models/x.sql";
    spec.sql = "select * from raw.orders";
    spec.references = {ref("ref", "crm__mart__x"), ref("ref", "bad")};
    // The selection lists the codes in the reverse of their run order, which shows that the output
    // order comes from the blocks and not from the selection.
    const Selection all{"QVRTR401", "QVRTR301", "QVRTR201", "QVRTR002", "QVRTR001", "QVRTL101", "QVRTL001"};
    std::vector<std::string> codes;
    // The first eight characters of each description line are the rule code.
    for (const std::string& line : run(spec, all, request)) codes.push_back(line.substr(0, 8));
    EXPECT_EQ(codes, (std::vector<std::string>{"QVRTL001", "QVRTL101", "QVRTR001", "QVRTR002", "QVRTR201", "QVRTR301",
                                               "QVRTR401"}));
    // With only two rules selected, only their faults appear, still in block order.
    const Selection some{"QVRTR301", "QVRTL101"};
    codes.clear();
    for (const std::string& line : run(spec, some, request)) codes.push_back(line.substr(0, 8));
    EXPECT_EQ(codes, (std::vector<std::string>{"QVRTL101", "QVRTR301"}));
}

}  // namespace
}  // namespace vesk::rules
