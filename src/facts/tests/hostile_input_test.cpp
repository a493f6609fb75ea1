// Hostile input: every truncation and many random mutations of a full request (and of
// the texts read beside it: cache files and custom-host replies) must end in either a
// record or one well-formed error, never a crash, a hang or an error without its
// position. Run under the sanitizer build (-DVESK_SANITIZE=ON) these also catch reads
// past the end of the text and leaks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "src/facts/facts.hpp"
#include "src/facts/tests/support.hpp"

namespace vesk::facts {
namespace {

using testing::fixture;

// An error of a read from `text` ends with " at line L column C", and (L, C) names a
// place inside the text or just past its end.
::testing::AssertionResult positioned_inside(const std::string& error, std::string_view text) {
    const std::size_t at = error.rfind(" at line ");
    if (at == std::string::npos) return ::testing::AssertionFailure() << "no position: " << error;
    unsigned long long line = 0;
    unsigned long long column = 0;
    char tail = 0;
    if (std::sscanf(error.c_str() + at, " at line %llu column %llu%c", &line, &column, &tail) != 2 || line == 0)
        return ::testing::AssertionFailure() << "malformed position: " << error;
    // The byte index the position stands for.
    std::size_t line_start = 0;
    for (unsigned long long l = 1; l < line; ++l) {
        const std::size_t nl = text.find('\n', line_start);
        if (nl == std::string_view::npos) return ::testing::AssertionFailure() << "line past the text: " << error;
        line_start = nl + 1;
    }
    const std::size_t line_end = std::min(text.find('\n', line_start), text.size());
    if (line_start + column > line_end + 1)
        return ::testing::AssertionFailure() << "column past the line: " << error;
    if (at == 0) return ::testing::AssertionFailure() << "no message: " << error;
    return ::testing::AssertionSuccess();
}

// Reads `text` with every request and file reader that takes outside text, and checks
// the shape of each outcome. Writing what was read must not fail either.
void read_everything(std::string_view text) {
    auto request = parse_evaluate_request(text);
    if (request.ok()) {
        std::string out;
        write_declaration_list(request->public_enums, out);
        write_sql_test_fact_list(request->sql_tests, out);
        write_sql_scenario_fact_list(request->sql_scenarios, out);
        config::write_vesk_config(request->config, out);
        for (const Model& m : request->models) (void)model_to_value(m);
    } else {
        EXPECT_TRUE(positioned_inside(request.error(), text));
    }
    auto resolve = parse_resolve_rules_request(text);
    if (!resolve.ok()) {
        EXPECT_TRUE(positioned_inside(resolve.error(), text));
    }
    auto envelope = parse_cache_envelope(text);
    if (!envelope.ok()) {
        EXPECT_TRUE(positioned_inside(envelope.error(), text));
    }
    auto reply = parse_custom_host_response(text);
    if (!reply.ok()) {
        EXPECT_TRUE(positioned_inside(reply.error(), text));
    }
    auto value = json::parse_value(text);
    if (value.ok()) {
        auto faults = read_fault_list_value(std::move(value).value());
        if (!faults.ok()) {
            EXPECT_FALSE(faults.error().empty());
            EXPECT_EQ(faults.error().find(" at line "), std::string::npos) << faults.error();
        }
    } else {
        EXPECT_TRUE(positioned_inside(value.error(), text));
    }
}

TEST(HostileInput, EveryTruncationOfAFullRequestFailsWithAPosition) {
    const std::string full = fixture("full_request.json");
    ASSERT_TRUE(parse_evaluate_request(full).ok());
    const std::size_t end = full.find_last_not_of(" \t\r\n") + 1;
    for (std::size_t n = 0; n < end; ++n) {
        const std::string_view cut(full.data(), n);
        auto r = parse_evaluate_request(cut);
        ASSERT_FALSE(r.ok()) << "a request cut after " << n << " bytes was read";
        ASSERT_TRUE(positioned_inside(r.error(), cut)) << "cut after " << n << " bytes";
    }
}

TEST(HostileInput, RandomMutationsOfAFullRequest) {
    const std::string full = fixture("full_request.json");
    // Bytes that change the structure or the kind of a value, and bytes that are not
    // text at all.
    static constexpr char kByteList[] = "{}[],:\"\\ntfu0-1e.E+ \n\x00\x01\x7f\x80\xc3\xed\xf4\xff"
                                        "ABn";
    static constexpr std::string_view kBytes(kByteList, sizeof kByteList - 1);
    std::mt19937_64 random(20240611);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    for (int round = 0; round < 6000; ++round) {
        std::string text = full;
        const int edits = 1 + static_cast<int>(pick(4));
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = pick(text.size());
            switch (pick(5)) {
                case 0: text[at] = kBytes[pick(kBytes.size())]; break;
                case 1: text.erase(at, 1 + pick(8)); break;
                case 2: text.insert(at, 1, kBytes[pick(kBytes.size())]); break;
                case 3: {  // repeat a span (keys, elements, brackets)
                    const std::size_t len = 1 + pick(std::min<std::size_t>(64, text.size() - at));
                    text.insert(at, text.substr(at, len));
                    break;
                }
                default: {  // move a span elsewhere
                    const std::size_t len = 1 + pick(std::min<std::size_t>(64, text.size() - at));
                    const std::string span = text.substr(at, len);
                    text.erase(at, len);
                    text.insert(pick(text.size() + 1), span);
                    break;
                }
            }
        }
        read_everything(text);
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "round " << round << ", text:\n" << text;
            return;
        }
    }
}

TEST(HostileInput, DeepAndLongInputsAreRefusedWithoutExhaustingTheStack) {
    // Nesting far beyond the limit, at every place where a free-form value opens: each
    // fails at the limit with a position, whatever follows.
    const std::string deep(200000, '[');
    std::string deep_objects;
    for (int i = 0; i < 100000; ++i) deep_objects += "{\"a\":";
    const std::string prefixes[] = {
        "{\"config\":{\"rule_options\":{\"QVRTS201\":{\"a\":",
        "{\"models\":[{\"config\":{\"a\":",
        "{\"models\":[{\"enum_declarations\":[{\"value\":",
        "{\"models\":[{\"constant_declarations\":[{\"members\":[[\"m\",",
        "{\"custom_host\":{\"program\":\"p\",\"arguments\":[],\"timeout_millis\":1,\"runtime_version\":\"1\",\"payload\":",
        "{\"sql_tests\":[[\"s\",\"o\",0,\"n\",null,null,null,null,null,[],[[\"a\",\"b\",",
    };
    for (const std::string& prefix : prefixes) {
        for (const std::string* body : {&deep, static_cast<const std::string*>(&deep_objects)}) {
            const std::string text = prefix + *body;
            auto r = parse_evaluate_request(text);
            ASSERT_FALSE(r.ok());
            EXPECT_NE(r.error().find("recursion limit exceeded at line 1 column "), std::string::npos)
                << prefix << " -> " << r.error().substr(0, 200);
        }
    }
    // The same depth in a custom host's reply and in a cache file.
    EXPECT_NE(parse_custom_host_response("{\"payload\":" + deep).error().find("recursion limit exceeded"),
              std::string::npos);
    EXPECT_NE(parse_cache_envelope("{\"value\":" + deep).error().find("invalid type: sequence, expected a string"),
              std::string::npos);

    // Long flat inputs read in full.
    std::string many = "{\"models\":[";
    for (int i = 0; i < 20000; ++i) many += i ? ",[]" : "[]";
    many += "],\"custom_rules\":[]}";
    auto long_request = parse_evaluate_request(many);
    ASSERT_TRUE(long_request.ok()) << long_request.error();
    EXPECT_EQ(long_request->models.size(), 20000u);
}

}  // namespace
}  // namespace vesk::facts
