#include "platform/glob/glob.hpp"

#include <algorithm>

#include "platform/glob/program.hpp"

namespace vesk::glob {

const detail::Fragment& detail::fragment_of(const Glob& glob) noexcept { return *glob.fragment_; }

detail::Automaton& detail::LazyAutomaton::get() {
    std::call_once(once, [&] {
        automaton = std::make_unique<Automaton>(link(fragments));
        built.store(true, std::memory_order_release);
    });
    return *automaton;
}

namespace {

// The first runs go through the fragments' states directly. Building the automaton
// costs several times one such run, and a glob in a large set's index may be asked
// about one path only; one asked more often gets its automaton, whose runs are cheaper.
constexpr std::uint32_t kSimulatedRuns = 4;

}  // namespace

bool detail::LazyAutomaton::is_match(std::string_view path) {
    if (!built.load(std::memory_order_acquire) && simulated.fetch_add(1, std::memory_order_relaxed) < kSimulatedRuns) {
        const auto small = [](const Fragment* f) { return f->elements.size() < kSimulatedStates; };
        if (std::all_of(fragments.begin(), fragments.end(), small))
            return std::any_of(fragments.begin(), fragments.end(),
                               [&](const Fragment* f) { return *simulate(*f, path); });
    }
    return get().run(path, nullptr);
}

bool Glob::is_match(std::string_view path) const { return automaton_->is_match(path); }

GlobSet::GlobSet()
    : globs_(std::make_shared<const std::vector<Glob>>()), automaton_(std::make_shared<detail::LazyAutomaton>()) {}

detail::Automaton& GlobSet::automaton() const { return automaton_->get(); }

namespace {

// The fragments of the globs, in order, or the error when together they pass the size limit.
Result<std::vector<const detail::Fragment*>> set_fragments(std::span<const Glob> globs) {
    std::vector<const detail::Fragment*> fragments;
    fragments.reserve(globs.size());
    std::size_t states = 0;
    for (const Glob& g : globs) {
        const detail::Fragment& fragment = detail::fragment_of(g);
        fragments.push_back(&fragment);
        states += fragment.elements.size() + 1;
    }
    if (states > detail::kMaxStates)
        return make_error("glob set is too large: " + std::to_string(states) + " states exceed the limit of " +
                          std::to_string(detail::kMaxStates));
    return fragments;
}

}  // namespace

Result<GlobSet> GlobSet::build(std::span<const Glob> globs) {
    return build(std::vector<Glob>(globs.begin(), globs.end()));
}

Result<GlobSet> GlobSet::build(std::vector<Glob>&& globs) {
    Result<std::vector<const detail::Fragment*>> fragments = set_fragments(globs);
    if (!fragments.ok()) return std::move(fragments).take_error();
    GlobSet set;
    set.size_ = globs.size();
    // The fragments are shared with the globs, so they stay where they are when the
    // globs move into the set.
    set.globs_ = std::make_shared<const std::vector<Glob>>(std::move(globs));
    set.automaton_->fragments = std::move(fragments).value();
    if (set.size_ >= detail::kIndexedSetMinimum) set.index_ = detail::index_globs(set.globs_);
    return set;
}

bool GlobSet::is_match(std::string_view path) const {
    return index_ ? index_->is_match(path) : automaton_->is_match(path);
}

std::span<const Glob> GlobSet::globs() const noexcept { return *globs_; }

// ---- The index of a large set -------------------------------------------------------------

namespace detail {
namespace {

// Byte loops rather than find_first_of, which calls memchr on its set for every byte.
bool has_class_or_group(std::string_view text) noexcept {
    for (const char c : text)
        if (c == '[' || c == ']' || c == '{' || c == '}') return true;
    return false;
}

bool has_wildcard(std::string_view text) noexcept {
    for (const char c : text)
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '{' || c == '}') return true;
    return false;
}

// What every path a glob matches must hold, as far as its text tells: its last
// component (when that is plain text), its leading plain folders, the plain text that
// ends its last component, and every plain component (bounded by "/" or the pattern's
// ends, so the path holds it as a whole component wherever it stands: "**/x1/**/*.sql"
// only matches paths with a component "x1"). Empty when unknown.
struct Keys {
    std::string_view name, prefix, suffix;
    std::vector<std::string_view> components;
};

// A component that only an equal path component matches: no wildcard, and ASCII only,
// so that no ill-formed byte (which decodes to a unit no literal matches) can sit in it.
bool is_plain_component(std::string_view component) noexcept {
    if (component.empty() || has_wildcard(component)) return false;
    for (const char c : component)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

Keys keys_of(std::string_view text) {
    Keys keys;
    // The text of a class or a group may hold "/", which would mislead the component
    // split below: such globs are left to the automaton.
    if (has_class_or_group(text)) return keys;
    const std::size_t slash = text.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? text : text.substr(slash + 1);
    if (!last.empty() && !has_wildcard(last)) keys.name = last;
    std::size_t prefix_end = 0;
    for (std::size_t start = 0;;) {
        const std::size_t next = text.find('/', start);
        if (next == std::string_view::npos) break;
        const std::string_view component = text.substr(start, next - start);
        if (component.empty() || has_wildcard(component)) break;
        prefix_end = next;
        start = next + 1;
    }
    if (prefix_end > 0) keys.prefix = text.substr(0, prefix_end);
    if (keys.name.empty()) {
        const std::size_t wildcard = last.find_last_of("*?");
        if (wildcard != std::string_view::npos) keys.suffix = last.substr(wildcard + 1);
    }
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t next = text.find('/', start);
        if (next == std::string_view::npos) next = text.size();
        const std::string_view component = text.substr(start, next - start);
        if (is_plain_component(component) &&
            std::find(keys.components.begin(), keys.components.end(), component) == keys.components.end())
            keys.components.push_back(component);
        start = next + 1;
    }
    return keys;
}

}  // namespace

std::shared_ptr<const SetIndex> index_globs(std::shared_ptr<const std::vector<Glob>> globs) {
    auto index = std::make_shared<SetIndex>();
    std::vector<Keys> keys;
    keys.reserve(globs->size());
    // How many globs could be filed under each key: a glob goes under its least shared
    // one, so that a pattern family sharing a folder is told apart by its names, and
    // one sharing a name by its folders.
    std::unordered_map<std::string_view, std::size_t> names, prefixes, suffixes, components;
    for (auto* counts : {&names, &prefixes, &suffixes, &components}) counts->reserve(globs->size());
    for (const Glob& glob : *globs) {
        keys.push_back(keys_of(glob.pattern()));
        const Keys& k = keys.back();
        if (!k.name.empty()) ++names[k.name];
        if (!k.prefix.empty()) ++prefixes[k.prefix];
        if (!k.suffix.empty()) ++suffixes[k.suffix];
        for (const std::string_view component : k.components) ++components[component];
    }
    std::vector<const Fragment*> rest;
    for (std::size_t i = 0; i < globs->size(); ++i) {
        const Keys& k = keys[i];
        const auto number = static_cast<std::uint32_t>(i);
        SetIndex::Map* best = nullptr;
        std::string_view best_key;
        std::size_t best_count = 0;
        auto consider = [&](SetIndex::Map& map, std::string_view key,
                            const std::unordered_map<std::string_view, std::size_t>& counts) {
            if (key.empty()) return;
            const std::size_t count = counts.at(key);
            if (best == nullptr || count < best_count) {
                best = &map;
                best_key = key;
                best_count = count;
            }
        };
        consider(index->by_name, k.name, names);
        consider(index->by_prefix, k.prefix, prefixes);
        consider(index->by_suffix, k.suffix, suffixes);
        for (const std::string_view component : k.components) consider(index->by_component, component, components);
        if (best) best->operator[](std::string(best_key)).push_back(number);
        else rest.push_back(&fragment_of((*globs)[i]));
    }
    if (!rest.empty()) index->rest = std::make_shared<Automaton>(link(rest));
    index->globs = std::move(globs);
    return index;
}

bool SetIndex::is_match(std::string_view path) const {
    auto any_of = [&](const Map& map, std::string_view key) {
        const auto found = map.find(key);
        if (found == map.end()) return false;
        for (const std::uint32_t number : found->second)
            if ((*globs)[number].is_match(path)) return true;
        return false;
    };
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (any_of(by_name, name)) return true;
    if (!by_prefix.empty())
        for (std::size_t at = path.find('/'); at != std::string_view::npos; at = path.find('/', at + 1))
            if (any_of(by_prefix, path.substr(0, at))) return true;
    if (!by_suffix.empty())
        for (std::size_t at = 0; at < name.size(); ++at)
            if (any_of(by_suffix, name.substr(at))) return true;
    if (!by_component.empty())
        for (std::size_t start = 0; start <= path.size();) {
            std::size_t next = path.find('/', start);
            if (next == std::string_view::npos) next = path.size();
            if (any_of(by_component, path.substr(start, next - start))) return true;
            start = next + 1;
        }
    return rest && rest->run(path, nullptr);
}

}  // namespace detail

std::vector<std::size_t> GlobSet::matches(std::string_view path) const {
    std::vector<std::size_t> out;
    automaton().run(path, &out);
    return out;
}

}  // namespace vesk::glob
