#pragma once
// Helpers shared by the engine tests: a temporary folder for each test, reading and
// writing whole files, and custom rules by the thousand.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "src/facts/custom_rules.hpp"

namespace vesk::engine::testing {

// A new folder under the system's temporary folder, named from `prefix`, removed with
// everything in it when the object goes.
class TempDir {
public:
    explicit TempDir(std::string_view prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The whole file; "" when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes `bytes` as the whole file, creating the folders above it.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// `count` custom rules coded XQVRTA000, XQVRTA001, ... (a thousand to a letter), in
// code order.
inline std::vector<facts::CustomRule> numbered_custom_rules(std::size_t count) {
    std::vector<facts::CustomRule> rules(count);
    for (std::size_t i = 0; i < count; ++i) {
        char code[10];
        std::snprintf(code, sizeof code, "XQVRT%c%03zu", static_cast<char>('A' + i / 1000), i % 1000);
        rules[i].code = code;
    }
    return rules;
}

}  // namespace vesk::engine::testing
