// libFuzzer target over the skill ownership marker: rendering a document with its
// marker and judging a document's freshness, as render_owned_skill and skill_freshness
// do. Built by scripts/fuzz_engine.sh (clang, -fsanitize=fuzzer,address,undefined);
// not part of the normal build.
//
// The input's first line is the input fingerprint and the rest the document, both
// UTF-8 text as the module hands them on (it takes Python strings). The
// properties: both calls return; a judged state is one of the six names; a document
// that renders is "fresh" for the same fingerprint and "stale" for another, and
// rendering it again is refused because it already holds a marker.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unicode/utf8.hpp"
#include "src/engine/engine.hpp"

namespace {

[[noreturn]] void fault(const std::string& what) {
    std::fprintf(stderr, "skill fuzz: %s\n", what.c_str());
    std::abort();
}

bool known_state(std::string_view state) {
    return state == "fresh" || state == "missing" || state == "unowned" || state == "stale" || state == "divergent" ||
           state == "malformed";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!vesk::unicode::is_valid_utf8(text)) return 0;
    const std::size_t line_end = text.find('\n');
    const std::string_view fingerprint = text.substr(0, line_end);
    const std::string_view content = line_end == std::string_view::npos ? std::string_view() : text.substr(line_end + 1);

    const std::string_view state = vesk::engine::skill_freshness(content, fingerprint);
    if (!known_state(state)) fault("an unknown state: " + std::string(state));

    vesk::Result<std::string> rendered = vesk::engine::render_owned_skill(content, fingerprint);
    if (!rendered.ok()) {
        if (rendered.error().empty()) fault("a failure without a message");
        return 0;
    }
    const std::string& document = rendered.value();
    const std::string_view fresh = vesk::engine::skill_freshness(document, fingerprint);
    if (fresh != "fresh") fault("a rendered document is " + std::string(fresh) + ":\n" + document);
    const std::string other = std::string(fingerprint) + "x";
    const std::string_view stale = vesk::engine::skill_freshness(document, other);
    if (stale != "stale") fault("a rendered document judged for another input is " + std::string(stale));
    if (vesk::engine::render_owned_skill(document, fingerprint).ok()) fault("a marked document rendered again");
    return 0;
}
