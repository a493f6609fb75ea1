#pragma once
// The model name grammar, "<domain>__<layer>__<entity>[__<source>]", and the layer
// order its layer token names. The name and layer rules and the view rule read it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::rules {

// The layer order, lowest first: a model may read from its own class and every lower one.
enum class LayerClass : std::uint8_t { Staging = 0, Clean = 1, Enriched = 2, Mart = 3 };

// A name that follows the grammar. The entity is checked but not kept.
struct ModelName {
    std::string domain;
    std::string layer;                  // one of the seven layer tokens
    std::optional<std::string> source;  // the fourth part, when there is one
    bool is_view = false;               // the layer token ends with "_v"
    friend bool operator==(const ModelName&, const ModelName&) = default;
};

// `name` split on every "__" from left to right, without merging: four underscores in
// a row give an empty part. The parts view `name`.
std::vector<std::string_view> split_model_name(std::string_view name);

// The parsed name, or none when `name` does not follow the grammar: 3 or 4 parts;
// domain, entity and source each a lower-case ASCII letter followed by lower-case ASCII
// letters, digits and "_"; the layer one of "stg", "stg_v", "int_clean",
// "int_enriched", "int_v", "mart", "mart_v".
std::optional<ModelName> parse_model_name(std::string_view name);

// Whether a layer token marks a view: at least two bytes, ending with "_v".
bool is_view_layer(std::string_view layer);

// The class of a layer token; any text that is no layer token counts as Mart.
LayerClass classify_layer_token(std::string_view layer);

// The folder names a model of this layer token must live under, in order ("staging";
// "intermediate", "clean"; ...); empty for a text that is no layer token.
std::vector<std::string_view> required_layer_folders(std::string_view layer);

}  // namespace vesk::rules
