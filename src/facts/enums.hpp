#pragma once
// The closed word sets of the facts: test modes, tested resource kinds and the scope
// index vocabulary. Each enumeration's values are numbered in declared order, which is
// also the order in which an "unknown variant" message lists the names.
//
// A value is read as its name in a JSON string, or as an object whose one key is the
// name and whose value is null ({"model":null}); see json::Reader::read_variant for
// the error texts. Fields of these types need nothing more than a json::field entry
// in their record's table; the named readers below are for hand-written readers.
// Only SqlTestMode and TestedResourceKind are ever written back, as their names.
// The JSON field tables, readers and writers are in enums_json.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::facts {

enum class SqlTestMode : std::uint8_t { Model, Macro, Udf, TableFn };

enum class TestedResourceKind : std::uint8_t { Macro, Udf, TableFn };

enum class ScopeDiagnosticSeverity : std::uint8_t { Error, Warning };

enum class ScopeDiagnosticCode : std::uint8_t {
    S001, S002, S003, S004, S005, S006, S007, S008, S009, S010, S011, S012,
    S013, S014, S015, S016, S017, S018, S019, S020, S021, S022, S023, S024,
};

enum class ScopeResourceKind : std::uint8_t { Model, Test, Scenario, Hook, Function, Audit, Source };

enum class ScopeDeclarationKind : std::uint8_t { Macro, Enum, Constant };

enum class ScopeDeclarationScope : std::uint8_t { Global, Inherited, Local, Private };

enum class ScopeUsageKind : std::uint8_t { Runtime, Generated, DeclarationDependency };

enum class ScopeGrantKind : std::uint8_t { ExpectedModel };

enum class ScopeVisibilityReason : std::uint8_t { Global, InheritedAncestor, LocalOwner, PrivateOwner, ExpectedModel };

enum class ScopeInaccessibleReason : std::uint8_t {
    LocalBoundary, SiblingScope, DescendantScope, UnrelatedScope, PrivateOwner, UnsupportedResourceKind,
};

}  // namespace vesk::facts
