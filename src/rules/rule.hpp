#pragma once
// One built-in rule as its family declares it: its code, when it runs, the gate that
// can keep it from running, and its check. Each family lists its rules in one table in
// src/rules/<family>/rules.hpp; src/rules/registry.hpp gathers the tables, and the
// drivers and the catalogue's compile-time check read nothing else.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

namespace vesk::facts {
struct Fault;
struct RuleMetadata;
}  // namespace vesk::facts

namespace vesk::rules {

struct ModelCheck;
struct ModelRuleContext;
class ProjectCheck;

enum class RunsWith : std::uint8_t {
    EachModel,   // with every model, on its parsed query and facts
    FirstModel,  // with the first model in relative_path order only, on the whole request
    Project,     // once per evaluation, before any model
};

// What else must hold for a per-model rule to run.
enum class Gate : std::uint8_t {
    Always,
    NotPassthrough,  // the model does more than pass one dependency through
};

// A per-model check. Consecutive rules of one family that share a check form one block:
// it runs once when any of their codes is selected and looks each code up itself.
using EachModelCheckFn = Status (*)(ModelCheck&);
// A check that runs with the first model; it needs no SQL and never fails.
using FirstModelCheckFn = void (*)(const ModelRuleContext&, const facts::RuleMetadata&, std::vector<facts::Fault>&);
// A project-level check; it never fails.
using ProjectCheckFn = void (*)(ProjectCheck&);

struct Rule {
    std::string_view code;
    RunsWith runs = RunsWith::EachModel;
    Gate gate = Gate::Always;
    EachModelCheckFn each_model = nullptr;
    FirstModelCheckFn first_model = nullptr;
    ProjectCheckFn project = nullptr;
};

constexpr Rule each_model(std::string_view code, Gate gate, EachModelCheckFn check) {
    return Rule{code, RunsWith::EachModel, gate, check, nullptr, nullptr};
}
constexpr Rule with_first_model(std::string_view code, FirstModelCheckFn check) {
    return Rule{code, RunsWith::FirstModel, Gate::Always, nullptr, check, nullptr};
}
constexpr Rule per_project(std::string_view code, ProjectCheckFn check) {
    return Rule{code, RunsWith::Project, Gate::Always, nullptr, nullptr, check};
}

}  // namespace vesk::rules
