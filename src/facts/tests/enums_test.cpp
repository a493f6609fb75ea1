/*
 * Checks how the fact enumerations read from and write to JSON. A variant reads either as a bare
 * string or as an object with exactly one key whose value is null. An unknown name fails with a
 * message that lists the variants in declared order, and malformed input fails with a message
 * ending in its line and column. The tests drive json::parse, a hand-walked json::Reader and the
 * read_ and write_ functions directly, and they check the object form against the reader's nesting
 * limit.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/facts/enums_json.hpp"

namespace vesk::facts {
namespace {

// Returns the full error text with its position, or "<ok>" when the parse succeeds.
template <class E>
std::string error_of(std::string_view text) {
    auto r = json::parse<E>(text);
    return r.ok() ? std::string("<ok>") : r.error();
}

TEST(FactEnums, BothFormsReadTheVariant) {
    // Whitespace of any kind is allowed around each token of the object form.
    for (std::string_view text : {R"("model")", R"({"model":null})", R"({ "model" : null })", "\t{\n\"model\"\n:\nnull\n}\n"}) {
        auto r = json::parse<SqlTestMode>(text);
        ASSERT_TRUE(r.ok()) << text << ": " << r.error();
        EXPECT_EQ(*r, SqlTestMode::Model);
    }
    // Escapes are decoded before matching.
    auto udf = json::parse<SqlTestMode>(R"("\u0075df")");
    ASSERT_TRUE(udf.ok());
    EXPECT_EQ(*udf, SqlTestMode::Udf);
    EXPECT_EQ(*json::parse<ScopeDiagnosticCode>(R"("S024")"), ScopeDiagnosticCode::S024);
    EXPECT_EQ(*json::parse<ScopeInaccessibleReason>(R"({"unsupported_resource_kind":null})"),
              ScopeInaccessibleReason::UnsupportedResourceKind);
}

TEST(FactEnums, UnknownNamesListTheVariantsInDeclaredOrder) {
    // Column 7 is the closing quote of "Model", so the position points at the end of the rejected
    // name; matching is case-sensitive.
    EXPECT_EQ(error_of<SqlTestMode>(R"("Model")"),
              "unknown variant `Model`, expected one of `model`, `macro`, `udf`, `table_fn` at line 1 column 7");
    // TestedResourceKind has no model variant, so the same name fails here at column 8, the
    // closing quote of the key.
    EXPECT_EQ(error_of<TestedResourceKind>(R"({"model":null})"),
              "unknown variant `model`, expected one of `macro`, `udf`, `table_fn` at line 1 column 8");
    EXPECT_EQ(error_of<ScopeDiagnosticSeverity>(R"("fatal")"),
              "unknown variant `fatal`, expected `error` or `warning` at line 1 column 7");
    EXPECT_EQ(error_of<ScopeGrantKind>(R"("runtime")"),
              "unknown variant `runtime`, expected `expected_model` at line 1 column 9");
    std::string all;
    // Builds the expected list `S001`, `S002` and so on up to `S024`, which the two messages below
    // must show in full.
    for (int i = 1; i <= 24; ++i) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "`S%03d`", i);
        all += (i > 1 ? ", " : "");
        all += buf;
    }
    EXPECT_EQ(error_of<ScopeDiagnosticCode>(R"("S025")"), "unknown variant `S025`, expected one of " + all + " at line 1 column 6");
    EXPECT_EQ(error_of<ScopeDiagnosticCode>(R"("s001")"), "unknown variant `s001`, expected one of " + all + " at line 1 column 6");
}

TEST(FactEnums, MalformedValues) {
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    const Case cases[] = {
        {R"({"model":null,"macro":null})", "expected value at line 1 column 14"},
        {"{}", "expected value at line 1 column 2"},
        {R"({"model":1})", "invalid type: integer `1`, expected unit at line 1 column 10"},
        {R"({"model":"x"})", "invalid type: string \"x\", expected unit at line 1 column 12"},
        {R"({"model":[]})", "invalid type: sequence, expected unit at line 1 column 10"},
        {R"({"model":nul})", "expected ident at line 1 column 13"},
        {R"({"model":nul)", "EOF while parsing a value at line 1 column 12"},
        {R"({"model" null})", "expected `:` at line 1 column 10"},
        {R"({1:null})", "key must be a string at line 1 column 2"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {R"({"model":null)", "EOF while parsing an object at line 1 column 13"},
        {"null", "expected value at line 1 column 1"},
        {"5", "expected value at line 1 column 1"},
        {"true", "expected value at line 1 column 1"},
        {"[\"model\"]", "expected value at line 1 column 1"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\"model", "EOF while parsing a string at line 1 column 6"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of<SqlTestMode>(c.text), c.error) << c.text;
}

TEST(FactEnums, ObjectFormCountsOneNestingLevel) {
    // 127 levels in all are read: 126 arrays and the enumeration object.
    std::string ok = std::string(126, '[') + R"({"model":null})" + std::string(126, ']');
    EXPECT_TRUE((json::parse<std::vector<std::vector<std::vector<SqlTestMode>>>>("[[[\"udf\"]]]").ok()));
    json::Reader deep(ok);
    // Walk the arrays by hand, then read the enumeration at the innermost level.
    bool more = false;
    for (int i = 0; i < 126; ++i) {
        ASSERT_TRUE(deep.begin_array(json::expect::sequence));
        ASSERT_TRUE(deep.next_element(more));
    }
    EXPECT_TRUE(read_sql_test_mode_json(deep).ok());
    // 127 arrays plus the object make 128 levels, one past the limit; the error points at column
    // 128, the object's opening brace.
    std::string too_deep = std::string(127, '[') + R"({"model":null})" + std::string(127, ']');
    json::Reader r(too_deep);
    for (int i = 0; i < 127; ++i) {
        ASSERT_TRUE(r.begin_array(json::expect::sequence));
        ASSERT_TRUE(r.next_element(more));
    }
    auto e = read_sql_test_mode_json(r);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error(), "recursion limit exceeded at line 1 column 128");
}

TEST(FactEnums, OptionalKindTakesNullAsNone) {
    json::Reader a("null");
    auto none = read_optional_scope_resource_kind_json(a);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
    json::Reader b(R"("function")");
    auto some = read_optional_scope_resource_kind_json(b);
    ASSERT_TRUE(some.ok());
    EXPECT_EQ(**some, ScopeResourceKind::Function);
    // A misspelt null fails at its fourth character as an unknown identifier.
    json::Reader c("nulx");
    EXPECT_EQ(read_optional_scope_resource_kind_json(c).error(), "expected ident at line 1 column 4");
    json::Reader d("5");
    EXPECT_EQ(read_optional_scope_resource_kind_json(d).error(), "expected value at line 1 column 1");
}

TEST(FactEnums, WrittenAsTheirNames) {
    std::string out;
    write_sql_test_mode(out, SqlTestMode::TableFn);
    out += ',';
    write_tested_resource_kind(out, TestedResourceKind::Macro);
    EXPECT_EQ(out, R"("table_fn","macro")");
    // variant_name gives the same text that the writers emit, without the quotes.
    EXPECT_EQ(json::variant_name(ScopeUsageKind::DeclarationDependency), "declaration_dependency");
    EXPECT_EQ(json::match_variant<ScopeDeclarationScope>("private").value(), ScopeDeclarationScope::Private);
    // match_variant works on a bare name, so its errors carry no position.
    EXPECT_EQ(json::match_variant<ScopeDeclarationScope>("public").error(),
              "unknown variant `public`, expected one of `global`, `inherited`, `local`, `private`");
}

}  // namespace
}  // namespace vesk::facts
