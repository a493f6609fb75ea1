#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/digest/sha256.hpp"
#include "src/config/config.hpp"
#include "src/engine/fingerprints.hpp"
#include "src/engine/tests/support.hpp"
#include "src/facts/request_json.hpp"
#include "test_support/unprivileged.hpp"

namespace vesk::engine {
namespace {

namespace fs = std::filesystem;

// A project folder of its own for each test, removed afterwards.
class FingerprintProject {
public:
    ~FingerprintProject() {
        // Undo the modes tests set, so that the folder can be removed.
        for (const std::string& path : restore_) ::chmod(at(path).c_str(), 0755);
    }
    const std::string& root() const { return root_; }
    std::string at(std::string_view relative) const { return root_ + "/" + std::string(relative); }

    void file(std::string_view relative, std::string_view bytes = "x") const {
        testing::write_file(at(relative), bytes);
    }
    void folder(std::string_view relative) const { fs::create_directories(at(relative)); }
    void link(std::string_view relative, std::string_view target) const {
        fs::create_directories(fs::path(at(relative)).parent_path());
        ASSERT_EQ(::symlink(std::string(target).c_str(), at(relative).c_str()), 0);
    }
    void fifo(std::string_view relative) const { ASSERT_EQ(::mkfifo(at(relative).c_str(), 0600), 0); }
    void chmod(std::string_view relative, mode_t mode) {
        restore_.emplace_back(relative);
        ASSERT_EQ(::chmod(at(relative).c_str(), mode), 0);
    }

private:
    testing::TempDir dir_{"vesk-fingerprint"};
    std::string root_ = dir_.path().string();
    std::vector<std::string> restore_;
};

std::vector<std::string> sorted_walk(const std::string& root) {
    auto files = collect_project_files(root);
    EXPECT_TRUE(files.ok()) << (files.ok() ? "" : files.error());
    if (!files.ok()) return {};
    std::vector<std::string> out = std::move(files).value();
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return project_path_less(a, b); });
    return out;
}

facts::EvaluateRequest request_from(std::string_view json) {
    auto request = facts::parse_evaluate_request(json);
    EXPECT_TRUE(request.ok()) << (request.ok() ? "" : request.error());
    return request.ok() ? std::move(request).value() : facts::make_default_evaluate_request();
}

// The project fingerprint of a request with no declarations, tests or scenarios, seeded
// with the digest of `entries` (relative path and content, in the order given).
std::string expected_fingerprint(const std::vector<std::pair<std::string, std::string>>& entries) {
    digest::Sha256 files;
    for (const auto& [relative, bytes] : entries) {
        files.update(relative);
        files.update(bytes);
    }
    const digest::Sha256Bytes seed = files.finish();
    digest::Sha256 project;
    project.update(seed.data(), seed.size());
    project.update("[[],[],[],[]]");
    return project.finish_hex();
}

std::string project_fingerprint(const std::string& root) {
    auto fingerprint = fingerprint_project_files(root, facts::make_default_evaluate_request());
    EXPECT_TRUE(fingerprint.ok()) << (fingerprint.ok() ? "" : fingerprint.error());
    return fingerprint.ok() ? fingerprint.value() : std::string();
}

facts::RuleMetadata rule(std::string code, bool project_wide = false, bool custom = false) {
    facts::RuleMetadata metadata;
    metadata.code = std::move(code);
    metadata.project_wide = project_wide;
    metadata.custom = custom;
    return metadata;
}

// ---- Ruleset fingerprint ----------------------------------------------------------------

TEST(FingerprintsRuleset, PinnedDigestsOfDeclarationOrderJson) {
    const config::VeskConfig config = config::make_default_vesk_config();
    // sha256 of "[[]," + the default configuration's compact JSON + "]".
    auto empty = compute_ruleset_fingerprint({}, config);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.value(), "fe879ac4e7ab4d95e2524c6f92b1a9604fee4e6d72bc230625ad2429f03adef0");

    facts::RuleMetadata s201;
    s201.code = "QVRTS201";
    s201.family = "S";
    s201.slug = "select-star";
    s201.message = "m";
    s201.remediation = "r.";
    s201.implementation_fingerprint = "impl";
    s201.enabled_by_default = true;
    // The entry's keys in declared order, guidance written as null.
    auto one = compute_ruleset_fingerprint({&s201}, config);
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(one.value(), "3e3436fe5a5490e873fcb9411691465faf65d0f5ec097f0cde36b69e18a943cc");
}

TEST(FingerprintsRuleset, AnySettingChangesIt) {
    const config::VeskConfig base = config::make_default_vesk_config();
    config::VeskConfig paths = base;
    paths.rule_paths.push_back("rules");  // read by no rule
    config::VeskConfig cache = base;
    cache.cache.enabled = false;
    const std::string a = compute_ruleset_fingerprint({}, base).value();
    EXPECT_NE(a, compute_ruleset_fingerprint({}, paths).value());
    EXPECT_NE(a, compute_ruleset_fingerprint({}, cache).value());
    EXPECT_EQ(a.size(), 64u);

    const facts::RuleMetadata first = rule("QVRTA001");
    const facts::RuleMetadata second = rule("QVRTB001");
    EXPECT_NE(compute_ruleset_fingerprint({&first, &second}, base).value(),
              compute_ruleset_fingerprint({&second, &first}, base).value());
}

TEST(FingerprintsRuleset, NeedsProjectFingerprint) {
    const facts::RuleMetadata model_rule = rule("QVRTS201");
    const facts::RuleMetadata project_wide = rule("QVRTH101", true);
    const facts::RuleMetadata family_x = rule("QVRTX001");
    const facts::RuleMetadata custom = rule("XQVRTA001", false, true);
    const facts::RuleMetadata custom_code_only = rule("XQVRTA001");  // "XQVRT" is not "QVRTX"
    const facts::RuleMetadata short_code = rule("QVRT");

    EXPECT_FALSE(needs_project_fingerprint({}));
    EXPECT_FALSE(needs_project_fingerprint({&model_rule}));
    EXPECT_FALSE(needs_project_fingerprint({&model_rule, &custom_code_only, &short_code}));
    EXPECT_TRUE(needs_project_fingerprint({&model_rule, &project_wide}));
    EXPECT_TRUE(needs_project_fingerprint({&family_x}));
    EXPECT_TRUE(needs_project_fingerprint({&custom, &model_rule}));
}

// ---- Project fingerprint from the caller's seed --------------------------------------------

TEST(FingerprintsProject, SeedAndRequestJson) {
    const facts::EvaluateRequest empty = facts::make_default_evaluate_request();
    EXPECT_EQ(finish_project_fingerprint("", empty).value(),
              "210e130878aabaf46f1fe72749a263f9eb71c6a262b80f13882ed08d472c0ecd");  // sha256("[[],[],[],[]]")
    EXPECT_EQ(finish_project_fingerprint("abc", empty).value(), digest::sha256_hex("abc[[],[],[],[]]"));

    const facts::EvaluateRequest declared =
        request_from(R"({"public_enums":[{"name":"E"}],"public_constants":[{"name":"C","value":1.5}]})");
    EXPECT_EQ(finish_project_fingerprint("s", declared).value(),
              digest::sha256_hex(
                  "s[[{\"name\":\"E\",\"relative_path\":\"\",\"members\":[],\"value\":null,\"value_type\":null,"
                  "\"render_as\":null}],[{\"name\":\"C\",\"relative_path\":\"\",\"members\":[],\"value\":1.5,"
                  "\"value_type\":null,\"render_as\":null}],[],[]]"));

    const facts::EvaluateRequest scenario = request_from(
        R"({"sql_scenarios":[{"source_path":"a","ownership_root":"","name":"n","expected_model_names":[],)"
        R"("assertion_names":[],"assertion_target_model_names":[],"target_model_names":[]}]})");
    EXPECT_NE(finish_project_fingerprint("", scenario).value(), finish_project_fingerprint("", empty).value());
}

TEST(FingerprintsProject, RawDigestSeedDiffersFromItsHexText) {
    FingerprintProject project;
    project.file("a.sql", "select 1");
    digest::Sha256 files;
    files.update("a.sql");
    files.update("select 1");
    const std::string hex = files.finish_hex();
    const facts::EvaluateRequest request = facts::make_default_evaluate_request();
    EXPECT_EQ(project_fingerprint(project.root()), expected_fingerprint({{"a.sql", "select 1"}}));
    EXPECT_NE(project_fingerprint(project.root()), finish_project_fingerprint(hex, request).value());
}

// ---- The walk ---------------------------------------------------------------------------------

TEST(FingerprintsWalk, KeepsExactExtensionsAndSkipsTargetAtAnyDepth) {
    FingerprintProject project;
    for (const char* name : {"a.sql", "b.yml", "c.yaml", "d.toml", "e.py", "model.v2.sql", "..sql", "target.sql",
                             "notes.md", "UPPER.SQL", ".sql", "noext", "trailing.", "sql", "x.sql2", "x.py.bak",
                             "target/inside.sql", "deep/er/target/skipped.sql", "deep/er/kept.yml",
                             "Target/walked.sql", "TARGET/walked.sql", ".hidden/h.py"})
        project.file(name);
    project.folder("empty");
    project.folder("deep/target/more");

    EXPECT_EQ(sorted_walk(project.root()),
              (std::vector<std::string>{"..sql", ".hidden/h.py", "TARGET/walked.sql", "Target/walked.sql", "a.sql",
                                        "b.yml", "c.yaml", "d.toml", "deep/er/kept.yml", "e.py", "model.v2.sql",
                                        "target.sql"}));
}

TEST(FingerprintsWalk, ComponentWiseOrder) {
    struct Case {
        std::string_view a, b;
    };
    // a sorts strictly before b.
    for (const Case& c : std::vector<Case>{{"models/z.sql", "models.sql"},
                                           {"a/b.sql", "a-b.sql"},
                                           {"a/b.sql", "a b.sql"},
                                           {"a", "a/b"},
                                           {"a/b", "ab"},
                                           {"z.sql", "\xc3\xa9.sql"},
                                           {"Z.sql", "a.sql"},
                                           {"\x7f.sql", "\xc3\xa9.sql"},
                                           {"x/y/z.sql", "x/y0.sql"}}) {
        EXPECT_TRUE(project_path_less(c.a, c.b)) << c.a << " < " << c.b;
        EXPECT_FALSE(project_path_less(c.b, c.a)) << c.b << " !< " << c.a;
    }
    EXPECT_FALSE(project_path_less("a/b", "a/b"));

    FingerprintProject project;
    const std::vector<std::pair<std::string, std::string>> files{
        {"a b.sql", "1"}, {"a-b.sql", "2"}, {"a/b.sql", "3"}, {"models/z.sql", "4"}, {"models.sql", "5"},
        {"\xc3\xa9.sql", "6"}, {"z.sql", "7"}};
    for (const auto& [name, bytes] : files) project.file(name, bytes);
    // In path order: the files of a folder before a file whose name extends the
    // folder's, non-ASCII names by their bytes.
    EXPECT_EQ(project_fingerprint(project.root()),
              expected_fingerprint({{"a/b.sql", "3"}, {"a b.sql", "1"}, {"a-b.sql", "2"}, {"models/z.sql", "4"},
                                    {"models.sql", "5"}, {"z.sql", "7"}, {"\xc3\xa9.sql", "6"}}));
}

// Files are read folder by folder in path order, back and forth between a folder and
// its subfolders, through links, and at the top of the project.
TEST(FingerprintsWalk, FilesOfInterleavedFolders) {
    FingerprintProject project;
    const std::vector<std::pair<std::string, std::string>> in_order{
        {"a/b/y.sql", "1"}, {"a/x.sql", "2"}, {"a/y/z/deep.yml", "3"}, {"a/y/z.sql", "4"}, {"a/zz.sql", "5"},
        {"b.sql", "6"}, {"c/d.py", "7"}, {"top.toml", "8"}};
    for (const auto& [name, bytes] : in_order) project.file(name, bytes);
    project.link("link", "c");  // c was walked already: the link adds nothing
    project.fifo("a/y/pipe.sql");
    EXPECT_EQ(project_fingerprint(project.root()), expected_fingerprint(in_order));
    EXPECT_EQ(project_fingerprint(project.root() + "/."), expected_fingerprint(in_order));
}

TEST(FingerprintsWalk, InvalidUtf8NamesAreFedWithReplacementCharacters) {
    FingerprintProject project;
    project.file("\xff\xfe.sql", "a");
    project.file("ok\xe2\x82.sql", "b");  // a truncated three-byte sequence: one U+FFFD
    EXPECT_EQ(project_fingerprint(project.root()),
              expected_fingerprint({{"ok\xef\xbf\xbd.sql", "b"}, {"\xef\xbf\xbd\xef\xbf\xbd.sql", "a"}}));
}

TEST(FingerprintsWalk, FollowsLinksWithoutLooping) {
    FingerprintProject project;
    project.file("sub/x.sql", "x");
    project.link("sub/self", ".");           // the folder itself
    project.link("sub/up", "..");            // its parent, the project
    project.link("sub/inner/loop", "../..");  // two levels up
    project.link("alias", "sub");            // the first path to sub in path order
    project.link("file.sql", "sub/x.sql");   // a link to a file is kept and read
    project.link("target.link", "sub");      // only a name exactly "target" is skipped

    // Two folders outside the project linking to each other.
    FingerprintProject outside;
    outside.file("one/o.sql", "o");
    outside.link("one/two", outside.at("two"));
    outside.folder("two");
    outside.link("two/one", outside.at("one"));
    project.link("ext", outside.at("one"));

    // Each folder is entered once, under its first path in path order: sub as alias,
    // so sub itself and target.link add nothing, and no link back up is entered.
    EXPECT_EQ(sorted_walk(project.root()), (std::vector<std::string>{"alias/x.sql", "ext/o.sql", "file.sql"}));
    EXPECT_EQ(project_fingerprint(project.root()).size(), 64u);
}

// Two links to the next folder at every level: a walk that took each path would do
// 2^40 folders' work; entering each folder once does 41.
TEST(FingerprintsWalk, LinkWebsAreWalkedOncePerFolder) {
    FingerprintProject project;
    constexpr int kLevels = 40;
    for (int level = 0; level < kLevels; ++level) {
        const std::string folder = "d" + std::to_string(level);
        const std::string next = "../d" + std::to_string(level + 1);
        project.link(folder + "/a", next);
        project.link(folder + "/b", next);
    }
    project.file("d" + std::to_string(kLevels) + "/end.sql", "e");
    project.link("d0/c", "..");

    std::string first_path = "d0";
    for (int level = 0; level < kLevels; ++level) first_path += "/a";
    first_path += "/end.sql";
    EXPECT_EQ(sorted_walk(project.root()), (std::vector<std::string>{first_path}));
    EXPECT_EQ(project_fingerprint(project.root()), expected_fingerprint({{first_path, "e"}}));
}

// The kernel's own file systems describe the machine, not the project: a link into
// /proc (whose entries link back to / for every process) or /sys is not entered.
TEST(FingerprintsWalk, SystemFileSystemsAreNotEntered) {
    FingerprintProject project;
    project.file("m.sql", "1");
    project.link("proc", "/proc");
    project.link("self", "/proc/self");
    project.link("sys", "/sys");
    EXPECT_EQ(sorted_walk(project.root()), (std::vector<std::string>{"m.sql"}));
    EXPECT_EQ(project_fingerprint(project.root()), expected_fingerprint({{"m.sql", "1"}}));
}

// A tree whose paths pass the system's path limit is walked whole: a change at its
// bottom changes the fingerprint. It is built and removed relative to opened folders,
// since its paths cannot be handed to the system whole.
TEST(FingerprintsWalk, FoldersDeeperThanThePathLimit) {
    FingerprintProject project;
    const std::string name(40, 'n');
    constexpr int kLevels = 200;  // about 8,200 bytes of path
    std::vector<int> fds{::open(project.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    ASSERT_GE(fds.back(), 0);
    for (int level = 0; level < kLevels; ++level) {
        ASSERT_EQ(::mkdirat(fds.back(), name.c_str(), 0755), 0);
        fds.push_back(::openat(fds.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(fds.back(), 0);
    }
    auto write_bottom = [&](std::string_view bytes) {
        const int fd = ::openat(fds.back(), "deep.sql", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    };
    write_bottom("before");
    project.file("top.sql", "t");

    std::string relative;
    for (int level = 0; level < kLevels; ++level) relative += name + "/";
    relative += "deep.sql";
    ASSERT_GT(relative.size(), static_cast<std::size_t>(PATH_MAX));
    EXPECT_EQ(sorted_walk(project.root()), (std::vector<std::string>{relative, "top.sql"}));
    const std::string before = project_fingerprint(project.root());
    EXPECT_EQ(before, expected_fingerprint({{relative, "before"}, {"top.sql", "t"}}));
    write_bottom("after");
    EXPECT_NE(project_fingerprint(project.root()), before);

    ::unlinkat(fds.back(), "deep.sql", 0);
    for (int level = kLevels; level > 0; --level) {
        ::close(fds[level]);
        ::unlinkat(fds[level - 1], name.c_str(), AT_REMOVEDIR);
    }
    ::close(fds[0]);
}

// The check is asked as the walk enters each folder; the first true answer ends it.
TEST(FingerprintsWalk, InterruptCheck) {
    FingerprintProject project;
    project.file("a/x.sql", "1");
    project.file("b/y.sql", "2");
    const facts::EvaluateRequest request = facts::make_default_evaluate_request();
    const std::string plain = project_fingerprint(project.root());

    int asked = 0;
    auto never = fingerprint_project_files(project.root(), request, [&asked] { return ++asked, false; });
    ASSERT_TRUE(never.ok());
    EXPECT_EQ(never.value(), plain);
    EXPECT_EQ(asked, 3);  // the project directory, a and b

    asked = 0;
    auto second = fingerprint_project_files(project.root(), request, [&asked] { return ++asked == 2; });
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), kInterruptedMessage);
    EXPECT_EQ(asked, 2);
}

TEST(FingerprintsWalk, ReadsOnlyRegularFiles) {
    FingerprintProject with_fifo;
    with_fifo.file("a.sql", "select 1");
    with_fifo.fifo("pipe.sql");  // opening it for reading would wait for a writer
    with_fifo.link("null.sql", "/dev/null");
    with_fifo.link("zero.py", "/dev/zero");  // endless if read
    EXPECT_EQ(sorted_walk(with_fifo.root()), (std::vector<std::string>{"a.sql", "null.sql", "pipe.sql", "zero.py"}));
    EXPECT_EQ(project_fingerprint(with_fifo.root()), expected_fingerprint({{"a.sql", "select 1"}}));
}

TEST(FingerprintsWalk, StreamsLargeFilesAndTracksRenames) {
    FingerprintProject project;
    std::string big(3 * (1 << 20) + 12345, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) % 251);
    project.file("big.sql", big);
    project.file("small.toml", "k = 1");
    const std::string before = project_fingerprint(project.root());
    EXPECT_EQ(before, expected_fingerprint({{"big.sql", big}, {"small.toml", "k = 1"}}));

    fs::rename(project.at("small.toml"), project.at("renamed.toml"));
    EXPECT_NE(project_fingerprint(project.root()), before);
}

TEST(FingerprintsWalk, EmptyProjectSeedsWithTheEmptyDigest) {
    FingerprintProject project;
    project.folder("target");
    project.file("target/x.sql");
    EXPECT_EQ(project_fingerprint(project.root()), "ed09eaebeb51acc0391269ff9b0e391427b2f000bf7239098ece66e5f85601f3");
}

TEST(FingerprintsWalk, Failures) {
    const facts::EvaluateRequest request = facts::make_default_evaluate_request();
    FingerprintProject project;

    auto missing = fingerprint_project_files(project.at("absent"), request);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "could not read vesk project directory: No such file or directory (os error 2)");

    auto nul = fingerprint_project_files(project.root() + std::string("\0x", 2), request);
    ASSERT_FALSE(nul.ok());
    EXPECT_EQ(nul.error(), "could not read vesk project directory: path holds a NUL byte");

    // A link to nothing (an editor's lock link beside an open file, say) is no project
    // file; a link that loops fails, naming it.
    project.file("a.sql", "1");
    project.link(".#a.sql", "root@host.1234:1700000000");
    project.link("dangling.sql", "nowhere.sql");
    project.link("through/file.sql", project.at("a.sql") + "/below");
    project.link("dangling", "nowhere");
    EXPECT_EQ(project_fingerprint(project.root()), expected_fingerprint({{"a.sql", "1"}}));
    EXPECT_EQ(sorted_walk(project.root()), (std::vector<std::string>{"a.sql"}));

    project.link("loop.sql", "loop.sql");
    auto loop = fingerprint_project_files(project.root(), request);
    ASSERT_FALSE(loop.ok());
    EXPECT_EQ(loop.error(), "could not fingerprint vesk project file " + project.at("loop.sql") +
                                ": Too many levels of symbolic links (os error 40)");
}

// Permissions do not bind the superuser: under it (as in CI) this runs as "nobody".
TEST(FingerprintsWalk, PermissionFailures) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string locked;  // what loses its permissions ("" the project directory)
        mode_t mode;
        std::string named;   // the file the message names, "" for a folder the walk cannot read
    };
    const Case cases[] = {
        {"a folder that cannot be read", {"locked/a.sql"}, "locked", 0, ""},
        {"the project directory itself", {"a.sql"}, "", 0, ""},
        // Listed but not entered: its files are kept, and reading the first one fails.
        {"a folder that can be listed only", {"listed/a.sql", "listed/b.sql"}, "listed", 0444, "listed/a.sql"},
        {"a file that cannot be read", {"secret.sql"}, "secret.sql", 0, "secret.sql"},
    };
    vesk::testing::run_unprivileged([&] {
        const facts::EvaluateRequest request = facts::make_default_evaluate_request();
        for (const Case& c : cases) {
            FingerprintProject project;
            for (const std::string& file : c.files) project.file(file);
            project.chmod(c.locked, c.mode);
            auto walked = fingerprint_project_files(project.root(), request);
            ASSERT_FALSE(walked.ok()) << c.name;
            EXPECT_EQ(walked.error(), c.named.empty() ? "could not read vesk project directory: Permission denied (os error 13)"
                                                      : "could not fingerprint vesk project file " + project.at(c.named) +
                                                            ": Permission denied (os error 13)")
                << c.name;
        }
    });
}

TEST(FingerprintsWalk, ProjectDirSpelling) {
    FingerprintProject project;
    project.file("m/a.sql", "1");
    const std::string plain = project_fingerprint(project.root());
    // A trailing separator does not reach the relative paths.
    EXPECT_EQ(project_fingerprint(project.root() + "/"), plain);
    EXPECT_EQ(plain, expected_fingerprint({{"m/a.sql", "1"}}));
}

}  // namespace
}  // namespace vesk::engine
