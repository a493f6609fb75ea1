#include "platform/glob/glob.hpp"

#include "platform/glob/program.hpp"

namespace vesk::glob {

const detail::Fragment& detail::fragment_of(const Glob& glob) noexcept { return *glob.fragment_; }

bool Glob::is_match(std::string_view path) const { return automaton_->run(path, nullptr); }

GlobSet::GlobSet() : automaton_(std::make_shared<detail::Automaton>(detail::link({}))) {}

Result<GlobSet> GlobSet::build(std::span<const Glob> globs) {
    std::vector<const detail::Fragment*> fragments;
    fragments.reserve(globs.size());
    std::size_t states = 0;
    for (const Glob& g : globs) {
        fragments.push_back(g.fragment_.get());
        states += g.fragment_->elements.size() + 1;
    }
    if (states > detail::kMaxStates)
        return make_error("glob set is too large: " + std::to_string(states) + " states exceed the limit of " +
                          std::to_string(detail::kMaxStates));
    GlobSet set;
    set.size_ = globs.size();
    set.automaton_ = std::make_shared<detail::Automaton>(detail::link(fragments));
    return set;
}

bool GlobSet::is_match(std::string_view path) const { return automaton_->run(path, nullptr); }

std::vector<std::size_t> GlobSet::matches(std::string_view path) const {
    std::vector<std::size_t> out;
    automaton_->run(path, &out);
    return out;
}

void GlobSet::matches_into(std::string_view path, std::vector<std::size_t>& out) const {
    out.clear();
    automaton_->run(path, &out);
}

}  // namespace vesk::glob
