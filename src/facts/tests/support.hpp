#pragma once
// Helpers shared by the fact record tests.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/json/record.hpp"

namespace vesk::facts::testing {

// The whole error text of reading `text` as a T, or "<ok>".
template <class T>
std::string error_of(std::string_view text) {
    auto r = json::parse<T>(text);
    return r.ok() ? std::string("<ok>") : r.error();
}

// The error text without its " at line {} column {}" suffix.
inline std::string without_position(std::string text) {
    const std::size_t at = text.rfind(" at line ");
    if (at != std::string::npos) text.erase(at);
    return text;
}

template <class T>
std::string message_of(std::string_view text) {
    return without_position(error_of<T>(text));
}

// Reads `text` as a T and fails the test when it does not read.
template <class T>
T read_ok(std::string_view text) {
    auto r = json::parse<T>(text);
    EXPECT_TRUE(r.ok()) << text << "\n  -> " << (r.ok() ? std::string() : r.error());
    return r.ok() ? std::move(r).value() : T{};
}

// The whole text of a file in this suite's data folder.
inline std::string fixture(const char* name) {
    std::ifstream in(std::string(VESK_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct ErrorCase {
    std::string_view text;
    std::string_view error;  // the whole text, position included, unless `no_position`
};

}  // namespace vesk::facts::testing
