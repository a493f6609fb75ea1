// Comment placement (QVRTS000) and descriptive CTE names (QVRTS501): two rules that
// read the model's text and names rather than the shape of its query.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unicode/utf8.hpp"
#include "platform/unicode/white_space.hpp"
#include "src/rules/_helpers/check/model_check.hpp"
#include "src/rules/analysis/quoted.hpp"
#include "src/rules/analysis/text.hpp"
#include "src/rules/structure/rules.hpp"

namespace vesk::rules::checks {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool starts_comment(std::string_view text) { return text.starts_with("--") || text.starts_with("/*"); }
bool holds_comment(std::string_view text) {
    return text.find("--") != std::string_view::npos || text.find("/*") != std::string_view::npos;
}

// The last run of non-White_Space characters of `text`, or empty when it holds none.
std::string_view last_word(std::string_view text) {
    text = trim_white_space(text);
    std::size_t begin = text.size();
    while (begin > 0) {
        const unicode::Decoded d = unicode::decode_utf8_before(text, begin);
        if (d.valid && unicode::is_white_space(d.code_point)) break;
        begin -= d.length;
    }
    return text.substr(begin);
}

bool is_plain_name(std::string_view word) {
    if (word.empty() || !(is_ascii_letter(word[0]) || word[0] == '_')) return false;
    return std::all_of(word.begin() + 1, word.end(),
                       [](char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_'; });
}

// Whether `line` (trimmed) opens a CTE body, "name AS (", so that one comment may stand
// on the line under it. The test is on bytes: the two bytes before "(" must spell "as"
// in either case, and the word in front of them must be a plain name.
bool opens_cte(std::string_view line) {
    std::string_view p = trim_white_space(line);
    if (!p.ends_with('(')) return false;
    const std::string_view q = trim_white_space(p.substr(0, p.size() - 1));
    if (q.size() < 2) return false;
    const char a = q[q.size() - 2];
    const char s = q[q.size() - 1];
    if ((a != 'a' && a != 'A') || (s != 's' && s != 'S')) return false;
    return is_plain_name(last_word(q.substr(0, q.size() - 2)));
}

bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_ascii_digit); }

bool contains(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

constexpr std::array<std::string_view, 14> kGenericNames = {
    "result", "results", "output", "data",      "rows",       "records",   "stuff",
    "things", "working", "scratch", "misc", "tmp_table", "temp_table", "finalfinal",
};
// Names that are generic with or without trailing digits ("tmp", "tmp2").
constexpr std::array<std::string_view, 13> kGenericPrefixes = {
    "final", "cte", "tmp", "temp", "t", "tbl", "table", "q", "query", "sub", "subquery", "step", "s",
};

// One or two letters followed only by digits: "t", "ab", "x9".
bool is_short_name(std::string_view name) {
    std::size_t letters = 0;
    while (letters < name.size() && name[letters] >= 'a' && name[letters] <= 'z') ++letters;
    return letters >= 1 && letters <= 2 && all_digits(name.substr(letters));
}

bool is_generic_name(std::string_view name, const config::VeskConfig& config) {
    // The exemptions win over every kind of generic name, the denylist included.
    if (name == "final" || name == "final_cte" || name.ends_with("_base") || contains(config.cte_name_whitelist, name))
        return false;
    if (std::find(kGenericNames.begin(), kGenericNames.end(), name) != kGenericNames.end()) return true;
    if (contains(config.cte_name_denylist, name)) return true;
    for (std::string_view prefix : kGenericPrefixes)
        if (name.starts_with(prefix) && all_digits(name.substr(prefix.size()))) return true;
    return is_short_name(name);
}

}  // namespace

// A standalone comment may stand only on the first line under "name AS (", where it
// explains that CTE; every other comment, trailing ones included, is a fault at its line.
Status s000_commented_code(ModelCheck& check) {
    const facts::RuleMetadata* rule = check.rule("QVRTS000");
    if (rule == nullptr) return {};
    const std::string_view text = check.model().query_sql;

    std::uint64_t line_number = 0;
    std::string_view saved;  // the last line that is neither blank nor a comment, trimmed
    bool comment_accepted = false;
    std::size_t start = 0;
    // A line feed at the very end does not start another line.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        start = end == std::string_view::npos ? text.size() : end + 1;

        ++line_number;
        const std::string_view trimmed = trim_white_space(line);
        if (starts_comment(trimmed)) {
            if (!comment_accepted && opens_cte(saved)) {
                comment_accepted = true;
            } else {
                check.faults.push_back(make_rule_fault(check.model(), *rule, Position{line_number, 1}));
            }
            continue;
        }
        if (holds_comment(line))
            check.faults.push_back(make_rule_fault(check.model(), *rule, Position{line_number, 1}));
        if (!trimmed.empty()) {
            saved = trimmed;
            comment_accepted = false;
        }
    }
    return {};
}

// Every top-level CTE must be named for what it holds, not "tmp", "cte2" or "results".
Status s501_cte_names(ModelCheck& check) {
    const facts::RuleMetadata* rule = check.rule("QVRTS501");
    if (rule == nullptr || check.query.with == nullptr) return {};
    for (const sql::Cte* cte : check.query.with->ctes) {
        const std::string name = ascii_lowered(cte->name.value);
        if (!is_generic_name(name, check.context.config)) continue;
        check.faults.push_back(make_rule_fault_with_message(check.model(), *rule, position_of(cte->name.pos),
                                                            "CTE " + quote_text(name) + " has a meaningless name"));
    }
    return {};
}

}  // namespace vesk::rules::checks
