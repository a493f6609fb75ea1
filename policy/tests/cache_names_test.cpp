#include "policy/cache_names.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <regex>
#include <set>
#include <thread>

namespace vesk::policy {
namespace {

// The name built in place, one object reused from text to text as the engine reuses
// it, and its string and path forms.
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
    CacheFileName reused;
    for (const auto& c : cases) {
        const std::string name = std::string(c.digest) + ".json";
        reused.set(c.text);
        EXPECT_EQ(reused.view(), name) << c.text;
        EXPECT_EQ(std::string(reused.c_str()), name) << c.text;  // ends with a NUL
        EXPECT_EQ(reused.digits(), c.digest) << c.text;
        EXPECT_EQ(cache_file_name(c.text), name) << c.text;
    }
    EXPECT_EQ(cache_file_path("target/vesk-cache", "abc"),
              std::filesystem::path("target/vesk-cache/ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.json"));
}

// The suffix at the widest every part can be fills its room exactly.
TEST(CacheNamesTest, TempSuffixFormat) {
    EXPECT_EQ(cache_temp_suffix(4242, 7, 123), "4242-ThreadId(7)-123.tmp");
    EXPECT_EQ(cache_temp_suffix(0, 1, 0), "0-ThreadId(1)-0.tmp");
    const std::string widest = cache_temp_suffix(4294967295u, 18446744073709551615ull, 18446744073709551615ull);
    EXPECT_EQ(widest, "4294967295-ThreadId(18446744073709551615)-18446744073709551615.tmp");
    EXPECT_EQ(widest.size(), kMaxCacheTempSuffix);
}

// The temporary name built in place, for given parts and for this process, thread and
// moment, and the path form beside a cache file.
TEST(CacheNamesTest, TempNameIsTheCacheFileDigitsAndTheSuffix) {
    const CacheFileName file("models/a.sql");
    const std::string digits = "695d42f314cfcbdcb1ed69792320d60b55321bd3270eaa721dc8f52f4857757a";
    CacheTempName temp;
    EXPECT_EQ(std::string(temp.make(file, 4242, 7, 123)), digits + ".4242-ThreadId(7)-123.tmp");
    EXPECT_EQ(temp.view(), digits + ".4242-ThreadId(7)-123.tmp");
    // A longer name made before leaves nothing behind a shorter one.
    temp.make(file, 4294967295u, 18446744073709551615ull, 18446744073709551615ull);
    EXPECT_EQ(std::string(temp.make(file, 1, 2, 3)), digits + ".1-ThreadId(2)-3.tmp");

    const std::regex shape(digits + "\\.(\\d+)-ThreadId\\((\\d+)\\)-(\\d+)\\.tmp");
    const auto expect_now = [&](const std::string& name, std::uint64_t before, std::uint64_t after) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(name, m, shape)) << name;
        EXPECT_EQ(m[1].str(), std::to_string(::getpid()));
        EXPECT_EQ(m[2].str(), std::to_string(current_thread_number()));
        EXPECT_GE(std::stoull(m[3].str()), before);
        EXPECT_LE(std::stoull(m[3].str()), after);
    };
    const auto now = [] { return nanos_since_unix_epoch(std::chrono::system_clock::now()); };
    std::uint64_t before = now();
    temp.make(file, static_cast<std::uint32_t>(::getpid()));
    expect_now(std::string(temp.view()), before, now());

    const auto file_path = cache_file_path("/p/target/vesk-cache", "models/a.sql");
    before = now();
    const auto temp_path = cache_temp_path(file_path);
    expect_now(temp_path.filename().string(), before, now());
    EXPECT_EQ(temp_path.parent_path(), file_path.parent_path());
    // A name of another form loses only its extension.
    EXPECT_TRUE(cache_temp_path("/p/x.json").filename().string().starts_with("x." + std::to_string(::getpid()) + "-"));
}

TEST(CacheNamesTest, ThreadIdTextIsStablePerThreadAndDistinctAcrossThreads) {
    const std::string mine = current_thread_id_text();
    EXPECT_EQ(mine, "ThreadId(" + std::to_string(current_thread_number()) + ")");
    EXPECT_EQ(current_thread_id_text(), mine);
    std::set<std::string> seen{mine};
    for (int i = 0; i < 4; ++i) {
        std::string other;
        std::thread([&] { other = current_thread_id_text(); }).join();
        EXPECT_TRUE(seen.insert(other).second) << other;
    }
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
