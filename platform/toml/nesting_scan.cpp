#include "platform/toml/detail/nesting_scan.hpp"

#include <vector>

namespace vesk::toml::detail {

namespace {

class Scanner {
public:
    Scanner(std::string_view text, std::size_t limit) noexcept : t_(text), limit_(limit) {}

    std::optional<std::size_t> run() {
        while (i_ < t_.size() && !excess_) {
            switch (state_) {
                case State::LineStart: line_start(); break;
                case State::Key: key(); break;
                case State::Value: value(); break;
            }
        }
        return excess_;
    }

private:
    enum class State { LineStart, Key, Value };
    struct Frame {
        bool inline_table;
        std::size_t level;  // the level of the container itself
    };

    void check(std::size_t level, std::size_t at) {
        if (level > limit_ && !excess_) excess_ = at;
    }

    bool starts_with(std::string_view s) const noexcept { return t_.substr(i_, s.size()) == s; }

    void skip_comment() noexcept {
        while (i_ < t_.size() && t_[i_] != '\n') ++i_;
    }

    // At a quote: skips the whole string (any of the four forms). A single-line string
    // stops before a line feed it never closed.
    void skip_string() noexcept {
        const char q = t_[i_];
        const char triple[4] = {q, q, q, '\0'};
        if (starts_with(std::string_view(triple, 3))) {
            i_ += 3;
            while (i_ < t_.size()) {
                if (q == '"' && t_[i_] == '\\') {
                    i_ += 2;
                    continue;
                }
                if (starts_with(std::string_view(triple, 3))) {
                    i_ += 3;
                    // Up to two more quotes right before the closing ones belong to the content.
                    for (int extra = 0; extra < 2 && i_ < t_.size() && t_[i_] == q; ++extra) ++i_;
                    return;
                }
                ++i_;
            }
            return;
        }
        ++i_;
        while (i_ < t_.size() && t_[i_] != '\n') {
            if (q == '"' && t_[i_] == '\\') {
                i_ += 2;
                continue;
            }
            if (t_[i_] == q) {
                ++i_;
                return;
            }
            ++i_;
        }
        if (i_ > t_.size()) i_ = t_.size();
    }

    void begin_key(std::size_t parent) {
        state_ = State::Key;
        key_parent_ = parent;
        key_components_ = 1;
        check(parent + 1, i_);
    }

    void line_start() {
        const char c = t_[i_];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i_;
        } else if (c == '#') {
            skip_comment();
        } else if (c == '[') {
            header();
        } else {
            begin_key(base_);
        }
    }

    // A table header "[a.b]" or an array-of-tables header "[[a.b]]".
    void header() {
        const bool array_of_tables = starts_with("[[");
        i_ += array_of_tables ? 2 : 1;
        std::size_t components = 1;
        check(2, i_);
        while (i_ < t_.size() && t_[i_] != ']' && t_[i_] != '\n' && !excess_) {
            const char c = t_[i_];
            if (c == '"' || c == '\'') {
                skip_string();
                continue;
            }
            if (c == '.') {
                ++components;
                check(2 * components, i_);
            }
            ++i_;
        }
        while (i_ < t_.size() && t_[i_] == ']') ++i_;
        base_ = 2 * components;
    }

    void key() {
        const char c = t_[i_];
        switch (c) {
            case '.':
                ++key_components_;
                check(key_parent_ + key_components_, i_);
                ++i_;
                return;
            case '=':
                ++i_;
                state_ = State::Value;
                value_level_ = key_parent_ + key_components_;
                return;
            case '}':  // "{}" or a stray brace: leave the inline table
                close();
                return;
            default:
                skip_other(c);
                return;
        }
    }

    void close() {
        if (!stack_.empty()) stack_.pop_back();
        state_ = State::Value;
        ++i_;
    }

    void value() {
        const char c = t_[i_];
        switch (c) {
            case '[':
                stack_.push_back(Frame{false, value_level_});
                value_level_ += 1;
                check(value_level_, i_);
                ++i_;
                return;
            case '{':
                stack_.push_back(Frame{true, value_level_});
                ++i_;
                begin_key(value_level_);
                return;
            case ']':
            case '}':
                close();
                return;
            case ',':
                ++i_;
                if (!stack_.empty()) {
                    const Frame& top = stack_.back();
                    if (top.inline_table) begin_key(top.level);
                    else value_level_ = top.level + 1;
                }
                return;
            default:
                skip_other(c);
                return;
        }
    }

    // What keys and values read alike: a string or a comment is skipped whole, a line
    // feed outside every bracket ends the line, anything else is one byte.
    void skip_other(char c) {
        switch (c) {
            case '"':
            case '\'':
                skip_string();
                return;
            case '#':
                skip_comment();
                return;
            case '\n':
                ++i_;
                if (stack_.empty()) state_ = State::LineStart;
                return;
            default:
                ++i_;
                return;
        }
    }

    std::string_view t_;
    std::size_t limit_;
    std::size_t i_ = 0;
    State state_ = State::LineStart;
    std::vector<Frame> stack_;
    std::size_t base_ = 0;
    std::size_t key_parent_ = 0;
    std::size_t key_components_ = 0;
    std::size_t value_level_ = 0;
    std::optional<std::size_t> excess_;
};

}  // namespace

std::optional<std::size_t> find_excess_nesting(std::string_view text, std::size_t limit) noexcept {
    try {
        return Scanner(text, limit).run();
    } catch (...) {
        // Only the frame stack allocates; when memory runs out, let the parser decide.
        return std::nullopt;
    }
}

}  // namespace vesk::toml::detail
