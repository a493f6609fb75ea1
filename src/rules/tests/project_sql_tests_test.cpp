/*
 * Exercises the SQL test rules QVRTT001 to QVRTT004 and QVRTT101, along with the label helpers
 * they use. Builders produce unit-test, scenario and scope-resource facts. test_faults copies a
 * Facts bundle into a default EvaluateRequest, selects the wanted codes and runs
 * evaluate_family_project_rules over kSqlTestRules. It returns the faults described as "CODE
 * path:1:1 message | remediation". Cases cover canonical roots, filename grammar, folder mirroring
 * of resolved targets, structured TEST names and the order in which faults come out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/rules/tests/project_support.hpp"

namespace vesk::rules {
namespace {

using facts::SqlTestMode;
using testing::describe;

// The default selection holds every code of the family, so a test that passes no list sees all
// five rules.
const std::vector<std::string_view> kTestCodes = {"QVRTT001", "QVRTT002", "QVRTT003", "QVRTT004", "QVRTT101"};

// The defaults make a model-mode test owned by tests/unit with no targets. block_index appears in
// messages as "unit test block N".
facts::SqlTestFact unit_test(std::string source_path, std::uint64_t block_index,
                             std::optional<std::string> explicit_name, SqlTestMode mode = SqlTestMode::Model,
                             std::vector<std::string> targets = {}, std::string root = "tests/unit") {
    facts::SqlTestFact test;
    test.source_path = std::move(source_path);
    test.ownership_root = std::move(root);
    test.block_index = block_index;
    test.explicit_name = std::move(explicit_name);
    test.mode = mode;
    test.target_model_names = std::move(targets);
    return test;
}

// Macro mode tags each name as a macro resource; every other mode, TableFn included, tags it as a
// UDF. The block index is 0, and the default name already has the subject: behavior form.
facts::SqlTestFact resource_test(std::string source_path, SqlTestMode mode, std::vector<std::string> names,
                                 std::optional<std::string> explicit_name = "f: works out") {
    facts::SqlTestFact test = unit_test(std::move(source_path), 0, std::move(explicit_name), mode);
    for (std::string& name : names) {
        test.tested_resources.push_back({mode == SqlTestMode::Macro ? facts::TestedResourceKind::Macro
                                                                    : facts::TestedResourceKind::Udf,
                                         std::move(name)});
    }
    return test;
}

facts::SqlScenarioFact scenario(std::string source_path, std::optional<std::string> description,
                                std::string root = "tests/scenarios") {
    facts::SqlScenarioFact fact;
    fact.source_path = std::move(source_path);
    fact.ownership_root = std::move(root);
    fact.description = std::move(description);
    return fact;
}

// identity is copied from name before name is moved. Reading name after the move would give an
// unspecified value, so the order of these lines matters.
facts::ScopeResource resource(facts::ScopeResourceKind kind, std::string name, std::string path, std::string root) {
    facts::ScopeResource r;
    r.identity = name;
    r.kind = kind;
    r.name = std::move(name);
    r.path = std::move(path);
    r.ownership_root = std::move(root);
    return r;
}

// Models are owned by the models root, which the mirror drops: a model under models/sales/ mirrors
// to tests/unit/sales/.
facts::ScopeResource model_resource(std::string name, std::string path) {
    return resource(facts::ScopeResourceKind::Model, std::move(name), std::move(path), "models");
}

// Holds just the parts of a request the SQL test rules read; test_faults copies each part into
// place.
struct Facts {
    std::vector<facts::SqlTestFact> tests;
    std::vector<facts::SqlScenarioFact> scenarios;
    std::vector<facts::ScopeResource> resources;
    std::vector<facts::ScopeDeclaration> declarations;
};

// pipeline_directory becomes the folder suggested when a test's targets share no folder;
// MirroredFolders passes "flows" to show this.
std::vector<std::string> test_faults(const Facts& f, const std::vector<std::string_view>& codes = kTestCodes,
                                     std::string pipeline_directory = "pipelines") {
    facts::EvaluateRequest request = facts::make_default_evaluate_request();
    request.sql_tests = f.tests;
    request.sql_scenarios = f.scenarios;
    request.scope_index.resources = f.resources;
    request.scope_index.declarations = f.declarations;
    request.config.sql_tests.pipeline_directory = std::move(pipeline_directory);
    testing::Selection selection;
    testing::select_all(selection, codes);
    // A fresh Selection is built per call, so an empty code list selects nothing.
    return describe(evaluate_family_project_rules(kSqlTestRules, selection.map(), request));
}

// Cuts each line at the first " | ", dropping the remediation; a line without that separator stays
// whole.
std::vector<std::string> messages_only(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) out.push_back(line.substr(0, line.find(" | ")));
    return out;
}

// normalize_test_label lowercases, trims and folds each run of other characters into one
// underscore. "  Orders--Daily " becomes "orders_daily" and "!!" becomes "". is_subject_behavior
// wants exactly two nonempty lowercase parts around one "__". Generic labels are test, case,
// works, basic or scenario, or "case" plus digits, ignoring case, surrounding spaces and the
// separator. Plurals, digits mixed with letters and multiword forms count as concrete.
TEST(TestLabelTest, HelpersFollowTheirDefinitions) {
    EXPECT_EQ(normalize_test_label("  Orders--Daily "), "orders_daily");
    EXPECT_EQ(normalize_test_label("A__B"), "a_b");
    EXPECT_EQ(normalize_test_label("!!"), "");
    EXPECT_TRUE(is_subject_behavior("orders__loads_rows"));
    EXPECT_FALSE(is_subject_behavior("orders"));
    EXPECT_FALSE(is_subject_behavior("__loads"));
    EXPECT_FALSE(is_subject_behavior("orders__"));
    EXPECT_FALSE(is_subject_behavior("Orders__loads"));
    EXPECT_FALSE(is_subject_behavior("orders__loads__rows"));
    for (const char* generic : {"test", "Case", " works ", "BASIC", "scenario", "case 7", "case_042", "Case-3"}) {
        EXPECT_TRUE(is_generic_case_label(generic)) << generic;
    }
    for (const char* concrete : {"", "cases", "case_7a", "late_refund", "test case"}) {
        EXPECT_FALSE(is_generic_case_label(concrete)) << concrete;
    }
}

// A unit test passes only with ownership root tests/unit and a path strictly beneath tests/unit/.
// tests/unit2/ fails on its path, tests/unit/x.sql on its "tests" root, and the bare folder
// "tests/unit/" on having no file. Unit-test faults sort by path, with '/' before '2', and all
// come before the scenario fault even though tests/scenarios/ sorts first.
TEST(SqlTestRulesTest, CanonicalRoots) {
    Facts f;
    f.tests = {unit_test("tests/unit2/test_a__b.sql", 0, std::nullopt),
               unit_test("tests/unit/x.sql", 0, std::nullopt, SqlTestMode::Model, {}, "tests"),
               unit_test("tests/unit/", 0, std::nullopt),
               unit_test("tests/unit/test_a__b.sql", 0, std::nullopt)};
    f.scenarios = {scenario("tests/scenarios/a__b.sql", "x", "tests"), scenario("tests/scenarios/a__b.sql", "x")};
    EXPECT_EQ(test_faults(f, {"QVRTT001"}),
              (std::vector<std::string>{
                  "QVRTT001 tests/unit/:1:1 unit test block 0 is outside the canonical tests/unit/ root | Move this "
                  "unit test beneath tests/unit/.",
                  "QVRTT001 tests/unit/x.sql:1:1 unit test block 0 is outside the canonical tests/unit/ root | Move "
                  "this unit test beneath tests/unit/.",
                  "QVRTT001 tests/unit2/test_a__b.sql:1:1 unit test block 0 is outside the canonical tests/unit/ root "
                  "| Move this unit test beneath tests/unit/.",
                  "QVRTT001 tests/scenarios/a__b.sql:1:1 scenario is outside the canonical tests/scenarios/ root | "
                  "Move this scenario beneath tests/scenarios/.",
              }));
}

// Faults sort by path, then by block index, whatever the input order: tests/w.sql comes before
// tests/x/a.sql, whose blocks follow as 0, 1, 2.
TEST(SqlTestRulesTest, BlocksOfOneFileComeInBlockOrder) {
    Facts f;
    f.tests = {unit_test("tests/x/a.sql", 2, std::nullopt), unit_test("tests/x/a.sql", 0, std::nullopt),
               unit_test("tests/w.sql", 9, std::nullopt), unit_test("tests/x/a.sql", 1, std::nullopt)};
    EXPECT_EQ(messages_only(test_faults(f, {"QVRTT001"})),
              (std::vector<std::string>{
                  "QVRTT001 tests/w.sql:1:1 unit test block 9 is outside the canonical tests/unit/ root",
                  "QVRTT001 tests/x/a.sql:1:1 unit test block 0 is outside the canonical tests/unit/ root",
                  "QVRTT001 tests/x/a.sql:1:1 unit test block 1 is outside the canonical tests/unit/ root",
                  "QVRTT001 tests/x/a.sql:1:1 unit test block 2 is outside the canonical tests/unit/ root",
              }));
}

// A file name needs test_, a lowercase subject and at most one "__behavior"; .sql is not required.
// With an explicit name, a file behavior of "loads" fits "loads rows" but not "loadsrows", and the
// remediation then spells the file derived from the normalized name. Names with no colon or an
// empty behavior add no check, and a subject-only file passes whatever the name's behavior. An
// empty name subject falls back to the generic remediation.
TEST(SqlTestRulesTest, UnitFileNameGrammar) {
    struct Case {
        std::string file;
        std::optional<std::string> name;
        bool passes;
        std::string remediation;
    };
    const std::string generic = "Rename this file to test_<subject>__<behavior>.sql.";
    const std::vector<Case> cases = {
        {"test_orders__loads_rows.sql", std::nullopt, true, ""},
        {"test_orders.sql", std::nullopt, true, ""},
        {"test_orders__loads", std::nullopt, true, ""},
        {"test_Orders__x.sql", std::nullopt, false, generic},
        {"test_orders__loads__rows.sql", std::nullopt, false, generic},
        {"Test_orders__x.sql", std::nullopt, false, generic},
        {"test_.sql", std::nullopt, false, generic},
        {"test.sql", std::nullopt, false, generic},
        {"test_orders__.sql", std::nullopt, false, generic},
        {"t.s", std::nullopt, false, generic},
        {"test_orders__loads.sql", "orders: reloads data", false, "Rename this file to test_orders__reloads_data.sql."},
        {"test_orders__loads.sql", "orders: loads rows", true, ""},
        {"test_orders__loads.sql", "orders: loads", true, ""},
        {"test_orders__loads.sql", "orders: loadsrows", false, "Rename this file to test_orders__loadsrows.sql."},
        {"test_orders__loads.sql", "no colon here", true, ""},
        {"test_orders__loads.sql", "orders:  ", true, ""},
        {"test_orders.sql", "orders: anything", true, ""},
        {"test_Orders.sql", "Big Orders: Loads-Rows", false, "Rename this file to test_big_orders__loads_rows.sql."},
        {"test_Orders.sql", " : x", false, generic},
    };
    for (const Case& c : cases) {
        Facts f;
        // Block index 3 shows that the block number is carried into the message.
        f.tests = {unit_test("tests/unit/" + c.file, 3, c.name)};
        const auto faults = test_faults(f, {"QVRTT002"});
        if (c.passes) {
            EXPECT_EQ(faults, std::vector<std::string>{}) << c.file;
        } else {
            EXPECT_EQ(faults, std::vector<std::string>{"QVRTT002 tests/unit/" + c.file +
                                                       ":1:1 unit test block 3 filename does not follow "
                                                       "test_<subject>__<behavior>.sql | " + c.remediation})
                << c.file;
        }
    }
}

// Scenario files need "<subject>__<behavior>", so orders.sql and the extensionless "sql" fail
// QVRTT002. QVRTT101 flags a generic behavior in the filename (case_2), a missing description, and
// a generic description ("  Basic "). All QVRTT002 faults come before the QVRTT101 ones.
TEST(SqlTestRulesTest, ScenarioFileNamesAndDescriptions) {
    Facts f;
    f.scenarios = {scenario("tests/scenarios/orders__late_refund.sql", "Late refund is credited"),
                   scenario("tests/scenarios/orders__case_2.sql", "Late refund is credited"),
                   scenario("tests/scenarios/orders__late.sql", std::nullopt),
                   scenario("tests/scenarios/orders__late2.sql", "  Basic "),
                   scenario("tests/scenarios/orders.sql", "Refunds"),
                   scenario("tests/scenarios/sql", "Refunds")};
    const std::string t002 =
        " scenario filename does not follow <subject>__<behavior>.sql | Rename this file to <business "
        "subject>__<behavior>.sql.";
    const std::string t101 =
        " scenario description or filename uses a generic case label | Write a concrete business description and a "
        "<subject>__<behavior>.sql filename.";
    EXPECT_EQ(test_faults(f, {"QVRTT002", "QVRTT101"}),
              (std::vector<std::string>{
                  "QVRTT002 tests/scenarios/orders.sql:1:1" + t002,
                  "QVRTT002 tests/scenarios/sql:1:1" + t002,
                  "QVRTT101 tests/scenarios/orders__case_2.sql:1:1" + t101,
                  "QVRTT101 tests/scenarios/orders__late.sql:1:1" + t101,
                  "QVRTT101 tests/scenarios/orders__late2.sql:1:1" + t101,
              }));
}

// A test should sit at tests/unit/ plus the deepest folder shared by its resolved targets, taken
// relative to their ownership root. Models drop their root, so sales/staging and
// sales/intermediate give sales. Functions and macros keep theirs, giving functions/money/ and
// macros/text/. Targets spread across folders point to the pipeline directory, here flows. No
// fault comes when a target is missing, lies outside its root or has a kind other than the test's,
// or when there are no targets. Backslashes count as separators.
TEST(SqlTestRulesTest, MirroredFolders) {
    Facts f;
    f.resources = {
        model_resource("sales__stg__orders", "models/sales/staging/orders.sql"),
        model_resource("sales__int__orders", "models/sales/intermediate/orders.sql"),
        model_resource("fin__mart__x", "models/finance/mart/x.sql"),
        model_resource("sales__stg__orders", "models/elsewhere/orders.sql"),  // a later duplicate loses
        model_resource("outside", "other/outside.sql"),
        resource(facts::ScopeResourceKind::Function, "f_amount", "functions/money/f_amount.sql", "functions"),
        resource(facts::ScopeResourceKind::Function, "f_rate", "functions/money/rates/f_rate.sql", "functions"),
        resource(facts::ScopeResourceKind::Model, "f_model", "functions/other/f_model.sql", "functions"),
    };
    // The declaration builder sets name to the path and leaves the ownership root unset, so both
    // are assigned afterwards to get m_trim under macros.
    f.declarations = {testing::declaration("macros/text/m_trim.sql", "macros", "macros", std::nullopt,
                                           facts::ScopeDeclarationKind::Macro)};
    f.declarations.back().name = "m_trim";
    f.declarations.back().ownership_root = "macros";
    // Had the later sales__stg__orders at models/elsewhere won, these two targets would share no
    // folder, and test_a__b would be told to move to flows.
    const std::vector<std::string> two = {"sales__stg__orders", "sales__int__orders"};
    f.tests = {
        unit_test("tests/unit/sales/test_a__b.sql", 0, "a: b", SqlTestMode::Model, two),
        unit_test("tests/unit/test_a__c.sql", 0, "a: c", SqlTestMode::Model, two),
        unit_test("tests/unit/x/test_a__d.sql", 0, "a: d", SqlTestMode::Model, {"sales__stg__orders", "fin__mart__x"}),
        unit_test("tests/unit/x/test_a__e.sql", 0, "a: e", SqlTestMode::Model, {"sales__stg__orders", "missing"}),
        unit_test("tests/unit/x/test_a__f.sql", 0, "a: f", SqlTestMode::Model, {"outside"}),
        unit_test("tests/unit/x/test_a__g.sql", 0, "a: g", SqlTestMode::Model, {}),
        unit_test("tests\\unit\\sales\\test_a__h.sql", 0, "a: h", SqlTestMode::Model, two),
        resource_test("tests/unit/functions/money/test_f__a.sql", SqlTestMode::Udf, {"f_amount", "f_rate"}),
        resource_test("tests/unit/test_f__b.sql", SqlTestMode::TableFn, {"f_rate"}),
        resource_test("tests/unit/test_f__c.sql", SqlTestMode::Udf, {"f_model"}),
        resource_test("tests/unit/test_f__d.sql", SqlTestMode::Udf, {}),
        resource_test("tests/unit/test_m__a.sql", SqlTestMode::Macro, {"m_trim"}),
    };
    EXPECT_EQ(test_faults(f, {"QVRTT003"}, "flows"),
              (std::vector<std::string>{
                  "QVRTT003 tests/unit/test_a__c.sql:1:1 unit test block 0 resolves to resources mirrored by "
                  "tests/unit/sales/ | Move this test file beneath tests/unit/sales/.",
                  "QVRTT003 tests/unit/test_f__b.sql:1:1 unit test block 0 resolves to resources mirrored by "
                  "tests/unit/functions/money/rates/ | Move this test file beneath tests/unit/functions/money/rates/.",
                  "QVRTT003 tests/unit/test_m__a.sql:1:1 unit test block 0 resolves to resources mirrored by "
                  "tests/unit/macros/text/ | Move this test file beneath tests/unit/macros/text/.",
                  "QVRTT003 tests/unit/x/test_a__d.sql:1:1 unit test block 0 resolves to resources mirrored by "
                  "tests/unit/flows/ | Move this test file beneath tests/unit/flows/.",
              }));
}

// With no scope resources or declarations, no target resolves, so no test is told to move.
TEST(SqlTestRulesTest, MirroringNeedsAScopeIndex) {
    Facts f;
    f.tests = {unit_test("tests/unit/x/test_a__b.sql", 0, "a: b", SqlTestMode::Model, {"m"}),
               resource_test("tests/unit/x/test_f__a.sql", SqlTestMode::Udf, {"f"}),
               resource_test("tests/unit/x/test_m__a.sql", SqlTestMode::Macro, {"m"})};
    EXPECT_EQ(test_faults(f, {"QVRTT003"}), std::vector<std::string>{});
}

// QVRTT004 wants an explicit "subject: behavior" name with both parts nonempty and neither
// generic. The subject must match the expected one after normalization, so "Orders : Loads rows"
// fits orders. A single target name is expected as written, even when unresolved, and resolved
// targets in one folder expect that folder (sales). Targets across folders or with one missing,
// and tests without targets, accept any subject. Several resources accept any of their names
// (m_pad) and suggest the first.
TEST(SqlTestRulesTest, StructuredTestNames) {
    Facts f;
    f.resources = {model_resource("sales__stg__orders", "models/sales/staging/orders.sql"),
                   model_resource("sales__int__orders", "models/sales/intermediate/orders.sql"),
                   model_resource("fin__mart__x", "models/finance/mart/x.sql")};
    const std::vector<std::string> same_folder = {"sales__stg__orders", "sales__int__orders"};
    const std::vector<std::string> apart = {"sales__stg__orders", "fin__mart__x"};
    f.tests = {
        unit_test("tests/unit/a.sql", 0, std::nullopt, SqlTestMode::Model, {"orders"}),
        unit_test("tests/unit/b.sql", 0, "orders loads", SqlTestMode::Model, {"orders"}),
        unit_test("tests/unit/c.sql", 0, " : loads", SqlTestMode::Model, {"orders"}),
        unit_test("tests/unit/d.sql", 0, "case 3: loads", SqlTestMode::Model, {"orders"}),
        unit_test("tests/unit/e.sql", 0, "orders: works", SqlTestMode::Model, {"orders"}),
        unit_test("tests/unit/f.sql", 0, "Orders : Loads rows", SqlTestMode::Model, {"orders"}),
        unit_test("tests/unit/g.sql", 0, "orders_daily: loads", SqlTestMode::Model, {"orders"}),
        unit_test("tests/unit/h.sql", 0, "Sales: loads", SqlTestMode::Model, same_folder),
        unit_test("tests/unit/i.sql", 0, "orders: loads", SqlTestMode::Model, same_folder),
        unit_test("tests/unit/j.sql", 0, "daily pipeline: loads", SqlTestMode::Model, apart),
        unit_test("tests/unit/k.sql", 0, "anything: loads", SqlTestMode::Model, {"sales__stg__orders", "missing"}),
        unit_test("tests/unit/l.sql", 0, "anything: loads", SqlTestMode::Model, {}),
        resource_test("tests/unit/m.sql", SqlTestMode::Macro, {"m_trim", "m_pad"}, "m pad: pads"),
        resource_test("tests/unit/n.sql", SqlTestMode::Udf, {"f_a", "f_b"}, "other: pads"),
        resource_test("tests/unit/o.sql", SqlTestMode::TableFn, {}, "other: pads"),
    };
    // Structural failures share this remediation; subject mismatches instead suggest the expected
    // subject.
    const std::string generic_fix = " | Add name \"<resolved subject>: <expected behavior>\" to this TEST header.";
    EXPECT_EQ(test_faults(f, {"QVRTT004"}),
              (std::vector<std::string>{
                  "QVRTT004 tests/unit/a.sql:1:1 unit test block 0 the TEST block has no explicit name" + generic_fix,
                  "QVRTT004 tests/unit/b.sql:1:1 unit test block 0 the TEST name must contain a nonempty subject and "
                  "behavior separated by ':'" + generic_fix,
                  "QVRTT004 tests/unit/c.sql:1:1 unit test block 0 the TEST name must contain a nonempty subject and "
                  "behavior separated by ':'" + generic_fix,
                  "QVRTT004 tests/unit/d.sql:1:1 unit test block 0 the TEST name uses a generic subject or behavior" +
                      generic_fix,
                  "QVRTT004 tests/unit/e.sql:1:1 unit test block 0 the TEST name uses a generic subject or behavior" +
                      generic_fix,
                  "QVRTT004 tests/unit/g.sql:1:1 unit test block 0 the TEST subject 'orders_daily' does not identify "
                  "its resolved target; expected orders | Add name \"orders: <expected behavior>\" to this TEST "
                  "header.",
                  "QVRTT004 tests/unit/i.sql:1:1 unit test block 0 the TEST subject 'orders' does not identify its "
                  "resolved target; expected sales | Add name \"sales: <expected behavior>\" to this TEST header.",
                  "QVRTT004 tests/unit/n.sql:1:1 unit test block 0 the TEST subject 'other' does not identify its "
                  "resolved target; expected f_a or f_b | Add name \"f_a: <expected behavior>\" to this TEST header.",
              }));
}

// With the default selection, faults group by rule code in the order QVRTT001, 002, 004, 101, and
// by path within each code. QVRTT003 stays silent because no target resolves. Selecting nothing,
// or only a code from another family, gives no faults.
TEST(SqlTestRulesTest, RulesComeInTheirOrderAndOnlyWhenSelected) {
    Facts f;
    f.tests = {unit_test("elsewhere/Test.sql", 0, std::nullopt), unit_test("a/T.sql", 1, std::nullopt)};
    f.scenarios = {scenario("x/s.sql", std::nullopt)};
    std::vector<std::string> codes;
    // Keeping the text up to ":1:1" leaves just the code and path.
    for (const std::string& line : test_faults(f)) codes.push_back(line.substr(0, line.find(":1:1")));
    EXPECT_EQ(codes, (std::vector<std::string>{
                         "QVRTT001 a/T.sql", "QVRTT001 elsewhere/Test.sql", "QVRTT001 x/s.sql",
                         "QVRTT002 a/T.sql", "QVRTT002 elsewhere/Test.sql", "QVRTT002 x/s.sql",
                         "QVRTT004 a/T.sql", "QVRTT004 elsewhere/Test.sql", "QVRTT101 x/s.sql",
                     }));
    EXPECT_EQ(test_faults(f, {}), std::vector<std::string>{});
    EXPECT_EQ(test_faults(f, {"QVRTR500"}), std::vector<std::string>{});
}

// Faults come out as QVRTR500, QVRTH301, QVRTT004, one per code, which is the reverse of the order
// they were selected in.
TEST(ProjectRulesTest, LayoutThenContainersThenTests) {
    facts::EvaluateRequest request = testing::request_with_models({"models/orders.sql"});
    request.scope_index.declarations = {
        testing::declaration("e/a.sql", "enums", "e", std::nullopt), testing::declaration("e/x/b.sql", "enums", "e", "x")};
    // An unnamed block in the canonical root, with a valid file name, trips only QVRTT004 among
    // the selected codes.
    request.sql_tests = {unit_test("tests/unit/test_a__b.sql", 0, std::nullopt)};
    testing::Selection selection;
    testing::select_all(selection, {"QVRTT004", "QVRTH301", "QVRTR500"});
    std::vector<std::string> codes;
    for (const facts::Fault& fault : evaluate_project_rules(selection.map(), request)) codes.push_back(fault.code);
    EXPECT_EQ(codes, (std::vector<std::string>{"QVRTR500", "QVRTH301", "QVRTT004"}));
}

}  // namespace
}  // namespace vesk::rules
