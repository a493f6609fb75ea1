// A record member without a field in its table fails to compile beside the model
// cache's canonical writer (src/engine/model_cache.cpp), since such a member would be
// left out of every cache key. This probe makes the same check: on the model's records
// as they stand it compiles; with VESK_PROBE_BREAK=1 it is made on a stand-in record
// given one member more than its table, and must not compile.

#include <string>

#include "platform/base/member_count.hpp"
#include "src/facts/model_json.hpp"

#ifndef VESK_PROBE_BREAK
#define VESK_PROBE_BREAK 0
#endif

namespace vesk::facts {
namespace {

template <class T>
constexpr bool table_covers_every_member = base::member_count<T>() == json::RecordInfo<T>::size;

#if VESK_PROBE_BREAK == 1
struct ModelWithANewMember {
    std::string name;
    std::string added_without_a_field;
};
constexpr auto json_record(json::Tag<ModelWithANewMember>) {
    return json::record<ModelWithANewMember>("ModelWithANewMember",
                                             json::field("name", &ModelWithANewMember::name, json::defaulted));
}
using Checked = ModelWithANewMember;
#else
using Checked = Model;
#endif

static_assert(table_covers_every_member<Checked> && table_covers_every_member<Reference> &&
                  table_covers_every_member<Column> && table_covers_every_member<Declaration> &&
                  table_covers_every_member<DeclarationMember>,
              "record member without a field in its table");

}  // namespace
}  // namespace vesk::facts
