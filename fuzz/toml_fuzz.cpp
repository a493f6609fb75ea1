// libFuzzer target over the project configuration loader: the input is the text of
// velmoric_project.toml. Built by scripts/fuzz_engine.sh (clang,
// -fsanitize=fuzzer,address,undefined); not part of the normal build.
//
// The loader runs as load_config_json runs it (UTF-8 check, TOML parse, the `vesk`
// table read and validated), without the file: the property is that it returns, and
// that a configuration it accepts writes as JSON that reads back as the same
// configuration.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/toml/document.hpp"
#include "platform/unicode/utf8.hpp"
#include "src/config/loader.hpp"
#include "src/config/records_json.hpp"

namespace {

[[noreturn]] void fault(const std::string& what) {
    std::fprintf(stderr, "toml fuzz: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!vesk::unicode::is_valid_utf8(text)) return 0;
    vesk::toml::Document document;
    if (!vesk::toml::parse_into(text, document).ok()) return 0;
    vesk::Result<vesk::config::VeskConfig> config = vesk::config::config_from_project_document(document);
    if (!config.ok()) {
        if (config.error().empty()) fault("a failure without a message");
        return 0;
    }
    std::string written;
    vesk::config::write_vesk_config(config.value(), written);
    vesk::Result<vesk::config::VeskConfig> again = vesk::config::parse_vesk_config_json(written);
    if (!again.ok()) fault("the written configuration does not read back: " + again.error() + "\n" + written);
    std::string rewritten;
    vesk::config::write_vesk_config(again.value(), rewritten);
    if (rewritten != written) fault("the configuration changed on its way back:\n" + written + "\n" + rewritten);
    return 0;
}
