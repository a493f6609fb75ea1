/*
 * Checks validate_config by parsing JSON text, validating it and comparing the single message
 * returned, or empty text when the configuration is valid. The cases pin which rule fails and the
 * order of checks. Levels are checked before domain roots, thresholds before selectors, and
 * overrides in list order. Other cases show checks the validator does not make, such as compiling
 * select-star patterns. The last test calls the shared helpers directly: check_paths_disjoint,
 * contains_backslash and check_normalized_relative_path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/glob/glob.hpp"
#include "src/config/config.hpp"

namespace vesk::config {
namespace {

// "" when the configuration is valid, else the message.
std::string validate_text(std::string_view json_text) {
    // A parse failure is logged and returns "<unreadable>", which matches no expected message
    // here, so the case fails visibly.
    auto config = parse_vesk_config_json(json_text);
    EXPECT_TRUE(config.ok()) << json_text << "\n" << config.error();
    if (!config.ok()) return "<unreadable>";
    // validate_config returns only its first error, so each case expects exactly one message.
    const Status s = validate_config(*config);
    return s.ok() ? std::string() : s.error();
}

// Each builds a configuration that sets one layout field, leaving the other at its default. For
// example, levels("[]") gives {"layout": {"levels": []}}.
std::string levels(const std::string& list) { return R"({"layout": {"levels": )" + list + "}}"; }
std::string roots(const std::string& list) { return R"({"layout": {"domain_roots": )" + list + "}}"; }

// The message shared by every malformed level entry, whatever the specific fault.
constexpr const char* kBadLevel = "vesk.layout.levels entries must be normalized project-relative paths";

TEST(ConfigValidation, LayoutLevelsAndDomainRoots) {
    struct Case {
        std::string input;
        std::string message;
    };
    // Overlap is by whole path segments, not string prefixes. That is why "ab", "a", "a.b" and
    // "abc/d" are valid together while "a" and "a/b" overlap. Inner "./" segments and a trailing
    // "/." pass, but a leading "./" fails. Empty and whitespace-only entries fail as malformed.
    const Case cases[] = {
        {"{}", ""},
        {levels("[]"), "vesk.layout.levels must contain at least one normalized relative path"},
        // Levels are looked at before domain roots.
        {R"({"layout": {"levels": [], "domain_roots": ["/x"]}})",
         "vesk.layout.levels must contain at least one normalized relative path"},
        // Normalized paths, on the text as configured.
        {levels(R"(["a/./b", "c/.", "b/a:", " spaced ", "x.y", "..a", "a.."])"), ""},
        {levels(R"(["./a"])"), kBadLevel},
        {levels(R"(["."])"), kBadLevel},
        {levels(R"(["a/../b"])"), kBadLevel},
        {levels(R"([".."])"), kBadLevel},
        {levels(R"(["a/"])"), kBadLevel},
        {levels(R"(["/a"])"), kBadLevel},
        {levels(R"(["a//b"])"), kBadLevel},
        {levels(R"(["a\\b"])"), kBadLevel},
        {levels(R"(["C:x"])"), kBadLevel},
        {levels(R"(["c:/x"])"), kBadLevel},
        {levels(R"(["ab:"])"), kBadLevel},
        {levels(R"(["ab:/c"])"), kBadLevel},
        {levels(R"([""])"), kBadLevel},
        {levels(R"([" \t\u3000"])"), kBadLevel},
        // Duplicates: after the path tests of the same entry, before overlaps.
        {levels(R"(["a", "a/b", "a"])"), "duplicate vesk layout level: a"},
        {levels(R"(["a", "a", "/x"])"), "duplicate vesk layout level: a"},
        {levels(R"(["/x", "/x"])"), kBadLevel},
        // Overlaps: the earlier entry is named first.
        {levels(R"(["a", "b", "a/b"])"), "vesk.layout.levels entries must not overlap: a, a/b"},
        {levels(R"(["a/b", "a"])"), "vesk.layout.levels entries must not overlap: a/b, a"},
        {levels(R"(["x", "a/b/c", "a", "a/b"])"), "vesk.layout.levels entries must not overlap: a/b/c, a"},
        {levels(R"(["ab", "a", "a.b", "abc/d"])"), ""},
        // Domain roots.
        {roots("[]"), ""},
        {roots(R"(["d", "e/f"])"), ""},
        {roots(R"(["d/"])"), "vesk.layout.domain_roots entries must be normalized project-relative paths"},
        {roots(R"(["d", "d"])"), "duplicate vesk layout domain root: d"},
        {roots(R"(["d/e", "x", "d"])"), "vesk.layout.domain_roots entries must not overlap: d/e, d"},
        // Pipeline directory.
        {R"({"sql_tests": {"pipeline_directory": "a/./b"}})", ""},
        {R"({"sql_tests": {"pipeline_directory": "./a"}})",
         "vesk.sql_tests.pipeline_directory must be a normalized path relative to tests/unit"},
        {R"({"sql_tests": {"pipeline_directory": ""}})",
         "vesk.sql_tests.pipeline_directory must be a normalized path relative to tests/unit"},
    };
    // The streamed input names the failing case, since messages alone repeat across cases.
    for (const Case& c : cases) EXPECT_EQ(validate_text(c.input), c.message) << c.input;
}

// The expected text embeds the glob library's own error for the same pattern and options. The case
// therefore follows that library's wording without copying it.
TEST(ConfigValidation, ThresholdsAndOverrides) {
    const auto glob_error = glob::Glob::compile("models/[ab", kModelPathGlobOptions);
    ASSERT_FALSE(glob_error.ok());
    struct Case {
        std::string input;
        std::string message;
    };
    // All ten known threshold names pass, up to the u32 maximum. Unknown names are compared by
    // bytes, so "Zeta" sorts before "zz". Overrides accept fewer names: min_tests_per_model and
    // min_audits_per_model pass, but max_subdomain_depth does not. A reason or path of only
    // whitespace, including U+3000, counts as missing.
    const Case cases[] = {
        {R"({"thresholds": {"max_subdomain_depth": 0, "min_shared_owner_prefix_directories": 1,
            "max_role_container_depth": 2, "max_macro_container_files": 3, "max_enum_container_files": 4,
            "max_constant_container_files": 5, "min_shared_container_prefix_files": 6,
            "min_custom_rule_test_cases": 7, "min_tests_per_model": 8, "min_audits_per_model": 4294967295}})",
         ""},
        // Only the smallest unknown name is named; capitals sort first.
        {R"({"thresholds": {"zz": 1, "Zeta": 2, "min_tests_per_model": 1}})", "unknown vesk thresholds: Zeta"},
        {R"({"threshold_overrides": [{"paths": ["a/**"], "thresholds": {"min_audits_per_model": 1, "min_tests_per_model": 2}, "reason": "r"}]})",
         ""},
        {R"({"threshold_overrides": [{"paths": [], "thresholds": {"min_tests_per_model": 1}, "reason": "r"}]})",
         "vesk.threshold_overrides requires paths, thresholds, and reason"},
        {R"({"threshold_overrides": [{"paths": ["a"], "thresholds": {}, "reason": "r"}]})",
         "vesk.threshold_overrides requires paths, thresholds, and reason"},
        {R"({"threshold_overrides": [{"paths": ["a"], "thresholds": {"min_tests_per_model": 1}, "reason": " \u3000"}]})",
         "vesk.threshold_overrides requires paths, thresholds, and reason"},
        {R"({"threshold_overrides": [{"paths": ["a"], "thresholds": {"min_tests_per_model": 1, "max_subdomain_depth": 1}, "reason": "r"}]})",
         "unknown vesk threshold override: max_subdomain_depth"},
        {R"({"threshold_overrides": [{"paths": ["a", "  "], "thresholds": {"min_tests_per_model": 1}, "reason": "r"}]})",
         "vesk threshold override paths must be non-empty globs"},
        {R"({"threshold_overrides": [{"paths": ["models/[ab"], "thresholds": {"min_tests_per_model": 1}, "reason": "r"}]})",
         "invalid vesk threshold override path models/[ab: " + glob_error.error()},
        // The first failing override, in list order.
        {R"({"threshold_overrides": [{"paths": ["a"], "thresholds": {"x": 1}, "reason": "r"},
                                     {"paths": [], "thresholds": {}, "reason": ""}]})",
         "unknown vesk threshold override: x"},
        // Thresholds come before selectors.
        {R"({"select": ["bad"], "thresholds": {"x": 1}})", "unknown vesk thresholds: x"},
    };
    for (const Case& c : cases) EXPECT_EQ(validate_text(c.input), c.message) << c.input;
    // The helper's output is the prefix, the path, a colon and the glob error.
    EXPECT_EQ(format_override_glob_error("p", "why"), "invalid vesk threshold override path p: why");
}

TEST(ConfigValidation, SelectorsCodesExceptionsIgnoresAndAllowances) {
    struct Case {
        std::string input;
        std::string message;
    };
    // select is checked before ignore, so only bad1 is reported. Lowercase and over-long selectors
    // are malformed. Rule option codes are checked in sorted key order, so "A" is reported
    // although written second. A whitespace-only exception field counts as empty, but a trailing
    // space makes an invalid code instead. The last cases show the rules the validator leaves
    // unchecked.
    const Case cases[] = {
        {R"({"select": ["Q", "QVRT", "XQVRT", "QVRTS", "QVRTS2", "QVRTS201", "XQVRTA001"], "ignore": ["X"]})", ""},
        {R"({"select": ["qvrt"]})", "malformed vesk rule selector: qvrt"},
        {R"({"select": ["Q"], "ignore": ["QVRTS2011"]})", "malformed vesk rule selector: QVRTS2011"},
        {R"({"select": ["bad1"], "ignore": ["bad2"]})", "malformed vesk rule selector: bad1"},
        {R"({"rule_options": {"QVRTS201": {"a": 1}, "XQVRTA001": {}}})", ""},
        {R"({"rule_options": {"QVRTS": {}, "A": {}}})", "invalid vesk rule code: A"},
        {R"({"rule_exceptions": [{"rule": "QVRTS201", "path": "models/a.sql", "reason": "why"}]})", ""},
        {R"({"rule_exceptions": [{"rule": "QVRTS201", "path": "models/a.sql", "reason": "\u2003"}]})",
         "vesk.rule_exceptions fields must be non-empty strings"},
        {R"({"rule_exceptions": [{"rule": "", "path": "p", "reason": "r"}]})",
         "vesk.rule_exceptions fields must be non-empty strings"},
        {R"({"rule_exceptions": [{"rule": "QVRTS201 ", "path": "p", "reason": "r"}]})",
         "invalid vesk rule code: QVRTS201 "},
        {R"({"rule_exceptions": [{"rule": "QVRTS", "path": "p", "reason": "r"}]})", "invalid vesk rule code: QVRTS"},
        {R"({"rule_ignores": [{"rules": ["QVRTS"], "paths": ["**"], "reason": "r"}]})", ""},
        {R"({"rule_ignores": [{"rules": ["QVRTS"], "paths": [], "reason": "r"}]})",
         "vesk.rule_ignores requires rules, paths, and reason"},
        {R"({"rule_ignores": [{"rules": [], "paths": ["a"], "reason": "r"}]})",
         "vesk.rule_ignores requires rules, paths, and reason"},
        {R"({"rule_ignores": [{"rules": ["Q", "q"], "paths": ["a"], "reason": "r"}]})",
         "malformed vesk rule selector: q"},
        {R"({"select_star_allow": [{"paths": ["a/**"], "reason": "r"}]})", ""},
        {R"({"select_star_allow": [{"paths": [], "reason": "r"}]})", "vesk.select_star_allow requires paths and reason"},
        {R"({"select_star_allow": [{"paths": ["["], "reason": ""}]})",
         "vesk.select_star_allow requires paths and reason"},
        // Select-star patterns are not compiled here.
        {R"({"select_star_allow": [{"paths": ["["], "reason": "r"}]})", ""},
        // Rule ignore paths are not examined beyond being present.
        {R"({"rule_ignores": [{"rules": ["Q"], "paths": ["/abs\\x"], "reason": "r"}]})", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(validate_text(c.input), c.message) << c.input;
}

// Exact duplicates are not overlaps, since duplicates are reported by the callers. In these cases
// the pair reported is the one whose later member comes first in the list, with the earlier member
// named first. In {"q", "a/b", "a", …} that pair is a/b, a.
TEST(ConfigValidation, DisjointPathsHelper) {
    const std::vector<std::string> equal = {"a", "a"};
    EXPECT_TRUE(check_paths_disjoint(equal, "L").ok());
    const std::vector<std::string> nested = {"q", "a/b", "a", "a/b/c", "a"};
    const Status s = check_paths_disjoint(nested, "L");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "L entries must not overlap: a/b, a");
    const std::vector<std::string> later = {"a/b/c", "q", "a/b"};
    EXPECT_EQ(check_paths_disjoint(later, "L").error(), "L entries must not overlap: a/b/c, a/b");

    // Many entries stay cheap to check.
    std::vector<std::string> many;
    for (int i = 0; i < 20000; ++i) many.push_back("d" + std::to_string(i) + "/x");
    EXPECT_TRUE(check_paths_disjoint(many, "L").ok());
    // The new entry overlaps only "d19999/x". Entries such as "d1999/x" share a string prefix with
    // it but not a whole segment, so they are not reported.
    many.push_back("d19999");
    EXPECT_EQ(check_paths_disjoint(many, "L").error(), "L entries must not overlap: d19999/x, d19999");

    // Backslashes are detected as raw characters. "a\\b" in source is a three-character string
    // holding one backslash.
    EXPECT_TRUE(contains_backslash("a\\b"));
    EXPECT_FALSE(contains_backslash("a/b"));
    // The helper applies the same rule as level entries: inner "./" is accepted, a leading "./" is
    // not.
    EXPECT_TRUE(check_normalized_relative_path("a/./b", "L").ok());
    EXPECT_EQ(check_normalized_relative_path("./a", "L").error(), "L entries must be normalized project-relative paths");
}

}  // namespace
}  // namespace vesk::config
