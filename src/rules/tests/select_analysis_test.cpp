/*
 * Tests the per-SELECT analysis: star positions in a projection, FROM item counts, the
 * three-valued constant truth of join conditions, join classification, the comparison facts with
 * their literal, name and wrapped-column collectors, and the join rules that report codes per
 * SELECT. Each test parses SQL through Parsed and renders results as compact "line:column …"
 * strings, so a failure shows the whole list. One test checks the shared record of literals and
 * names against a slow walk per comparison over a corpus of files. Others push input to the
 * parser's nesting limit and to chains of 100,000 terms. The join-rule tests go through the model
 * checker with a chosen set of codes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "sql/parser.hpp"
#include "sql/walk.hpp"
#include "src/rules/analysis/queries.hpp"
#include "src/rules/analysis/select_analysis.hpp"
#include "src/rules/tests/comparison_views.hpp"
#include "src/rules/tests/support.hpp"

namespace vesk::rules {
namespace {

using testing::direct_column_reference;
using testing::identifiers;
using testing::string_literal_text;
using testing::wrapped_column_references;

// A parsed statement kept alive with its text (the tree holds views into it, so the
// text never moves).
struct Parsed {
    // The string is moved into the member before parsing, so the tree's views point into `text`. A
    // parse failure throws with the parser's message, which aborts the test with its reason.
    explicit Parsed(std::string sql) : text(std::move(sql)) {
        // Must read `text`, not `sql`: the argument has already been moved from.
        auto parsed = sql::parse(text);
        if (!parsed.ok()) throw std::runtime_error(parsed.error());
        tree = std::move(parsed).value();
    }
    // A user-declared copy constructor also suppresses the implicit move constructor. A Parsed can
    // therefore be neither copied nor moved, and `text` keeps one address for the tree's lifetime.
    Parsed(const Parsed&) = delete;
    std::string text;
    sql::SyntaxTree tree;
    // Assumes the first statement is a query. select() further assumes its body is a Select; as<>
    // yields null for other bodies, so callers pass a single plain SELECT.
    const sql::Query& query() const { return *tree.statements()[0]->query; }
    const sql::Select& select() const { return *query().body->as<sql::Select>(); }
};

// Each position becomes "line:column " with a trailing space, so an empty list renders as "" and a
// single star at column 8 as "1:8 ".
std::string render(const std::vector<Position>& positions) {
    std::string out;
    for (const Position& p : positions) out += std::to_string(p.line) + ":" + std::to_string(p.column) + " ";
    return out;
}

// The position is the star itself, not the start of its item: in "select a[0].*" the star is
// character 13, giving "1:13". A star inside count(*) is an argument, not a projection item, so it
// yields nothing.
TEST(SelectWildcardItems, StarPositionsInProjectionOrder) {
    struct Case {
        const char* sql;
        const char* stars;
    };
    const Case cases[] = {
        {"select * from a", "1:8 "},
        {"select a.*, x, b.c.*, * from a", "1:10 1:20 1:23 "},
        {"select\n  x,\n  *\nfrom a", "3:3 "},
        {"select count(*) from a", ""},
        {"select x as y from a", ""},
        // A star after an expression selects every field of its struct: a star too.
        {"select a[0].*, f(x).b.* except (c), (s).* from a", "1:13 1:23 1:41 "},
        {"select\n  payload[offset(0)].*\nfrom a", "2:22 "},
    };
    for (const Case& c : cases) {
        // Each case gets its own Parsed because the tree cannot outlive, or be moved with, its
        // text.
        const Parsed parsed(c.sql);
        EXPECT_EQ(render(select_wildcard_items(parsed.select())), c.stars) << c.sql;
    }
}

// Joins hang off a FROM item and are not counted. "a, b cross join c, d" has three comma-separated
// items: a, then b with its cross join to c, then d.
TEST(FromCount, CountsCommaSeparatedItemsNotJoins) {
    EXPECT_EQ(from_count(Parsed("select 1").select()), 0u);
    EXPECT_EQ(from_count(Parsed("select * from a join b on a.x = b.x").select()), 1u);
    EXPECT_EQ(from_count(Parsed("select * from a, b cross join c, d").select()), 3u);
}

// ---------------------------------------------------------------------------
// Constant truth of a join condition

const char* truth_name(ConstantTruth truth) {
    // Readable names let EXPECT_STREQ print the expected and actual truth on a mismatch.
    switch (truth) {
        case ConstantTruth::False: return "False";
        case ConstantTruth::True: return "True";
        case ConstantTruth::Indeterminate: return "Indeterminate";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

// Wraps the condition as the ON of the first join of the first FROM item, so each case exercises
// exactly the path a real join condition takes.
ConstantTruth truth_of_on(const std::string& condition) {
    const Parsed parsed("select * from a join b on " + condition);
    return is_unconditional_predicate(*parsed.select().from[0]->joins[0]->on);
}

// Integers compare by value after sign and leading zeros, as in "01 = 1" and "-(5) = -5". Numbers
// that do not read as 128-bit integers compare equal only when their texts match: "1.5 = 1.5" and
// the 41-digit case are constant, while "1.5 = 1.50" and "1e2 = 100" are not. Strings, NULL,
// arithmetic, a plus sign, and operators such as IN, BETWEEN and <=> give Indeterminate. OR is
// True once any term is True; AND is False once any term is False.
TEST(IsUnconditionalPredicate, ThreeValuedLogicOverConstants) {
    struct Case {
        const char* condition;
        ConstantTruth expected;
    };
    using enum ConstantTruth;
    const Case cases[] = {
        {"TRUE", True},
        {"FALSE", False},
        {"1 = 1", True},
        {"2 > 1", True},
        {"-1 = -1", True},
        {"01 = 1", True},
        {"NOT FALSE", True},
        {"(1 = 1)", True},
        {"((TRUE))", True},
        {"not (1 = 2)", True},
        {"NOT (1 = 2)", True},
        {"NOT NOT TRUE", True},
        {"a.id = b.id OR 1 = 1", True},
        {"a.id = b.id OR TRUE", True},
        {"TRUE OR a.id = b.id", True},
        {"a.id = b.id AND TRUE", Indeterminate},
        {"a.id = b.id AND FALSE", False},
        {"FALSE OR a.id = b.id", Indeterminate},
        {"FALSE OR FALSE", False},
        {"TRUE AND TRUE", True},
        {"NOT a.id", Indeterminate},
        {"1 = 0", False},
        {"1 <> 1", False},
        {"1 <= 1", True},
        {"1 >= 2", False},
        {"1 < 2", True},
        {"1.5 = 1.5", True},
        {"1.5 = 1.50", Indeterminate},
        {"1e2 = 100", Indeterminate},
        {"1e3 = 1000", Indeterminate},
        {"'a' = 'a'", Indeterminate},
        {"NULL = NULL", Indeterminate},
        {"-(5) = -5", True},
        {"(-5) < (4)", True},
        {"- -5 = 5", Indeterminate},   // "--5" reads as no integer
        {"- -5 = - -5", True},         // but the same text is equal
        {"+1 = 1", Indeterminate},     // a plus sign gives no constant
        {"-TRUE = -TRUE", Indeterminate},
        {"TRUE = TRUE", True},
        {"TRUE <> FALSE", True},
        {"TRUE = FALSE", False},
        {"TRUE < FALSE", Indeterminate},
        {"TRUE = 1", Indeterminate},
        {"1 <=> 1", Indeterminate},
        {"1 IN (1)", Indeterminate},
        {"1 BETWEEN 0 AND 2", Indeterminate},
        {"1 IS NOT DISTINCT FROM 1", Indeterminate},
        {"1 + 0 = 1", Indeterminate},
        {"a.x IS NULL", Indeterminate},
        {"(1 = 1) IS TRUE", True},
        {"(1 = 1) IS NOT FALSE", True},
        {"(1 = 1) IS FALSE", False},
        {"(1 = 1) IS NOT TRUE", False},
        {"(a.x = 1) IS NOT TRUE", Indeterminate},
        // The signed 128-bit range: its ends read, one past them does not.
        {"170141183460469231731687303715884105727 > 170141183460469231731687303715884105726", True},
        {"-170141183460469231731687303715884105728 < 0", True},
        {"170141183460469231731687303715884105728 > 1", Indeterminate},
        {"-170141183460469231731687303715884105729 < 0", Indeterminate},
        {"99999999999999999999999999999999999999999 = 99999999999999999999999999999999999999999", True},
        {"99999999999999999999999999999999999999999 <> 99999999999999999999999999999999999999999", False},
    };
    // Compares names, not enum values, so the failure message is readable; the condition is
    // streamed for context.
    for (const Case& c : cases) EXPECT_STREQ(truth_name(truth_of_on(c.condition)), truth_name(c.expected)) << c.condition;
}

// Each chain parses into a tree about 100,000 levels deep, so evaluation must not recurse once per
// level. The OR chain alone has no constant term, so it stays Indeterminate until "2 > 1" is
// appended. The AND chain is True until "1 = 2" makes it False.
TEST(IsUnconditionalPredicate, LongChainsAreEvaluatedWithoutRecursion) {
    std::string any = "a.x = 0";
    std::string all = "TRUE";
    for (int i = 1; i < 100000; ++i) {
        any += " OR a.x = " + std::to_string(i);
        all += " AND 1 = 1";
    }
    EXPECT_EQ(truth_of_on(any + " OR 2 > 1"), ConstantTruth::True);
    EXPECT_EQ(truth_of_on(any), ConstantTruth::Indeterminate);
    EXPECT_EQ(truth_of_on(all), ConstantTruth::True);
    EXPECT_EQ(truth_of_on(all + " AND 1 = 2"), ConstantTruth::False);
}

// ---------------------------------------------------------------------------
// Which SELECTs are analysed, their FROM items and join kinds

char kind_letter(JoinKind kind) {
    // One letter per kind keeps each expected string short: Cross, Unconstrained, UnconditionalOn,
    // Constrained.
    switch (kind) {
        case JoinKind::Cross: return 'X';
        case JoinKind::Unconstrained: return 'U';
        case JoinKind::UnconditionalOn: return 'O';
        case JoinKind::Constrained: return 'C';
    }
    return '?';
}

// "line:column from=N kinds" per analysed SELECT, separated by " | ".
std::string describe_joins(const std::string& sql) {
    const Parsed parsed(sql);
    std::string out;
    // One entry per analysed SELECT. The outer query comes first, then CTE bodies depth-first, as
    // the nested WITH case below shows.
    for (const SelectAnalysis& analysis : analyse_selects(parsed.query())) {
        if (!out.empty()) out += " | ";
        // The position is the SELECT keyword, or the start of a FROM-first query. The space after
        // the count is always written, so "select 1" renders as "1:1 from=0 ".
        out += std::to_string(analysis.position->line) + ":" + std::to_string(analysis.position->column) +
               " from=" + std::to_string(analysis.from_count) + " ";
        for (JoinKind kind : analysis.join_kinds) out += kind_letter(kind);
    }
    return out;
}

// A join with neither ON nor USING is U, including ASOF with only MATCH_CONDITION. An ON that is
// constantly True is O. Any other ON is C, including false, NOT TRUE and a bare 1, as are USING,
// NATURAL, APPLY, POSITIONAL and ARRAY joins. CROSS, including CROSS JOIN LATERAL, is X.
// Subqueries in FROM or EXISTS, and bare set-operation branches, produce no analysis; VALUES
// produces none either.
TEST(AnalyseSelects, JoinKinds) {
    struct Case {
        const char* sql;
        const char* expected;
    };
    const Case cases[] = {
        {"select 1", "1:1 from=0 "},
        {"select * from a", "1:1 from=1 "},
        {"select * from a, b", "1:1 from=2 "},
        {"select * from a, b, c", "1:1 from=3 "},
        {"select * from a join b", "1:1 from=1 U"},
        {"select * from a left join b", "1:1 from=1 U"},
        {"select * from a inner join b on a.k = b.k", "1:1 from=1 C"},
        {"select * from a full outer join b on true", "1:1 from=1 O"},
        {"select * from a join b on (true)", "1:1 from=1 O"},
        {"select * from a join b on true is true", "1:1 from=1 O"},
        {"select * from a join b on not true", "1:1 from=1 C"},
        {"select * from a join b on 1", "1:1 from=1 C"},
        {"select * from a left anti join b", "1:1 from=1 U"},
        {"select * from a straight_join b", "1:1 from=1 U"},
        {"select * from a asof left join b on a.t >= b.t", "1:1 from=1 C"},
        {"select * from a cross join lateral (select 1) s", "1:1 from=1 X"},
        {"select * from a left join lateral (select 1) s on true", "1:1 from=1 O"},
        {"select * from a join b on 1 = 1", "1:1 from=1 O"},
        {"select * from a join b on 1 = 0", "1:1 from=1 C"},
        {"select * from a join b on false", "1:1 from=1 C"},
        {"select * from a join b on a.id = b.id or true", "1:1 from=1 O"},
        {"select * from a join b on a.id = b.id and true", "1:1 from=1 C"},
        {"select * from a join b on 1e3 = 1000", "1:1 from=1 C"},
        {"select * from a join b using (id)", "1:1 from=1 C"},
        {"select * from a natural join b", "1:1 from=1 C"},
        {"select * from a cross join b", "1:1 from=1 X"},
        {"select * from a cross apply f(a.x)", "1:1 from=1 C"},
        {"select * from a outer apply f(a.x)", "1:1 from=1 C"},
        {"select * from a positional join b", "1:1 from=1 C"},
        // ClickHouse's ARRAY JOIN unrolls arrays of each row, like an APPLY: it has no
        // condition to miss and crosses no tables.
        {"select * from a array join a.tags as tag", "1:1 from=1 C"},
        {"select * from a left array join tags, vals as v cross join b", "1:1 from=1 CX"},
        {"select * from a asof join b match_condition (a.t >= b.t)", "1:1 from=1 U"},
        {"select * from a asof join b match_condition (1 = 1) on a.id = b.id", "1:1 from=1 C"},
        {"select * from a asof join b match_condition (a.t >= b.t) on true", "1:1 from=1 O"},
        {"select * from a, b cross join c join d", "1:1 from=2 XU"},
        {"select * from a join b on true, c left join d using (k) cross join e", "1:1 from=2 OCX"},
        // Only the joins listed after a FROM item's relation are classified.
        {"select * from (a join b) join c on a.x = c.x", "1:1 from=1 C"},
        {"select * from (select * from a join b) s", "1:1 from=1 "},
        {"select * from a where exists (select 1 from b cross join c)", "1:1 from=1 "},
        // CTE bodies and parenthesised branches are SELECTs of their own; bare branches are not.
        {"with c as (select * from a join b)\nselect * from c cross join d", "2:1 from=1 X | 1:12 from=1 U"},
        {"with c as (with d as (select * from x, y) select * from d) select 1", "1:60 from=0  | 1:43 from=1  | 1:23 from=2 "},
        {"select * from a, b union all select * from c join d", ""},
        {"(select * from a join b) union all select * from c cross join d", "1:2 from=1 U"},
        {"select * from a union (select * from b, c) union (select 1)", "1:24 from=2  | 1:51 from=0 "},
        {"values (1)", ""},
        {"from a join b", "1:1 from=1 U"},
    };
    // The SQL is streamed with any mismatch so the failing case is identifiable.
    for (const Case& c : cases) EXPECT_EQ(describe_joins(c.sql), c.expected) << c.sql;
}

// ---------------------------------------------------------------------------
// Comparison facts

template <typename List>
std::string joined(const List& items) {
    // Items are separated by commas without spaces. A std::set argument yields its sorted,
    // de-duplicated order, which the reference names rely on.
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ",";
        out += item;
    }
    return out;
}

// Layout: position, then n[] numeric literals, s[] string literals, i[] identifiers, w[] wrapped
// column references, and " L" when literal_inside_operand is set. Every list is read from the
// analysis's shared texts through the fact, not by re-walking the tree.
std::string describe_fact(const SelectAnalysis& analysis, const ComparisonFact& fact) {
    std::string out = std::to_string(fact.position->line) + ":" + std::to_string(fact.position->column);
    out += " n[" + joined(numeric_literals(analysis.texts, fact)) + "]";
    out += " s[" + joined(string_literals(analysis.texts, fact)) + "]";
    out += " i[" + joined(identifiers(analysis.texts, fact)) + "]";
    std::vector<std::string> wrapped;
    for (const ColumnReference& reference : wrapped_column_references(analysis.texts, fact))
        wrapped.push_back(reference.qualifier ? *reference.qualifier + "." + reference.column : reference.column);
    out += " w[" + joined(wrapped) + "]";
    if (fact.literal_inside_operand) out += " L";
    return out;
}

// Flattens the facts of every analysed SELECT, in analysis order and then fact order.
std::vector<std::string> describe_comparisons(const std::string& sql) {
    const Parsed parsed(sql);
    std::vector<std::string> out;
    for (const SelectAnalysis& analysis : analyse_selects(parsed.query()))
        for (const ComparisonFact& fact : analysis.comparisons) out.push_back(describe_fact(analysis, fact));
    return out;
}

using Lines = std::vector<std::string>;

// "-5" yields both "-5" and "5", while "-(5)" yields only "5". Identifiers keep the last name
// part, so a.b.c gives c. Wrapped references keep the part before it as qualifier, lowercased, so
// Src.status gives src.status. E'…' and N'…' count as strings; $$…$$ and X'…' do not. L is set
// when an operand that is not itself a string literal contains one; parentheses do not count, as
// "(x) = ('a')" shows.
TEST(ComparisonFacts, LiteralsNamesAndOperands) {
    struct Case {
        const char* where;  // after "select 1 from t where " (23 columns)
        Lines expected;
    };
    const Case cases[] = {
        {"x > -5", {"1:23 n[-5,5] s[] i[x] w[]"}},
        {"x > -(5)", {"1:23 n[5] s[] i[x] w[]"}},
        {"x > - -5", {"1:23 n[--5,-5,5] s[] i[x] w[]"}},
        {"x = 1e3", {"1:23 n[1e3] s[] i[x] w[]"}},
        {"(x) = ('a')", {"1:23 n[] s['a'] i[x] w[]"}},
        {"status = 'active'", {"1:23 n[] s['active'] i[status] w[]"}},
        {"lower(status) = 'x'", {"1:23 n[] s['x'] i[status] w[status]"}},
        {"lower(Src.status) = 'x'", {"1:23 n[] s['x'] i[status] w[src.status]"}},
        {"status = lower('ACTIVE')", {"1:23 n[] s['ACTIVE'] i[status] w[] L"}},
        {"t.status = 'a'", {"1:23 n[] s['a'] i[status] w[]"}},
        {"coalesce(a.b.c, 'z') = 2", {"1:23 n[2] s['z'] i[c] w[b.c] L"}},
        {"x = E'a' AND y = N'b' AND z = $$c$$ AND w = X'ff'",
         {"1:23 n[] s[E'a'] i[x] w[]", "1:36 n[] s[N'b'] i[y] w[]", "1:49 n[] s[] i[z] w[]",
          "1:63 n[] s[] i[w] w[]"}},
        {"x = 1 AND y <> 'b'", {"1:23 n[1] s[] i[x] w[]", "1:33 n[] s['b'] i[y] w[]"}},
        // A comparison nested in another gives a fact of its own, after the outer one.
        {"a = b = 'c'", {"1:23 n[] s['c'] i[a,b] w[a,b]", "1:23 n[] s[] i[a,b] w[]"}},
        {"(x = 'a') = (y = 2)",
         {"1:23 n[2] s['a'] i[x,y] w[x,y] L", "1:24 n[] s['a'] i[x] w[]", "1:36 n[2] s[] i[y] w[]"}},
        {"x = (select max(y) from u where z = 3)",
         {"1:23 n[3] s[] i[x,y,z] w[y,z]", "1:55 n[3] s[] i[z] w[]"}},
        // Not comparisons here.
        {"x IS DISTINCT FROM 1", {}},
        {"x LIKE 'a%'", {}},
        {"x IN (1, 2)", {}},
        {"x BETWEEN 1 AND 2", {}},
        {"x <=> 1", {}},
        {"x + 1", {}},
    };
    for (const Case& c : cases) {
        // The prefix is 22 characters, so the first comparison in each case starts at column 23.
        EXPECT_EQ(describe_comparisons(std::string("select 1 from t where ") + c.where), c.expected) << c.where;
    }
}

TEST(ComparisonFacts, ScannedClausesInOrder) {
    // ON conditions, then CASE conditions of the projection, then WHERE, HAVING and
    // QUALIFY; a bare comparison in the projection and the other clauses are not read.
    const std::string sql =
        "select case when p = 1 then q = 7 end, r = 2 as bare\n"
        "from a join b on a.k = 10 join c on c.k = 11\n"
        "where w = 3 group by g = 8 having h = 4 qualify x = 5 order by o = 6 limit 9";
    EXPECT_EQ(describe_comparisons(sql), (Lines{"2:18 n[10] s[] i[k] w[]", "2:37 n[11] s[] i[k] w[]",
                                                "1:18 n[1] s[] i[p] w[]", "3:7 n[3] s[] i[w] w[]",
                                                "3:35 n[4] s[] i[h] w[]", "3:49 n[5] s[] i[x] w[]"}));
}

TEST(ComparisonFacts, CaseConditions) {
    // The operand and the WHEN conditions are scanned; a CASE within them is met
    // twice (inside the outer condition, then itself), one in a result once.
    EXPECT_EQ(describe_comparisons("select case when (case when x = 1 then 0 end) = 2 then 0 end from t"),
              (Lines{"1:18 n[1,0,2] s[] i[x] w[x]", "1:29 n[1] s[] i[x] w[]", "1:29 n[1] s[] i[x] w[]"}));
    // The inner CASE sits in a THEN result and is reached only by the projection walk, so x = 2
    // counts once; ELSE y = 3 is never read.
    EXPECT_EQ(describe_comparisons("select case when a then case when x = 2 then 1 end else y = 3 end from t"),
              (Lines{"1:35 n[2] s[] i[x] w[]"}));
    // A CASE in the operand of an outer CASE is met twice as well.
    EXPECT_EQ(describe_comparisons("select case (case when x = 5 then 1 end) when 1 then 0 end from t"),
              (Lines{"1:24 n[5] s[] i[x] w[]", "1:24 n[5] s[] i[x] w[]"}));
    // A CASE operand that is itself a comparison yields a fact.
    EXPECT_EQ(describe_comparisons("select case x = 1 when true then 0 end as k from t"),
              (Lines{"1:13 n[1] s[] i[x] w[]"}));
    // CASEs are found inside function arguments and inside a scalar subquery in the projection,
    // each exactly once.
    EXPECT_EQ(describe_comparisons("select f(case when x = 1 then 0 end), (select case when y = 2 then 1 end) from t"),
              (Lines{"1:20 n[1] s[] i[x] w[]", "1:57 n[2] s[] i[y] w[]"}));
    // Star items carry no expression, and a bare comparison in the projection is not read.
    EXPECT_EQ(describe_comparisons("select *, t.*, x = 1 from t"), Lines{});
}

// The comparisons as a walk per comparison finds them: the slow, direct reading of
// the collectors that the shared record of literals and names must agree with.
std::string reference_fact(const sql::Binary& comparison) {
    // Names go into a set, so i[] is sorted and de-duplicated, unlike the literal lists, which
    // keep walk order.
    std::vector<std::string> numbers, strings, wrapped;
    std::set<std::string> names;
    std::set<ColumnReference> references;
    bool literal_inside = false;
    // A numeric literal under unary minus is collected twice: once here as "-" plus its text, and
    // once when the walk reaches the literal itself. This gives "-5,5", and "--5,-5,5" for "- -5".
    sql::walk_expressions(comparison, [&](const sql::Expr& expr) {
        if (const auto* literal = expr.as<sql::Literal>()) {
            if (literal->literal_kind == sql::LiteralKind::Number) numbers.emplace_back(literal->text);
            if (sql::is_string_like(literal->literal_kind)) strings.emplace_back(literal->text);
        } else if (const auto* identifier = expr.as<sql::Identifier>()) {
            names.emplace(identifier->ident.value);
        } else if (const auto* compound = expr.as<sql::CompoundIdentifier>()) {
            if (!compound->parts.empty()) names.emplace(compound->parts[compound->parts.size() - 1].value);
        } else if (const auto* unary = expr.as<sql::Unary>(); unary != nullptr && unary->op == sql::UnaryOp::Minus) {
            if (auto number = numeric_literal_text(*unary->operand)) numbers.push_back("-" + *number);
        }
        return true;
    });
    // Wrapped references are collected only inside operands that are not themselves a direct
    // column reference. For "lower(status) = 'x'", status counts from the left operand, while a
    // bare x on either side never does.
    for (const sql::Expr* operand : {comparison.left, comparison.right}) {
        if (!direct_column_reference(*operand)) {
            sql::walk_expressions(*operand, [&](const sql::Expr& expr) {
                if (auto reference = direct_column_reference(expr)) references.insert(*reference);
                return true;
            });
        }
        // The callback stops the walk on the first string literal, so a false result means the
        // operand contains one. An operand that is itself a string literal is skipped.
        if (!string_literal_text(*operand)) {
            if (!sql::walk_expressions(*operand, [](const sql::Expr& expr) { return !string_literal_text(expr); }))
                literal_inside = true;
        }
    }
    for (const ColumnReference& reference : references)
        wrapped.push_back(reference.qualifier ? *reference.qualifier + "." + reference.column : reference.column);
    std::string out = std::to_string(comparison.pos.line) + ":" + std::to_string(comparison.pos.column);
    out += " n[" + joined(numbers) + "] s[" + joined(strings) + "] i[" + joined(names) + "] w[" + joined(wrapped) + "]";
    if (literal_inside) out += " L";
    return out;
}

// Every comparison anywhere under root gets its own fact, including one nested inside another,
// which follows its outer comparison as in "a = b = 'c'".
void reference_comparisons(const sql::Expr& root, Lines& out) {
    sql::walk_expressions(root, [&](const sql::Expr& expr) {
        const auto* binary = expr.as<sql::Binary>();
        if (binary != nullptr && sql::is_comparison(binary->op)) out.push_back(reference_fact(*binary));
        return true;
    });
}

// Mirrors the analysis's clause order: ON conditions, then CASE operands and WHEN conditions in
// the projection, then WHERE, HAVING and QUALIFY. A CASE inside a WHEN condition is reached both
// by the outer condition's scan and by the projection walk, which produces the doubled facts the
// CaseConditions test expects.
Lines reference_select(const sql::Select& select) {
    Lines out;
    for (const sql::FromItem* item : select.from)
        for (const sql::Join* join : item->joins)
            if (join->on != nullptr) reference_comparisons(*join->on, out);
    for (const sql::SelectItem* item : select.projection) {
        // Star items have no expression to walk.
        if (item->expr == nullptr) continue;
        sql::walk_expressions(*item->expr, [&](const sql::Expr& expr) {
            if (const auto* case_expr = expr.as<sql::Case>()) {
                if (case_expr->operand != nullptr) reference_comparisons(*case_expr->operand, out);
                for (const sql::WhenClause& when : case_expr->whens) reference_comparisons(*when.condition, out);
            }
            return true;
        });
    }
    for (const sql::Expr* filter : {select.where, select.having, select.qualify})
        if (filter != nullptr) reference_comparisons(*filter, out);
    return out;
}

// Pairs each analysis with the Select-bodied queries from collect_queries, in the same order. This
// requires analyse_selects to visit exactly those queries and no others, in that order.
TEST(ComparisonFacts, AgreeWithAWalkPerComparisonOverTheCorpus) {
    const std::vector<std::filesystem::path> files = testing::corpus_files();
    // Guards against an empty or misplaced corpus, which would otherwise pass vacuously.
    ASSERT_GT(files.size(), 100u);
    std::size_t compared = 0;
    for (const auto& file : files) {
        const Parsed parsed(testing::read_text(file));
        for (const sql::Statement* statement : parsed.tree.statements()) {
            if (!statement->is_query()) continue;
            const auto analyses = analyse_selects(*statement->query);
            std::size_t next = 0;
            for (const sql::Query* query : collect_queries(*statement->query)) {
                const auto* select = query->body->as<sql::Select>();
                if (select == nullptr) continue;
                // Stops before indexing past the analyses if collect_queries finds more Selects.
                ASSERT_LT(next, analyses.size()) << file;
                const SelectAnalysis& analysis = analyses[next++];
                Lines facts;
                for (const ComparisonFact& fact : analysis.comparisons) facts.push_back(describe_fact(analysis, fact));
                EXPECT_EQ(facts, reference_select(*select)) << file;
                compared += facts.size();
            }
            // Fails if analyses remain after every Select has been paired.
            EXPECT_EQ(next, analyses.size()) << file;
        }
    }
    // Ensures the comparison really exercised a meaningful number of facts.
    EXPECT_GT(compared, 300u);
}

// ---------------------------------------------------------------------------
// Deep and long input

TEST(AnalyseSelects, DeepestAcceptedNestingAndLongChains) {
    // The deepest parenthesised comparison the parser accepts.
    int depth = 60;
    std::string deep;
    // Shrinks the depth from 60 until the parser accepts the query, which finds its nesting limit;
    // the assertion below requires that limit to exceed 40.
    for (; depth > 0; --depth) {
        deep = "select case when " + std::string(depth, '(') + "x = 1" + std::string(depth, ')') +
               " then 1 end from a join b on " + std::string(depth, '(') + "1 = 1" + std::string(depth, ')') +
               " where " + std::string(depth, '(') + "y = 2" + std::string(depth, ')');
        if (sql::parse(deep).ok()) break;
    }
    ASSERT_GT(depth, 40);
    {
        const Parsed parsed(deep);
        const auto analyses = analyse_selects(parsed.query());
        ASSERT_EQ(analyses.size(), 1u);
        // Parentheses at any accepted depth are seen through: the ON condition (((1 = 1))) is
        // still constantly True.
        EXPECT_EQ(analyses[0].join_kinds, std::vector<JoinKind>{JoinKind::UnconditionalOn});
        // Three facts: the WHEN condition, the ON condition and the WHERE condition.
        EXPECT_EQ(analyses[0].comparisons.size(), 3u);
    }
    // CASEs nested in WHEN conditions as deep as the parser goes: the comparison at
    // the bottom is met once by every CASE above it and once by its own.
    std::string cases;
    // Reuses depth for a second limit search, this time over nested CASE expressions.
    for (depth = 60; depth > 0; --depth) {
        cases = "select ";
        for (int i = 0; i < depth; ++i) cases += "case when ";
        cases += "x = 1";
        for (int i = 0; i < depth; ++i) cases += " then 1 end";
        if (sql::parse(cases).ok()) break;
    }
    ASSERT_GT(depth, 40);
    {
        const Parsed parsed(cases);
        const auto analyses = analyse_selects(parsed.query());
        ASSERT_EQ(analyses.size(), 1u);
        EXPECT_EQ(analyses[0].comparisons.size(), static_cast<std::size_t>(depth));
    }
    // 100,000 comparisons in one chain, each nested in the next, and 100,000 side by side.
    std::string chain = "select 1 from a join b on a.k = b.k";
    // The chain nests each " = 1" around the previous comparison, giving 100,000 comparisons in
    // the ON. The flat WHERE adds 100,000 OR terms, for 200,000 facts in total.
    std::string flat = " where x = 0";
    for (int i = 1; i < 100000; ++i) {
        chain += " = 1";
        flat += " OR x = " + std::to_string(i);
    }
    const Parsed parsed(chain + flat);
    const auto analyses = analyse_selects(parsed.query());
    ASSERT_EQ(analyses.size(), 1u);
    // The chained ON is not constant, so the join is Constrained.
    EXPECT_EQ(analyses[0].join_kinds, std::vector<JoinKind>{JoinKind::Constrained});
    ASSERT_EQ(analyses[0].comparisons.size(), 200000u);
    // Fact 0 is the outermost chain comparison, whose subtree holds all 99,999 literal 1s. Fact
    // 99999 is the innermost, a.k = b.k, which has none.
    EXPECT_EQ(numeric_literals(analyses[0].texts, analyses[0].comparisons[0]).size(), 99999u);
    EXPECT_EQ(numeric_literals(analyses[0].texts, analyses[0].comparisons[99999]).size(), 0u);
    // The query is one line of 35 + 4·99,999 + 12 + 8·99,999 + 488,889 digit characters =
    // 1,688,924 characters. The last term, "x = 99999", is 9 characters long and so starts at
    // column 1,688,916.
    EXPECT_EQ(describe_fact(analyses[0], analyses[0].comparisons[199999]), "1:1688916 n[99999] s[] i[x] w[]");
}

// ---------------------------------------------------------------------------
// The join rules, per SELECT at its SELECT keyword

std::vector<std::string> join_faults(const std::string& sql, std::initializer_list<std::string_view> codes = {
                                                                   "QVRTJ001", "QVRTJ101", "QVRTJ002"}) {
    // Builds a model holding one SQL file and runs the checker restricted to the selected codes;
    // by default these are the three join codes. Each fault renders as "code line:column".
    const testing::Selection selection(codes);
    auto faults = testing::check_model(testing::model_with_sql("models/m.sql", sql), selection);
    // A failed check is recorded as a test failure, and the caller receives an empty list.
    EXPECT_TRUE(faults.ok());
    std::vector<std::string> out;
    if (!faults.ok()) return out;
    for (const facts::Fault& fault : *faults)
        out.push_back(fault.code + " " + std::to_string(fault.line) + ":" + std::to_string(fault.column));
    return out;
}

TEST(JoinRules, FaultsPerSelectInOrder) {
    // As these cases show, comma-separated FROM items raise QVRTJ001 once per SELECT, however many
    // items there are. A join without a condition, or with a constantly True ON, raises QVRTJ101,
    // and CROSS JOIN raises QVRTJ002. Each is reported at the SELECT keyword.
    EXPECT_EQ(join_faults("select * from a, b"), Lines{"QVRTJ001 1:1"});
    EXPECT_EQ(join_faults("select * from a, b, c"), Lines{"QVRTJ001 1:1"});
    EXPECT_EQ(join_faults("select * from a join b"), Lines{"QVRTJ101 1:1"});
    EXPECT_EQ(join_faults("select * from a left join b on true"), Lines{"QVRTJ101 1:1"});
    EXPECT_EQ(join_faults("select * from a join b on 1 = 1"), Lines{"QVRTJ101 1:1"});
    EXPECT_EQ(join_faults("select * from a cross join b"), Lines{"QVRTJ002 1:1"});
    // Constrained joins of every form raise nothing, including an ON that is constantly False.
    EXPECT_EQ(join_faults("select * from a join b on 1 = 0 join c using (k) natural join d cross apply f(a.x)"),
              Lines{});
    // Within one SELECT the faults come in the order QVRTJ001, QVRTJ002, QVRTJ101.
    EXPECT_EQ(join_faults("select * from a, b cross join c join d"),
              (Lines{"QVRTJ001 1:1", "QVRTJ002 1:1", "QVRTJ101 1:1"}));
    // SELECT by SELECT: the outer query first, then the CTE bodies.
    EXPECT_EQ(join_faults("with c as (\n  select * from a cross join b, x\n)\nselect * from c join d, e"),
              (Lines{"QVRTJ001 4:1", "QVRTJ101 4:1", "QVRTJ001 2:3", "QVRTJ002 2:3"}));
    // An unselected code stays silent; the others still come.
    EXPECT_EQ(join_faults("select * from a, b cross join c join d", {"QVRTJ101"}), Lines{"QVRTJ101 1:1"});
    // Deselecting a code removes only that code's faults; the remaining ones keep their order.
    EXPECT_EQ(join_faults("select * from a, b cross join c join d", {"QVRTJ001", "QVRTJ002"}),
              (Lines{"QVRTJ001 1:1", "QVRTJ002 1:1"}));
    // Bare union branches are not analysed, so they raise nothing.
    EXPECT_EQ(join_faults("select * from a union all select * from b, c cross join d"), Lines{});
}

TEST(JoinRules, FaultCarriesTheCatalogueTexts) {
    const testing::Selection selection{"QVRTJ002"};
    auto faults = testing::check_model(testing::model_with_sql("models/m.sql", "\n  select * from a cross join b"),
                                       selection);
    ASSERT_TRUE(faults.ok());
    // describe renders code, path, position, message and remediation. This check shows that the
    // catalogue's texts travel with the fault.
    EXPECT_EQ(testing::describe(*faults), Lines{"QVRTJ002 models/m.sql:2:3 QVRTJ002 message | QVRTJ002 remediation"});
}

}  // namespace
}  // namespace vesk::rules
