#include "policy/cache_names.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <thread>

namespace vesk::policy {
namespace {

TEST(CacheNamesTest, FileNameIsTheDigestOfTheTextBytes) {
    // SHA-256 of no bytes and of "abc".
    EXPECT_EQ(cache_file_name(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855.json");
    EXPECT_EQ(cache_file_name("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.json");
    // Non-ASCII text is hashed as its UTF-8 bytes: "é" is c3 a9.
    EXPECT_EQ(cache_file_name("\xc3\xa9"), cache_file_name(std::string("\xc3\xa9")));
    EXPECT_NE(cache_file_name("models/a.sql"), cache_file_name("models/b.sql"));
    EXPECT_NE(cache_file_name("a"), cache_file_name("a "));
    EXPECT_EQ(cache_file_name("models/a.sql"), cache_file_name("models/a.sql"));
    const std::string nul("a\0b", 3);
    EXPECT_NE(cache_file_name(nul), cache_file_name("a"));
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
