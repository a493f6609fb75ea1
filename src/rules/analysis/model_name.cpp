/*
 * Recognises model names of the form domain__layer__entity[__source] and maps a layer token,
 * through one fixed table of seven entries, to its class and required folders; a token absent from
 * the table gets no folders and counts as Mart.
 */
#include "src/rules/analysis/model_name.hpp"

#include <array>

namespace vesk::rules {
namespace {

struct LayerToken {
    std::string_view token;
    LayerClass layer_class;
    std::array<std::string_view, 2> folders;  // the second is empty for one folder
};

constexpr std::array<LayerToken, 7> kLayerTokens{{
    {"stg", LayerClass::Staging, {"staging", ""}},
    {"stg_v", LayerClass::Staging, {"staging", ""}},
    {"int_clean", LayerClass::Clean, {"intermediate", "clean"}},
    {"int_enriched", LayerClass::Enriched, {"intermediate", "enriched"}},
    {"int_v", LayerClass::Enriched, {"intermediate", ""}},
    {"mart", LayerClass::Mart, {"mart", ""}},
    {"mart_v", LayerClass::Mart, {"mart", ""}},
}};

// An exact, case-sensitive match; null when absent.
const LayerToken* find_layer(std::string_view layer) {
    for (const LayerToken& entry : kLayerTokens)
        if (entry.token == layer) return &entry;
    return nullptr;
}

// A lower-case ASCII letter, then lower-case ASCII letters, digits and "_".
bool is_name_part(std::string_view part) {
    // An empty part fails, so an empty domain, entity or source left by a doubled separator is
    // refused.
    if (part.empty() || part[0] < 'a' || part[0] > 'z') return false;
    for (char c : part)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

}  // namespace

std::vector<std::string_view> split_model_name(std::string_view name) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Each search resumes after the separator found: "a___b" gives "a" and "_b", and an empty name
    // gives one empty part.
    for (std::size_t at = name.find("__"); at != std::string_view::npos; at = name.find("__", start)) {
        parts.push_back(name.substr(start, at - start));
        start = at + 2;
    }
    parts.push_back(name.substr(start));
    return parts;
}

std::optional<ModelName> parse_model_name(std::string_view name) {
    // split_model_name's parts, without a list: only names of 3 or 4 parts parse.
    std::array<std::string_view, 4> parts;
    std::size_t count = 0;
    std::size_t start = 0;
    for (std::size_t at = name.find("__"); at != std::string_view::npos; at = name.find("__", start)) {
        // A separator found with three parts stored means the fourth part ends here, so a fifth
        // would follow.
        if (count == 3) return std::nullopt;  // a fifth part follows
        parts[count++] = name.substr(start, at - start);
        start = at + 2;
    }
    parts[count++] = name.substr(start);
    if (count != 3 && count != 4) return std::nullopt;
    // For example, sales__stg__orders__crm gives domain sales, layer stg and source crm, while
    // sales__int_x__orders fails on its layer.
    if (!is_name_part(parts[0]) || find_layer(parts[1]) == nullptr || !is_name_part(parts[2])) return std::nullopt;
    if (count == 4 && !is_name_part(parts[3])) return std::nullopt;
    ModelName parsed;
    parsed.domain = std::string(parts[0]);
    parsed.layer = std::string(parts[1]);
    if (count == 4) parsed.source = std::string(parts[3]);
    // is_view follows the token: stg_v, int_v and mart_v are views.
    parsed.is_view = is_view_layer(parts[1]);
    return parsed;
}

bool is_view_layer(std::string_view layer) { return layer.size() >= 2 && layer.ends_with("_v"); }

LayerClass classify_layer_token(std::string_view layer) {
    const LayerToken* entry = find_layer(layer);
    // Unknown text defaults to Mart, the highest class.
    return entry != nullptr ? entry->layer_class : LayerClass::Mart;
}

std::vector<std::string_view> required_layer_folders(std::string_view layer) {
    const LayerToken* entry = find_layer(layer);
    if (entry == nullptr) return {};
    std::vector<std::string_view> folders{entry->folders[0]};
    // int_clean gives intermediate then clean; stg_v gives staging alone.
    if (!entry->folders[1].empty()) folders.push_back(entry->folders[1]);
    return folders;
}

}  // namespace vesk::rules
