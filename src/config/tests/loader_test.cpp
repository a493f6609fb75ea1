#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <fstream>
#include <string>

#include "src/config/config.hpp"
#include "src/config/tests/support.hpp"

namespace vesk::config {
namespace {

namespace fs = std::filesystem;

using testing::read_data;

// A project folder of its own for each test, removed afterwards.
class ProjectDir {
public:
    ProjectDir() {
        std::string pattern = (fs::temp_directory_path() / "vesk-config-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        dir_ = pattern;
    }
    ~ProjectDir() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const std::string& path() const { return dir_; }
    std::string file() const { return dir_ + "/velmoric_project.toml"; }
    void write(std::string_view text) const {
        std::ofstream out(file(), std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }

private:
    std::string dir_;
};

// The loader's answer for a project file: its JSON text, or "ERROR: " and the message.
std::string load_text(std::string_view toml_text) {
    ProjectDir project;
    project.write(toml_text);
    auto r = load_project_config(project.path());
    if (!r.ok()) {
        // The path is the only part that differs between runs.
        std::string message = r.error();
        const std::string path = project.file();
        for (std::size_t at; (at = message.find(path)) != std::string::npos;) message.replace(at, path.size(), "{path}");
        return "ERROR: " + message;
    }
    return *r;
}

std::string default_text() { return read_data("default_config.json"); }

TEST(ConfigLoader, TableAndKeyChecks) {
    struct Case {
        const char* toml;
        std::string expected;  // a JSON text, or "ERROR: " and the message
    };
    const Case cases[] = {
        {"", default_text()},
        {"[other]\nvesk_like = 1\n", default_text()},
        {"vesk = {}\n", default_text()},
        {"[vesk]\n", default_text()},
        {"vesk = 1\n", "ERROR: vesk must be a table"},
        {"vesk = [1]\n", "ERROR: vesk must be a table"},
        {"vesk = 'x'\n", "ERROR: vesk must be a table"},
        {"vesk = 1979-05-27\n", "ERROR: vesk must be a table"},
        {"[[vesk]]\nselect = []\n", "ERROR: vesk must be a table"},
        {"Vesk = 1\n", default_text()},
        // A table made by dotted keys is a table.
        {"vesk.cache.enabled = false\n", "ERROR: <cache off>"},
        // Unknown keys: all of them, sorted bytewise, values not looked at.
        {"[vesk]\nzeta = 1\nSelect = []\nselect = []\n", "ERROR: unknown vesk config keys: Select, zeta"},
        {"[vesk]\nab = {}\na = 'x'\nB = 5\n", "ERROR: unknown vesk config keys: B, a, ab"},
        // Step 5 before step 6.
        {"[vesk]\nextra = 1\n[[vesk.rule_exceptions]]\nrule = 'QVRTS201'\npath = 'p'\n",
         "ERROR: unknown vesk config keys: extra"},
    };
    for (const Case& c : cases) {
        std::string expected = c.expected;
        if (expected == "ERROR: <cache off>") {
            expected = default_text();
            const std::string on = R"("cache":{"enabled":true,"require_cacheable":false})";
            expected.replace(expected.find(on), on.size(), R"("cache":{"enabled":false,"require_cacheable":false})");
        }
        EXPECT_EQ(load_text(c.toml), expected) << c.toml;
    }
}

TEST(ConfigLoader, RequiredKeysOfTableEntries) {
    struct Case {
        const char* toml;
        const char* expected;
    };
    const Case cases[] = {
        {"[[vesk.rule_ignores]]\nrules = ['Q']\nreason = 'r'\n", "ERROR: vesk.rule_ignores.paths must be a non-empty value"},
        // Present but empty passes here and is refused by validation.
        {"[[vesk.rule_ignores]]\nrules = ['Q']\npaths = []\nreason = 'r'\n",
         "ERROR: vesk.rule_ignores requires rules, paths, and reason"},
        // Only presence counts: a wrong type passes on to the reader.
        {"[[vesk.rule_ignores]]\nrules = 1\npaths = ['a']\nreason = 'r'\n",
         "ERROR: invalid vesk config: invalid type: integer `1`, expected a sequence\nin `rule_ignores.rules`\n"},
        {"[[vesk.rule_exceptions]]\nreason = 'r'\n", "ERROR: vesk.rule_exceptions.rule must be a non-empty value"},
        {"[[vesk.rule_exceptions]]\nrule = 'QVRTS201'\npath = 'p'\n",
         "ERROR: vesk.rule_exceptions.reason must be a non-empty value"},
        {"[[vesk.select_star_allow]]\npaths = ['a']\n", "ERROR: vesk.select_star_allow.reason must be a non-empty value"},
        {"[[vesk.threshold_overrides]]\npaths = ['a']\nreason = 'r'\n",
         "ERROR: vesk.threshold_overrides.thresholds must be a non-empty value"},
        // The four lists in their fixed order, whatever the file's order.
        {"[[vesk.threshold_overrides]]\nreason = 'r'\n[[vesk.rule_exceptions]]\nrule = 'QVRTS201'\n",
         "ERROR: vesk.rule_exceptions.path must be a non-empty value"},
        // Within one list, the first failing entry.
        {"[[vesk.rule_exceptions]]\nrule = 'QVRTS201'\npath = 'p'\nreason = 'r'\n[[vesk.rule_exceptions]]\npath = 'p'\n",
         "ERROR: vesk.rule_exceptions.rule must be a non-empty value"},
        // Elements that are not tables are left to the reader.
        {"[vesk]\nrule_exceptions = ['x']\n",
         "ERROR: invalid vesk config: invalid type: string \"x\", expected struct RuleException\nin `rule_exceptions`\n"},
        {"[vesk]\nrule_exceptions = { rule = 'QVRTS201' }\n",
         "ERROR: invalid vesk config: invalid type: map, expected a sequence\nin `rule_exceptions`\n"},
        {"[vesk]\nrule_exceptions = [['QVRTS201', 'p']]\n",
         "ERROR: invalid vesk config: invalid length 2, expected struct RuleException with 3 elements\nin "
         "`rule_exceptions`\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(load_text(c.toml), c.expected) << c.toml;
}

TEST(ConfigLoader, ReadingErrorsCarryTheKeyPath) {
    struct Case {
        const char* toml;
        const char* expected;
    };
    const Case cases[] = {
        {"[vesk.thresholds]\nmax_subdomain_depth = -1\n",
         "ERROR: invalid vesk config: invalid value: integer `-1`, expected u32\nin `thresholds.max_subdomain_depth`\n"},
        {"[vesk.thresholds]\nmax_subdomain_depth = 4294967296\n",
         "ERROR: invalid vesk config: invalid value: integer `4294967296`, expected u32\nin "
         "`thresholds.max_subdomain_depth`\n"},
        {"[vesk.thresholds]\nmax_subdomain_depth = 1.5\n",
         "ERROR: invalid vesk config: invalid type: floating point `1.5`, expected u32\nin "
         "`thresholds.max_subdomain_depth`\n"},
        {"[[vesk.threshold_overrides]]\npaths = ['a']\nreason = 'r'\nthresholds = { min_tests_per_model = -1 }\n",
         "ERROR: invalid vesk config: invalid value: integer `-1`, expected u32\nin "
         "`threshold_overrides.thresholds.min_tests_per_model`\n"},
        {"[vesk]\nselect = 5\n", "ERROR: invalid vesk config: invalid type: integer `5`, expected a sequence\nin `select`\n"},
        {"[vesk]\nselect = [5]\n", "ERROR: invalid vesk config: invalid type: integer `5`, expected a string\nin `select`\n"},
        // Keys are met in ascending order: `cache` before `select`.
        {"[vesk]\nselect = 1\ncache = 1\n",
         "ERROR: invalid vesk config: invalid type: integer `1`, expected struct CacheConfig\nin `cache`\n"},
        {"[vesk]\ncache = [true, false, true]\n",
         "ERROR: invalid vesk config: invalid length 3, expected fewer elements in array\nin `cache`\n"},
        {"[vesk.cache]\nenabled = 'yes'\n",
         "ERROR: invalid vesk config: invalid type: string \"yes\", expected a boolean\nin `cache.enabled`\n"},
        // A key outside a part record: only the enclosing keys are named, and the
        // smallest such key is reported.
        {"[[vesk.rule_exceptions]]\nrule = 'QVRTS201'\npath = 'p'\nreason = 'r'\nzeta = 1\nalpha = 2\n",
         "ERROR: invalid vesk config: unknown field `alpha`, expected one of `rule`, `path`, `reason`\nin "
         "`rule_exceptions`\n"},
        {"[vesk.layout]\nlevel = []\n",
         "ERROR: invalid vesk config: unknown field `level`, expected `levels` or `domain_roots`\nin `layout`\n"},
        {"[vesk.retired_source_tokens]\nold = 1\n",
         "ERROR: invalid vesk config: invalid type: integer `1`, expected a string\nin `retired_source_tokens.old`\n"},
        {"[vesk.rule_options]\nQVRTS201 = 1\n",
         "ERROR: invalid vesk config: invalid type: integer `1`, expected a map\nin `rule_options.QVRTS201`\n"},
        {"[vesk]\nlayout = { levels = [] }\n", "ERROR: vesk.layout.levels must contain at least one normalized relative path"},
    };
    for (const Case& c : cases) EXPECT_EQ(load_text(c.toml), c.expected) << c.toml;
}

TEST(ConfigLoader, ValuesFromToml) {
    // The full golden configuration written as a project file reads to the same text.
    const std::string full = R"(
[project]
name = "ignored"

[vesk]
select = ["QVRTS", "XQVRT"]
ignore = ["QVRTR501"]
rule_paths = ["rules"]
rule_modules = ["mod.a"]
domains = ["sales", "ops", "sales"]
approved_source_tokens = ["sf"]
cte_name_whitelist = ["final"]
cte_name_denylist = ["tmp"]
rule_exceptions = [["QVRTS201", "mart/x.sql", "tab\there \u001f é \"q\" \\ /"]]
cache = { require_cacheable = true }
sql_tests = {}
layout.domain_roots = ["domains"]
retired_source_tokens = { old = "new", Old = "New" }

[vesk.thresholds]
min_tests_per_model = 4
max_subdomain_depth = 3

[[vesk.threshold_overrides]]
reason = "legacy"
thresholds = { min_tests_per_model = 0 }
paths = ["legacy/**"]

[vesk.rule_options.QVRTS501]
z = { b = 1, a = [1.5, "x", true] }
a = -3

[vesk.rule_options.QVRTA001]

[[vesk.rule_ignores]]
rules = ["QVRTS"]
paths = ["a/*.sql"]
reason = "r"

[[vesk.select_star_allow]]
reason = "s"
paths = ["staging/**"]
)";
    EXPECT_EQ(load_text(full), read_data("full_config.json"));

    // Date-times where text is expected read as their text; option values convert.
    const std::string out = load_text(R"(
[vesk]
domains = [1979-05-27, 07:32:00]
[[vesk.rule_exceptions]]
rule = "QVRTS201"
path = "p"
reason = 1979-05-27T07:32:00.5-07:00
[vesk.rule_options.QVRTS201]
v = [inf, -inf, nan, 2.5, 1e300, 1979-05-27, { y = 1, x = 2 }, 9223372036854775807, -9223372036854775808]
)");
    EXPECT_NE(out.find(R"("domains":["1979-05-27","07:32:00"])"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("reason":"1979-05-27T07:32:00.5-07:00")"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("rule_options":{"QVRTS201":{"v":[null,null,null,2.5,1e+300,"1979-05-27",{"x":2,"y":1},9223372036854775807,-9223372036854775808]}})"),
              std::string::npos)
        << out;

    // A given cache without `enabled` turns caching off; an absent one leaves it on.
    EXPECT_NE(load_text("[vesk]\ncache = {}\n").find(R"("cache":{"enabled":false,"require_cacheable":false})"),
              std::string::npos);
    EXPECT_NE(load_text("[vesk]\nselect = []\n").find(R"("cache":{"enabled":true,"require_cacheable":false})"),
              std::string::npos);
    EXPECT_NE(load_text("[vesk.layout]\ndomain_roots = ['d']\n")
                  .find(R"("layout":{"levels":["staging","intermediate/clean","intermediate/enriched","mart"],"domain_roots":["d"]})"),
              std::string::npos);
}

TEST(ConfigLoader, FileAndParseFailures) {
    // A syntax error anywhere fails the load, even outside the vesk table.
    EXPECT_EQ(load_text("[vesk]\nselect = []\n[other]\nx = = 1\n"),
              "ERROR: could not load vesk config from {path}: TOML parse error at line 4, column 5\n"
              "4 | x = = 1\n"
              "  |     ^\n"
              "Error while parsing value: could not determine value type\n");
    // A repeated key is a parse error.
    const std::string repeated = load_text("[vesk]\nselect = []\nselect = ['Q']\n");
    EXPECT_EQ(repeated.rfind("ERROR: could not load vesk config from {path}: TOML parse error at line 3, column ", 0), 0u)
        << repeated;
    EXPECT_NE(repeated.find("\n3 | select = ['Q']\n"), std::string::npos) << repeated;
    // Not UTF-8.
    EXPECT_EQ(load_text("[vesk]\nselect = ['\xff']\n"),
              "ERROR: could not load vesk config from {path}: stream did not contain valid UTF-8");

    // No project file: the system's not-found text; nothing else is tried.
    ProjectDir empty;
    auto missing = load_project_config(empty.path());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(),
              "could not load vesk config from " + empty.file() + ": No such file or directory (os error 2)");

    // A folder in the file's place.
    ProjectDir with_folder;
    fs::create_directory(with_folder.file());
    auto folder = load_project_config(with_folder.path());
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error(), "could not load vesk config from " + with_folder.file() + ": Is a directory (os error 21)");

    // A directory that already ends with "/" gets no second one.
    ProjectDir slash;
    slash.write("[vesk]\n");
    auto with_slash = load_project_config(slash.path() + "/");
    ASSERT_TRUE(with_slash.ok()) << with_slash.error();
    EXPECT_EQ(project_file_path("a"), "a/velmoric_project.toml");
    EXPECT_EQ(project_file_path("a/"), "a/velmoric_project.toml");
    EXPECT_EQ(project_file_path(""), "velmoric_project.toml");
}

TEST(ConfigLoader, APipeOrADeviceInTheFilesPlaceIsRefusedWithoutBlocking) {
    // A pipe with no writer would block the open forever, and a device such as
    // /dev/zero never ends: neither is read.
    ProjectDir pipe;
    ASSERT_EQ(::mkfifo(pipe.file().c_str(), 0600), 0);
    auto pending = std::async(std::launch::async, [&] { return load_project_config(pipe.path()); });
    if (pending.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Unblock the reader so that the test ends, then fail.
        const int fd = ::open(pipe.file().c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        ADD_FAILURE() << "the load blocked on a pipe";
    }
    auto from_pipe = pending.get();
    ASSERT_FALSE(from_pipe.ok());
    EXPECT_EQ(from_pipe.error(), "could not load vesk config from " + pipe.file() + ": not a regular file");

    ProjectDir device;
    fs::create_symlink("/dev/null", device.file());
    auto from_device = load_project_config(device.path());
    ASSERT_FALSE(from_device.ok());
    EXPECT_EQ(from_device.error(), "could not load vesk config from " + device.file() + ": not a regular file");

    // A link to a regular file is read through.
    ProjectDir target;
    target.write("[vesk]\nselect = ['Q']\n");
    ProjectDir linked;
    fs::create_symlink(target.file(), linked.file());
    auto through_link = load_project_config(linked.path());
    ASSERT_TRUE(through_link.ok()) << through_link.error();
    EXPECT_EQ(through_link->rfind(R"({"select":["Q"],)", 0), 0u) << *through_link;
}

TEST(ConfigLoader, NulInTheProjectDirectoryIsRefused) {
    // Cut at the NUL, the path would name a readable project file holding an invalid
    // configuration; the loader must refuse the whole text instead.
    ProjectDir project;
    project.write("[vesk]\nselect = ['bad']\n");
    std::string dir = project.file();
    dir.push_back('\0');
    dir += "x";
    auto r = load_project_config(dir);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "could not load vesk config from " + project.file() +
                             "\\0x/velmoric_project.toml: path holds a NUL byte");
}

TEST(ConfigLoader, DeeplyNestedFilesFailAsParseErrors) {
    std::string key = "vesk.rule_options.QVRTS201";
    for (int i = 0; i < 100000; ++i) key += ".a";
    const std::string out = load_text(key + " = 1\n");
    EXPECT_EQ(out.rfind("ERROR: could not load vesk config from {path}: TOML parse error at line 1, column ", 0), 0u)
        << out.substr(0, 200);
    // Within the parser's bounds, the record reader's own nesting limit applies.
    std::string nested = "vesk.rule_options.QVRTS201";
    for (int i = 0; i < 200; ++i) nested += ".a";
    // The option's value is one free-form value: the path ends at the option's key.
    EXPECT_EQ(load_text(nested + " = 1\n"),
              "ERROR: invalid vesk config: recursion limit exceeded\nin `rule_options.QVRTS201.a`\n");
}

}  // namespace
}  // namespace vesk::config
