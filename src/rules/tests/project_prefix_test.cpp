/*
 * Checks build_token_prefix_trie, which groups entry names by their underscore-separated tokens
 * and reports nodes where sibling names part. Each report carries the number of entries beneath
 * the node and one representative path. Table cases pin counting, ordering and the threshold. A
 * second test pins the full fault text and remediation, and a third feeds names 100000 tokens
 * deep.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/rules/analysis/token_prefix.hpp"
#include "src/rules/tests/support.hpp"

namespace vesk::rules {
namespace {

// Only the code is set; it appears as the leading code of each described fault.
facts::RuleMetadata rule() {
    facts::RuleMetadata entry;
    entry.code = "QVRTR503";
    return entry;
}

// "count path prefix" for each finding, in order.
std::vector<std::string> findings(const std::vector<PrefixEntry>& entries, std::uint32_t threshold = 2) {
    std::vector<std::string> out;
    // Each message is the count, the fixed lead and the prefix. Splitting at the lead turns "2
    // sibling owner directories encode the implicit owner or bucket finance" at p1 into "2 p1
    // [finance]".
    for (const facts::Fault& fault : build_token_prefix_trie(rule(), entries, threshold, "owner directories")) {
        const std::string lead = " sibling owner directories encode the implicit owner or bucket ";
        const std::size_t at = fault.message.find(lead);
        // A message without the lead fails the test here and prints the message.
        EXPECT_NE(at, std::string::npos) << fault.message;
        out.push_back(fault.message.substr(0, at) + " " + fault.path + " [" + fault.message.substr(at + lead.size()) + "]");
    }
    return out;
}

// Faults come deepest node first. A node counts all its entries, including repeated names and
// names that end at it. It is reported when the count reaches the threshold and at least two
// continuations part there, with the node's own entries counting as one branch. The path comes
// from the first entry in token order, with the node's own entries ahead of its children. In these
// cases the nameless root is not reported, but a node for an empty token is. Empty tokens join
// with "_", so a__b and a__c give the prefix "a_".
TEST(SharedPrefixTest, ReportsWhereSiblingNamesPart) {
    struct Case {
        const char* what;
        std::vector<PrefixEntry> entries;
        std::uint32_t threshold;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"two of three share", {{"finance_core", "p1"}, {"finance_ops", "p2"}, {"marketing", "p3"}}, 2, {"2 p1 [finance]"}},
        {"below the threshold", {{"finance_core", "p1"}, {"finance_ops", "p2"}, {"marketing", "p3"}}, 3, {}},
        {"post-order", {{"a_b_c", "p1"}, {"a_b_d", "p2"}, {"a_e", "p3"}}, 2, {"2 p1 [a_b]", "3 p1 [a]"}},
        {"a chain reports only its parting point", {{"fin_core_a", "p1"}, {"fin_core_b", "p2"}}, 2, {"2 p1 [fin_core]"}},
        {"a name ending at the node is a branch", {{"fin", "p1"}, {"fin_ops", "p2"}}, 2, {"2 p1 [fin]"}},
        {"own entries come first", {{"fin_ops", "p2"}, {"fin", "p1"}}, 2, {"2 p1 [fin]"}},
        {"token order, not input order", {{"x_b", "p1"}, {"x_a", "p2"}}, 2, {"2 p2 [x]"}},
        {"equal names never part", {{"pay_status", "p1"}, {"pay_status", "p2"}}, 2, {}},
        {"entries counted, not names",
         {{"pay_status", "p1"}, {"pay_status", "p2"}, {"pay_method", "p3"}}, 2, {"3 p3 [pay]"}},
        {"an empty leading token", {{"_a", "p1"}, {"_b", "p2"}}, 2, {"2 p1 []"}},
        {"threshold one reports every parting point",
         {{"a_b", "p1"}, {"a_c", "p2"}, {"d", "p3"}}, 1, {"2 p1 [a]"}},
        {"empty tokens count", {{"a__b", "p1"}, {"a__c", "p2"}, {"a_x", "p3"}}, 2, {"2 p1 [a_]", "3 p1 [a]"}},
        {"empty names", {{"", "p1"}, {"", "p2"}}, 2, {}},
        {"no entries", {}, 2, {}},
        {"one entry", {{"a_b", "p1"}}, 1, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(findings(c.entries, c.threshold), c.expected) << c.what;
}

// The remediation repeats the prefix as a folder, so an empty prefix gives "beneath /" and leaves
// two spaces before the separator. The label argument is spliced into the message unchanged.
TEST(SharedPrefixTest, FaultCarriesCodeKindAndRemediation) {
    const std::vector<PrefixEntry> entries = {{"finance_core", "p1"}, {"finance_ops", "p2"}, {"marketing", "p3"}};
    EXPECT_EQ(testing::describe(build_token_prefix_trie(rule(), entries, 2, "owner directories")),
              std::vector<std::string>{
                  "QVRTR503 p1:1:1 2 sibling owner directories encode the implicit owner or bucket finance | "
                  "Consolidate these siblings beneath finance/, or rename them when the shared token prefix is not a "
                  "real concern."});
    const std::vector<PrefixEntry> empty_prefix = {{"_a", "p1"}, {"_b", "p2"}};
    EXPECT_EQ(testing::describe(build_token_prefix_trie(rule(), empty_prefix, 2, "declaration files")),
              std::vector<std::string>{
                  "QVRTR503 p1:1:1 2 sibling declaration files encode the implicit owner or bucket  | "
                  "Consolidate these siblings beneath /, or rename them when the shared token prefix is not a real "
                  "concern."});
}

// Each name is 100000 "t_" tokens followed by one final token, so the trie is that deep. The
// single fault's prefix is deep_a without its trailing "_a": 200001 - 2 = 199999 characters, which
// the final size check compares against.
TEST(SharedPrefixTest, DeepNamesNeedNoRecursion) {
    std::string deep_a;
    for (int i = 0; i < 100000; ++i) deep_a += "t_";
    std::string deep_b = deep_a + "b";
    deep_a += "a";
    const std::vector<PrefixEntry> entries = {{deep_a, "p1"}, {deep_b, "p2"}};
    const auto faults = build_token_prefix_trie(rule(), entries, 2, "owner directories");
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].path, "p1");
    EXPECT_EQ(faults[0].message.size(), std::string("2 sibling owner directories encode the implicit owner or bucket ").size() +
                                            deep_a.size() - 2);
}

}  // namespace
}  // namespace vesk::rules
