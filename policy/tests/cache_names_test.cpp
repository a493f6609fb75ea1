#include "policy/cache_names.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <thread>

namespace vesk::policy {
namespace {

TEST(CacheNamesTest, FileNameIsTheDigestOfTheTextBytes) {
    // Each digest computed apart from the code under test, as `printf TEXT | sha256sum`.
    const struct {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"\xc3\xa9", "4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c"},  // "é" as its UTF-8 bytes
        {"models/a.sql", "695d42f314cfcbdcb1ed69792320d60b55321bd3270eaa721dc8f52f4857757a"},
        {"models/b.sql", "1adab66779f04d4b203ece4647ff6f741f96068d8470bd9e23689bd2796f3a7d"},
        {"a", "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb"},
        {"a ", "6583dcd6056fd32aadd0d2d0be920de99f6ff08b80065e4b9142aaa4169391cb"},  // trailing space kept
        {std::string("a\0b", 3), "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},  // past the NUL
    };
    for (const auto& c : cases) EXPECT_EQ(cache_file_name(c.text), std::string(c.digest) + ".json") << c.text;
    EXPECT_EQ(cache_file_path("target/vesk-cache", "abc"),
              std::filesystem::path("target/vesk-cache/ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.json"));
}

TEST(CacheNamesTest, TempPathSitsBesideTheCacheFile) {
    const auto file = cache_file_path("/p/target/vesk-cache", "models/a.sql");
    const auto temp = cache_temp_path(file);
    EXPECT_EQ(temp.parent_path(), file.parent_path());
    const std::string stem = file.stem().string();
    const std::regex shape(stem + "\\.(\\d+)-ThreadId\\((\\d+)\\)-(\\d+)\\.tmp");
    std::smatch m;
    const std::string name = temp.filename().string();
    ASSERT_TRUE(std::regex_match(name, m, shape)) << name;
    EXPECT_EQ(m[1].str(), std::to_string(::getpid()));
    EXPECT_GT(std::stoull(m[3].str()), 1'600'000'000'000'000'000ull);
}

TEST(CacheNamesTest, ThreadIdTextIsStablePerThreadAndDistinctAcrossThreads) {
    const std::string mine = current_thread_id_text();
    EXPECT_EQ(current_thread_id_text(), mine);
    std::set<std::string> seen{mine};
    for (int i = 0; i < 4; ++i) {
        std::string other;
        std::thread([&] { other = current_thread_id_text(); }).join();
        EXPECT_TRUE(seen.insert(other).second) << other;
    }
}

TEST(CacheNamesTest, TempSuffixFormat) {
    EXPECT_EQ(cache_temp_suffix(4242, "ThreadId(7)", 123), "4242-ThreadId(7)-123.tmp");
    EXPECT_EQ(cache_temp_suffix(4294967295u, "ThreadId(1)", 18446744073709551615ull),
              "4294967295-ThreadId(1)-18446744073709551615.tmp");
}

TEST(CacheNamesTest, ClockBeforeTheEpochGivesZero) {
    using namespace std::chrono;
    EXPECT_EQ(nanos_since_unix_epoch(system_clock::time_point(seconds(-1))), 0u);
    EXPECT_EQ(nanos_since_unix_epoch(system_clock::time_point{}), 0u);
    EXPECT_EQ(nanos_since_unix_epoch(system_clock::time_point(seconds(2))), 2'000'000'000u);
}

TEST(CacheNamesTest, CacheErrorNamesThePathAndTheSystemMessage) {
    const auto e = cache_error("/p/target/vesk-cache/x.json", std::make_error_code(std::errc::permission_denied));
    EXPECT_EQ(e.message(), "cache operation failed: /p/target/vesk-cache/x.json: Permission denied");
    EXPECT_EQ(cache_error("a", "boom").message(), "cache operation failed: a: boom");
}

}  // namespace
}  // namespace vesk::policy
