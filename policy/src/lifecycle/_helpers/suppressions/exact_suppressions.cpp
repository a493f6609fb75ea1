#include "policy/lifecycle.hpp"

namespace vesk::policy {
namespace {

PolicyError suppression_error(const char* what, const ExactSuppression& s) {
    std::string text = what;
    text += s.code;
    text += " at ";
    text += s.path;
    return message_error(std::move(text));
}

}  // namespace

PolicyStatus insert_exact_suppression(ExactSuppressionIndex& index, std::size_t number,
                                                      const ExactSuppression& suppression) {
    auto& paths = index.by_code[suppression.code];
    SuppressionPathEntry& entry = paths[suppression.path];
    if (entry.whole_file) return suppression_error("overlapping exact suppressions for ", suppression);
    if (!suppression.symbol) {
        if (!entry.symbols.empty()) return suppression_error("overlapping exact suppressions for ", suppression);
        entry.whole_file = number;
        return {};
    }
    if (!entry.symbols.emplace(*suppression.symbol, number).second)
        return suppression_error("duplicate exact suppression for ", suppression);
    return {};
}

std::optional<std::size_t> find_exact_suppression(const ExactSuppressionIndex& index, std::string_view code,
                                                  std::string_view path,
                                                  const std::optional<std::string>& symbol) {
    const auto paths = index.by_code.find(code);
    if (paths == index.by_code.end()) return std::nullopt;
    const auto entry = paths->second.find(path);
    if (entry == paths->second.end()) return std::nullopt;
    if (entry->second.whole_file) return entry->second.whole_file;
    if (!symbol || entry->second.symbols.empty()) return std::nullopt;
    const auto found = entry->second.symbols.find(std::string_view(*symbol));
    if (found == entry->second.symbols.end()) return std::nullopt;
    return found->second;
}

std::optional<std::size_t> find_exact_suppression(const ExactSuppressionIndex& index, const Finding& finding) {
    return find_exact_suppression(index, finding.code, finding.path, finding.symbol);
}

}  // namespace vesk::policy
