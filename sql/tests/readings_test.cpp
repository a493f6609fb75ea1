// Texts that warehouses read differently or that only some of them accept: each
// reading the parser chose, with the text on the other side of the choice where
// there is one (see "Dialect" in sql/README.md).

#include <gtest/gtest.h>

#include "test_support/sql_fuzz_check.hpp"
#include "sql/tests/support.hpp"

namespace vesk::sql {
namespace {

using testing::must_parse;
using testing::only_query;

const testing::BodyGolden kGoldens[] = {
    // BigQuery's typed literals with double quotes, when the text looks like a value;
    // a quoted alias otherwise.
    {"select DATE \"2020-01-01\", timestamp \"2020-01-01 10:00:00\", json \"{}\", numeric \"-1.5\"",
     "(Select items=4 (SelectItem expr (TypedString type=<DATE> \"2020-01-01\")) (SelectItem expr (TypedString "
     "type=<timestamp> \"2020-01-01 10:00:00\")) (SelectItem expr (TypedString type=<json> \"{}\")) (SelectItem expr "
     "(TypedString type=<numeric> \"-1.5\")))"},
    {"select date \"Date\", json \"x\" from t",
     "(Select items=2 from=1 (SelectItem aliased alias=\"Date\" (Identifier date)) (SelectItem aliased alias=\"x\" "
     "(Identifier json)) (FromItem (Table name=t)))"},
    // Numbers with Spark's suffixes and names that begin with digits.
    {"select 1a_1a, 123L, 1.5BD, t.3rd from t",
     "(Select items=4 from=1 (SelectItem expr (Identifier 1a_1a)) (SelectItem expr (Literal Number 123L)) "
     "(SelectItem expr (Literal Number 1.5BD)) (SelectItem expr (CompoundIdentifier t.3rd)) (FromItem (Table name=t)))"},
    // Comments: "#" and "//".
    {"select 1 # note\n, 2", "(Select items=2 (SelectItem expr (Literal Number 1)) (SelectItem expr (Literal Number 2)))"},
    {"select a, // note\n f(b // 2) from t",
     "(Select items=2 from=1 (SelectItem expr (Identifier a)) (SelectItem expr (Function f args=1 (Binary // "
     "(Identifier b) (Literal Number 2)))) (FromItem (Table name=t)))"},
    // Keywords that can only be names where they stand.
    {"select end::date, like(a, b), ilike(a, 'x'), rlike(a, 'y'), regexp(a, 'z') from t where end > 1",
     "(Select items=5 from=1 where (SelectItem expr (Cast :: type=<date> (Identifier end))) (SelectItem expr (Function "
     "like args=2 (Identifier a) (Identifier b))) (SelectItem expr (Function ilike args=2 (Identifier a) (Literal "
     "String 'x'))) (SelectItem expr (Function rlike args=2 (Identifier a) (Literal String 'y'))) (SelectItem expr "
     "(Function regexp args=2 (Identifier a) (Literal String 'z'))) (FromItem (Table name=t)) (Binary > (Identifier "
     "end) (Literal Number 1)))"},
    {"select case when a then 1 end::text, a like (b) from t",
     "(Select items=2 from=1 (SelectItem expr (Cast :: type=<text> (Case whens=1 (Identifier a) (Literal Number 1)))) "
     "(SelectItem expr (Like LIKE (Identifier a) (Nested (Identifier b)))) (FromItem (Table name=t)))"},
    // Typed arrays: the brackets after ARRAY<T> hold the elements.
    {"select ARRAY<STRING>[], ARRAY<INT64>[5], cast(x as array<int>[])",
     "(Select items=3 (SelectItem expr (Array keyword type=<STRING>)) (SelectItem expr (Array keyword type=<INT64> "
     "elements=1 (Literal Number 5))) (SelectItem expr (Cast CAST type=<array<int>[]> (Identifier x))))"},
    // Trailing commas in IN lists and calls; FILTER without WHERE; NTH_VALUE's FROM
    // FIRST; the power operator.
    {"select x in (1, 2,), f(a,), count(*) filter (y > 0), nth_value(z, 2) from last over (), 2 ** 3 from t",
     "(Select items=5 from=1 (SelectItem expr (InList (Identifier x) (Literal Number 1) (Literal Number 2))) "
     "(SelectItem expr (Function f args=1 (Identifier a))) (SelectItem expr (Function count args=1 filter (Wildcard) "
     "(Binary > (Identifier y) (Literal Number 0)))) (SelectItem expr (Function nth_value args=2 from_last over "
     "(Identifier z) (Literal Number 2) (WindowSpec))) (SelectItem expr (Binary ** (Literal Number 2) (Literal "
     "Number 3))) (FromItem (Table name=t)))"},
    // FROM: BigQuery's dashed project ids and time travel after the alias; DuckDB's
    // ASOF joins and USING SAMPLE; Snowflake's DIRECTED joins; Hive's bucket sampling.
    {"select * from my-project.ds.t, my-proj-123.ds.u as u for system_time as of x",
     "(Select items=1 from=2 (SelectItem wildcard) (FromItem (Table name=my-project.ds.t)) (FromItem (Table "
     "name=my-proj-123.ds.u time_travel=|FOR SYSTEM_TIME AS OF| alias=u (Identifier x))))"},
    {"select * from a asof right join b on a.t >= b.t asof full join c on true asof semi join d on true "
     "asof anti join e using (k)",
     "(Select items=1 from=1 (SelectItem wildcard) (FromItem (Table name=a) (Join ASOF_RIGHT_JOIN on (Table name=b) "
     "(Binary >= (CompoundIdentifier a.t) (CompoundIdentifier b.t))) (Join ASOF_FULL_JOIN on (Table name=c) (Literal "
     "True true)) (Join ASOF_SEMI_JOIN on (Table name=d) (Literal True true)) (Join ASOF_ANTI_JOIN using using=k "
     "(Table name=e))))"},
    {"select * from a inner directed join b on x left outer directed join c on y directed join d on z",
     "(Select items=1 from=1 (SelectItem wildcard) (FromItem (Table name=a) (Join INNER_JOIN directed on (Table "
     "name=b) (Identifier x)) (Join LEFT_OUTER_JOIN directed on (Table name=c) (Identifier y)) (Join JOIN directed "
     "on (Table name=d) (Identifier z))))"},
    {"select * from t tablesample 10%, u tablesample reservoir(20%), w tablesample (bucket 4 out of 10 on rand()) s",
     "(Select items=1 from=3 (SelectItem wildcard) (FromItem (Table name=t tablesample args=1 % (Literal Number 10))) "
     "(FromItem (Table name=u tablesample method=reservoir args=1 % (Literal Number 20))) (FromItem (Table name=w "
     "alias=s tablesample bucket args=3 (Literal Number 4) (Literal Number 10) (Function rand args=0))))"},
    // Snowflake's stages and positional columns.
    {"select t.$1, t.$2::int from @my_stage/dir/f.csv.gz (file_format => 'csv') t, @db.s.stage, @~/x, @%tbl",
     "(Select items=2 from=4 (SelectItem expr (CompoundIdentifier t.$1)) (SelectItem expr (Cast :: type=<int> "
     "(CompoundIdentifier t.$2))) (FromItem (Table name=@my_stage/dir/f.csv.gz args=1 alias=t (NamedArgument "
     "name=file_format => (Literal String 'csv')))) (FromItem (Table name=@db.s.stage)) (FromItem (Table "
     "name=@~/x)) (FromItem (Table name=@%tbl)))"},
    {"select @a, x/@b, @c / 2", "(Select items=3 (SelectItem expr (Literal Placeholder @a)) (SelectItem expr (Binary / "
                              "(Identifier x) (Literal Placeholder @b))) (SelectItem expr (Binary / (Literal "
                              "Placeholder @c) (Literal Number 2))))"},
    // Paths: Databricks' col:['key'] and col:items[*]; DuckDB's prefix aliases need a
    // space after the colon (or something no path begins with).
    {"select c:['price'], c:item[*].id, v:a, foo: 1, bar: a + 1, \"q\": x, baz:(1) from t",
     "(Select items=7 from=1 (SelectItem expr (JsonPath path=:[] (Identifier c) (Literal String 'price'))) "
     "(SelectItem expr (JsonPath path=:item[*].id (Identifier c))) (SelectItem expr (JsonPath path=:a (Identifier "
     "v))) (SelectItem aliased alias=foo (Literal Number 1)) (SelectItem aliased alias=bar (Binary + (Identifier a) "
     "(Literal Number 1))) (SelectItem aliased alias=\"q\" (Identifier x)) (SelectItem aliased alias=baz (Nested "
     "(Literal Number 1))) (FromItem (Table name=t)))"},
    // DuckDB's lambda keyword gives the tree of the arrow form.
    {"select list_transform(xs, lambda x: x + 1), list_reduce(xs, lambda a, b: a + b), f(lambda)",
     "(Select items=3 (SelectItem expr (Function list_transform args=2 (Identifier xs) (Lambda params=x (Binary + "
     "(Identifier x) (Literal Number 1))))) (SelectItem expr (Function list_reduce args=2 (Identifier xs) (Lambda "
     "params=a,b parens (Binary + (Identifier a) (Identifier b))))) (SelectItem expr (Function f args=1 (Identifier "
     "lambda))))"},
    // DuckDB's list comprehensions (an array unless FOR follows the first element) and
    // *COLUMNS(...).
    {"select [lower(x) for x in xs], [x + i for x, i in [4, 5] if i <> 2], [1, 2], [], [[1] for y in z]",
     "(Select items=5 (SelectItem expr (ListComprehension vars=x (Function lower args=1 (Identifier x)) (Identifier "
     "xs))) (SelectItem expr (ListComprehension vars=x,i if (Binary + (Identifier x) (Identifier i)) (Array "
     "elements=2 (Literal Number 4) (Literal Number 5)) (Binary <> (Identifier i) (Literal Number 2)))) (SelectItem "
     "expr (Array elements=2 (Literal Number 1) (Literal Number 2))) (SelectItem expr (Array)) (SelectItem expr "
     "(ListComprehension vars=y (Array elements=1 (Literal Number 1)) (Identifier z))))"},
    {"select *columns('a.*'), min(*columns(*)), *columns(c) + 1 as x, * from t",
     "(Select items=4 from=1 (SelectItem expr (Unary * (Function columns args=1 (Literal String 'a.*')))) "
     "(SelectItem expr (Function min args=1 (Unary * (Function columns args=1 (Wildcard))))) (SelectItem aliased "
     "alias=x (Binary + (Unary * (Function columns args=1 (Identifier c))) (Literal Number 1))) (SelectItem "
     "wildcard) (FromItem (Table name=t)))"},
    // LISTAGG's overflow clause.
    {"select listagg(v, ',' on overflow error), listagg(v, ',' on overflow truncate '...' without count) from t",
     "(Select items=2 from=1 (SelectItem expr (Function listagg args=2 on_overflow_error (Identifier v) (Literal "
     "String ','))) (SelectItem expr (Function listagg args=2 on_overflow_truncate without_count (Identifier v) "
     "(Literal String ',') (Literal String '...'))) (FromItem (Table name=t)))"},
    // Hive's GROUP BY ... GROUPING SETS.
    {"select a from t group by a, b grouping sets ((a), ())",
     "(Select items=1 from=1 group_by=2 then_grouping_sets (SelectItem expr (Identifier a)) (FromItem (Table "
     "name=t)) (Identifier a) (Identifier b) (GroupingSets (Nested (Identifier a)) (Tuple items=0)))"},
    // JSON_OBJECT's 'key': value pairs.
    {"select json_object('k': v, 'n': 1)",
     "(Select items=1 (SelectItem expr (Function json_object args=2 (NamedArgument name='k' : (Identifier v)) "
     "(NamedArgument name='n' : (Literal Number 1)))))"},
    // SQL/JSON members: KEY starts one only before its key; a column named key is
    // followed by VALUE, a comma or an operator.
    {"select json_object(key value v), json_object(key 'k' value v), json_object(key, value) from t",
     "(Select items=3 from=1 (SelectItem expr (Function json_object args=1 (JsonKeyValue (Identifier key) (Identifier "
     "v)))) (SelectItem expr (Function json_object args=1 (JsonKeyValue key (Literal String 'k') (Identifier v)))) "
     "(SelectItem expr (Function json_object args=2 (Identifier key) (Identifier value))) (FromItem (Table name=t)))"},
    // The SQL/JSON clauses belong to the call: ON ERROR before ON EMPTY (Oracle) keeps
    // its order; PASSING values are expressions.
    {"select json_value(x, '$.a' returning number error on error null on empty), "
     "json_query(x format json, 'lax $.a' passing y as v with array wrapper) from t",
     "(Select items=2 from=1 (SelectItem expr (Function json_value args=2 returning=<number> null_on_empty "
     "error_on_error error_first (Identifier x) (Literal String '$.a'))) (SelectItem expr (Function json_query args=2 "
     "format_json=0 passing=v with_wrapper array (Identifier x) (Literal String 'lax $.a') (Identifier y))) (FromItem "
     "(Table name=t)))"},
    {"select json_arrayagg(x order by y absent on null), json_objectagg(k value v) from t",
     "(Select items=2 from=1 (SelectItem expr (Function json_arrayagg args=1 order_by=1 absent_on_null (Identifier x) "
     "(OrderByItem (Identifier y)))) (SelectItem expr (Function json_objectagg args=1 (JsonKeyValue (Identifier k) "
     "(Identifier v)))) (FromItem (Table name=t)))"},
    // DuckDB's PIVOT statement where a query may stand; PIVOT before anything but a
    // source stays a column.
    {"select * from (pivot t on a in ('x' as x_total, 'y') using sum(b))",
     "(Select items=1 from=1 (SelectItem wildcard) (FromItem (Derived (Query (PivotStatement on in=2 "
     "value_alias=x_total using=1 (Table name=t) (Identifier a) (Literal String 'x') (Literal String 'y') (Function "
     "sum args=1 (Identifier b)))))))"},
    {"select (pivot is null), (pivot), pivot from t",
     "(Select items=3 from=1 (SelectItem expr (Nested (IsCheck NULL (Identifier pivot)))) (SelectItem expr (Nested "
     "(Identifier pivot))) (SelectItem expr (Identifier pivot)) (FromItem (Table name=t)))"},
    // BigQuery ML's object arguments; Postgres's OVERLAY.
    {"select * from ml.predict(model `p.ds.m`, table ds.t), ml.evaluate(model m, (select 1 as x))",
     "(Select items=1 from=2 (SelectItem wildcard) (FromItem (Table name=ml.predict args=2 (ObjectReference "
     "keyword=model name=`p.ds.m`) (ObjectReference keyword=table name=ds.t))) (FromItem (Table name=ml.evaluate "
     "args=2 (ObjectReference keyword=model name=m) (Subquery (Query (Select items=1 (SelectItem aliased alias=x "
     "(Literal Number 1))))))))"},
    {"select overlay(s placing 'x' from 2 for 3), overlay(s placing 'y' from 4), model, table_name from t",
     "(Select items=4 from=1 (SelectItem expr (Function overlay args=4 placing (Identifier s) (Literal String 'x') "
     "(Literal Number 2) (Literal Number 3))) (SelectItem expr (Function overlay args=3 placing (Identifier s) "
     "(Literal String 'y') (Literal Number 4))) (SelectItem expr (Identifier model)) (SelectItem expr (Identifier "
     "table_name)) (FromItem (Table name=t)))"},
    // Hive's TRANSFORM ... USING; transform(...) stays a call elsewhere.
    {"select transform(a, b) using 'cat' as (x, y) from t",
     "(Select transform_using transform_as_parens=x,y items=1 from=1 (SelectItem expr (Function transform args=2 "
     "(Identifier a) (Identifier b))) (Literal String 'cat') (FromItem (Table name=t)))"},
    {"select transform(xs, x -> x + 1) as ys from t",
     "(Select items=1 from=1 (SelectItem aliased alias=ys (Function transform args=2 (Identifier xs) (Lambda params=x "
     "(Binary + (Identifier x) (Literal Number 1))))) (FromItem (Table name=t)))"},
    // Snowflake's CHANGES clause.
    {"select * from t changes (information => append_only) at (offset => -300) end (timestamp => ts) as c",
     "(Select items=1 from=1 (SelectItem wildcard) (FromItem (Table name=t changes time_travel=|AT| end alias=c "
     "(NamedArgument name=information => (Identifier append_only)) (NamedArgument name=offset => (Unary - (Literal "
     "Number 300))) (NamedArgument name=timestamp => (Identifier ts)))))"},
    // "directed" and "last" stay names elsewhere.
    {"select directed from directed join last on true",
     "(Select items=1 from=1 (SelectItem expr (Identifier directed)) (FromItem (Table name=directed) (Join JOIN on "
     "(Table name=last) (Literal True true))))"},
    {"select max(x) from last", "(Select items=1 from=1 (SelectItem expr (Function max args=1 (Identifier x))) "
                                 "(FromItem (Table name=last)))"},
};

TEST(SqlReadings, Goldens) {
    for (const testing::BodyGolden& g : kGoldens) {
        // Each renders to text that parses back to the same tree, and walks.
        EXPECT_EQ(fuzz::check_sql(g.sql), "") << g.sql;
        testing::expect_body_dump(g);
    }
}

// DuckDB's USING SAMPLE samples the whole FROM clause: it belongs to the query,
// wherever it stands in its tail.
TEST(SqlReadings, UsingSampleBelongsToTheQuery) {
    struct Case {
        const char* sql;
        const char* rendered;
    } cases[] = {
        {"select * from a, b where a.i = b.i using sample 10%", "SELECT * FROM a, b WHERE a.i = b.i USING SAMPLE 10%"},
        {"select c, count(*) from t group by c order by c using sample 10 percent (bernoulli)",
         "SELECT c, count(*) FROM t GROUP BY c ORDER BY c USING SAMPLE 10 PERCENT (bernoulli)"},
        {"select * from t using sample 20% (system, 377) limit 5", "SELECT * FROM t USING SAMPLE 20% (system, 377) LIMIT 5"},
        {"select * from t limit 5 using sample reservoir(50 rows) repeatable (100)",
         "SELECT * FROM t LIMIT 5 USING SAMPLE reservoir (50 ROWS) REPEATABLE (100)"},
        {"select * from t using sample 5", "SELECT * FROM t USING SAMPLE 5"},
    };
    for (const Case& c : cases) {
        testing::Parsed tree = must_parse(c.sql);
        const Query* query = only_query(tree);
        ASSERT_NE(query, nullptr) << c.sql;
        ASSERT_NE(query->sample, nullptr) << c.sql;
        EXPECT_EQ(query->sample->keyword, SampleKind::UsingSample) << c.sql;
        EXPECT_EQ(render(*query), c.rendered) << c.sql;
    }
    // The walk reaches the sample's expressions between ORDER BY and LIMIT.
    std::string order;
    testing::Parsed tree = must_parse("select a from t order by b using sample 3 limit 4");
    walk_expressions(*tree.statements()[0], [&](const Expr& e) {
        if (const Identifier* id = e.as<Identifier>()) order += id->ident.value;
        if (const Literal* l = e.as<Literal>()) order += l->text;
        return true;
    });
    EXPECT_EQ(order, "ab34");
}

TEST(SqlReadings, StarPatterns) {
    struct Case {
        const char* sql;
        const char* rendered;
    } cases[] = {
        {"select * ilike 'a%' from t", "SELECT * ILIKE 'a%' FROM t"},
        {"select * like 'a%' from t", "SELECT * LIKE 'a%' FROM t"},
        {"select * not like 'a%' from t", "SELECT * NOT LIKE 'a%' FROM t"},
        {"select t.* not ilike 'a%' from t", "SELECT t.* NOT ILIKE 'a%' FROM t"},
        {"select * glob 'a*' from t", "SELECT * GLOB 'a*' FROM t"},
        {"select * similar to 'a.' exclude (b) from t", "SELECT * SIMILAR TO 'a.' EXCLUDE (b) FROM t"},
    };
    for (const Case& c : cases) {
        testing::Parsed tree = must_parse(c.sql);
        ASSERT_EQ(tree.statements().size(), 1u) << c.sql;
        EXPECT_EQ(render(*tree.statements()[0]), c.rendered) << c.sql;
    }
}

// BigQuery's struct stars, chained calls, HAVING MAX / MIN in aggregates, SYSTEM TIME
// in two words and numbered UNPIVOT labels. A star after a plain dotted name keeps
// the name (t.col.*); after any other expression that can yield a struct it keeps the
// expression as its base. A method follows only a parenthesised value or another
// chained call: a.f() stays a qualified function name and (x).f a field.
TEST(SqlReadings, BigQueryStructStarsAndChainedCalls) {
    const testing::BodyGolden goldens[] = {
        {"select results[offset(0)].* except (raw), (payload).* replace (upper(name) as name), t.col.*, "
         "to_struct(a, b).c.* from t",
         "(Select items=4 from=1 (SelectItem qualified_wildcard base except=raw (Subscript index (Identifier results) "
         "(Function offset args=1 (Literal Number 0)))) (SelectItem qualified_wildcard base replace()=name (Nested "
         "(Identifier payload)) (Function upper args=1 (Identifier name))) (SelectItem qualified_wildcard "
         "qualifier=t.col) (SelectItem qualified_wildcard base (FieldAccess field=c (Function to_struct args=2 "
         "(Identifier a) (Identifier b)))) (FromItem (Table name=t)))"},
        {"select (email).lower(), (name).trim().upper() as u, a.f(), (x).f, (s).substr(2, 3) over () from t",
         "(Select items=5 from=1 (SelectItem expr (Function lower chained args=1 (Nested (Identifier email)))) "
         "(SelectItem aliased alias=u (Function upper chained args=1 (Function trim chained args=1 (Nested (Identifier "
         "name))))) (SelectItem expr (Function a.f args=0)) (SelectItem expr (FieldAccess field=f (Nested (Identifier "
         "x)))) (SelectItem expr (Function substr chained args=3 over (Nested (Identifier s)) (Literal Number 2) "
         "(Literal Number 3) (WindowSpec))) (FromItem (Table name=t)))"},
        // Wherever t.* stands: a call's arguments too.
        {"select count(f(x).*), to_json((x).*), f(a.b[0].* except (c)), g(t.*) from t",
         "(Select items=4 from=1 (SelectItem expr (Function count args=1 (QualifiedWildcard base (Function f args=1 "
         "(Identifier x))))) (SelectItem expr (Function to_json args=1 (QualifiedWildcard base (Nested (Identifier "
         "x))))) (SelectItem expr (Function f args=1 (QualifiedWildcard base except=c (Subscript index "
         "(CompoundIdentifier a.b) (Literal Number 0))))) (SelectItem expr (Function g args=1 (QualifiedWildcard "
         "qualifier=t))) (FromItem (Table name=t)))"},
        {"select testfunction(a).b.c, arr[offset(0)].name from t",
         "(Select items=2 from=1 (SelectItem expr (FieldAccess field=c (FieldAccess field=b (Function testfunction "
         "args=1 (Identifier a))))) (SelectItem expr (FieldAccess field=name (Subscript index (Identifier arr) "
         "(Function offset args=1 (Literal Number 0))))) (FromItem (Table name=t)))"},
        {"select any_value(sku having max price), array_agg(id respect nulls having min ts order by ts limit 2) "
         "from t having count(*) > 1",
         "(Select items=2 from=1 having (SelectItem expr (Function any_value args=1 having_max (Identifier sku) "
         "(Identifier price))) (SelectItem expr (Function array_agg args=1 order_by=1 having_min limit "
         "nulls_before_order inner_respect_nulls (Identifier id) (Identifier ts) (OrderByItem (Identifier ts)) "
         "(Literal Number 2))) (FromItem (Table name=t)) (Binary > (Function count args=1 (Wildcard)) (Literal Number "
         "1)))"},
        {"select * from t for system time as of x, u as u for system_time as of y",
         "(Select items=1 from=2 (SelectItem wildcard) (FromItem (Table name=t time_travel=|FOR SYSTEM TIME AS OF| "
         "(Identifier x))) (FromItem (Table name=u time_travel=|FOR SYSTEM_TIME AS OF| alias=u (Identifier y))))"},
        {"select * from t unpivot ((a, b) for q in ((a1, b1) as 1, (a2, b2) as 'second', (a3, b3) as third))",
         "(Select items=1 from=1 (SelectItem wildcard) (FromItem (Unpivot value()=a,b name=q columns=3 column_label=1 "
         "column_alias='second' column_alias=third (Table name=t) (Tuple items=2 (Identifier a1) (Identifier b1)) "
         "(Tuple items=2 (Identifier a2) (Identifier b2)) (Tuple items=2 (Identifier a3) (Identifier b3)))))"},
    };
    for (const testing::BodyGolden& g : goldens) {
        EXPECT_EQ(fuzz::check_sql(g.sql), "") << g.sql;
        testing::expect_body_dump(g);
    }

    // The star's position is the star's; the base keeps the expression as written.
    testing::Parsed tree = must_parse("select\n  f(x)[0] . *, (s).* from t");
    const Select* select = only_query(tree)->body->as<Select>();
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->projection[0]->star, (Pos{2, 13}));
    EXPECT_TRUE(select->projection[0]->qualifier.empty());
    EXPECT_EQ(render(*select->projection[0]->base), "f(x)[0]");
    EXPECT_EQ(select->projection[1]->star, (Pos{2, 20}));

    // An operator's result takes no star, a star takes no alias (BigQuery allows
    // neither), a method needs a parenthesised receiver, and only UNPIVOT's labels may
    // be numbers.
    const struct {
        const char* sql;
        const char* error;
    } errors[] = {
        {"select a + f(x).* from t", "sql parser error: expected ';' or end of input, found '.' at line 1 column 16"},
        {"select f(x).* as w from t", "sql parser error: expected ';' or end of input, found as at line 1 column 15"},
        {"select f(a + g(x).*) from t", "sql parser error: expected ')', found '.' at line 1 column 18"},
        {"select f(x).g() from t", "sql parser error: expected ';' or end of input, found '(' at line 1 column 14"},
        {"select * from t pivot (sum(a) as 1 for b in (1))",
         "sql parser error: expected an identifier, found 1 at line 1 column 34"},
    };
    for (const auto& e : errors) EXPECT_EQ(testing::parse_error(e.sql), e.error) << e.sql;
}

TEST(SqlReadings, TrinoInlineFunctions) {
    const char* sql = "with function f(x int) returns int return x + 1, function g() returns varchar return 'a', "
                      "c as (select 1 as a) select f(a), g() from c";
    EXPECT_EQ(fuzz::check_sql(sql), "");
    testing::Parsed tree = must_parse(sql);
    const Query* query = only_query(tree);
    ASSERT_NE(query, nullptr);
    ASSERT_NE(query->with, nullptr);
    ASSERT_EQ(query->with->functions.size(), 2u);
    EXPECT_EQ(query->with->functions[0]->name.value, "f");
    EXPECT_EQ(query->with->ctes.size(), 1u);
    EXPECT_EQ(render(*query),
              "WITH FUNCTION f(x int) RETURNS int RETURN x + 1, FUNCTION g() RETURNS varchar RETURN 'a', c AS (SELECT 1 "
              "AS a) SELECT f(a), g() FROM c");
    // The walk hands the visitor expressions only: the function itself is not one.
    std::string visited;
    walk_expressions(*tree.statements()[0], [&](const Expr& e) {
        EXPECT_NE(e.kind, NodeKind::InlineFunction);
        if (const Identifier* id = e.as<Identifier>()) visited += id->ident.value;
        return true;
    });
    EXPECT_EQ(visited, "xa");
    // Characteristics and BEGIN ... END bodies are kept as written; the CTEs may follow
    // a WITH of their own. A block's statements are not expressions of the query.
    struct Case {
        const char* sql;
        const char* dump;
        const char* rendering;
    };
    const Case cases[] = {
        {"with function f(x int) returns int language sql not deterministic called on null input security invoker "
         "comment 'c' with (weight = 42) return x * 2 select f(1)",
         "(Query with functions=1 (InlineFunction name=f params=1 returns=<int> characteristics=|language sql not "
         "deterministic called on null input security invoker comment 'c' with (weight = 42)| (Binary * (Identifier x) "
         "(Literal Number 2))) (Select items=1 (SelectItem expr (Function f args=1 (Literal Number 1)))))",
         "WITH FUNCTION f(x int) RETURNS int language sql not deterministic called on null input security invoker "
         "comment 'c' with (weight = 42) RETURN x * 2 SELECT f(1)"},
        {"with function f(a int) returns varchar begin declare r varchar; case a when 0 then set r = 'zero'; "
         "else set r = case when a > 0 then 'pos' else 'neg' end; end case; while a > 0 do set a = a - 1; end while; "
         "return r; end with recursive t(n) as (select 1) select f(n) from t",
         "(Query with_recursive functions=1 ctes_after_with (InlineFunction name=f params=1 returns=<varchar> "
         "block=|begin declare r varchar; case a when 0 then set r = 'zero'; else set r = case when a > 0 then 'pos' "
         "else 'neg' end; end case; while a > 0 do set a = a - 1; end while; return r; end|) (Cte name=t columns=n "
         "(Query (Select items=1 (SelectItem expr (Literal Number 1))))) (Select items=1 from=1 (SelectItem expr "
         "(Function f args=1 (Identifier n))) (FromItem (Table name=t))))",
         "WITH FUNCTION f(a int) RETURNS varchar begin declare r varchar; case a when 0 then set r = 'zero'; else set "
         "r = case when a > 0 then 'pos' else 'neg' end; end case; while a > 0 do set a = a - 1; end while; return r; "
         "end WITH RECURSIVE t (n) AS (SELECT 1) SELECT f(n) FROM t"},
    };
    for (const Case& c : cases) {
        testing::Parsed parsed = must_parse(c.sql);
        const Query* q = only_query(parsed);
        ASSERT_NE(q, nullptr) << c.sql;
        EXPECT_EQ(dump(*q), c.dump) << c.sql;
        EXPECT_EQ(render(*q), c.rendering) << c.sql;
        EXPECT_EQ(fuzz::check_sql(c.sql), "") << c.sql;
    }
    std::string block_walk;
    walk_expressions(*must_parse(cases[1].sql).statements()[0], [&](const Expr& e) {
        if (const Identifier* id = e.as<Identifier>()) block_walk += id->ident.value;
        return true;
    });
    EXPECT_EQ(block_walk, "n");
    EXPECT_EQ(testing::parse_error("with function f() returns int begin return 1; select f()"),
              "sql parser error: expected END, found end of input at line 1 column 57");
    EXPECT_EQ(testing::parse_error("with function f() returns int language sql; select f()"),
              "sql parser error: expected RETURN, found ';' at line 1 column 43");
    // A CTE named function stays a CTE.
    for (const char* cte : {"with function as (select 1) select * from function",
                            "with function (x) as (select 1) select x from function"}) {
        testing::Parsed named = must_parse(cte);
        ASSERT_NE(only_query(named), nullptr) << cte;
        EXPECT_TRUE(only_query(named)->with->functions.empty()) << cte;
        EXPECT_EQ(only_query(named)->with->ctes.size(), 1u) << cte;
        EXPECT_EQ(fuzz::check_sql(cte), "") << cte;
    }
}

TEST(SqlReadings, OrderByUsingAnOperator) {
    testing::Parsed tree = must_parse("select a from t order by a using <, b using > nulls first, c desc");
    const Query* query = only_query(tree);
    ASSERT_NE(query, nullptr);
    ASSERT_EQ(query->order_by.size(), 3u);
    EXPECT_EQ(query->order_by[0]->using_operator, "<");
    EXPECT_EQ(query->order_by[1]->using_operator, ">");
    EXPECT_EQ(query->order_by[2]->using_operator, "");
    EXPECT_EQ(render(*query), "SELECT a FROM t ORDER BY a USING <, b USING > NULLS FIRST, c DESC");
}

TEST(SqlReadings, FetchWithoutFirstOrNext) {
    for (const char* sql : {"select * from t fetch 3 rows only", "select * from t order by a fetch first 3 rows only",
                            "select * from t offset 2 rows fetch next 1 row only"}) {
        testing::Parsed tree = must_parse(sql);
        const Query* query = only_query(tree);
        ASSERT_NE(query, nullptr) << sql;
        ASSERT_NE(query->limit, nullptr) << sql;
        ASSERT_NE(query->limit->fetch, nullptr) << sql;
    }
    EXPECT_EQ(render(*must_parse("select * from t fetch 3 rows only").statements()[0]),
              "SELECT * FROM t FETCH 3 ROWS ONLY");
    EXPECT_EQ(testing::parse_error("select * from t fetch rows only"),
              "sql parser error: expected FIRST, NEXT or a count, found rows at line 1 column 23");
}

// BigQuery's pipe syntax: each "|>" operator applies to the whole query before it,
// after its ORDER BY and LIMIT, and every operator renders back to what it read.
TEST(SqlReadings, PipeOperators) {
    struct Case {
        const char* sql;
        const char* rendered;
    } cases[] = {
        {"FROM t |> WHERE a > 1 |> SELECT a, b, |> ORDER BY a DESC |> LIMIT 10 OFFSET 5",
         "FROM t |> WHERE a > 1 |> SELECT a, b |> ORDER BY a DESC |> LIMIT 10 OFFSET 5"},
        {"from sales |> aggregate sum(amount) as total desc, count(*) group and order by region, day desc nulls last",
         "FROM sales |> AGGREGATE sum(amount) AS total DESC, count(*) GROUP AND ORDER BY region, day DESC NULLS LAST"},
        {"from sales |> aggregate group by region", "FROM sales |> AGGREGATE GROUP BY region"},
        {"from sales |> aggregate count(*) as n, group by region",
         "FROM sales |> AGGREGATE count(*) AS n GROUP BY region"},
        {"select * from t |> extend a * 2 as b |> set a = a + 1, t.c = 0 |> drop d, t.e |> rename f as g, h i",
         "SELECT * FROM t |> EXTEND a * 2 AS b |> SET a = a + 1, t.c = 0 |> DROP d, t.e |> RENAME f AS g, h AS i"},
        {"from t |> as x |> left join u on x.id = u.id |> select distinct x.id",
         "FROM t |> AS x |> LEFT JOIN u ON x.id = u.id |> SELECT DISTINCT x.id"},
        {"from t |> union all by name (select 1 as a), (from u |> select a)",
         "FROM t |> UNION ALL BY NAME (SELECT 1 AS a), (FROM u |> SELECT a)"},
        {"from t |> pivot (sum(v) for k in ('a', 'b')) as p |> unpivot (v for k in (a, b))",
         "FROM t |> PIVOT (sum(v) FOR k IN ('a', 'b')) AS p |> UNPIVOT (v FOR k IN (a, b))"},
        {"from t |> tablesample system (1 percent) |> call ml.predict(model m) as pr |> distinct",
         "FROM t |> TABLESAMPLE system (1 PERCENT) |> CALL ml.predict(model m) AS pr |> DISTINCT"},
        {"select 1 as a union all select 2 order by a limit 1 |> where a > 0",
         "SELECT 1 AS a UNION ALL SELECT 2 ORDER BY a LIMIT 1 |> WHERE a > 0"},
        {"with c as (from t |> where ok) select * from c |> select count(*) as n",
         "WITH c AS (FROM t |> WHERE ok) SELECT * FROM c |> SELECT count(*) AS n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fuzz::check_sql(c.sql), "") << c.sql;
        testing::Parsed tree = must_parse(c.sql);
        ASSERT_EQ(tree.statements().size(), 1u) << c.sql;
        EXPECT_EQ(render(*tree.statements()[0]), c.rendered) << c.sql;
    }

    // The pipes belong to the query, not to its last SELECT: ORDER BY and LIMIT come first.
    testing::Parsed tree = must_parse("select a from t union all select b from u order by 1 limit 3 |> where a > 0");
    const Query* query = only_query(tree);
    ASSERT_NE(query, nullptr);
    EXPECT_TRUE(query->body->is<SetOperation>());
    EXPECT_EQ(query->order_by.size(), 1u);
    ASSERT_NE(query->limit, nullptr);
    ASSERT_EQ(query->pipes.size(), 1u);
    EXPECT_EQ(query->pipes[0]->op, PipeOp::Where);
    EXPECT_EQ(query->pipes[0]->pos, (Pos{1, 62}));

    // The walk reaches the operators' expressions after the query's own, in source order.
    std::string order;
    testing::Parsed walked = must_parse("from t |> where b |> aggregate f(c) group by d |> order by e |> limit 4");
    walk_expressions(*walked.statements()[0], [&](const Expr& e) {
        if (const Identifier* id = e.as<Identifier>()) order += id->ident.value;
        if (const Literal* l = e.as<Literal>()) order += l->text;
        return true;
    });
    EXPECT_EQ(order, "bcde4");

    // "|" followed by ">" is the pipe, never a bitwise OR of a comparison.
    EXPECT_EQ(testing::parse_error("select a |> b"), "sql parser error: expected a pipe operator, found b at line 1 column 13");
    EXPECT_EQ(testing::parse_error("select a | > b"), "sql parser error: expected an expression, found '>' at line 1 column 12");
    EXPECT_EQ(testing::parse_error("from t |>"), "sql parser error: expected a pipe operator, found end of input at line 1 column 10");
    EXPECT_EQ(testing::parse_error("from t |> frobnicate x"),
              "sql parser error: expected a pipe operator, found frobnicate at line 1 column 11");
    EXPECT_EQ(testing::parse_error("from t |> union all select 1"),
              "sql parser error: expected '(', found select at line 1 column 21");
}

// The SQL/JSON clauses are read only inside the SQL/JSON functions, in any order, and
// rendered in one order every one of them accepts (ON EMPTY and ON ERROR as written).
TEST(SqlReadings, SqlJsonClauses) {
    struct Case {
        const char* sql;
        const char* rendered;
    } cases[] = {
        {"select json_object('a' value 1 returning varchar absent on null)",
         "SELECT json_object('a' VALUE 1 ABSENT ON NULL RETURNING varchar)"},
        {"select json_query(x, 'lax $' null on error with wrapper returning varchar)",
         "SELECT json_query(x, 'lax $' RETURNING varchar WITH WRAPPER NULL ON ERROR)"},
        {"select json_value(x, 'lax $' default 1 on error default 2 on empty)",
         "SELECT json_value(x, 'lax $' DEFAULT 1 ON ERROR DEFAULT 2 ON EMPTY)"},
        {"select JSON_QUERY(x, 'lax $' EMPTY ON EMPTY), json_value('{}', '$.a')",
         "SELECT JSON_QUERY(x, 'lax $' EMPTY ON EMPTY), json_value('{}', '$.a')"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fuzz::check_sql(c.sql), "") << c.sql;
        testing::Parsed tree = must_parse(c.sql);
        EXPECT_EQ(render(*tree.statements()[0]), c.rendered) << c.sql;
    }
    testing::Parsed tree = must_parse("select json_value(x, 'lax $.a' passing p as v returning int default d on empty)");
    const Function* call = only_query(tree)->body->as<Select>()->projection[0]->expr->as<Function>();
    ASSERT_NE(call, nullptr);
    ASSERT_NE(call->json, nullptr);
    ASSERT_EQ(call->json->passing.size(), 1u);
    EXPECT_EQ(call->json->passing[0].name.value, "v");
    EXPECT_EQ(call->json->on_empty.kind, JsonBehaviorKind::Default);
    EXPECT_TRUE(call->json->on_empty.default_value->is<Identifier>());
    EXPECT_EQ(call->json->on_error.kind, JsonBehaviorKind::None);
    // Ordinary calls take none of these words; each clause comes at most once.
    EXPECT_EQ(testing::parse_error("select f(x null on null)"),
              "sql parser error: expected ')', found null at line 1 column 12");
    EXPECT_EQ(testing::parse_error("select json_value(x, 'p' null on empty null on empty)"),
              "sql parser error: expected ERROR, found empty at line 1 column 48");
    EXPECT_EQ(testing::parse_error("select json_query(x, 'p' with wrapper without wrapper)"),
              "sql parser error: expected ')', found without at line 1 column 39");
    // KEY and VALUE make members only in JSON_OBJECT and JSON_OBJECTAGG; elsewhere key
    // is a column.
    for (const char* sql : {"select json_value(key format json, '$.a'), json_array(key null on null)",
                            "select json_arrayagg(key absent on null), json_query(key, '$.a')"}) {
        EXPECT_EQ(fuzz::check_sql(sql), "") << sql;
    }
    EXPECT_EQ(testing::parse_error("select json_array(1 value 2)"),
              "sql parser error: expected ')', found value at line 1 column 21");
    EXPECT_EQ(testing::parse_error("select json_objectagg(key k)"),
              "sql parser error: expected VALUE, found ')' at line 1 column 28");
    EXPECT_EQ(testing::parse_error("select json_value(x, 'p' default 1)"),
              "sql parser error: expected ON, found ')' at line 1 column 35");
}

// DuckDB's PIVOT and UNPIVOT statements are query bodies of their own: ORDER BY and
// LIMIT after them belong to the query, and a source's PIVOT (...) after FROM stays
// the relation form.
TEST(SqlReadings, PivotStatements) {
    struct Case {
        const char* sql;
        NodeKind body;
        const char* rendered;
    } cases[] = {
        {"pivot sales on year using sum(amount) order by region limit 5", NodeKind::PivotStatement,
         "PIVOT sales ON year USING sum(amount) ORDER BY region LIMIT 5"},
        {"PIVOT_WIDER sales ON year IN (2020, 2021), region GROUP BY product", NodeKind::PivotStatement,
         "PIVOT_WIDER sales ON year IN (2020, 2021), region GROUP BY product"},
        {"with p as (pivot t on a using sum(b)) pivot p on c using max(d)", NodeKind::PivotStatement,
         "WITH p AS (PIVOT t ON a USING sum(b)) PIVOT p ON c USING max(d)"},
        {"unpivot monthly on jan, feb into name month value amount", NodeKind::UnpivotStatement,
         "UNPIVOT monthly ON jan, feb INTO NAME month VALUE amount"},
        {"pivot_longer t on columns(* exclude (id))", NodeKind::UnpivotStatement,
         "PIVOT_LONGER t ON columns(* EXCLUDE (id))"},
        {"from t pivot (sum(b) for a in (1, 2))", NodeKind::Select, "FROM t PIVOT (sum(b) FOR a IN (1, 2))"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fuzz::check_sql(c.sql), "") << c.sql;
        testing::Parsed tree = must_parse(c.sql);
        const Query* query = only_query(tree);
        ASSERT_NE(query, nullptr) << c.sql;
        EXPECT_EQ(query->body->kind, c.body) << c.sql;
        EXPECT_EQ(render(*query), c.rendered) << c.sql;
    }
    testing::Parsed tree = must_parse("pivot t on a using sum(b) order by 1 limit 3");
    const Query* query = only_query(tree);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->order_by.size(), 1u);
    EXPECT_NE(query->limit, nullptr);
    EXPECT_EQ(testing::parse_error("pivot t"),
              "sql parser error: expected ON, USING or GROUP BY, found end of input at line 1 column 8");
    EXPECT_EQ(testing::parse_error("unpivot t into name k value v"),
              "sql parser error: expected ON, found into at line 1 column 11");
    EXPECT_EQ(testing::parse_error("unpivot t on a into k value v"),
              "sql parser error: expected NAME, found k at line 1 column 21");
}

// ClickHouse's ANY JOIN, GLOBAL JOIN and PASTE JOIN are not in the grammar: their
// first word is never read as a table alias (which would make a plain join of
// something else); the same words stay aliases elsewhere.
TEST(SqlReadings, ClickHouseJoinWordsAreNoAliases) {
    for (const char* sql : {"select * from a any left join b using (id)", "select * from a global join b using (id)",
                            "select * from a paste join b"}) {
        EXPECT_NE(testing::parse_error(sql).find("sql parser error: expected ';' or end of input"), std::string::npos)
            << sql;
    }
    EXPECT_EQ(testing::parse_error("select * from a any left join b using (id)"),
              "sql parser error: expected ';' or end of input, found any at line 1 column 17");
    for (const char* sql : {"select * from a global, b paste", "select * from a global where global.x > 0",
                            "select * from a paste left outer join b on paste.id = b.id", "select * from t any"}) {
        testing::Parsed tree = must_parse(sql);
        EXPECT_EQ(fuzz::check_sql(sql), "") << sql;
    }
}

// PartiQL navigation in FROM (Redshift; BigQuery's FROM t, t.items): a FROM item with
// subscripts, or a dotted name whose first part is a relation read before it in the
// same FROM (or an enclosing one), iterates over that relation's value. A dotted name
// whose first part names no such relation stays a qualified table.
TEST(SqlReadings, NavigationInFrom) {
    const testing::BodyGolden goldens[] = {
        {"select c.id, o.amount, i from customers c, c.orders as o at i, o.items[0].tags as t",
         "(Select items=3 from=3 (SelectItem expr (CompoundIdentifier c.id)) (SelectItem expr (CompoundIdentifier "
         "o.amount)) (SelectItem expr (Identifier i)) (FromItem (Table name=customers alias=c)) (FromItem "
         "(PathRelation alias=o at=i (CompoundIdentifier c.orders))) (FromItem (PathRelation alias=t (FieldAccess "
         "field=tags (Subscript index (CompoundIdentifier o.items) (Literal Number 0))))))"},
        {"select v, k from events e, unpivot e.payload as v at k",
         "(Select items=2 from=2 (SelectItem expr (Identifier v)) (SelectItem expr (Identifier k)) (FromItem (Table "
         "name=events alias=e)) (FromItem (PathRelation unpivot alias=v at=k (CompoundIdentifier e.payload))))"},
        // An unaliased table is known by its last name part; a join's relation too.
        // With subscripts the name can only be a path.
        {"select * from raw.events left join events.tags[0].ext as x on true, e.attrs a",
         "(Select items=1 from=2 (SelectItem wildcard) (FromItem (Table name=raw.events) (Join LEFT_JOIN on "
         "(PathRelation alias=x (FieldAccess field=ext (Subscript index (CompoundIdentifier events.tags) (Literal "
         "Number 0)))) (Literal True true))) (FromItem (Table name=e.attrs alias=a)))"},
        // A subquery in WHERE sees the FROM around it.
        {"select * from orders o where exists (select 1 from o.lines l where l.qty > 1)",
         "(Select items=1 from=1 where (SelectItem wildcard) (FromItem (Table name=orders alias=o)) (Exists (Query "
         "(Select items=1 from=1 where (SelectItem expr (Literal Number 1)) (FromItem (PathRelation alias=l "
         "(CompoundIdentifier o.lines))) (Binary > (CompoundIdentifier l.qty) (Literal Number 1))))))"},
        // The other side: qualified tables whose schema names no relation before them.
        {"select * from a.b c, d.e f, sales.orders",
         "(Select items=1 from=3 (SelectItem wildcard) (FromItem (Table name=a.b alias=c)) (FromItem (Table name=d.e "
         "alias=f)) (FromItem (Table name=sales.orders)))"},
        {"select * from c.orders o, c", "(Select items=1 from=2 (SelectItem wildcard) (FromItem (Table name=c.orders "
                                        "alias=o)) (FromItem (Table name=c)))"},
        // A relation of another SELECT is out of scope: the CTE's alias, a sibling
        // branch, and the select list (read before FROM).
        {"with x as (select * from t c) select * from u, c.orders",
         "(Select items=1 from=2 (SelectItem wildcard) (FromItem (Table name=u)) (FromItem (Table name=c.orders)))"},
        {"select (select count(*) from o.items) from orders o",
         "(Select items=1 from=1 (SelectItem expr (Subquery (Query (Select items=1 from=1 (SelectItem expr (Function "
         "count args=1 (Wildcard))) (FromItem (Table name=o.items)))))) (FromItem (Table name=orders alias=o)))"},
        // UNPIVOT before a name and an alias is PartiQL's; a table may still be named
        // unpivot, and UNPIVOT (...) after a relation is the standard operator.
        {"select * from unpivot u, t unpivot (v for k in (a, b))",
         "(Select items=1 from=2 (SelectItem wildcard) (FromItem (Table name=unpivot alias=u)) (FromItem (Unpivot "
         "value=v name=k columns=2 (Table name=t) (Identifier a) (Identifier b))))"},
        // Snowflake's AT (...) after a table is time travel.
        {"select * from t at (offset => -60) as a",
         "(Select items=1 from=1 (SelectItem wildcard) (FromItem (Table name=t time_travel=|AT| alias=a (NamedArgument "
         "name=offset => (Unary - (Literal Number 60))))))"},
    };
    for (const testing::BodyGolden& g : goldens) {
        EXPECT_EQ(fuzz::check_sql(g.sql), "") << g.sql;
        testing::expect_body_dump(g);
    }
    EXPECT_EQ(render(*must_parse("select * from t as x, x.arr[0].b as y, unpivot y as v at k").statements()[0]),
              "SELECT * FROM t AS x, x.arr[0].b AS y, UNPIVOT y AS v AT k");
    // The walk reaches the path's expressions.
    std::string order;
    testing::Parsed walked = must_parse("select a from t, t.b[c + 1].d as e");
    walk_expressions(*walked.statements()[0], [&](const Expr& e) {
        if (const Identifier* id = e.as<Identifier>()) order += id->ident.value;
        if (const CompoundIdentifier* id = e.as<CompoundIdentifier>()) order += render(*id);
        return true;
    });
    EXPECT_EQ(order, "at.bc");
    // AT needs the alias before it; a name after AT is required.
    EXPECT_EQ(testing::parse_error("select * from t as t, t.arr at i"),
              "sql parser error: expected ';' or end of input, found i at line 1 column 32");
    // Without subscripts, a dotted name whose first part is a table without an alias
    // reads as a table in a schema of that name too: an error that says how to write
    // either. With an alias on the table the dotted name is a table.
    for (const char* sql : {"select * from sales join sales.returns r on r.id = sales.id",
                            "select * from raw.events, events.attrs a", "select * from t, t.arr"}) {
        EXPECT_EQ(testing::parse_error(sql).rfind("sql parser error: ambiguous '", 0), 0u) << sql;
    }
    EXPECT_EQ(testing::parse_error("select * from sales join sales.returns r on r.id = sales.id"),
              "sql parser error: ambiguous 'sales.returns' (a table in the schema sales, or a path into the row of "
              "the table of that name before it) at line 1 column 26: give the table before it an alias, then "
              "write a path through the alias (FROM t AS a, a.items); with the alias the dotted name is a table");
    testing::expect_body_dump({"select * from sales s join sales.returns r on r.id = s.id",
                               "(Select items=1 from=1 (SelectItem wildcard) (FromItem (Table name=sales alias=s) (Join "
                               "JOIN on (Table name=sales.returns alias=r) (Binary = (CompoundIdentifier r.id) "
                               "(CompoundIdentifier s.id)))))"});
}

// Redshift's EXCLUDE after the select list names columns to leave out of all of it.
// After a star it is the star's (Snowflake, DuckDB); without parentheses it takes
// every plain name up to the end of the list, since a second copy of a column the
// star already holds (the other reading of `* EXCLUDE a, b`) is what no model means.
TEST(SqlReadings, SelectListExclude) {
    const testing::BodyGolden goldens[] = {
        {"select *, null as example exclude (a, b) from t",
         "(Select items=2 exclude()=a,b from=1 (SelectItem wildcard) (SelectItem aliased alias=example (Literal Null "
         "null)) (FromItem (Table name=t)))"},
        {"select a, b, c exclude b, c from t",
         "(Select items=3 exclude=b,c from=1 (SelectItem expr (Identifier a)) (SelectItem expr (Identifier b)) "
         "(SelectItem expr (Identifier c)) (FromItem (Table name=t)))"},
        {"select * exclude a, b from t",
         "(Select items=1 from=1 (SelectItem wildcard exclude=a,b) (FromItem (Table name=t)))"},
        {"select t.* exclude (a), u.b from t, u",
         "(Select items=2 from=2 (SelectItem qualified_wildcard qualifier=t exclude()=a) (SelectItem expr "
         "(CompoundIdentifier u.b)) (FromItem (Table name=t)) (FromItem (Table name=u)))"},
        // The other side: after an expression or an alias the star keeps the rest.
        {"select * exclude a, b + 1 from t",
         "(Select items=2 from=1 (SelectItem wildcard exclude=a) (SelectItem expr (Binary + (Identifier b) (Literal "
         "Number 1))) (FromItem (Table name=t)))"},
        {"select * exclude a, b as c from t",
         "(Select items=2 from=1 (SelectItem wildcard exclude=a) (SelectItem aliased alias=c (Identifier b)) (FromItem "
         "(Table name=t)))"},
        // EXCLUDE as a name: an alias before FROM or a comma, a call, a column.
        {"select a exclude, exclude(b), exclude from t",
         "(Select items=3 from=1 (SelectItem aliased alias=exclude (Identifier a)) (SelectItem expr (Function exclude "
         "args=1 (Identifier b))) (SelectItem expr (Identifier exclude)) (FromItem (Table name=t)))"},
    };
    for (const testing::BodyGolden& g : goldens) {
        EXPECT_EQ(fuzz::check_sql(g.sql), "") << g.sql;
        testing::expect_body_dump(g);
    }
    EXPECT_EQ(render(*must_parse("from t select a, b exclude (b)").statements()[0]), "FROM t SELECT a, b EXCLUDE (b)");
    EXPECT_EQ(testing::parse_error("select a exclude b + 1 from t"),
              "sql parser error: expected ';' or end of input, found '+' at line 1 column 20");
}

// A plain string continued by another on a later line, with only white space and
// comments between, is one literal (Postgres, Redshift, DuckDB); its text holds the
// parts as written, one per line. On one line, or after a prefixed string (E''), two
// strings stay an error.
TEST(SqlReadings, StringContinuedOnTheNextLine) {
    const testing::BodyGolden goldens[] = {
        {"select 'ab'\n  'cd' as x, f('a' -- note\n'b'\n\n'c') from t",
         "(Select items=2 from=1 (SelectItem aliased alias=x (Literal String 'ab'\n'cd')) (SelectItem expr (Function f "
         "args=1 (Literal String 'a'\n'b'\n'c'))) (FromItem (Table name=t)))"},
        {"select * from t where k in ('x'\n'y', 'z')",
         "(Select items=1 from=1 where (SelectItem wildcard) (FromItem (Table name=t)) (InList (Identifier k) (Literal "
         "String 'x'\n'y') (Literal String 'z')))"},
    };
    for (const testing::BodyGolden& g : goldens) {
        EXPECT_EQ(fuzz::check_sql(g.sql), "") << g.sql;
        testing::expect_body_dump(g);
    }
    EXPECT_EQ(render(*must_parse("select 'a' /* x */\n'b'").statements()[0]), "SELECT 'a'\n'b'");
    EXPECT_EQ(testing::parse_error("select 'a' /* x */ 'b'"),
              "sql parser error: expected ';' or end of input, found 'b' at line 1 column 20");
    EXPECT_EQ(testing::parse_error("select e'a'\n'b'"),
              "sql parser error: expected ';' or end of input, found 'b' at line 2 column 1");
    // A typed literal's string continues too, as in Postgres.
    testing::expect_body_dump({"select date '2024-01'\n'-01'",
                               "(Select items=1 (SelectItem expr (TypedString type=<date> '2024-01'\n'-01')))"});
}

// DuckDB's PIVOT (...) relation: several pivot columns each with its IN list, GROUP
// BY inside the parentheses, and trailing commas in the value lists.
TEST(SqlReadings, DuckDbPivotRelationClauses) {
    struct Case {
        const char* sql;
        const char* rendered;
    } cases[] = {
        {"from cities pivot (sum(population) for year in (2000, 2010, 2020) group by country)",
         "FROM cities PIVOT (sum(population) FOR year IN (2000, 2010, 2020) GROUP BY country)"},
        {"from cities pivot (sum(population) as total, count(population) as n for year in (2000, 2010) "
         "country in ('NL', 'US') group by name)",
         "FROM cities PIVOT (sum(population) AS total, count(population) AS n FOR year IN (2000, 2010) country IN "
         "('NL', 'US') GROUP BY name)"},
        {"select * from sales unpivot include nulls (amount for month in (jan, feb, mar,))",
         "SELECT * FROM sales UNPIVOT INCLUDE NULLS (amount FOR month IN (jan, feb, mar))"},
        {"select * from sales unpivot ((m1, m2) for quarter in ((jan, feb) as q1, (mar, apr) as q2,))",
         "SELECT * FROM sales UNPIVOT ((m1, m2) FOR quarter IN ((jan, feb) AS q1, (mar, apr) AS q2))"},
        // Snowflake's forms are unchanged.
        {"select * from t pivot (sum(v) for k in ('a', 'b') default on null (0)) as p",
         "SELECT * FROM t PIVOT (sum(v) FOR k IN ('a', 'b') DEFAULT ON NULL (0)) AS p"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fuzz::check_sql(c.sql), "") << c.sql;
        testing::Parsed tree = must_parse(c.sql);
        ASSERT_EQ(tree.statements().size(), 1u) << c.sql;
        EXPECT_EQ(render(*tree.statements()[0]), c.rendered) << c.sql;
    }
    // A second pivot column needs its own IN list; a lone comma is no list.
    EXPECT_EQ(testing::parse_error("from t pivot (sum(v) for a in (1) b)"),
              "sql parser error: expected IN, found ')' at line 1 column 36");
    EXPECT_EQ(testing::parse_error("from t pivot (sum(v) for a in (,))"),
              "sql parser error: expected an expression, found ',' at line 1 column 32");
}

// EXTRACT's other spellings: EXTRACT(part, x) (Snowflake) and DATE_PART(part FROM x)
// (Postgres) are the same node; DATE_PART(part, x) stays a plain call. TRIM(BOTH x)
// trims spaces.
TEST(SqlReadings, ExtractAndTrimSpellings) {
    const testing::BodyGolden goldens[] = {
        {"select extract(minute, t), extract('month', d), date_part(year from d), date_part('dow' from d), "
         "date_part('day', d)",
         "(Select items=5 (SelectItem expr (Extract comma field=minute (Identifier t))) (SelectItem expr (Extract comma "
         "field='month' (Identifier d))) (SelectItem expr (Extract date_part field=year (Identifier d))) (SelectItem "
         "expr (Extract date_part field='dow' (Identifier d))) (SelectItem expr (Function date_part args=2 (Literal "
         "String 'day') (Identifier d))))"},
        {"select trim(both ' x '), trim(leading s), trim(both 'x' from s), trim(s)",
         "(Select items=4 (SelectItem expr (Trim BOTH no_from (Literal String ' x '))) (SelectItem expr (Trim LEADING "
         "no_from (Identifier s))) (SelectItem expr (Trim BOTH chars (Literal String 'x') (Identifier s))) (SelectItem "
         "expr (Function trim args=1 (Identifier s))))"},
    };
    for (const testing::BodyGolden& g : goldens) {
        EXPECT_EQ(fuzz::check_sql(g.sql), "") << g.sql;
        testing::expect_body_dump(g);
    }
    EXPECT_EQ(render(*must_parse("select extract(minute, t), date_part(year from d), trim(both s)").statements()[0]),
              "SELECT EXTRACT(minute, t), DATE_PART(year FROM d), TRIM(BOTH s)");
    // A field written as a prefixed string (Postgres's E'') is kept as written: its
    // prefix and quotes are no part of a name.
    EXPECT_EQ(render(*must_parse("select extract(E'year' from d), extract(x'hour', t)").statements()[0]),
              "SELECT EXTRACT(E'year' FROM d), EXTRACT(x'hour', t)");
    EXPECT_EQ(testing::parse_error("select date_part(year from)"),
              "sql parser error: expected an expression, found ')' at line 1 column 27");
}

// ClickHouse's tuple element by position: plain digits written straight after the dot
// that follows an operand are a FieldAccess whose field is the digits (t.1 is an
// error elsewhere). A name that begins with digits stays a name part (t.3rd), a dot
// that begins an operand still begins a number (.5), and fractions, exponents or a
// space after the dot are no element.
TEST(SqlReadings, ClickHouseTupleElements) {
    const testing::BodyGolden goldens[] = {
        {"select arrayMap(p -> p.2, pairs) as s, tup.1, t.a.2 from t",
         "(Select items=3 from=1 (SelectItem aliased alias=s (Function arrayMap args=2 (Lambda params=p (FieldAccess "
         "field=2 (Identifier p))) (Identifier pairs))) (SelectItem expr (FieldAccess field=1 (Identifier tup))) "
         "(SelectItem expr (FieldAccess field=2 (CompoundIdentifier t.a))) (FromItem (Table name=t)))"},
        {"select arr[1].2, f(x).1, (a, b).1, (1).2, a.1::int, a.1[2] from t",
         "(Select items=6 from=1 (SelectItem expr (FieldAccess field=2 (Subscript index (Identifier arr) (Literal "
         "Number 1)))) (SelectItem expr (FieldAccess field=1 (Function f args=1 (Identifier x)))) (SelectItem expr "
         "(FieldAccess field=1 (Tuple items=2 (Identifier a) (Identifier b)))) (SelectItem expr (FieldAccess field=2 "
         "(Nested (Literal Number 1)))) (SelectItem expr (Cast :: type=<int> (FieldAccess field=1 (Identifier a)))) "
         "(SelectItem expr (Subscript index (FieldAccess field=1 (Identifier a)) (Literal Number 2))) (FromItem (Table "
         "name=t)))"},
        {"select t.3rd, .5, x.f.2.g from t",
         "(Select items=3 from=1 (SelectItem expr (CompoundIdentifier t.3rd)) (SelectItem expr (Literal Number .5)) "
         "(SelectItem expr (FieldAccess field=g (FieldAccess field=2 (CompoundIdentifier x.f)))) (FromItem (Table "
         "name=t)))"},
    };
    for (const testing::BodyGolden& g : goldens) {
        EXPECT_EQ(fuzz::check_sql(g.sql), "") << g.sql;
        testing::expect_body_dump(g);
    }
    EXPECT_EQ(render(*must_parse("select (x).3, p.2 from t").statements()[0]), "SELECT (x).3, p.2 FROM t");
    const struct {
        const char* sql;
        const char* error;
    } errors[] = {
        {"select t.1.5 from t", "sql parser error: expected ';' or end of input, found '.' at line 1 column 9"},
        {"select t.1e3 from t", "sql parser error: expected ';' or end of input, found '.' at line 1 column 9"},
        {"select t. 2 from t", "sql parser error: expected ';' or end of input, found '.' at line 1 column 9"},
        {"select t.0x1 from t", "sql parser error: expected ';' or end of input, found '.' at line 1 column 9"},
    };
    for (const auto& e : errors) EXPECT_EQ(testing::parse_error(e.sql), e.error) << e.sql;
}

// ClickHouse's [LEFT] ARRAY JOIN: a join whose relation is the list of arrays, each
// with its alias, and which takes no constraint. ARRAY is never a table alias before
// JOIN; any other word still is (arr JOIN u ON ...).
TEST(SqlReadings, ClickHouseArrayJoin) {
    const testing::BodyGolden goldens[] = {
        {"select k.id, n from keys as k array join range(3) as n",
         "(Select items=2 from=1 (SelectItem expr (CompoundIdentifier k.id)) (SelectItem expr (Identifier n)) "
         "(FromItem (Table name=keys alias=k) (Join ARRAY_JOIN (ArrayJoinRelation as=n (Function range args=1 (Literal "
         "Number 3))))))"},
        {"select tag, v from events left array join tags as tag, values as v where tag <> ''",
         "(Select items=2 from=1 where (SelectItem expr (Identifier tag)) (SelectItem expr (Identifier v)) (FromItem "
         "(Table name=events) (Join LEFT_ARRAY_JOIN (ArrayJoinRelation as=tag as=v (Identifier tags) (Identifier "
         "values)))) (Binary <> (Identifier tag) (Literal String '')))"},
        {"select * from t cross join o array join arr, e.nested x array join [1, 2] \"n\" left join u on u.k = x",
         "(Select items=1 from=1 (SelectItem wildcard) (FromItem (Table name=t) (Join CROSS_JOIN (Table name=o)) (Join "
         "ARRAY_JOIN (ArrayJoinRelation as=- as=x (Identifier arr) (CompoundIdentifier e.nested))) (Join ARRAY_JOIN "
         "(ArrayJoinRelation as=\"n\" (Array elements=2 (Literal Number 1) (Literal Number 2)))) (Join LEFT_JOIN on "
         "(Table name=u) (Binary = (CompoundIdentifier u.k) (Identifier x)))))"},
        // Any other word before JOIN is the table's alias.
        {"select * from t arr join u on arr.k = u.k, v array_ join w",
         "(Select items=1 from=2 (SelectItem wildcard) (FromItem (Table name=t alias=arr) (Join JOIN on (Table name=u) "
         "(Binary = (CompoundIdentifier arr.k) (CompoundIdentifier u.k)))) (FromItem (Table name=v alias=array_) (Join "
         "JOIN (Table name=w))))"},
    };
    for (const testing::BodyGolden& g : goldens) {
        EXPECT_EQ(fuzz::check_sql(g.sql), "") << g.sql;
        testing::expect_body_dump(g);
    }
    EXPECT_EQ(render(*must_parse("select * from t array join a b, c left array join d").statements()[0]),
              "SELECT * FROM t ARRAY JOIN a AS b, c LEFT ARRAY JOIN d");
    const struct {
        const char* sql;
        const char* error;
    } errors[] = {
        {"select * from t array join", "sql parser error: expected an expression, found end of input at line 1 column 27"},
        {"select * from t array join a on true",
         "sql parser error: expected ';' or end of input, found on at line 1 column 30"},
        {"select * from t array left join u", "sql parser error: expected ';' or end of input, found array at line 1 column 17"},
        {"select * from t left array u", "sql parser error: expected ';' or end of input, found left at line 1 column 17"},
    };
    for (const auto& e : errors) EXPECT_EQ(testing::parse_error(e.sql), e.error) << e.sql;
}

}  // namespace
}  // namespace vesk::sql
