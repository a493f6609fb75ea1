// Column type names (QVRTN001-QVRTN003) and minimum coverage (QVRTX001, QVRTX002).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "src/rules/tests/support.hpp"

namespace vesk::rules {
namespace {

using testing::describe;
using testing::Selection;

// Builds a model at the given path over a one-line query and names it separately, since coverage
// messages quote the model name rather than the path stem.
facts::Model model_named(std::string name, std::string relative_path) {
    facts::Model model = testing::model_with_sql(std::move(relative_path), "select 1 as one");
    model.name = std::move(name);
    // Enough coverage that only the column rules speak unless a test says otherwise.
    model.declared_audit_count = 1;
    model.targeting_test_count = 1;
    return model;
}

// check_model returns a result that is either faults or an error text; an error fails the test
// here and also comes back as a single "error: ..." line, so the caller's comparison fails visibly
// instead of dereferencing a failed result.
std::vector<std::string> run(const facts::Model& model, const Selection& selection,
                             const facts::EvaluateRequest& request = facts::make_default_evaluate_request()) {
    auto faults = testing::check_model(model, selection, request);
    EXPECT_TRUE(faults.ok()) << faults.error();
    return faults.ok() ? describe(*faults) : std::vector<std::string>{"error: " + faults.error()};
}

std::string fault_line(const std::string& code, const std::string& message) {
    return code + " models/orders.sql:1:1 " + message + " | " + code + " remediation";
}

// One column's name and declared type, with the single fault it should raise.
struct ColumnCase {
    std::string name;
    std::string type;
    std::string code;  // empty: no fault
    std::string message;
};

// Messages show the declared type upper-cased but not trimmed, so " boolean" appears as "
// BOOLEAN" after "typed ". The comparison is exact after upper-casing, which is why "bool" and a
// leading space both fail BOOLEAN.
TEST(ColumnTypes, EachColumnAgainstTheFirstFamilyItsNameBelongsTo) {
    const std::vector<ColumnCase> cases = {
        // Boolean names: "is_", or "has_"/"can_" from 4 bytes on.
        {"is_active", "BOOLEAN", "", ""},
        {"is_active", "boolean", "", ""},
        {"is_active", "bool", "QVRTN001", "column is_active implies BOOLEAN but is typed BOOL"},
        {"is_active", "", "QVRTN001", "column is_active implies BOOLEAN but is typed "},
        {"is_active", " boolean", "QVRTN001", "column is_active implies BOOLEAN but is typed  BOOLEAN"},
        {"is_", "int", "QVRTN001", "column is_ implies BOOLEAN but is typed INT"},
        {"has_", "int", "QVRTN001", "column has_ implies BOOLEAN but is typed INT"},
        {"can_edit", "varchar", "QVRTN001", "column can_edit implies BOOLEAN but is typed VARCHAR"},
        // Names compare without case folding.
        {"Is_active", "varchar", "", ""},
        {"IS_ACTIVE", "varchar", "", ""},
        {"UPDATED_AT", "varchar", "", ""},
        // Timestamp names: "_at", "_ts", or "_timestamp"; any type containing TIMESTAMP.
        {"updated_at", "timestamptz", "", ""},
        {"updated_at", "timestamp with time zone", "", ""},
        {"updated_at", "TIMESTAMP_NTZ", "", ""},
        {"updated_at", "datetime", "QVRTN002", "column updated_at implies a timestamp but is typed DATETIME"},
        {"loaded_ts", "bigint", "QVRTN002", "column loaded_ts implies a timestamp but is typed BIGINT"},
        {"event_timestamp", "date", "QVRTN002", "column event_timestamp implies a timestamp but is typed DATE"},
        {"_timestamp", "int", "QVRTN002", "column _timestamp implies a timestamp but is typed INT"},
        {"_at", "int", "QVRTN002", "column _at implies a timestamp but is typed INT"},
        {"ts", "int", "", ""},
        // Only ASCII letters are upper-cased; other bytes stay and are compared as they are.
        {"seen_at", "timest\xC3\xA4mp", "QVRTN002", "column seen_at implies a timestamp but is typed TIMEST\xC3\xA4MP"},
        // Date names: "_date" from 5 bytes on; exactly DATE.
        {"birth_date", "DATE", "", ""},
        {"birth_date", "date", "", ""},
        {"birth_date", "date32", "QVRTN003", "column birth_date implies DATE but is typed DATE32"},
        {"_date", "int", "QVRTN003", "column _date implies DATE but is typed INT"},
        {"date", "int", "", ""},
        // The first family decides: no second look.
        {"is_closed_at", "timestamp", "QVRTN001", "column is_closed_at implies BOOLEAN but is typed TIMESTAMP"},
        {"is_closed_at", "boolean", "", ""},
        {"created_at_date", "timestamp", "QVRTN003", "column created_at_date implies DATE but is typed TIMESTAMP"},
        {"created_at_date", "date", "", ""},
        // Short names belong to no family.
        {"ab", "int", "", ""},
        {"", "int", "", ""},
    };
    // All three naming rules are on, so a column that lands in the wrong family would show up
    // under the wrong code.
    Selection selection{"QVRTN001", "QVRTN002", "QVRTN003"};
    for (const ColumnCase& c : cases) {
        // A fresh model per case keeps each run to exactly one column, so the expected list holds
        // at most one line.
        facts::Model model = model_named("orders", "models/orders.sql");
        model.columns.push_back(facts::Column{c.name, c.type, std::nullopt, 0});
        std::vector<std::string> expected;
        if (!c.code.empty()) expected.push_back(fault_line(c.code, c.message));
        // The name and type are streamed so a failing case can be told apart in the output.
        EXPECT_EQ(run(model, selection), expected) << c.name << " typed " << c.type;
    }
}

TEST(ColumnTypes, FaultsFollowTheColumnOrderAndOnlySelectedFamiliesSpeak) {
    facts::Model model = model_named("orders", "models/orders.sql");
    model.columns = {
        {"order_date", "varchar", std::nullopt, 0},
        {"is_paid", "int", std::nullopt, 0},
        {"paid_at", "date", std::nullopt, 0},
        {"order_id", "int", std::nullopt, 0},
        {"has_items", "text", std::nullopt, 0},
    };
    // Faults come out in column order, not grouped by code: QVRTN003 for order_date comes before
    // QVRTN001 for is_paid. order_id matches no family and adds nothing.
    EXPECT_EQ(run(model, Selection{"QVRTN001", "QVRTN002", "QVRTN003"}),
              (std::vector<std::string>{
                  fault_line("QVRTN003", "column order_date implies DATE but is typed VARCHAR"),
                  fault_line("QVRTN001", "column is_paid implies BOOLEAN but is typed INT"),
                  fault_line("QVRTN002", "column paid_at implies a timestamp but is typed DATE"),
                  fault_line("QVRTN001", "column has_items implies BOOLEAN but is typed TEXT"),
              }));
    // An unselected family stays silent, and its columns are not handed to another family.
    EXPECT_EQ(run(model, Selection{"QVRTN002"}),
              (std::vector<std::string>{fault_line("QVRTN002", "column paid_at implies a timestamp but is typed DATE")}));
    // Selecting only a rule outside the three column families gives an empty list for this model.
    EXPECT_EQ(run(model, Selection{"QVRTS000"}), std::vector<std::string>{});
}

// Wraps path patterns and a threshold map into one override with a fixed reason text.
config::ThresholdOverride override_of(std::vector<std::string> paths, config::ThresholdMap thresholds) {
    return config::ThresholdOverride{std::move(paths), std::move(thresholds), "reason"};
}

// The expected lines are written out in full because the path, and so the location and model name,
// varies per case.
struct CoverageCase {
    std::string label;
    std::string path;
    std::uint32_t audits;
    std::uint32_t tests;
    std::vector<std::string> expected;
};

TEST(Coverage, RequiredCountsFromThresholdsAndTheLastMatchingOverride) {
    facts::EvaluateRequest request = facts::make_default_evaluate_request();
    // Only the test threshold is raised to 3. Audits keep their default of 1, as the "star matches
    // slash" case shows with "0 audits; 1 required".
    request.config.thresholds = {{"min_tests_per_model", 3}};
    // Overrides are applied per threshold key, and a later matching entry beats an earlier one.
    // models/mart/a.sql matches the first three: the tests value 5 is replaced by 2, and the third
    // entry sets audits to 0. That is why "below the winning override" reports tests only.
    request.config.threshold_overrides = {
        override_of({"models/mart/*"}, {{"min_tests_per_model", 5}}),
        override_of({"models/*"}, {{"min_tests_per_model", 2}}),
        // Names another threshold only: leaves the test count alone.
        override_of({"models/mart/*"}, {{"min_audits_per_model", 0}}),
        override_of({"models/quiet/*", "other/quiet/*"}, {{"min_tests_per_model", 0}, {"min_audits_per_model", 4}}),
        // A backslash stands for itself, and "?" also matches "/".
        override_of({"esc/\\*", "q?r.sql"}, {{"min_tests_per_model", 1}}),
    };
    // The largest 32-bit unsigned value. other/e.sql needs 1 audit and 3 tests, and passing at
    // this count shows no wrap to a small number.
    const std::uint32_t max = 4294967295u;
    const std::vector<CoverageCase> cases = {
        {"last matching override wins", "models/mart/a.sql", 1, 2, {}},
        {"below the winning override", "models/mart/a.sql", 0, 1,
         {"QVRTX002 models/mart/a.sql:1:1 model a has 1 tests; 2 required | QVRTX002 remediation"}},
        {"star matches slash", "models/sales/orders.sql", 0, 1,
         {"QVRTX001 models/sales/orders.sql:1:1 model orders has 0 audits; 1 required | QVRTX001 remediation",
          "QVRTX002 models/sales/orders.sql:1:1 model orders has 1 tests; 2 required | QVRTX002 remediation"}},
        {"no override matches", "other/b.sql", 1, 2,
         {"QVRTX002 other/b.sql:1:1 model b has 2 tests; 3 required | QVRTX002 remediation"}},
        {"exactly the required count", "other/b.sql", 1, 3, {}},
        {"a pattern matches the whole path", "x/models/c.sql", 1, 3, {}},
        {"patterns are case-sensitive", "Models/mart/c.sql", 1, 2,
         {"QVRTX002 Models/mart/c.sql:1:1 model c has 2 tests; 3 required | QVRTX002 remediation"}},
        {"any pattern of the set", "other/quiet/d.sql", 3, 0,
         {"QVRTX001 other/quiet/d.sql:1:1 model d has 3 audits; 4 required | QVRTX001 remediation"}},
        {"a required count of 0 is never missed", "other/quiet/d.sql", 4, 0, {}},
        {"counts compare unsigned", "other/e.sql", max, max, {}},
        {"a backslash is no escape", "esc/\\b.sql", 1, 1, {}},
        {"an escaped star would match this (the name is what follows the slash)", "esc/*", 1, 1,
         {"QVRTX002 esc/*:1:1 model * has 1 tests; 3 required | QVRTX002 remediation"}},
        {"question mark matches a slash", "q/r.sql", 1, 1, {}},
    };
    // Both coverage rules on; the column rules stay off, though model_named adds no columns
    // anyway.
    Selection selection{"QVRTX001", "QVRTX002"};
    for (const CoverageCase& c : cases) {
        const std::size_t slash = c.path.rfind('/');
        const std::string stem = c.path.substr(slash + 1, c.path.size() - slash - 1 - 4);  // without ".sql"
        facts::Model model = model_named(stem, c.path);
        // These replace the counts of 1 that model_named set, so each case controls both counts.
        model.declared_audit_count = c.audits;
        model.targeting_test_count = c.tests;
        EXPECT_EQ(run(model, selection, request), c.expected) << c.label;
    }
}

// With the default request each threshold requires 1, so zero audits and zero tests raise both
// faults.
TEST(Coverage, DefaultsAndSelection) {
    facts::Model model = model_named("orders", "models/orders.sql");
    model.declared_audit_count = 0;
    model.targeting_test_count = 0;
    const std::vector<std::string> both = {
        fault_line("QVRTX001", "model orders has 0 audits; 1 required"),
        fault_line("QVRTX002", "model orders has 0 tests; 1 required"),
    };
    // The selection is listed as 002 then 001, yet QVRTX001 still comes first: the output order
    // does not follow the selection order.
    EXPECT_EQ(run(model, Selection{"QVRTX002", "QVRTX001"}), both);
    EXPECT_EQ(run(model, Selection{"QVRTX002"}), std::vector<std::string>{both[1]});
    EXPECT_EQ(run(model, Selection{"QVRTX001"}), std::vector<std::string>{both[0]});

    facts::EvaluateRequest request = facts::make_default_evaluate_request();
    // Audits need 0, so zero audits pass. Tests need the maximum value, and 4294967294 is one
    // short, so only QVRTX002 fires and the full numbers print without overflow.
    request.config.thresholds = {{"min_audits_per_model", 0}, {"min_tests_per_model", 4294967295u}};
    model.targeting_test_count = 4294967294u;
    EXPECT_EQ(run(model, Selection{"QVRTX001", "QVRTX002"}, request),
              std::vector<std::string>{fault_line("QVRTX002", "model orders has 4294967294 tests; 4294967295 required")});
}

// Column faults come before coverage faults whichever order the selection lists them. Setting
// audits to 0 triggers QVRTX001, while the test count of 1 from model_named still meets the
// default.
TEST(Coverage, ColumnFaultsComeBeforeCoverageFaults) {
    facts::Model model = model_named("orders", "models/orders.sql");
    model.declared_audit_count = 0;
    model.columns = {{"is_open", "int", std::nullopt, 0}};
    EXPECT_EQ(run(model, Selection{"QVRTX001", "QVRTN001"}),
              (std::vector<std::string>{fault_line("QVRTN001", "column is_open implies BOOLEAN but is typed INT"),
                                        fault_line("QVRTX001", "model orders has 0 audits; 1 required")}));
}

}  // namespace
}  // namespace vesk::rules
