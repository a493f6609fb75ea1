/*
 * Tests for the evaluation-result and rule-catalogue JSON writers, comparing output byte for byte,
 * so key order, escaping and number form all count. Results are checked three ways: against
 * literal expected text, against the appending writer write_evaluation_result, and against the
 * generic json::write of the same record. Catalogue tests build the expected list and catalogue
 * text by joining single-entry write_rule_metadata outputs. This shows that the list and catalogue
 * writers only add the brackets, commas and version wrapper.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/facts/results_json.hpp"

namespace vesk::facts {
namespace {

// Sixty-four hex characters used as the ruleset fingerprint; the tests only check that it is
// copied into the output unchanged.
const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

RuleMetadata entry() {
    // Positional fields in the same order as the written keys: code, family, slug, message,
    // remediation, no guidance, implementation fingerprint, then enabled-by-default true,
    // project-wide false and custom false.
    return RuleMetadata{"QVRTS201", "structure", "select-star-discipline", "avoid SELECT *",
                        "List the columns explicitly.", std::nullopt, "impl-1", true, false, false};
}

TEST(ResultWriters, EmptyResult) {
    EvaluationResult r;
    r.ruleset_fingerprint = kDigest;
    // A default result still writes every key: version first, an empty faults array, three zero
    // counters and the fingerprint last.
    EXPECT_EQ(evaluation_result_json(r), R"({"version":1,"faults":[],"evaluated_models":0,"cache_hits":0,"cache_misses":0,)"
                                         R"("ruleset_fingerprint":")" + kDigest + R"("})");
}

TEST(ResultWriters, ResultWithFaultsAndLargeCounters) {
    EvaluationResult r;
    // The second fault has an empty remediation, which is written as "" rather than null or left
    // out.
    r.faults = {Fault{"QVRTS201", "models/orders.sql", 3, 7, "m", "r"}, Fault{"XQVRTA001", "vesk", 1, 1, "x", ""}};
    // 18446744073709551615 is the largest uint64_t; the expected text shows it written as an exact
    // integer.
    r.evaluated_models = 18446744073709551615ull;
    r.cache_hits = 1000000;
    r.cache_misses = 0;
    r.ruleset_fingerprint = kDigest;
    const std::string expected =
        R"({"version":1,"faults":[{"code":"QVRTS201","path":"models/orders.sql","line":3,"column":7,"message":"m","remediation":"r"},)"
        R"({"code":"XQVRTA001","path":"vesk","line":1,"column":1,"message":"x","remediation":""}],)"
        R"("evaluated_models":18446744073709551615,"cache_hits":1000000,"cache_misses":0,"ruleset_fingerprint":")" +
        kDigest + R"("})";
    EXPECT_EQ(evaluation_result_json(r), expected);
    // Appending writes the same bytes, and twice gives the same text again.
    std::string out = "x";
    // The buffer starts as "x", so the check below shows that the writer appends rather than
    // replacing.
    write_evaluation_result(r, out);
    EXPECT_EQ(out, "x" + expected);
    EXPECT_EQ(evaluation_result_json(r), expected);
}

// The result's own writer gives the bytes of the record writer: texts with every kind
// of escape, empty texts, the largest numbers, and faults too long for its buffer on
// either side of the limit, in one list.
TEST(ResultWriters, SameBytesAsTheRecordWriter) {
    EvaluationResult r;
    r.ruleset_fingerprint = kDigest;
    r.evaluated_models = 3;
    // The explicit length of 15 keeps every byte through \xa9, which includes control bytes, DEL
    // and a UTF-8 é. A NUL byte is then appended separately.
    const std::string escapes = std::string("q\"b\\n\nt\tc\x01\x1f/\x7f\xc3\xa9", 15) + std::string(1, '\0');
    r.faults.push_back(Fault{"QVRTS201", "models/a \"b\".sql", 1, 1, escapes, escapes});
    // Empty texts, a zero line and the maximum uint64_t column are all in one fault.
    r.faults.push_back(Fault{"", "", 0, 18446744073709551615ull, "", ""});
    // Each quote character escapes to two output bytes, so 600 quotes produce 1200 bytes of
    // message text.
    for (const std::size_t length : {600u, 650u, 700u, 5000u})
        r.faults.push_back(Fault{"QVRTS201", "p.sql", 2, 3, std::string(length, '"'), "r"});
    r.faults.push_back(Fault{"QVRTS201", "p.sql", 2, 3, std::string(100000, 'm'), escapes});
    std::string expected;
    // The generic writer gives the reference bytes; this test pins equality between the writers,
    // not a literal text.
    json::write(expected, r);
    EXPECT_EQ(evaluation_result_json(r), expected);
    std::string appended = "x";
    write_evaluation_result(r, appended);
    EXPECT_EQ(appended, "x" + expected);
}

TEST(CatalogueWriters, EntryWithAndWithoutGuidance) {
    std::string out;
    write_rule_metadata(entry(), out);
    // With guidance unset, the key is still written, with the value null.
    EXPECT_EQ(out, R"({"code":"QVRTS201","family":"structure","slug":"select-star-discipline","message":"avoid SELECT *",)"
                   R"("remediation":"List the columns explicitly.","guidance":null,"implementation_fingerprint":"impl-1",)"
                   R"("enabled_by_default":true,"project_wide":false,"custom":false})");

    RuleMetadata guided = entry();
    guided.guidance = RuleGuidance{"select \"a\"", "no\\tautology", "flip\n"};
    guided.custom = true;
    guided.project_wide = true;
    out.clear();
    write_rule_metadata(guided, out);
    EXPECT_EQ(out, "{\"code\":\"QVRTS201\",\"family\":\"structure\",\"slug\":\"select-star-discipline\","
                   "\"message\":\"avoid SELECT *\",\"remediation\":\"List the columns explicitly.\","
                   "\"guidance\":{\"good_example\":\"select \\\"a\\\"\",\"anti_tautology\":\"no\\\\tautology\","
                   "\"mutation_check\":\"flip\\n\"},\"implementation_fingerprint\":\"impl-1\","
                   "\"enabled_by_default\":true,\"project_wide\":true,\"custom\":true}");

    out.clear();
    write_rule_guidance(RuleGuidance{"a", "b", "c"}, out);
    EXPECT_EQ(out, R"({"good_example":"a","anti_tautology":"b","mutation_check":"c"})");
}

TEST(CatalogueWriters, Catalogue) {
    RuleCatalogue c;
    // An empty catalogue still writes the version and an empty rules array.
    EXPECT_EQ(rule_catalogue_json(c), R"({"version":1,"rules":[]})");
    RuleMetadata second = entry();
    second.code = "QVRTS202";
    second.message = "caf\xc3\xa9\x01";
    c.rules = {entry(), second};
    std::string one;
    write_rule_metadata(entry(), one);
    std::string two;
    write_rule_metadata(second, two);
    EXPECT_EQ(rule_catalogue_json(c), R"({"version":1,"rules":[)" + one + "," + two + "]}");
    EXPECT_NE(two.find("\"caf\xc3\xa9\\u0001\""), std::string::npos);
    std::string list;
    write_rule_metadata_list(c.rules, list);
    EXPECT_EQ(list, "[" + one + "," + two + "]");
    list.clear();
    // An empty list writes just "[]".
    write_rule_metadata_list({}, list);
    EXPECT_EQ(list, "[]");
}

}  // namespace
}  // namespace vesk::facts
