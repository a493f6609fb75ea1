// Hostile project files: every truncation and many random mutations of a full project
// file must end in a configuration or one well-formed failure of the loader's steps,
// never a crash or a hang. Run under the sanitizer build (-DVESK_SANITIZE=ON) these
// also catch reads past the end of the text.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

#include "platform/toml/document.hpp"
#include "src/config/config.hpp"

namespace vesk::config {
namespace {

constexpr std::string_view kFullProjectFile = R"(# A project with every part of the vesk table.
[project]
name = "shop"

[vesk]
select = ["QVRTS", "XQVRT"]
ignore = ["QVRTR501"]
rule_paths = ["rules"]
rule_modules = ["mod.a"]
domains = ["sales", "ops", 1979-05-27]
approved_source_tokens = ["sf"]
cte_name_whitelist = ["final"]
cte_name_denylist = ["tmp"]
rule_exceptions = [["QVRTS201", "mart/x.sql", "tab\there \u001f é \"q\" \\ /"]]
cache = { require_cacheable = true }
sql_tests = { pipeline_directory = 'pipes' }
layout.domain_roots = ["domains"]
retired_source_tokens = { old = "new", Old = "New" }

[vesk.thresholds]
min_tests_per_model = 4
max_subdomain_depth = 0x3

[[vesk.threshold_overrides]]
reason = """legacy
models"""
thresholds = { min_tests_per_model = 0 }
paths = ["legacy/**"]

[vesk.rule_options.QVRTS501]
z = { b = 1, a = [1.5, "x", true, [[-2]], { c = { d = 07:32:00.5 } }] }
a = -3
f = inf

[[vesk.rule_ignores]]
rules = ["QVRTS"]
paths = ["a/*.sql"]
reason = 'r'

[[vesk.select_star_allow]]
reason = "s"
paths = ["staging/**"]
)";

// The loader from the TOML parse on, over one text, checking the shape of the outcome: a parse
// error's display form, a configuration that validates and writes back the same way,
// or one failure text.
void load_from_text(std::string_view text) {
    toml::Document document;
    if (const auto parsed = toml::parse_into(text, document); !parsed.ok()) {
        const toml::ParseError& error = parsed.error();
        EXPECT_EQ(error.display.rfind("TOML parse error at line ", 0), 0u) << error.display;
        EXPECT_FALSE(error.display.empty());
        EXPECT_EQ(error.display.back(), '\n');
        return;
    }
    auto config = config_from_project_document(document);
    if (config.ok()) {
        EXPECT_TRUE(validate_config(*config).ok());
        const std::string text_out = vesk_config_to_json(*config);
        auto again = parse_vesk_config_json(text_out);
        ASSERT_TRUE(again.ok()) << again.error();
        EXPECT_EQ(vesk_config_to_json(*again), text_out);
        return;
    }
    const std::string& message = config.error();
    ASSERT_FALSE(message.empty());
    if (message.rfind("invalid vesk config: ", 0) == 0) {
        EXPECT_EQ(message.back(), '\n') << message;
    }
}

TEST(HostileProjectFile, TheFullFileReadsAndWritesBack) {
    toml::Document document;
    ASSERT_TRUE(toml::parse_into(kFullProjectFile, document).ok());
    auto config = config_from_project_document(document);
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_EQ(config->sql_tests.pipeline_directory, "pipes");
    EXPECT_EQ(config->domains.back(), "1979-05-27");
}

TEST(HostileProjectFile, EveryTruncation) {
    for (std::size_t n = 0; n <= kFullProjectFile.size(); ++n) {
        load_from_text(kFullProjectFile.substr(0, n));
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "cut after " << n << " bytes";
            return;
        }
    }
}

TEST(HostileProjectFile, RandomMutations) {
    static constexpr char kByteList[] = "[]{},=.\"'\\\n\t #01-+e:TZx_ab\x00\x7f\xc3\xff";
    static constexpr std::string_view kBytes(kByteList, sizeof kByteList - 1);
    std::mt19937_64 random(20240612);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    for (int round = 0; round < 4000; ++round) {
        std::string text(kFullProjectFile);
        const int edits = 1 + static_cast<int>(pick(4));
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = pick(text.size());
            switch (pick(4)) {
                case 0: text[at] = kBytes[pick(kBytes.size())]; break;
                case 1: text.erase(at, 1 + pick(8)); break;
                case 2: text.insert(at, 1, kBytes[pick(kBytes.size())]); break;
                default: {  // repeat a span: keys, headers, brackets
                    const std::size_t len = 1 + pick(std::min<std::size_t>(48, text.size() - at));
                    text.insert(at, text.substr(at, len));
                    break;
                }
            }
        }
        load_from_text(text);
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "round " << round << ", text:\n" << text;
            return;
        }
    }
}

}  // namespace
}  // namespace vesk::config
