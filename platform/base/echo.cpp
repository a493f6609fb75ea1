#include "platform/base/echo.hpp"

namespace vesk {

EchoCut cut_for_echo(std::string_view text, std::size_t bound) noexcept {
    if (text.size() <= bound) return {text, 0};
    std::size_t cut = bound;
    // Back to the lead byte of a character cut in two (a UTF-8 character is at most
    // four bytes, so at most three continuation bytes are stepped over).
    for (int step = 0; step < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++step) --cut;
    return {text.substr(0, cut), text.size() - cut};
}

void append_echo_rest(std::string& out, std::size_t rest) {
    if (rest == 0) return;
    out += "... (";
    out += std::to_string(rest);
    out += rest == 1 ? " more byte)" : " more bytes)";
}

void append_echo(std::string& out, std::string_view text, EchoForm form) {
    const EchoCut cut = cut_for_echo(text, form.bound);
    if (form.nul == NulForm::Raw) {
        out += cut.head;
    } else {
        for (std::size_t start = 0; start < cut.head.size();) {
            const std::size_t nul = cut.head.find('\0', start);
            out.append(cut.head.substr(start, nul - start));
            if (nul == std::string_view::npos) break;
            out += "\\0";
            start = nul + 1;
        }
    }
    append_echo_rest(out, cut.rest);
}

std::string echo(std::string_view text, EchoForm form) {
    std::string out;
    append_echo(out, text, form);
    return out;
}

std::string echo_joined(std::span<const std::string_view> items, std::string_view separator) {
    // Joined only as far as the bound and the last character it may cut, then counted.
    std::string joined;
    std::size_t total = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::size_t sep = i > 0 ? separator.size() : 0;
        total += sep + items[i].size();
        if (joined.size() <= kEchoBytes) {
            if (i > 0) joined += separator;
            joined.append(items[i].substr(0, kEchoBytes + 4));
        }
    }
    const EchoCut cut = cut_for_echo(joined);
    std::string out(cut.head);
    append_echo_rest(out, total - cut.head.size());
    return out;
}

}  // namespace vesk
