// Postgres and Spark forms: the SQL/JSON predicate, locking clauses, column
// definition lists after a function, nested block comments, NATURAL SEMI / ANTI
// joins, inline VALUES tables, multi-unit intervals and Databricks' recursion limit;
// each with the text on the other side of its choice (see "Dialect" in
// sql/README.md).

#include <gtest/gtest.h>

#include <string>

#include "test_support/sql_fuzz_check.hpp"
#include "sql/tests/support.hpp"

namespace vesk::sql {
namespace {

using testing::must_parse;
using testing::only_query;
using testing::parse_error;
using testing::body_select;

const testing::BodyGolden kGoldens[] = {
    // The SQL/JSON predicate: IS [NOT] JSON, the kind of JSON text, and WITH / WITHOUT
    // UNIQUE [KEYS]; VALUE after IS JSON is the kind, never a column alias.
    {"select doc is json, doc is not json object with unique keys, doc is json array without unique, "
     "doc is json scalar, doc is not json value from t where body is json with unique keys",
     "(Select items=5 from=1 where (SelectItem expr (IsCheck JSON (Identifier doc))) (SelectItem expr "
     "(IsCheck NOT_JSON object with_unique_keys (Identifier doc))) (SelectItem expr (IsCheck JSON "
     "array without_unique_keys (Identifier doc))) (SelectItem expr (IsCheck JSON scalar (Identifier "
     "doc))) (SelectItem expr (IsCheck NOT_JSON value (Identifier doc))) (FromItem (Table name=t)) "
     "(IsCheck JSON with_unique_keys (Identifier body)))"},
    {"select a is json value v, b is json object and c is not null from t",
     "(Select items=2 from=1 (SelectItem aliased alias=v (IsCheck JSON value (Identifier a))) "
     "(SelectItem expr (Binary AND (IsCheck JSON object (Identifier b)) (IsCheck NOT_NULL (Identifier "
     "c)))) (FromItem (Table name=t)))"},
    {"select a is json objects from t",
     "(Select items=1 from=1 (SelectItem aliased alias=objects (IsCheck JSON (Identifier a))) (FromItem (Table "
     "name=t)))"},
    {"select case when payload is json object then payload::jsonb end as obj from t",
     "(Select items=1 from=1 (SelectItem aliased alias=obj (Case whens=1 (IsCheck JSON object "
     "(Identifier payload)) (Cast :: type=<jsonb> (Identifier payload)))) (FromItem (Table name=t)))"},
    // Spark: NATURAL with SEMI and ANTI joins.
    {"select a from t natural semi join u natural left semi join v natural anti join w natural left "
     "anti join x natural right semi join y",
     "(Select items=1 from=1 (SelectItem expr (Identifier a)) (FromItem (Table name=t) (Join "
     "SEMI_JOIN natural (Table name=u)) (Join LEFT_SEMI_JOIN natural (Table name=v)) (Join ANTI_JOIN "
     "natural (Table name=w)) (Join LEFT_ANTI_JOIN natural (Table name=x)) (Join RIGHT_SEMI_JOIN "
     "natural (Table name=y))))"},
    // Spark's inline tables: a comma followed by VALUES begins the next relation.
    {"select * from values 1, 2 as t(a)",
     "(Select items=1 from=1 (SelectItem wildcard) (FromItem (ValuesRelation alias=t columns=a "
     "(Values bare rows=1,1 (Literal Number 1) (Literal Number 2)))))"},
    {"select * from values (1, 'a'), (2, 'b') as t(id, name)",
     "(Select items=1 from=1 (SelectItem wildcard) (FromItem (ValuesRelation alias=t columns=id,name "
     "(Values rows=2,2 (Literal Number 1) (Literal String 'a') (Literal Number 2) (Literal String "
     "'b')))))"},
    {"select * from values 1, values 2",
     "(Select items=1 from=2 (SelectItem wildcard) (FromItem (ValuesRelation (Values bare rows=1 "
     "(Literal Number 1)))) (FromItem (ValuesRelation (Values bare rows=1 (Literal Number 2)))))"},
    {"select * from values (1), (2) as a(x), values (3) as b(y)",
     "(Select items=1 from=2 (SelectItem wildcard) (FromItem (ValuesRelation alias=a columns=x "
     "(Values rows=1,1 (Literal Number 1) (Literal Number 2)))) (FromItem (ValuesRelation alias=b "
     "columns=y (Values rows=1 (Literal Number 3)))))"},
    {"select * from values (1, 2) as a(x, y) join values (1) as b(z) on a.x = b.z",
     "(Select items=1 from=1 (SelectItem wildcard) (FromItem (ValuesRelation alias=a columns=x,y "
     "(Values rows=2 (Literal Number 1) (Literal Number 2))) (Join JOIN on (ValuesRelation alias=b "
     "columns=z (Values rows=1 (Literal Number 1))) (Binary = (CompoundIdentifier a.x) "
     "(CompoundIdentifier b.z)))))"},
    // Spark's multi-unit intervals; a single unit stays as it was, and a word that is no
    // unit after a unit is an alias. A signed number and a unit continue the interval
    // (Spark reads INTERVAL 1 DAY - 2 HOURS as one interval); a minus before anything
    // else is a subtraction.
    {"select interval 1 day 2 hours, interval '1' year '2' month, interval -2 hour '3' minute as m",
     "(Select items=3 (SelectItem expr (Interval unit=day then=hours (Literal Number 1) (Literal "
     "Number 2))) (SelectItem expr (Interval unit=year then=month (Literal String '1') (Literal "
     "String '2'))) (SelectItem aliased alias=m (Interval unit=hour then=minute (Unary - (Literal "
     "Number 2)) (Literal String '3'))))"},
    {"select interval 1 years 2 month 3 week 4 days 5 hour 6 minutes 7 second 8 millisecond 9 "
     "microseconds",
     "(Select items=1 (SelectItem expr (Interval unit=years then=month then=week then=days then=hour "
     "then=minutes then=second then=millisecond then=microseconds (Literal Number 1) (Literal Number "
     "2) (Literal Number 3) (Literal Number 4) (Literal Number 5) (Literal Number 6) (Literal Number "
     "7) (Literal Number 8) (Literal Number 9))))"},
    {"select interval 1 day, interval '1' day to hour, interval '2 days', ts + interval 1 day hours "
     "from t",
     "(Select items=4 from=1 (SelectItem expr (Interval unit=day (Literal Number 1))) (SelectItem "
     "expr (Interval unit=day to=hour (Literal String '1'))) (SelectItem expr (Interval (Literal "
     "String '2 days'))) (SelectItem aliased alias=hours (Binary + (Identifier ts) (Interval unit=day "
     "(Literal Number 1)))) (FromItem (Table name=t)))"},
    {"select interval 1 day - 2 hours, interval 1 day - x from t",
     "(Select items=2 from=1 (SelectItem expr (Interval unit=day then=hours (Literal Number 1) (Unary "
     "- (Literal Number 2)))) (SelectItem expr (Binary - (Interval unit=day (Literal Number 1)) "
     "(Identifier x))) (FromItem (Table name=t)))"},
    // Postgres's column definition list after a function call, with or without an alias
    // name; untyped columns stay plain aliases.
    {"select * from t cross join lateral jsonb_to_record(t.doc) as r(id int, label text, seen_at "
     "timestamp with time zone)",
     "(Select items=1 from=1 (SelectItem wildcard) (FromItem (Table name=t) (Join CROSS_JOIN "
     "(FunctionRelation lateral alias=r columns=id,label,seen_at column_type=<int> column_type=<text> "
     "column_type=<timestamp with time zone> (Function jsonb_to_record args=1 (CompoundIdentifier "
     "t.doc))))))"},
    {"select * from json_to_recordset(x) as (id bigint, tags text[], amount numeric(12, 2))",
     "(Select items=1 from=1 (SelectItem wildcard) (FromItem (Table name=json_to_recordset args=1 "
     "columns=id,tags,amount column_type=<bigint> column_type=<text[]> column_type=<numeric(12, 2)> "
     "(Identifier x))))"},
    {"select * from f(1) as r(a, b), g(2) r2(c int)",
     "(Select items=1 from=2 (SelectItem wildcard) (FromItem (Table name=f args=1 alias=r columns=a,b "
     "(Literal Number 1))) (FromItem (Table name=g args=1 alias=r2 columns=c column_type=<int> "
     "(Literal Number 2))))"},
    // Postgres: WITH ORDINALITY after a table function; OVERLAPS between two periods is
    // an operator only before "(", a name elsewhere.
    {"select s.day, s.n from generate_series(date '2024-01-01', date '2024-01-31', interval '1 day') with "
     "ordinality as s(day, n)",
     "(Select items=2 from=1 (SelectItem expr (CompoundIdentifier s.day)) (SelectItem expr (CompoundIdentifier "
     "s.n)) (FromItem (Table name=generate_series args=3 with_ordinality alias=s columns=day,n (TypedString "
     "type=<date> '2024-01-01') (TypedString type=<date> '2024-01-31') (Interval (Literal String '1 day')))))"},
    {"select (a.starts_on, a.ends_on) overlaps (b.starts_on, b.ends_on) as clash, overlaps from a, b",
     "(Select items=2 from=2 (SelectItem aliased alias=clash (Binary OVERLAPS (Tuple items=2 (CompoundIdentifier "
     "a.starts_on) (CompoundIdentifier a.ends_on)) (Tuple items=2 (CompoundIdentifier b.starts_on) "
     "(CompoundIdentifier b.ends_on)))) (SelectItem expr (Identifier overlaps)) (FromItem (Table name=a)) "
     "(FromItem (Table name=b)))"},
    // Postgres: GROUP BY DISTINCT drops repeated grouping sets; GROUP BY ALL stays
    // DuckDB's every-column grouping and does not follow DISTINCT.
    {"select a, b, count(*) from t group by distinct rollup (a, b), cube (a)",
     "(Select items=3 from=1 group_by=2 group_by_distinct (SelectItem expr (Identifier a)) (SelectItem expr "
     "(Identifier b)) (SelectItem expr (Function count args=1 (Wildcard))) (FromItem (Table name=t)) (Rollup "
     "(Identifier a) (Identifier b)) (Cube (Identifier a)))"},
    {"select a, count(*) from t group by all",
     "(Select items=2 from=1 group_by_all (SelectItem expr (Identifier a)) (SelectItem expr (Function count args=1 "
     "(Wildcard))) (FromItem (Table name=t)))"},
};

TEST(SqlPostgresSpark, Goldens) {
    for (const testing::BodyGolden& g : kGoldens) {
        EXPECT_EQ(fuzz::check_sql(g.sql), "") << g.sql;
        testing::expect_body_dump(g);
    }
}

// Locking clauses belong to the query, before or after its LIMIT, several in a row.
TEST(SqlPostgresSpark, LockingClauses) {
    struct Case {
        const char* sql;
        const char* rendered;
        const char* query_dump;  // the query's own words, up to its body
    } cases[] = {
        {"select * from jobs for update", "SELECT * FROM jobs FOR UPDATE", "(Query for_update"},
        {"select * from jobs order by id for no key update nowait",
         "SELECT * FROM jobs ORDER BY id FOR NO KEY UPDATE NOWAIT", "(Query order_by=1 for_no_key_update nowait"},
        {"select * from a join b using (id) for share of a, s.b skip locked for key share of a limit 1",
         "SELECT * FROM a JOIN b USING (id) FOR SHARE OF a, s.b SKIP LOCKED FOR KEY SHARE OF a LIMIT 1",
         "(Query limit for_share of=a,s.b skip_locked for_key_share of=a locking_before_limit"},
        {"select * from jobs limit 10 offset 5 for update skip locked",
         "SELECT * FROM jobs LIMIT 10 OFFSET 5 FOR UPDATE SKIP LOCKED", "(Query limit offset for_update skip_locked"},
        {"select 1 union all select 2 for share", "SELECT 1 UNION ALL SELECT 2 FOR SHARE", "(Query for_share"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fuzz::check_sql(c.sql), "") << c.sql;
        testing::Parsed tree = must_parse(c.sql);
        const Query* query = only_query(tree);
        ASSERT_NE(query, nullptr) << c.sql;
        EXPECT_FALSE(query->locking.empty()) << c.sql;
        EXPECT_EQ(render(*query), c.rendered) << c.sql;
        EXPECT_EQ(dump(*query).rfind(c.query_dump, 0), 0u) << dump(*query);
    }

    // In a derived table, a CTE and a parenthesised query followed by its clause.
    for (const char* sql : {"select * from (select * from jobs for update) j where j.id = 1",
                            "with j as (select * from jobs for update skip locked) select * from j",
                            "select * from ((select * from jobs) for update) j"}) {
        EXPECT_EQ(fuzz::check_sql(sql), "") << sql;
    }
    testing::Parsed derived = must_parse("select * from (select * from jobs for update) j");
    const auto* outer = body_select(only_query(derived));
    ASSERT_NE(outer, nullptr);
    const auto* inner = outer->from[0]->relation->as<DerivedRelation>();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->query->locking.size(), 1u);
    EXPECT_TRUE(only_query(derived)->locking.empty());

    // FOR followed by anything else is no locking clause: BigQuery's time travel stays
    // on its table, and FOR alone is an error.
    testing::Parsed travel = must_parse("select * from t for system_time as of ts");
    EXPECT_TRUE(only_query(travel)->locking.empty());
    EXPECT_EQ(parse_error("select * from t for update of"),
              "sql parser error: expected an identifier, found end of input at line 1 column 30");
    EXPECT_EQ(parse_error("select * from t for read only"),
              "sql parser error: expected ';' or end of input, found for at line 1 column 17");
}

// A "/*" inside a block comment opens a nested one (Postgres, DuckDB, Spark); when the
// nested comments do not all close, the comment ends at its first "*/" (BigQuery,
// Snowflake and Trino do not nest), and no later comment nests.
TEST(SqlPostgresSpark, NestedBlockComments) {
    struct Case {
        const char* sql;
        const char* rendered;  // "" for an error
    } cases[] = {
        {"select 1 /* a /* b */ c */ as x", "SELECT 1 AS x"},
        {"select /* one /* two /* three */ */ */ 1", "SELECT 1"},
        {"select 1 /* reads dir/*.csv */ as x", "SELECT 1 AS x"},
        {"select 1 /* a /* b */ from t /* c */", "SELECT 1 FROM t"},
        // After a comment read without nesting, "/*" inside a later comment opens nothing.
        {"select 1 /* a/* */ from t /* b /* c */", "SELECT 1 FROM t"},
        {"select 1 /* a/* */ from t /* b /* c */ d */", ""},
        {"select 1 /* a /* b", ""},
    };
    for (const Case& c : cases) {
        if (*c.rendered == 0) {
            EXPECT_NE(parse_error(c.sql).rfind("sql parser error: ", 0), std::string::npos) << c.sql;
            EXPECT_NE(parse_error(c.sql), "<parsed>") << c.sql;
            continue;
        }
        testing::Parsed tree = must_parse(c.sql);
        ASSERT_EQ(tree.statements().size(), 1u) << c.sql;
        EXPECT_EQ(render(*tree.statements()[0]), c.rendered) << c.sql;
    }
    EXPECT_EQ(parse_error("select 1 /* a /* b"), "sql parser error: unterminated block comment at line 1 column 10");

    // Depth is a count, not recursion: deep nesting and long runs of comments that do
    // not close when nested both read.
    std::string deep = "select 1 ";
    for (int i = 0; i < 100000; ++i) deep += "/* ";
    for (int i = 0; i < 100000; ++i) deep += "*/ ";
    deep += "as x";
    EXPECT_EQ(render(*must_parse(deep).statements()[0]), "SELECT 1 AS x");
    std::string many = "select 1 ";
    for (int i = 0; i < 100000; ++i) many += "/*/* */ ";
    many += "as x";
    EXPECT_EQ(render(*must_parse(many).statements()[0]), "SELECT 1 AS x");

    // Lines and columns after a comment, nested or read again without nesting.
    testing::Parsed nested = must_parse("select /* a\n /* b\n */ c\n */ x1");
    EXPECT_EQ(testing::projected(nested)->pos, (Pos{4, 5}));
    testing::Parsed flat = must_parse("select /* a\n /* b\n */ x1, /*\n*/ x2");
    EXPECT_EQ(testing::projected(flat, 0)->pos, (Pos{3, 5}));
    EXPECT_EQ(testing::projected(flat, 1)->pos, (Pos{4, 4}));
}

// The other side of each choice: texts that stay errors.
TEST(SqlPostgresSpark, OtherSides) {
    struct Case {
        const char* sql;
        const char* error;
    } cases[] = {
        // Spark rejects NATURAL CROSS JOIN.
        {"select * from a natural cross join b",
         "sql parser error: expected JOIN, found cross at line 1 column 25"},
        // Types in an alias's column list only after a function call, for every column
        // or none.
        {"select * from t as r(a int)", "sql parser error: expected ')', found int at line 1 column 24"},
        {"select * from f(x) as r(a int, b)",
         "sql parser error: expected a data type, found ')' at line 1 column 33"},
        // VALUES after a comma is a new relation, so a VALUES query cannot hold two.
        {"select a from t group by distinct all", "sql parser error: expected an expression, found all at line 1 column 35"},
        {"values (1), values (2)", "sql parser error: expected ';' or end of input, found ',' at line 1 column 11"},
        {"with r max recursion level x as (select 1) select * from r",
         "sql parser error: expected a number, found x at line 1 column 28"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.sql), c.error) << c.sql;
}

// Postgres's SEARCH and CYCLE clauses follow a recursive CTE's query; CYCLE and
// SEARCH stay names elsewhere.
TEST(SqlPostgresSpark, SearchAndCycleClauses) {
    struct Case {
        const char* sql;
        const char* rendered;
    } cases[] = {
        {"with recursive tree(id, parent_id) as (select id, parent_id from nodes where parent_id is null union all "
         "select n.id, n.parent_id from nodes n join tree t on n.parent_id = t.id) search depth first by id set "
         "visit_order select * from tree order by visit_order",
         "WITH RECURSIVE tree (id, parent_id) AS (SELECT id, parent_id FROM nodes WHERE parent_id IS NULL UNION ALL "
         "SELECT n.id, n.parent_id FROM nodes AS n JOIN tree AS t ON n.parent_id = t.id) SEARCH DEPTH FIRST BY id SET "
         "visit_order SELECT * FROM tree ORDER BY visit_order"},
        {"with recursive g(a, b) as (select a, b from edges union all select e.a, e.b from edges e join g on e.a = "
         "g.b) search breadth first by a, b set ord cycle a, b set looped to true default false using trail, "
         "h as (select 1) select * from g where not looped",
         "WITH RECURSIVE g (a, b) AS (SELECT a, b FROM edges UNION ALL SELECT e.a, e.b FROM edges AS e JOIN g ON e.a = "
         "g.b) SEARCH BREADTH FIRST BY a, b SET ord CYCLE a, b SET looped TO true DEFAULT false USING trail, h AS "
         "(SELECT 1) SELECT * FROM g WHERE NOT looped"},
        {"with recursive g as (select 1 as a) cycle a set is_cycle using path select * from g",
         "WITH RECURSIVE g AS (SELECT 1 AS a) CYCLE a SET is_cycle USING path SELECT * FROM g"},
        {"with cycle as (select 1 as search) select search from cycle",
         "WITH cycle AS (SELECT 1 AS search) SELECT search FROM cycle"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fuzz::check_sql(c.sql), "") << c.sql;
        testing::Parsed tree = must_parse(c.sql);
        ASSERT_EQ(tree.statements().size(), 1u) << c.sql;
        EXPECT_EQ(render(*tree.statements()[0]), c.rendered) << c.sql;
    }
    testing::Parsed tree = must_parse(cases[1].sql);
    const Cte* cte = only_query(tree)->with->ctes[0];
    ASSERT_NE(cte->search, nullptr);
    EXPECT_FALSE(cte->search->depth_first);
    EXPECT_EQ(cte->search->by.size(), 2u);
    ASSERT_NE(cte->cycle, nullptr);
    EXPECT_EQ(cte->cycle->set.value, "looped");
    EXPECT_EQ(cte->cycle->path.value, "trail");
    EXPECT_NE(cte->cycle->mark_value, nullptr);
    EXPECT_EQ(parse_error("with recursive g as (select 1) cycle a set m to true using p select 1"),
              "sql parser error: expected DEFAULT, found using at line 1 column 54");
}

// Databricks' recursion limit is kept on its CTE; MAX stays a name elsewhere.
TEST(SqlPostgresSpark, MaxRecursionLevel) {
    const char* sql =
        "with recursive r(n) max recursion level 10 as (values (1) union all select n + 1 from r where n < 5) "
        "select * from r";
    EXPECT_EQ(fuzz::check_sql(sql), "");
    testing::Parsed tree = must_parse(sql);
    const Query* query = only_query(tree);
    ASSERT_NE(query, nullptr);
    ASSERT_EQ(query->with->ctes.size(), 1u);
    EXPECT_EQ(query->with->ctes[0]->max_recursion_level, "10");
    EXPECT_EQ(render(*query),
              "WITH RECURSIVE r (n) MAX RECURSION LEVEL 10 AS (VALUES (1) UNION ALL SELECT n + 1 FROM r WHERE n < 5) "
              "SELECT * FROM r");
    testing::Parsed named = must_parse("with max as (select 1 as level) select max.level from max");
    EXPECT_TRUE(only_query(named)->with->ctes[0]->max_recursion_level.empty());
}

}  // namespace
}  // namespace vesk::sql
