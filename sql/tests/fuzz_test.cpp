// The fuzzer's property in the normal build: it holds for every committed seed of
// fuzz/corpus/sql (the libFuzzer run itself is scripts/fuzz_sql.sh), and for every
// input that once broke it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz/sql_fuzz_check.hpp"

namespace vesk::sql {
namespace {

TEST(SqlFuzz, PropertyHoldsForEverySeed) {
    std::filesystem::path seeds = std::filesystem::path(VESK_SOURCE_DIR) / "fuzz" / "corpus" / "sql";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(seeds))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    EXPECT_GE(files.size(), 200u);
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        EXPECT_EQ(fuzz::check_sql(ss.str()), "") << path.filename().string();
    }
}

// Inputs the fuzzer or the nesting tests found, each once a fault.
TEST(SqlFuzz, Regressions) {
    const char* const inputs[] = {
        // Two bitwise NOTs rendered together read back as the "~~" operator.
        "select ~ ~1, ~ ~ ~x",
        // A column named connect_by_root before a trailing comma rendered before FROM,
        // where it read as the operator over FROM.
        "select connect_by_root, from t",
    };
    for (const char* input : inputs) EXPECT_EQ(fuzz::check_sql(input), "") << input;
}

}  // namespace
}  // namespace vesk::sql
