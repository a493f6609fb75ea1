// libFuzzer target over the SQL parser, renderer and walker. Built and run by
// scripts/fuzz_sql.sh (clang, -fsanitize=fuzzer,address,undefined); not part of the
// normal build.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "test_support/sql_fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string fault = vesk::sql::fuzz::check_sql(text);
    if (!fault.empty()) {
        std::fprintf(stderr, "sql fuzz: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
