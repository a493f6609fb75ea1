#pragma once
// Helpers shared by the configuration tests.

#include <fstream>
#include <sstream>
#include <string>

namespace vesk::config::testing {

// The whole text of a file in this suite's data folder.
inline std::string read_data(const std::string& name) {
    std::ifstream in(std::string(VESK_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace vesk::config::testing
