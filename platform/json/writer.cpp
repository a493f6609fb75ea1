#include "platform/json/writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/json/detail/float_digits.hpp"
#include "platform/json/detail/scan.hpp"

namespace vesk::json {

namespace {

// Escape text for bytes below 0x20, '"' and '\\'; empty for bytes copied unchanged.
struct EscapeTable {
    char text[256][7];
    unsigned char length[256];
    constexpr EscapeTable() : text{}, length{} {
        constexpr char hex[] = "0123456789abcdef";
        for (int c = 0; c < 0x20; ++c) {
            char* t = text[c];
            t[0] = '\\'; t[1] = 'u'; t[2] = '0'; t[3] = '0';
            t[4] = hex[c >> 4]; t[5] = hex[c & 0xF]; t[6] = 0;
        }
        auto set2 = [this](int c, char e) { text[c][0] = '\\'; text[c][1] = e; text[c][2] = 0; };
        set2('\b', 'b');
        set2('\t', 't');
        set2('\n', 'n');
        set2('\f', 'f');
        set2('\r', 'r');
        set2('"', '"');
        set2('\\', '\\');
        for (int c = 0; c < 256; ++c) {
            unsigned char n = 0;
            while (n < 7 && text[c][n] != 0) ++n;
            length[c] = n;
        }
    }
};

constexpr EscapeTable kEscapes;

}  // namespace

void write_string(std::string& out, std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    out.push_back('"');
    while (p < end) {
        const char* stop = detail::find_escape_needed(p, end);
        out.append(p, static_cast<std::size_t>(stop - p));
        if (stop == end) break;
        const auto c = static_cast<unsigned char>(*stop);
        out.append(kEscapes.text[c], kEscapes.length[c]);
        p = stop + 1;
    }
    out.push_back('"');
}

char* write_escaped_at(char* to, std::string_view text) noexcept {
    const char* p = text.data();
    const char* end = p + text.size();
#if defined(__SSE2__)
    // Sixteen bytes at a time, stored before they are looked at: the room for every
    // byte escaped always holds a whole block, and what follows the first byte to
    // escape is stored again after its escape.
    while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), x);
        const unsigned mask = detail::escape_needed_mask_16(x);
        if (mask == 0) {
            p += 16;
            to += 16;
            continue;
        }
        const auto plain = static_cast<unsigned>(__builtin_ctz(mask));
        to += plain;
        p += plain;
        const auto c = static_cast<unsigned char>(*p++);
        std::memcpy(to, kEscapes.text[c], 6);  // the table rows are 7 bytes; the length says how many count
        to += kEscapes.length[c];
    }
#endif
    // The rest the same way eight bytes to a word (the test of find_escape_needed),
    // then byte by byte.
    while (end - p >= 8) {
        std::uint64_t x;
        std::memcpy(&x, p, 8);
        std::memcpy(to, &x, 8);
        const std::uint64_t m = detail::escape_needed_mask_8(x);
        if (m == 0) {
            p += 8;
            to += 8;
            continue;
        }
        const auto plain = static_cast<unsigned>(__builtin_ctzll(m) >> 3);
        to += plain;
        p += plain;
        const auto c = static_cast<unsigned char>(*p++);
        std::memcpy(to, kEscapes.text[c], 6);
        to += kEscapes.length[c];
    }
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p++);
        if (kEscapes.length[c] == 0) {
            *to++ = static_cast<char>(c);
        } else {
            std::memcpy(to, kEscapes.text[c], 6);
            to += kEscapes.length[c];
        }
    }
    return to;
}

char* write_string_at(char* to, std::string_view text) noexcept {
    *to++ = '"';
    to = write_escaped_at(to, text);
    *to++ = '"';
    return to;
}

char* write_u64_at(char* to, std::uint64_t v) noexcept { return std::to_chars(to, to + 20, v).ptr; }

std::size_t written_string_size(std::string_view text) noexcept {
    const char* p = text.data();
    const char* end = p + text.size();
    std::size_t size = text.size() + 2;
    while (p < end) {
        p = detail::find_escape_needed(p, end);
        if (p == end) break;
        size += kEscapes.length[static_cast<unsigned char>(*p)] - 1u;
        ++p;
    }
    return size;
}

std::size_t written_u64_size(std::uint64_t v) noexcept {
    std::size_t digits = 1;
    while (v >= 10) {
        v /= 10;
        ++digits;
    }
    return digits;
}

void write_u64(std::string& out, std::uint64_t v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void write_i64(std::string& out, std::int64_t v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void write_f64(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    const detail::FloatDigits d = detail::shortest_digits(v);
    if (d.negative) out.push_back('-');
    const auto count = static_cast<std::size_t>(d.count);
    if (d.exponent >= -5 && d.exponent <= 15) {
        if (d.exponent >= 0) {
            const auto int_digits = static_cast<std::size_t>(d.exponent + 1);
            if (count <= int_digits) {
                out.append(d.digits, count);
                out.append(int_digits - count, '0');
                out.append(".0");
            } else {
                out.append(d.digits, int_digits);
                out.push_back('.');
                out.append(d.digits + int_digits, count - int_digits);
            }
        } else {
            out.append("0.");
            out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
            out.append(d.digits, count);
        }
        return;
    }
    out.push_back(d.digits[0]);
    if (count > 1) {
        out.push_back('.');
        out.append(d.digits + 1, count - 1);
    }
    out.push_back('e');
    out.push_back(d.exponent < 0 ? '-' : '+');
    write_u64(out, static_cast<std::uint64_t>(d.exponent < 0 ? -d.exponent : d.exponent));
}

namespace {

void write_scalar(std::string& out, const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null: out += "null"; break;
        case Value::Kind::Bool: write_bool(out, v.as_bool()); break;
        case Value::Kind::UInt: write_u64(out, v.as_u64()); break;
        case Value::Kind::Int: write_i64(out, v.as_i64()); break;
        case Value::Kind::Float: write_f64(out, v.as_f64()); break;
        case Value::Kind::String: write_string(out, v.as_string()); break;
        default: break;
    }
}

struct Frame {
    const Value* container;
    std::size_t next;        // index of the next element or member to write
    std::size_t order_base;  // sorted mode: where this object's member order starts
};

}  // namespace

void write_value(std::string& out, const Value& root, KeyOrder order, const FlushSink* sink) {
    if (!root.is_array() && !root.is_object()) {
        write_scalar(out, root);
        return;
    }
    std::vector<Frame> stack;
    std::vector<const Member*> member_order;  // sorted mode: one run per open object
    const bool sorted = order == KeyOrder::Sorted;

    // Opens a container: writes its bracket and pushes its frame.
    auto open = [&](const Value& v) {
        if (v.is_array()) {
            out.push_back('[');
            stack.push_back(Frame{&v, 0, 0});
        } else {
            out.push_back('{');
            const std::size_t base = member_order.size();
            if (sorted) {
                for (const Member& m : v.as_object()) member_order.push_back(&m);
                std::sort(member_order.begin() + static_cast<std::ptrdiff_t>(base), member_order.end(),
                          [](const Member* a, const Member* b) { return a->key < b->key; });
            }
            stack.push_back(Frame{&v, 0, base});
        }
    };

    open(root);
    while (!stack.empty()) {
        Frame& f = stack.back();
        const Value* child = nullptr;
        if (f.container->is_array()) {
            const Array& a = f.container->as_array();
            if (f.next == a.size()) {
                out.push_back(']');
                stack.pop_back();
                continue;
            }
            if (f.next != 0) out.push_back(',');
            child = &a[f.next++];
        } else {
            const Object& o = f.container->as_object();
            if (f.next == o.size()) {
                out.push_back('}');
                if (sorted) member_order.resize(f.order_base);
                stack.pop_back();
                continue;
            }
            if (f.next != 0) out.push_back(',');
            const Member& m = sorted ? *member_order[f.order_base + f.next] : o[f.next];
            ++f.next;
            write_string(out, m.key);
            out.push_back(':');
            child = &m.value;
        }
        if (child->is_array() || child->is_object()) {
            open(*child);  // may reallocate `stack`; `f` is not used past this point
        } else {
            write_scalar(out, *child);
        }
        if (sink && out.size() > sink->threshold) sink->flush(sink->context, out);
    }
}

std::string to_string(const Value& v) {
    std::string out;
    write_value(out, v);
    return out;
}

}  // namespace vesk::json
