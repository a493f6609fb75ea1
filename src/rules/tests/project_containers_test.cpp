/*
 * Checks the declaration-container rules QVRTH301 to QVRTH305 from kHygieneRules against
 * hand-built scope declarations. enum_at and many place files under one role root, optionally
 * inside a bucket path. container_faults puts them into a default evaluate request, selects the
 * wanted codes and renders each fault as a text line. Tests compare those lines, or cut-down parts
 * of them, against expected output covering shape, depth, generic bucket names, capacity, shared
 * prefixes, admission, ordering and remediation texts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/rules/tests/project_support.hpp"

namespace vesk::rules {
namespace {

using facts::ScopeDeclarationKind;
using facts::ScopeDeclarationScope;
using testing::declaration;
using testing::describe;

// Every container rule code; container_faults selects all of them unless a test passes its own
// list.
const std::vector<std::string_view> kContainerCodes = {"QVRTH301", "QVRTH302", "QVRTH303", "QVRTH304", "QVRTH305"};
// Used both as the path prefix of every enum_at file and as the declaration's root, so paths and
// roots always agree.
const std::string kRoot = "models/finance/enums";

// Builds a declaration with role "enums" at kRoot/bucket/file, e.g. bucket "payment/cards" and
// file "visa.sql" give models/finance/enums/payment/cards/visa.sql.
facts::ScopeDeclaration enum_at(std::string file, std::optional<std::string> bucket,
                                ScopeDeclarationKind kind = ScopeDeclarationKind::Enum) {
    // An absent bucket and an empty one both put the file directly under the root, but the bucket
    // value is still passed on as given. The "empty bucket path" cases below depend on that
    // difference.
    std::string path = kRoot + "/" + (bucket && !bucket->empty() ? *bucket + "/" : std::string()) + file;
    return declaration(std::move(path), "enums", kRoot, std::move(bucket), kind);
}

// Runs the hygiene project rules over the given declarations and returns one rendered line per
// fault. By default there are no threshold overrides and all five container codes are selected.
std::vector<std::string> container_faults(const std::vector<facts::ScopeDeclaration>& declarations,
                                          const config::ThresholdMap& thresholds = {},
                                          const std::vector<std::string_view>& codes = kContainerCodes) {
    // Only declarations and thresholds are overridden, so every other request field keeps its
    // default.
    facts::EvaluateRequest request = facts::make_default_evaluate_request();
    request.scope_index.declarations = declarations;
    request.config.thresholds = thresholds;
    testing::Selection selection;
    // Codes left out of the selection produce no faults, as the last check of the ordering test
    // shows.
    testing::select_all(selection, codes);
    return describe(evaluate_family_project_rules(kHygieneRules, selection.map(), request));
}

// Only the code, path and message of each fault.
std::vector<std::string> short_faults(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    // Lines have the form "CODE path:1:1 message | remediation". If a line lacks " | ", find
    // returns npos and the whole line is kept.
    for (const std::string& line : lines) out.push_back(line.substr(0, line.find(" | ")));
    return out;
}

// Names come from a fixed table of twelve, so count must stay within 0 to 12. The names are in
// alphabetical order, which is why expected capacity faults point at alpha.sql.
std::vector<facts::ScopeDeclaration> many(int count, std::optional<std::string> bucket,
                                          ScopeDeclarationKind kind = ScopeDeclarationKind::Enum) {
    std::vector<facts::ScopeDeclaration> out;
    const char* names[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf",
                           "hotel", "india", "juliet", "kilo", "lima"};
    for (int i = 0; i < count; ++i) out.push_back(enum_at(std::string(names[i]) + ".sql", bucket, kind));
    return out;
}

// Table-driven cases. Each one lists the declarations, threshold overrides and the expected faults
// with remediation text stripped.
TEST(ContainerRulesTest, EdgeCases) {
    struct Case {
        const char* what;
        std::vector<facts::ScopeDeclaration> declarations;
        config::ThresholdMap thresholds;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"mixed shape",
         {enum_at("status.sql", std::nullopt), enum_at("method.sql", "payment")},
         {},
         {"QVRTH301 models/finance/enums/status.sql:1:1 declaration role models/finance/enums mixes direct file "
          "models/finance/enums/status.sql with grouped file models/finance/enums/payment/method.sql"}},
        {"too deep", {enum_at("visa.sql", "payment/cards")}, {},
         {"QVRTH302 models/finance/enums/payment/cards/visa.sql:1:1 declaration role models/finance/enums has bucket "
          "depth 2; configured maximum is 1"}},
        {"generic bucket", {enum_at("a.sql", "misc")}, {},
         {"QVRTH304 models/finance/enums/misc/a.sql:1:1 declaration bucket misc does not name a specific concern"}},
        {"generic names are case-sensitive", {enum_at("a.sql", "Misc")}, {}, {}},
        {"a repeated generic segment counts once per file", {enum_at("a.sql", "misc/misc")}, {},
         {"QVRTH302 models/finance/enums/misc/misc/a.sql:1:1 declaration role models/finance/enums has bucket depth 2; "
          "configured maximum is 1",
          "QVRTH304 models/finance/enums/misc/misc/a.sql:1:1 declaration bucket misc does not name a specific concern"}},
        {"two declarations of one file in a generic bucket",
         {enum_at("a.sql", "utils"), enum_at("a.sql", "utils")},
         {},
         {"QVRTH304 models/finance/enums/utils/a.sql:1:1 declaration bucket utils does not name a specific concern"}},
        {"eleven direct files", many(11, std::nullopt), {},
         {"QVRTH303 models/finance/enums/alpha.sql:1:1 declaration container models/finance/enums has 11 files; "
          "configured maximum is 10"}},
        {"eleven within a raised limit", many(11, std::nullopt), {{"max_enum_container_files", 11}}, {}},
        {"the first entry's kind picks the limit", many(10, std::nullopt), {{"max_macro_container_files", 5}}, {}},
        {"a macro-first group takes the macro limit", many(6, std::nullopt, ScopeDeclarationKind::Macro),
         {{"max_macro_container_files", 5}},
         {"QVRTH303 models/finance/enums/alpha.sql:1:1 declaration container models/finance/enums has 6 files; "
          "configured maximum is 5"}},
        {"nested buckets share their top-level group",
         [] {
             // Six files in payment and five in payment/cards. Depth is raised to 2, so QVRTH302
             // stays quiet, and the 6 + 5 = 11 files count against one top-level group, payment,
             // over the default limit of 10.
             auto d = many(6, "payment");
             for (auto& x : many(5, "payment/cards")) d.push_back(x);
             return d;
         }(),
         {{"max_role_container_depth", 2}},
         {"QVRTH303 models/finance/enums/payment/alpha.sql:1:1 declaration container models/finance/enums/payment has "
          "11 files; configured maximum is 10"}},
        {"an empty bucket path counts with the direct files for capacity",
         [] {
             auto d = many(6, std::nullopt);
             // An empty bucket yields the same path as a direct file, so ".b" is appended to keep
             // the paths distinct. For shape these count as grouped (QVRTH301), but for capacity
             // they join the six direct files: 6 + 5 = 11.
             for (auto& x : many(5, "")) {
                 x.path += ".b";
                 d.push_back(x);
             }
             return d;
         }(),
         {},
         {"QVRTH301 models/finance/enums/alpha.sql:1:1 declaration role models/finance/enums mixes direct file "
          "models/finance/enums/alpha.sql with grouped file models/finance/enums/alpha.sql.b",
          "QVRTH303 models/finance/enums/alpha.sql:1:1 declaration container models/finance/enums has 11 files; "
          "configured maximum is 10"}},
        {"prefix in one bucket folder",
         {enum_at("payment_status.sql", "ledger"), enum_at("payment_method.sql", "ledger")},
         {},
         {"QVRTH305 models/finance/enums/ledger/payment_method.sql:1:1 2 sibling declaration files encode the implicit "
          "owner or bucket payment"}},
        {"different bucket folders do not share", {enum_at("pay_a.sql", "x"), enum_at("pay_b.sql", "y")}, {}, {}},
        {"an empty bucket path joins the direct files for prefixes",
         {enum_at("pay_a.sql", std::nullopt), enum_at("pay_b.sql", "")},
         {},
         {"QVRTH301 models/finance/enums/pay_a.sql:1:1 declaration role models/finance/enums mixes direct file "
          "models/finance/enums/pay_a.sql with grouped file models/finance/enums/pay_b.sql",
          "QVRTH305 models/finance/enums/pay_a.sql:1:1 2 sibling declaration files encode the implicit owner or bucket "
          "pay"}},
        {"prefix check off", {enum_at("pay_a.sql", std::nullopt), enum_at("pay_b.sql", std::nullopt)},
         {{"min_shared_container_prefix_files", 0}}, {}},
        {"depth zero flags every grouped entry", {enum_at("a.sql", std::nullopt), enum_at("b.sql", "x")},
         {{"max_role_container_depth", 0}},
         {"QVRTH301 models/finance/enums/a.sql:1:1 declaration role models/finance/enums mixes direct file "
          "models/finance/enums/a.sql with grouped file models/finance/enums/x/b.sql",
          "QVRTH302 models/finance/enums/x/b.sql:1:1 declaration role models/finance/enums has bucket depth 1; "
          "configured maximum is 0"}},
        {"stems drop only the last extension", {enum_at("a.b.sql", "x"), enum_at("a.c.sql", "x")}, {}, {}},
        {"no declarations", {}, {}, {}},
    };
    // The case label is streamed into each failure so that a mismatch names its case.
    for (const Case& c : cases) EXPECT_EQ(short_faults(container_faults(c.declarations, c.thresholds)), c.expected) << c.what;
}

// Only declarations with a role name, a root and a non-private scope take part in the container
// checks.
TEST(ContainerRulesTest, AdmitsOnlyPublicRoleDeclarations) {
    // Each entry breaks one admission condition: private scope, missing root, missing role, role
    // "enum", and role "Enums" (wrong case). With all five excluded no fault appears.
    const std::vector<facts::ScopeDeclaration> declarations = {
        declaration("r/a.sql", "enums", "r", std::nullopt, ScopeDeclarationKind::Enum, ScopeDeclarationScope::Private),
        declaration("r/b.sql", "enums", std::nullopt, "x"),
        declaration("r/c.sql", std::nullopt, "r", "x"),
        declaration("r/d.sql", "enum", "r", "x"),
        declaration("r/e.sql", "Enums", "r", "x"),
    };
    EXPECT_EQ(container_faults(declarations), std::vector<std::string>{});
    // Every role name admits; local and inherited scopes count.
    for (const char* role : {"enums", "_enums", "macros", "_macros", "constants", "_constants"}) {
        // One direct file and one file in bucket x under the same root r, so admitting both makes
        // r mix shapes and yields exactly one QVRTH301.
        const std::vector<facts::ScopeDeclaration> admitted = {
            declaration("r/a.sql", role, "r", std::nullopt, ScopeDeclarationKind::Enum, ScopeDeclarationScope::Local),
            declaration("r/x/b.sql", role, "r", "x", ScopeDeclarationKind::Enum, ScopeDeclarationScope::Inherited)};
        EXPECT_EQ(container_faults(admitted, {}, {"QVRTH301"}).size(), 1u) << role;
    }
}

// Faults are grouped per root in sorted root order, so root b reports before z even though z's
// declarations come first. Within a root the checks run in code order.
TEST(ContainerRulesTest, ChecksRunInTheirOrderPerContainerInRootOrder) {
    // With an enum file limit of 2, root b gives 301 (a.sql mixed with bucket x), 303 (x holds c,
    // pay_1 and pay_2, three files) and 305 (pay_1 and pay_2 share "pay"). Root z is macro-kind,
    // so the enum limit does not apply there, and it gives 301, 302 (depth 2) and 304 (misc).
    const std::vector<facts::ScopeDeclaration> declarations = {
        declaration("z/a.sql", "macros", "z", std::nullopt, ScopeDeclarationKind::Macro),
        declaration("z/misc/deep/b.sql", "macros", "z", "misc/deep", ScopeDeclarationKind::Macro),
        declaration("b/a.sql", "enums", "b", std::nullopt),
        declaration("b/x/c.sql", "enums", "b", "x"),
        declaration("b/x/pay_1.sql", "enums", "b", "x"),
        declaration("b/x/pay_2.sql", "enums", "b", "x"),
    };
    std::vector<std::string> codes;
    for (const std::string& line : container_faults(declarations, {{"max_enum_container_files", 2}})) {
        // Keeps only "CODE path" by cutting at the ":1:1" location suffix.
        codes.push_back(line.substr(0, line.find(":1:1")));
    }
    EXPECT_EQ(codes, (std::vector<std::string>{
                         "QVRTH301 b/a.sql",
                         "QVRTH303 b/x/c.sql",
                         "QVRTH305 b/x/pay_1.sql",
                         "QVRTH301 z/a.sql",
                         "QVRTH302 z/misc/deep/b.sql",
                         "QVRTH304 z/misc/deep/b.sql",
                     }));
    // Unselected codes stay silent.
    EXPECT_EQ(container_faults(declarations, {}, {"QVRTH304"}).size(), 1u);
}

TEST(ContainerRulesTest, RemediationTexts) {
    // s.sql is direct and m.sql sits in misc/x, so this yields 301 (mixed), 302 (depth 2) and 304
    // (misc), in that order.
    const auto lines = container_faults({enum_at("s.sql", std::nullopt), enum_at("m.sql", "misc/x")});
    std::vector<std::string> remediations;
    // The remediation starts three characters after the " | " separator.
    for (const std::string& line : lines) remediations.push_back(line.substr(line.find(" | ") + 3));
    EXPECT_EQ(remediations,
              (std::vector<std::string>{
                  "Keep every declaration file directly in this role, or move every file into one level of meaningful "
                  "concern buckets.",
                  "Flatten this bucket path or set vesk.thresholds.max_role_container_depth to at least 2.",
                  "Rename this bucket after the concrete concern it contains.",
              }));
    // Eleven direct files in one container trip only the capacity rule, QVRTH303.
    const auto full = container_faults(many(11, std::nullopt));
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0].substr(full[0].find(" | ") + 3),
              "Group these files by a meaningful concern or increase the declaration-kind container threshold "
              "explicitly.");
}

}  // namespace
}  // namespace vesk::rules
