/*
 * Builds the texts of JSON reading errors. The describe_ functions name a value that was found: a
 * float is spelled out from its shortest digits in plain notation, and a string is cut for echo
 * and debug-quoted. invalid_type and invalid_value join such a description with a wanted one as
 * "what: found, expected wanted". The unknown-name messages list the allowed names through
 * append_one_of.
 */
#include "platform/json/messages.hpp"

#include <cmath>

#include "platform/base/echo.hpp"
#include "platform/json/detail/float_digits.hpp"
#include "platform/json/writer.hpp"
#include "platform/unicode/printable.hpp"

namespace vesk::json {

void append_float_plain(std::string& out, double v) {
    // A value read from JSON text is always finite; one built elsewhere (a TOML float)
    // may not be, and is named the way the TOML adapter names it.
    if (std::isnan(v)) {
        out += "NaN";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-inf" : "inf";
        return;
    }
    detail::FloatDigits d = detail::shortest_digits(v);
    if (d.negative) out.push_back('-');
    // Worked examples. 100 has digits "1" and exponent 2, so int_digits is 3 and the output is "1"
    // plus two zeros plus ".0", giving "100.0". 1.5 has digits "15" and exponent 0, so it is split
    // after one digit into "1.5". -0.0 has digit "0" and exponent 0, giving "-0.0".
    if (d.exponent >= 0) {
        const int int_digits = d.exponent + 1;
        // The digits fit in the integer part, so the remaining places are padded with zeros and
        // ".0" keeps a point and a digit after it.
        if (d.count <= int_digits) {
            out.append(d.digits, static_cast<std::size_t>(d.count));
            out.append(static_cast<std::size_t>(int_digits - d.count), '0');
            out.append(".0");
        } else {
            out.append(d.digits, static_cast<std::size_t>(int_digits));
            out.push_back('.');
            out.append(d.digits + int_digits, static_cast<std::size_t>(d.count - int_digits));
        }
    } else {
        out.append("0.");
        out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
        out.append(d.digits, static_cast<std::size_t>(d.count));
    }
}

std::string describe_bool(bool b) { return b ? "boolean `true`" : "boolean `false`"; }

std::string describe_number(const Number& n) {
    std::string out;
    switch (n.kind) {
        // Unsigned and signed integers both read as "integer"; only the float case is named
        // differently. All three cases get their closing backtick after the switch.
        case Number::Kind::UInt:
            out = "integer `";
            write_u64(out, n.u);
            break;
        case Number::Kind::Int:
            out = "integer `";
            write_i64(out, n.i);
            break;
        case Number::Kind::Float:
            out = "floating point `";
            append_float_plain(out, n.f);
            break;
    }
    out.push_back('`');
    return out;
}

std::string describe_string(std::string_view text) {
    // A long text is quoted in part, the count of the rest inside the quotes.
    const EchoCut cut = cut_for_echo(text);
    std::string out = "string ";
    unicode::append_debug_quoted(out, cut.head);
    // The last byte appended is the closing quote, so it is removed. This lets the rest count go
    // inside the quotes before the quote is put back.
    if (cut.rest > 0) {
        out.pop_back();
        append_echo_rest(out, cut.rest);
        out.push_back('"');
    }
    return out;
}

std::string describe_value(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null: return std::string(kDescribeNull);
        case Value::Kind::Bool: return describe_bool(v.as_bool());
        case Value::Kind::UInt:
        case Value::Kind::Int:
        case Value::Kind::Float: return describe_number(v.number());
        case Value::Kind::String: return describe_string(v.as_string());
        case Value::Kind::Array: return std::string(kDescribeSequence);
        case Value::Kind::Object: return std::string(kDescribeMap);
    }
    // Reached only for a kind outside the listed enumerators.
    return {};
}

namespace {

// "{what}: {found}, expected {wanted}"
std::string found_but_expected(std::string_view what, std::string_view found, std::string_view wanted) {
    std::string out(what);
    out += ": ";
    out += found;
    out += ", expected ";
    out += wanted;
    return out;
}

// "unknown {kind} `{name}`, expected {names}", or ", there are no {kind}s" when there
// are none.
std::string unknown_name(std::string_view kind, std::string_view name, std::span<const std::string_view> names) {
    std::string out = "unknown ";
    out += kind;
    out += " `";
    // The looked-up name is appended through append_echo, while the allowed names in the list are
    // appended as they are.
    append_echo(out, name);
    // Checked here because append_one_of, given an empty list, would write a bare "one of ".
    if (names.empty()) {
        out += "`, there are no ";
        out += kind;
        out += 's';
        return out;
    }
    out += "`, expected ";
    append_one_of(out, names);
    return out;
}

}  // namespace

std::string invalid_type(std::string_view found, std::string_view wanted) {
    return found_but_expected("invalid type", found, wanted);
}

std::string invalid_value(std::string_view found, std::string_view wanted) {
    return found_but_expected("invalid value", found, wanted);
}

std::string invalid_length(std::size_t n, std::string_view wanted) {
    std::string out = "invalid length ";
    write_u64(out, n);
    out += ", expected ";
    out += wanted;
    return out;
}

void append_one_of(std::string& out, std::span<const std::string_view> names) {
    auto quoted = [&](std::string_view n) {
        out.push_back('`');
        out += n;
        out.push_back('`');
    };
    // Three or more names, and also an empty span, fall through to the "one of" form.
    if (names.size() == 1) {
        quoted(names[0]);
    } else if (names.size() == 2) {
        quoted(names[0]);
        out += " or ";
        quoted(names[1]);
    } else {
        out += "one of ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) out += ", ";
            quoted(names[i]);
        }
    }
}

std::string unknown_field(std::string_view key, std::span<const std::string_view> names) {
    return unknown_name("field", key, names);
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
    return unknown_name("variant", name, names);
}

std::string duplicate_field(std::string_view key) {
    std::string out = "duplicate field `";
    out += key;
    out.push_back('`');
    return out;
}

std::string missing_field(std::string_view key) {
    std::string out = "missing field `";
    out += key;
    out.push_back('`');
    return out;
}

std::string struct_with_elements(std::string_view name, std::size_t n) {
    std::string out = "struct ";
    out += name;
    out += " with ";
    write_u64(out, n);
    // Only exactly one is singular, so 0 gives "0 elements".
    out += n == 1 ? " element" : " elements";
    return out;
}

}  // namespace vesk::json
