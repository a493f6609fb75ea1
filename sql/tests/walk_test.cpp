// The expression walker: pre-order, a node before its parts, parts in source order,
// entering subqueries; a visitor can skip a node's parts or stop the whole walk.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "sql/tests/support.hpp"

namespace vesk::sql {
namespace {

using testing::must_parse;

std::string label(const Expr& e) {
    if (const Identifier* id = e.as<Identifier>()) return std::string(id->ident.value);
    if (const CompoundIdentifier* c = e.as<CompoundIdentifier>()) return render_name(c->parts);
    if (const Literal* l = e.as<Literal>()) return std::string(l->text);
    if (const Binary* b = e.as<Binary>()) return std::string(binary_op_text(b->op));
    if (const Unary* u = e.as<Unary>()) return std::string(unary_op_text(u->op));
    if (const Function* f = e.as<Function>()) return render_name(f->name) + "()";
    return std::string(node_kind_name(e.kind));
}

std::string walk_order(const Node& root) {
    std::string out;
    walk_expressions(root, [&](const Expr& e) {
        if (!out.empty()) out += ' ';
        out += label(e);
        return true;
    });
    return out;
}

TEST(SqlWalk, OrderTable) {
    struct Case {
        const char* expr;
        const char* order;
    } cases[] = {
        {"a + b * c", "+ a * b c"},
        {"(a or b) and not c", "AND Nested OR a b NOT c"},
        {"case x when 1 then 'a' when 2 then 'b' else 'c' end", "Case x 1 'a' 2 'b' 'c'"},
        {"case when p then 1 when q then 2 end", "Case p 1 q 2"},
        {"x > -5", "> x - 5"},
        {"x > -(5)", "> x - Nested 5"},
        {"f(a, g(b), t.c)", "f() a g() b t.c"},
        {"count(distinct a) filter (where b > 1) over (partition by c order by d rows between 1 preceding and 2 following)",
         "count() a > b 1 c d 1 2"},
        {"string_agg(a, ',' order by b) within group (order by c)", "string_agg() a ',' b c"},
        {"x in (1, 2)", "InList x 1 2"},
        {"x not between lo and hi", "Between x lo hi"},
        {"x like 'a%' escape '!'", "Like x 'a%' '!'"},
        {"x is not null", "IsCheck x"},
        {"a is distinct from b", "IsDistinctFrom a b"},
        {"cast(a as int) + b::text", "+ Cast a Cast b"},
        {"x in (select y from t where z = 1)", "InSubquery x y = z 1"},
        {"exists (select 1 from t join u on t.a = u.b where c)", "Exists 1 = t.a u.b c"},
        {"(select max(v) from t) > 3", "> Subquery max() v 3"},
        {"(select a from (select b from c where d) s)", "Subquery a b d"},
        {"(with w as (select e from f) select g from w order by h limit 1)", "Subquery e g h 1"},
        {"extract(year from d)", "Extract d"},
        {"date '2024-01-01'", "TypedString"},
        {"interval '1' day", "Interval '1'"},
        {"trim(both 'x' from y)", "Trim 'x' y"},
        {"a[1:2]", "Subscript a 1 2"},
        {"struct(1 as a, b)", "Struct 1 b"},
        {"transform(xs, x -> x + 1)", "transform() xs Lambda + x 1"},
        {"f(name => 1)", "f() NamedArgument 1"},
        {"x = any (select y from t)", "= x Quantified y"},
    };
    for (const Case& c : cases) {
        testing::Parsed tree = must_parse(std::string("select ") + c.expr);
        const Expr* e = testing::projected(tree);
        ASSERT_NE(e, nullptr) << c.expr;
        EXPECT_EQ(walk_order(*e), c.order) << c.expr;
    }
}

TEST(SqlWalk, WholeQueryInSourceOrder) {
    testing::Parsed tree = must_parse(
        "with c as (select k from s) select distinct on (a) b, f(c) as d from t join u on t.x = u.y "
        "cross join lateral (select e) v where g group by h having i window w as (partition by j) "
        "qualify l order by m limit n offset o");
    EXPECT_EQ(walk_order(*tree.statements()[0]), "k a b f() c = t.x u.y e g h i j l m n o");
}

TEST(SqlWalk, QualifyBeforeWindowKeepsSourceOrder) {
    testing::Parsed tree = must_parse("select a from t qualify b window w as (partition by c)");
    EXPECT_EQ(walk_order(*tree.statements()[0]), "a b c");
    EXPECT_EQ(render(*tree.statements()[0]), "SELECT a FROM t QUALIFY b WINDOW w AS (PARTITION BY c)");
}

TEST(SqlWalk, VisitorStopsTheWholeWalk) {
    testing::Parsed tree = must_parse("select f(a, 'x', (select 'y'), b)");
    std::vector<std::string> seen;
    bool finished = walk_expressions(*tree.statements()[0], [&](const Expr& e) {
        seen.push_back(label(e));
        const Literal* l = e.as<Literal>();
        return !(l && is_string_like(l->literal_kind));
    });
    EXPECT_FALSE(finished);
    EXPECT_EQ(seen, (std::vector<std::string>{"f()", "a", "'x'"}));
}

TEST(SqlWalk, VisitorSkipsChildren) {
    testing::Parsed tree = must_parse("select f(g(a), b), c");
    std::vector<std::string> seen;
    bool finished = walk_expressions(*tree.statements()[0], [&](const Expr& e) {
        seen.push_back(label(e));
        return e.is<Function>() && label(e) == "g()" ? WalkStep::SkipChildren : WalkStep::Continue;
    });
    EXPECT_TRUE(finished);
    EXPECT_EQ(seen, (std::vector<std::string>{"f()", "g()", "b", "c"}));
}

TEST(SqlWalk, WalkStartsAtAnyExpression) {
    testing::Parsed tree = must_parse("select * from a join b on a.id = b.id and (b.k = 'x' or b.k is null)");
    const Join* join = testing::body_select(testing::only_query(tree))->from[0]->joins[0];
    EXPECT_EQ(walk_order(*join->on), "AND = a.id b.id Nested OR = b.k 'x' IsCheck b.k");
}

TEST(SqlWalk, LeafKindsHaveNoChildren) {
    // A walk from a leaf visits it alone, without a stack: no node of a leaf kind in the
    // corpus has a child, and every leaf kind is met.
    std::set<NodeKind> leaf_kinds_seen;
    std::vector<const Node*> stack;
    std::vector<const Node*> children;
    for (const testing::CorpusStatement& statement : testing::corpus_statements()) {
        auto tree = parse(statement.text);
        if (!tree.ok()) continue;
        for (const Statement* root : tree->statements()) {
            stack.assign(1, root);
            while (!stack.empty()) {
                const Node* node = stack.back();
                stack.pop_back();
                children.clear();
                append_children(*node, children);
                if (is_leaf_kind(node->kind)) {
                    leaf_kinds_seen.insert(node->kind);
                    ASSERT_TRUE(children.empty()) << node_kind_name(node->kind) << " in " << statement.file;
                    int visits = 0;
                    EXPECT_FALSE(walk_expressions(*node, [&](const Expr&) { return ++visits, WalkStep::Stop; }));
                    EXPECT_TRUE(walk_expressions(*node, [&](const Expr&) { return ++visits, WalkStep::SkipChildren; }));
                    EXPECT_EQ(visits, 2);
                }
                stack.insert(stack.end(), children.begin(), children.end());
            }
        }
    }
    EXPECT_EQ(leaf_kinds_seen.size(), 7u);
}

}  // namespace
}  // namespace vesk::sql
