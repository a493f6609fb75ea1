#pragma once
// Shortest round-trip decimal digits of a double, shared by the writer's float form
// and by the plain form used in error descriptions.

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace vesk::json::detail {

// value = (negative ? -1 : 1) * d1.d2...dn * 10^exponent, with the fewest digits that
// read back to the same double. Zero has the single digit "0" and exponent 0.
struct FloatDigits {
    char digits[32];
    int count = 0;
    int exponent = 0;
    bool negative = false;
};

inline FloatDigits shortest_digits(double v) {
    char buf[64];
    // Scientific form without precision gives the shortest round-trip digits,
    // as "-d.ddde+XX".
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const char* p = buf;
    const char* end = res.ptr;
    FloatDigits d;
    if (p < end && *p == '-') {
        d.negative = true;
        ++p;
    }
    while (p < end && *p != 'e') {
        if (*p != '.') d.digits[d.count++] = *p;
        ++p;
    }
    if (p < end && *p == 'e') {
        ++p;
        bool neg = false;
        if (*p == '+' || *p == '-') {
            neg = *p == '-';
            ++p;
        }
        int e = 0;
        while (p < end) e = e * 10 + (*p++ - '0');
        d.exponent = neg ? -e : e;
    }
    // Trailing zeros of the mantissa are not significant ("1e+16" has one digit).
    while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
    return d;
}

}  // namespace vesk::json::detail
