#pragma once
// The syntax tree of parsed SQL.
//
// Every node lives in the arena of the SyntaxTree that parsed it and is never
// destroyed on its own. Texts are std::string_view into the parsed source text
// (or, rarely, into the arena), so the source text must outlive the tree.
//
// Every node carries `pos`, the line and column where its source text begins (both
// from 1; lines split at LF, columns counted in characters). Pointers that may be
// absent are null; lists are NodeList views that are empty when absent.
//
// Fields are read directly; a node's kind is `kind`, and `as<T>()` gives the node as
// its concrete type or null.

#include <cstdint>
#include <string_view>

namespace vesk::sql {

struct Pos {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    friend bool operator==(const Pos&, const Pos&) = default;
};

// A read-only array view of arena storage.
template <typename T>
class NodeList {
public:
    constexpr NodeList() = default;
    constexpr NodeList(const T* items, std::uint32_t size) : items_(items), size_(size) {}

    const T* begin() const noexcept { return items_; }
    const T* end() const noexcept { return items_ + size_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const T& operator[](std::size_t i) const noexcept { return items_[i]; }
    const T& front() const noexcept { return items_[0]; }
    const T& back() const noexcept { return items_[size_ - 1]; }

private:
    const T* items_ = nullptr;
    std::uint32_t size_ = 0;
};

// How an identifier was quoted in the source.
enum class QuoteStyle : std::uint8_t {
    None,      // plain word
    Double,    // "name"
    Backtick,  // `name`
    Single,    // 'name' (a key in a brace struct literal, or a column alias: AS 'name')
};

// One identifier: its value as written with the quotes removed (a doubled quote
// inside stands for one), its quote style and where it begins.
struct Ident {
    std::string_view value;
    Pos pos;
    QuoteStyle quote = QuoteStyle::None;
    bool empty() const noexcept { return pos.line == 0; }  // an absent optional identifier
};

// A dotted name: one or more identifiers.
using ObjectName = NodeList<Ident>;

enum class NodeKind : std::uint8_t {
    // Statements and queries.
    Statement,
    Query,
    Cte,
    InlineFunction,  // Trino's WITH FUNCTION, beside the CTEs: not an expression
    // Query bodies.
    Select,
    ParenQuery,
    SetOperation,
    Values,
    PivotStatement,
    UnpivotStatement,
    // Parts of a SELECT.
    SelectItem,
    FromItem,
    Join,
    OrderByItem,
    NamedWindow,
    WindowSpec,
    LateralView,
    PipeOperator,
    // Relations.
    TableRelation,
    DerivedRelation,
    NestedJoinRelation,
    UnnestRelation,
    FunctionRelation,
    ValuesRelation,
    PivotRelation,
    UnpivotRelation,
    MatchRecognizeRelation,
    PathRelation,
    ArrayJoinRelation,
    // Expressions; every kind from Identifier on is an Expr.
    Identifier,
    CompoundIdentifier,
    Nested,
    Literal,
    PositionalColumn,
    Unary,
    Binary,
    Case,
    IsCheck,
    IsDistinctFrom,
    InList,
    InSubquery,
    InUnnest,
    InValue,
    Between,
    Like,
    Exists,
    Subquery,
    Function,
    Cast,
    Tuple,
    Wildcard,
    QualifiedWildcard,
    NamedArgument,
    Interval,
    TypedString,
    Extract,
    Substring,
    Position,
    Trim,
    AtTimeZone,
    Collate,
    Array,
    Subscript,
    FieldAccess,
    Struct,
    Map,
    Lambda,
    JsonPath,
    Quantified,
    GroupingSets,
    Rollup,
    Cube,
    ListComprehension,
    ObjectReference,
    JsonKeyValue,
    DatePart,
    CustomOperator,
};

constexpr bool is_expr_kind(NodeKind kind) noexcept { return kind >= NodeKind::Identifier; }

// The name of a node kind, as the tree dump writes it ("Select", "Binary", ...).
std::string_view node_kind_name(NodeKind kind) noexcept;

struct Node {
    NodeKind kind{};
    Pos pos;

    template <typename T>
    const T* as() const noexcept {
        return kind == T::kKind ? static_cast<const T*>(this) : nullptr;
    }
    template <typename T>
    bool is() const noexcept {
        return kind == T::kKind;
    }
};

struct Expr : Node {};
struct QueryBody : Node {};
struct Relation : Node {};

template <NodeKind K, typename Base>
struct NodeOf : Base {
    static constexpr NodeKind kKind = K;
    NodeOf() { this->kind = K; }
};

struct Query;
struct TableAlias;
struct TableSample;
struct DataType;
struct WindowSpec;
struct OrderByItem;
struct FromItem;
struct SelectItem;
struct Join;
struct NamedWindow;
struct LateralView;
struct PipeOperator;

// ---------------------------------------------------------------------------
// Statements and queries

// One statement. A query statement holds its query; any other statement (INSERT,
// CREATE, UPDATE, ...) is kept as its source text only, from its first token through
// its last.
struct Statement : NodeOf<NodeKind::Statement, Node> {
    const Query* query = nullptr;
    std::string_view text;  // the source text of a non-query statement
    bool is_query() const noexcept { return query != nullptr; }
};

enum class SortOrder : std::uint8_t { None, Asc, Desc };
enum class NullsOrder : std::uint8_t { None, First, Last };

enum class CteMaterialization : std::uint8_t { Default, Materialized, NotMaterialized };

// Postgres, after a recursive CTE's query: SEARCH DEPTH | BREADTH FIRST BY columns
// SET sequence_column.
struct CteSearch {
    bool depth_first = false;  // DEPTH (else BREADTH)
    NodeList<Ident> by;
    Ident set;
};

// Postgres, after a recursive CTE's query (and its SEARCH): CYCLE columns SET
// mark_column [TO value DEFAULT value] USING path_column.
struct CteCycle {
    NodeList<Ident> columns;
    Ident set;
    const Expr* mark_value = nullptr;  // TO value; with mark_default, or neither
    const Expr* mark_default = nullptr;
    Ident path;
};

struct Cte : NodeOf<NodeKind::Cte, Node> {  // pos: the start of the name
    Ident name;
    NodeList<Ident> columns;  // name (a, b) AS (...)
    std::string_view max_recursion_level;  // Databricks: name MAX RECURSION LEVEL n AS (...): n as written
    CteMaterialization materialization = CteMaterialization::Default;
    bool no_as = false;  // Snowflake, Databricks: name (SELECT ...) without AS
    const Query* query = nullptr;
    const CteSearch* search = nullptr;
    const CteCycle* cycle = nullptr;
};

struct InlineFunction;

struct With {
    Pos pos;  // the WITH keyword
    bool recursive = false;
    NodeList<const InlineFunction*> functions;  // Trino: WITH FUNCTION f(...) RETURNS t RETURN e, before the CTEs
    NodeList<const Cte*> ctes;
    // Trino's own spelling after functions: WITH FUNCTION ... WITH [RECURSIVE] c AS (...);
    // `recursive` is then the second WITH's.
    bool ctes_after_with = false;
};

struct Fetch {
    bool next = false;  // FETCH NEXT (else FIRST)
    bool bare = false;  // FETCH n ROWS ONLY, without FIRST or NEXT (Snowflake)
    const Expr* quantity = nullptr;
    bool percent = false;
    bool row = false;  // ROW (else ROWS)
    bool no_rows = false;  // Snowflake: neither ROW nor ROWS written (FETCH 5, FETCH FIRST 5 ONLY)
    bool with_ties = false;  // WITH TIES (else ONLY)
    bool no_only = false;  // Snowflake: neither ONLY nor WITH TIES written (FETCH FIRST 5 ROWS)
};

enum class OffsetRows : std::uint8_t { None, Row, Rows };

// LIMIT, OFFSET and FETCH as written. `limit_comma` is LIMIT offset, count.
struct LimitClause {
    const Expr* limit = nullptr;
    bool limit_all = false;  // LIMIT ALL
    const Expr* offset = nullptr;
    OffsetRows offset_rows = OffsetRows::None;
    bool offset_first = false;  // OFFSET written before LIMIT
    bool limit_comma = false;
    // DuckDB's share of the rows: LIMIT 10% ("%") or LIMIT 10 PERCENT ("PERCENT").
    std::string_view limit_percent;
    const Fetch* fetch = nullptr;
};

// Postgres's locking clause: FOR UPDATE | NO KEY UPDATE | SHARE | KEY SHARE
// [OF table, ...] [NOWAIT | SKIP LOCKED].
enum class LockStrength : std::uint8_t { Update, NoKeyUpdate, Share, KeyShare };
enum class LockWait : std::uint8_t { None, Nowait, SkipLocked };
struct LockingClause {
    LockStrength strength = LockStrength::Update;
    NodeList<ObjectName> of;  // the tables named after OF
    LockWait wait = LockWait::None;
};

struct Query : NodeOf<NodeKind::Query, Node> {
    const With* with = nullptr;
    const QueryBody* body = nullptr;
    bool order_by_all = false;  // ORDER BY ALL [ASC|DESC] [NULLS FIRST|LAST]
    SortOrder order_by_all_order = SortOrder::None;
    NullsOrder order_by_all_nulls = NullsOrder::None;
    NodeList<const OrderByItem*> order_by;
    // Hive and Spark: CLUSTER BY, DISTRIBUTE BY and SORT BY, in this order after ORDER BY.
    NodeList<const Expr*> cluster_by;
    NodeList<const Expr*> distribute_by;
    NodeList<const OrderByItem*> sort_by;
    const TableSample* sample = nullptr;  // DuckDB: USING SAMPLE, after the whole query's FROM
    bool sample_after_limit = false;  // USING SAMPLE written after LIMIT / OFFSET / FETCH
    const LimitClause* limit = nullptr;
    // Locking clauses, in order; written after LIMIT / OFFSET / FETCH (and a USING
    // SAMPLE there), or before them when `locking_before_limit`.
    NodeList<LockingClause> locking;
    bool locking_before_limit = false;
    // BigQuery's pipe syntax: each "|> operator" applied in turn to everything before it.
    NodeList<const PipeOperator*> pipes;
    bool has_order_by() const noexcept { return order_by_all || !order_by.empty(); }
};

// ---------------------------------------------------------------------------
// Query bodies

// A parenthesised query used as a body: never flattened into its parent.
struct ParenQuery : NodeOf<NodeKind::ParenQuery, QueryBody> {
    const Query* query = nullptr;
};

enum class SetOperator : std::uint8_t { Union, Intersect, Except, Minus };
enum class SetQuantifier : std::uint8_t { None, All, Distinct, ByName, AllByName, DistinctByName };

// BigQuery's column matching before a set operator, as written: INNER, LEFT [OUTER],
// FULL [OUTER], OUTER (UNION ALL etc. then match columns by name).
enum class SetSide : std::uint8_t { None, Inner, Left, LeftOuter, Full, FullOuter, Outer };

// left OP right; chains are left-deep, INTERSECT binding tighter than the others.
struct SetOperation : NodeOf<NodeKind::SetOperation, QueryBody> {
    SetOperator op = SetOperator::Union;
    SetQuantifier quantifier = SetQuantifier::None;
    SetSide side = SetSide::None;
    bool corresponding = false;  // BigQuery: [STRICT] CORRESPONDING after the quantifier
    bool strict = false;
    // BY NAME ON (a, b) or CORRESPONDING BY (a, b): the columns matched.
    NodeList<Ident> match_columns;
    const QueryBody* left = nullptr;
    const QueryBody* right = nullptr;
};

struct Values : NodeOf<NodeKind::Values, QueryBody> {
    bool row_keyword = false;  // VALUES ROW(...), ROW(...)
    bool parenthesized = true;  // VALUES (1), (2) (else VALUES 1, 2)
    NodeList<NodeList<const Expr*>> rows;
    // Spark's and Databricks' VALUES as a query of its own may name itself and its
    // columns: VALUES (1, 2) AS t(a, b). In FROM the alias is the ValuesRelation's.
    const TableAlias* alias = nullptr;
};

struct PivotValue;
struct PivotOn;

// DuckDB's PIVOT statement, a query of its own: PIVOT source [ON columns] [USING
// aggregates] [GROUP BY rows]; ORDER BY and LIMIT after it belong to the Query. The
// rows it gives are aggregates, never the source's rows passed through.
struct PivotStatement : NodeOf<NodeKind::PivotStatement, QueryBody> {
    bool wider = false;  // written PIVOT_WIDER
    const Relation* source = nullptr;
    NodeList<PivotOn> on;
    NodeList<PivotValue> using_values;  // USING aggregate [AS alias], ...
    NodeList<const Expr*> group_by;
};

// DuckDB's UNPIVOT statement: UNPIVOT source ON columns [INTO NAME name VALUE value,
// ...]. An ON entry is a column, a COLUMNS(...) expression or a parenthesised group
// with an alias: (jan, feb) AS q1.
struct UnpivotStatement : NodeOf<NodeKind::UnpivotStatement, QueryBody> {
    bool longer = false;  // written PIVOT_LONGER
    const Relation* source = nullptr;
    NodeList<PivotValue> on;
    bool into = false;  // INTO NAME ... VALUE ... written
    Ident name_column;
    NodeList<Ident> value_columns;
};

enum class DistinctKind : std::uint8_t { None, All, Distinct, DistinctOn };
// BigQuery's SELECT AS STRUCT and SELECT AS VALUE.
enum class SelectAs : std::uint8_t { None, Struct, Value };

struct Top {
    const Expr* quantity = nullptr;
    bool parens = false;
    bool percent = false;
    bool with_ties = false;
};

struct Into {
    bool temporary = false;  // TEMPORARY / TEMP
    std::string_view temporary_word;
    bool unlogged = false;
    bool table = false;
    ObjectName name;
};

enum class GroupByKind : std::uint8_t { None, All, Exprs };

struct GroupBy {
    GroupByKind kind = GroupByKind::None;
    bool distinct = false;  // Postgres: GROUP BY DISTINCT a, ROLLUP (b) drops repeated grouping sets
    NodeList<const Expr*> exprs;
    const Expr* grouping_sets = nullptr;  // Hive: GROUP BY a, b GROUPING SETS ((a), (b))
    bool with_rollup = false;  // GROUP BY a WITH ROLLUP
    bool with_cube = false;
    bool with_totals = false;
};

// A hierarchical query: START WITH condition CONNECT BY [NOCYCLE] conditions, in
// either order. PRIOR inside the conditions is a Unary over its operand.
struct ConnectBy {
    const Expr* start_with = nullptr;
    bool start_first = false;  // START WITH written before CONNECT BY
    bool nocycle = false;
    NodeList<const Expr*> conditions;  // comma-separated conditions, usually one
};

// pos: the SELECT keyword, or the FROM keyword of a FROM-first query
// ("FROM t SELECT a", or just "FROM t", which selects every column).
struct Select : NodeOf<NodeKind::Select, QueryBody> {
    bool from_first = false;  // FROM written before SELECT; the projection is empty when SELECT is left out
    DistinctKind distinct = DistinctKind::None;
    NodeList<const Expr*> distinct_on;
    SelectAs select_as = SelectAs::None;
    const Top* top = nullptr;
    NodeList<const SelectItem*> projection;
    // Redshift: SELECT a, b, c EXCLUDE (b) drops the named columns from the whole
    // list; after a star the list is the star's own (WildcardOptions).
    NodeList<ObjectName> exclude;
    bool exclude_parens = false;
    // Hive and Spark: SELECT TRANSFORM (a, b) USING 'script' [AS (x, y)]; the one
    // projection item is the TRANSFORM (...) call.
    const Expr* transform_script = nullptr;
    NodeList<Ident> transform_columns;
    NodeList<const DataType*> transform_column_types;  // AS (x INT, y STRING): one per column, or none
    bool transform_columns_parens = false;
    // ROW FORMAT ... and RECORDWRITER '...' before USING, ROW FORMAT ... and
    // RECORDREADER '...' after the columns: source text as written, or empty.
    std::string_view transform_input;
    std::string_view transform_output;
    const Into* into = nullptr;
    NodeList<const FromItem*> from;
    bool from_trailing_comma = false;  // Snowflake: FROM a, b, WHERE ...
    NodeList<const LateralView*> lateral_views;
    const ConnectBy* connect_by = nullptr;
    bool connect_by_before_where = false;  // the hierarchical clause written before WHERE
    const Expr* where = nullptr;
    GroupBy group_by;
    const Expr* having = nullptr;
    NodeList<const NamedWindow*> windows;
    const Expr* qualify = nullptr;
    bool qualify_before_window = false;  // QUALIFY written before WINDOW
};

// ---------------------------------------------------------------------------
// Parts of a SELECT

struct ReplaceItem {
    const Expr* expr = nullptr;
    Ident name;
};
struct RenameItem {
    Ident from;
    Ident to;
};

// The modifiers of a star: * EXCLUDE (...), EXCEPT (...), REPLACE (...), RENAME (...),
// ILIKE '...' (DuckDB also LIKE, NOT LIKE, NOT ILIKE, GLOB, SIMILAR TO, NOT SIMILAR
// TO). Nothing reads them; they parse, render and walk.
struct WildcardOptions {
    const Expr* ilike = nullptr;  // the pattern
    std::string_view pattern_words;  // "LIKE", "NOT ILIKE", "GLOB", ...; empty for ILIKE
    bool exclude_parens = false;
    NodeList<ObjectName> exclude;
    NodeList<ObjectName> except;
    bool replace_parens = false;
    NodeList<ReplaceItem> replace;
    bool rename_parens = false;
    NodeList<RenameItem> rename;
};

enum class SelectItemKind : std::uint8_t { Wildcard, QualifiedWildcard, Expr, AliasedExpr };

struct SelectItem : NodeOf<NodeKind::SelectItem, Node> {
    SelectItemKind item_kind = SelectItemKind::Expr;
    const Expr* expr = nullptr;  // Expr and AliasedExpr
    Ident alias;  // AliasedExpr
    NodeList<Ident> alias_columns;  // AliasedExpr with several names, Spark's explode(m) AS (k, v); alias is then empty
    ObjectName qualifier;  // QualifiedWildcard: the name before ".*" (empty when base is set)
    // QualifiedWildcard after an expression that yields a struct, BigQuery's
    // f(x).*, a[0].*, (x).*, s.arr[0].field.*: every field of that value. Null for
    // the name-qualified t.* and t.col.*, which keep their name in qualifier.
    const Expr* base = nullptr;
    Pos star;  // Wildcard and QualifiedWildcard: the star
    const WildcardOptions* options = nullptr;
};

// A relation followed by its joins: one entry of a comma-separated FROM list.
struct FromItem : NodeOf<NodeKind::FromItem, Node> {
    const Relation* relation = nullptr;
    NodeList<const Join*> joins;
};

enum class JoinOperator : std::uint8_t {
    Join,          // JOIN
    Inner,         // INNER JOIN
    Left,          // LEFT JOIN
    LeftOuter,     // LEFT OUTER JOIN
    Right,         // RIGHT JOIN
    RightOuter,    // RIGHT OUTER JOIN
    Full,          // FULL JOIN
    FullOuter,     // FULL OUTER JOIN
    Cross,         // CROSS JOIN
    CrossApply,    // CROSS APPLY
    OuterApply,    // OUTER APPLY
    Semi,          // SEMI JOIN
    LeftSemi,      // LEFT SEMI JOIN
    RightSemi,     // RIGHT SEMI JOIN
    Anti,          // ANTI JOIN
    LeftAnti,      // LEFT ANTI JOIN
    RightAnti,     // RIGHT ANTI JOIN
    StraightJoin,  // STRAIGHT_JOIN
    AsOf,          // ASOF JOIN
    AsOfLeft,      // ASOF LEFT JOIN
    Positional,    // POSITIONAL JOIN
    AsOfRight,     // ASOF RIGHT JOIN
    AsOfFull,      // ASOF FULL JOIN
    AsOfSemi,      // ASOF SEMI JOIN
    AsOfAnti,      // ASOF ANTI JOIN
    AsOfLeftOuter,   // ASOF LEFT OUTER JOIN
    AsOfRightOuter,  // ASOF RIGHT OUTER JOIN
    AsOfFullOuter,   // ASOF FULL OUTER JOIN
    ArrayJoin,       // ARRAY JOIN (ClickHouse)
    LeftArrayJoin,   // LEFT ARRAY JOIN
};

// The keywords of a join operator as the renderer writes them ("LEFT OUTER JOIN").
std::string_view join_operator_text(JoinOperator op) noexcept;
// Whether the operator takes a constraint (ON, USING or NATURAL). CROSS JOIN, the
// APPLY forms, POSITIONAL JOIN and ARRAY JOIN do not.
bool join_takes_constraint(JoinOperator op) noexcept;
// Whether the operator is one of DuckDB's ASOF joins (which may take MATCH_CONDITION).
bool is_asof_join(JoinOperator op) noexcept;

enum class JoinConstraint : std::uint8_t { None, On, Using, Natural };

struct Join : NodeOf<NodeKind::Join, Node> {  // pos: the first keyword of the operator
    JoinOperator op = JoinOperator::Join;
    JoinConstraint constraint = JoinConstraint::None;
    const Relation* relation = nullptr;
    const Expr* on = nullptr;  // constraint On
    NodeList<ObjectName> using_columns;  // constraint Using
    const Expr* match_condition = nullptr;  // ASOF ... MATCH_CONDITION (...)
    bool directed = false;  // Snowflake's INNER DIRECTED JOIN, LEFT OUTER DIRECTED JOIN, ...
};


struct OrderByItem : NodeOf<NodeKind::OrderByItem, Node> {
    const Expr* expr = nullptr;
    std::string_view using_operator;  // Postgres: ORDER BY x USING < (then no ASC / DESC)
    SortOrder order = SortOrder::None;
    NullsOrder nulls = NullsOrder::None;
};

enum class FrameUnits : std::uint8_t { Rows, Range, Groups };
enum class FrameBoundKind : std::uint8_t { UnboundedPreceding, Preceding, CurrentRow, Following, UnboundedFollowing };
enum class FrameExclude : std::uint8_t { None, CurrentRow, Group, Ties, NoOthers };

struct FrameBound {
    FrameBoundKind kind = FrameBoundKind::CurrentRow;
    const Expr* offset = nullptr;  // Preceding and Following
};

struct WindowFrame {
    FrameUnits units = FrameUnits::Rows;
    bool between = false;
    FrameBound start;
    FrameBound end;  // when `between`
    FrameExclude exclude = FrameExclude::None;
};

// The inside of OVER (...) or of WINDOW w AS (...).
struct WindowSpec : NodeOf<NodeKind::WindowSpec, Node> {
    Ident base;  // an existing window named first: OVER (w ORDER BY x)
    NodeList<const Expr*> partition_by;
    NodeList<const OrderByItem*> order_by;
    const WindowFrame* frame = nullptr;
};

// WINDOW name AS (spec) or WINDOW name AS other.
struct NamedWindow : NodeOf<NodeKind::NamedWindow, Node> {
    Ident name;
    const WindowSpec* spec = nullptr;  // null when defined as another window's name
    Ident reference;
};

// Hive's LATERAL VIEW [OUTER] f(...) table AS col, ...
struct LateralView : NodeOf<NodeKind::LateralView, Node> {
    bool outer = false;
    const Expr* call = nullptr;
    Ident table_alias;
    NodeList<Ident> column_aliases;
    bool as_keyword = false;
};

// ---------------------------------------------------------------------------
// Relations

struct TableAlias {
    Ident name;  // empty only for Postgres's f(x) AS (a int, b text)
    NodeList<Ident> columns;
    // Postgres's column definition list after a function call: AS t(a int, b text);
    // one type per column, or empty when the columns have none.
    NodeList<const DataType*> column_types;
};

enum class SampleKind : std::uint8_t { None, TableSample, Sample, UsingSample };

// TABLESAMPLE method (args) [REPEATABLE (seed)], or SAMPLE (...) as written.
struct TableSample {
    SampleKind keyword = SampleKind::TableSample;
    Ident method;  // BERNOULLI, SYSTEM, ROW, BLOCK, ... (may be absent)
    NodeList<const Expr*> args;
    bool parens = true;
    std::string_view unit;  // PERCENT / ROWS after the quantity, as written
    const Expr* seed = nullptr;  // REPEATABLE (n) / SEED (n)
    std::string_view seed_word;
    bool bucket = false;  // Hive: TABLESAMPLE (BUCKET x OUT OF y [ON e]); args are x, y [, e]
};

// FOR SYSTEM_TIME AS OF expr, and the like.
struct TimeTravel {
    std::string_view words;  // "FOR SYSTEM_TIME AS OF", "FOR TIMESTAMP AS OF", "VERSION AS OF", "AT", "BEFORE", ...
    const Expr* expr = nullptr;  // the point in time
    bool parens = false;  // AT(...) / BEFORE(...): the argument is a named argument in parentheses
};

// A named table, or a table-function call when `has_args`: __ref('x').
struct TableRelation : NodeOf<NodeKind::TableRelation, Relation> {
    bool stream = false;  // Databricks: FROM STREAM live.events, STREAM read_files(...)
    ObjectName name;
    bool has_args = false;
    NodeList<const Expr*> args;
    bool with_ordinality = false;  // Postgres: generate_series(1, 3) WITH ORDINALITY
    // Snowflake: CHANGES (INFORMATION => ...) AT (...) | BEFORE (...) [END (...)]: the
    // argument of CHANGES, then the time travel, then END's argument.
    const Expr* changes = nullptr;
    const TimeTravel* time_travel = nullptr;
    const Expr* changes_end = nullptr;
    const TableAlias* alias = nullptr;
    const TableSample* sample = nullptr;
    NodeList<const Expr*> hints;  // WITH (NOLOCK)
};

struct DerivedRelation : NodeOf<NodeKind::DerivedRelation, Relation> {
    bool lateral = false;
    const Query* query = nullptr;
    const TableAlias* alias = nullptr;
    const TableSample* sample = nullptr;
};

// A parenthesised join used as a relation: (a JOIN b ON ...).
struct NestedJoinRelation : NodeOf<NodeKind::NestedJoinRelation, Relation> {
    const FromItem* inner = nullptr;
    const TableAlias* alias = nullptr;
};

struct UnnestRelation : NodeOf<NodeKind::UnnestRelation, Relation> {
    NodeList<const Expr*> exprs;
    bool with_ordinality = false;
    const TableAlias* alias = nullptr;
    bool with_offset = false;
    Ident offset_alias;
    bool offset_as = false;  // WITH OFFSET AS name
};

// LATERAL f(...), TABLE(f(...)) and the like.
struct FunctionRelation : NodeOf<NodeKind::FunctionRelation, Relation> {
    bool lateral = false;
    bool table_keyword = false;  // TABLE(expr)
    const Expr* call = nullptr;
    bool with_ordinality = false;
    const TableAlias* alias = nullptr;
    const TableSample* sample = nullptr;  // after TABLE(...) only
};

// VALUES used directly as a relation, without parentheses.
struct ValuesRelation : NodeOf<NodeKind::ValuesRelation, Relation> {
    const Values* values = nullptr;
    const TableAlias* alias = nullptr;
};

struct PivotValue {
    const Expr* expr = nullptr;
    Ident alias;
    // BigQuery's UNPIVOT label written as a number ((a, b) AS 1): alias holds the
    // number's text as written, with quote None. A string label ('x') is an alias
    // with quote Single.
    bool number_label = false;
};

// One column of DuckDB's PIVOT statement: ON expr [IN (value [AS name], ...)].
struct PivotOn {
    const Expr* expr = nullptr;
    bool in = false;  // IN (...) written
    NodeList<PivotValue> values;
};

// source PIVOT (aggregates FOR column IN (values)) [alias]
struct PivotRelation : NodeOf<NodeKind::PivotRelation, Relation> {
    const Relation* source = nullptr;
    NodeList<PivotValue> aggregates;
    NodeList<const Expr*> for_columns;  // one, or a parenthesised list
    bool for_parens = false;
    NodeList<PivotValue> values;
    bool any_values = false;  // IN (ANY [ORDER BY ...])
    NodeList<const OrderByItem*> any_order_by;
    const Query* values_query = nullptr;  // IN (SELECT ...)
    const Expr* default_on_null = nullptr;
    NodeList<PivotOn> more_for;  // DuckDB: FOR a IN (...) b IN (...), the columns after the first
    NodeList<const Expr*> group_by;  // DuckDB: GROUP BY inside the parentheses
    const TableAlias* alias = nullptr;
};

// source UNPIVOT [INCLUDE|EXCLUDE NULLS] (value FOR name IN (columns)) [alias]
struct UnpivotRelation : NodeOf<NodeKind::UnpivotRelation, Relation> {
    const Relation* source = nullptr;
    std::string_view nulls;  // "INCLUDE NULLS" / "EXCLUDE NULLS" or empty
    NodeList<Ident> value_columns;
    bool value_parens = false;
    NodeList<Ident> name_columns;
    bool name_parens = false;
    NodeList<PivotValue> columns;  // each an expression (a column or a tuple) and an alias
    const TableAlias* alias = nullptr;
};

// PartiQL navigation into a SUPER (or array) value of a relation before it in the
// same FROM clause, iterating over its elements (Redshift, and BigQuery's implicit
// unnest): `FROM customers c, c.orders o`, `c.orders[0].items AS i`, `c.tags AS tag
// AT idx`. With `unpivot`, UNPIVOT iterates over an object's attributes: `UNPIVOT
// c.attrs AS value AT key`. `path` is the navigation as an expression (a
// CompoundIdentifier, or Subscript / FieldAccess over one); it never names a table.
struct PathRelation : NodeOf<NodeKind::PathRelation, Relation> {
    bool unpivot = false;
    const Expr* path = nullptr;
    const TableAlias* alias = nullptr;
    Ident at;  // AT name: the element's index, or the attribute's key
};

// One array of ClickHouse's [LEFT] ARRAY JOIN: the expression and its alias (empty
// when it has none).
struct ArrayJoinItem {
    const Expr* expr = nullptr;
    Ident alias;
};

// What ClickHouse's [LEFT] ARRAY JOIN unrolls: arrays of the row before it, each
// under its alias (`ARRAY JOIN tags AS tag, range(3) AS n`). The arrays are
// expressions over the relations before the join, never tables, even when one is a
// plain name. Only ever the relation of a Join whose op is ArrayJoin or LeftArrayJoin.
struct ArrayJoinRelation : NodeOf<NodeKind::ArrayJoinRelation, Relation> {
    NodeList<ArrayJoinItem> items;
};

// A row pattern of MATCH_RECOGNIZE, a small regular expression over symbols. Not an
// expression: nothing in it is walked; it renders in one canonical spelling.
enum class PatternKind : std::uint8_t {
    Symbol,       // A
    Anchor,       // ^ or $
    Concat,       // A B C (items)
    Alternation,  // A | B (items)
    Group,        // ( inner ), possibly empty
    Exclusion,    // {- inner -}
    Permute,      // PERMUTE(A, B) (items)
    Quantified,   // inner followed by *, +, ?, {n}, {n,}, {,m} or {n,m}, and ? when reluctant
};

struct PatternTerm {
    PatternKind kind = PatternKind::Symbol;
    Ident symbol;  // Symbol
    char anchor = 0;  // Anchor: '^' or '$'
    const PatternTerm* inner = nullptr;  // Group (null when empty), Exclusion, Quantified
    NodeList<const PatternTerm*> items;  // Concat, Alternation, Permute
    char quantifier = 0;  // Quantified: '*', '+', '?' or '{'
    std::string_view min;  // '{': the bounds as written (either may be empty)
    std::string_view max;
    bool comma = false;  // '{': a comma between the bounds
    bool reluctant = false;
};

enum class RowsPerMatch : std::uint8_t { None, OneRow, AllRows, AllRowsShowEmpty, AllRowsOmitEmpty, AllRowsWithUnmatched };
enum class SkipTo : std::uint8_t { None, PastLastRow, NextRow, FirstSymbol, LastSymbol, Symbol };

struct Measure {
    std::string_view semantics;  // "FINAL", "RUNNING" or empty
    const Expr* expr = nullptr;
    Ident alias;
};

struct SubsetDefinition {
    Ident name;
    NodeList<Ident> symbols;
};

struct SymbolDefinition {
    Ident symbol;
    const Expr* condition = nullptr;
};

// source MATCH_RECOGNIZE ( [PARTITION BY ...] [ORDER BY ...] [MEASURES ...]
//   [ONE ROW PER MATCH | ALL ROWS PER MATCH [...]] [AFTER MATCH SKIP ...]
//   PATTERN (...) [SUBSET ...] [DEFINE ...] ) [alias]
struct MatchRecognizeRelation : NodeOf<NodeKind::MatchRecognizeRelation, Relation> {
    const Relation* source = nullptr;
    NodeList<const Expr*> partition_by;
    NodeList<const OrderByItem*> order_by;
    NodeList<Measure> measures;
    RowsPerMatch rows_per_match = RowsPerMatch::None;
    SkipTo skip = SkipTo::None;
    Ident skip_symbol;  // FirstSymbol, LastSymbol and Symbol
    const PatternTerm* pattern = nullptr;
    NodeList<SubsetDefinition> subsets;
    NodeList<SymbolDefinition> definitions;
    const TableAlias* alias = nullptr;
};

// ---------------------------------------------------------------------------
// Pipe operators

// BigQuery's pipe syntax: "query |> WHERE x |> AGGREGATE ...". Each operator takes
// the table made by everything before it.
enum class PipeOp : std::uint8_t {
    Select,          // |> SELECT [ALL | DISTINCT] [AS STRUCT | AS VALUE] items
    Extend,          // |> EXTEND items
    Set,             // |> SET column = value, ...
    Drop,            // |> DROP column, ...
    Rename,          // |> RENAME old AS new, ...
    As,              // |> AS alias
    Where,           // |> WHERE condition
    Limit,           // |> LIMIT count [OFFSET skip]
    Aggregate,       // |> AGGREGATE items [GROUP [AND ORDER] BY groups]
    OrderBy,         // |> ORDER BY items
    SetOperation,    // |> UNION ALL (query), (query) ...
    Join,            // |> [LEFT | ...] JOIN relation [ON ... | USING (...)]
    Call,            // |> CALL table_function(...) [AS alias]
    Window,          // |> WINDOW items
    TableSample,     // |> TABLESAMPLE SYSTEM (n PERCENT)
    Pivot,           // |> PIVOT (...) [AS alias]
    Unpivot,         // |> UNPIVOT (...) [AS alias]
    MatchRecognize,  // |> MATCH_RECOGNIZE (...)
    Distinct,        // |> DISTINCT
};

// The text of a pipe operator's first words as the renderer writes them ("AGGREGATE").
std::string_view pipe_op_text(PipeOp op) noexcept;

// SET column = value.
struct PipeAssignment {
    ObjectName column;
    const Expr* value = nullptr;
};

// An item of AGGREGATE or of its GROUP BY: an expression with an optional alias, and
// an ordering after GROUP AND ORDER BY (or on an aggregate item).
struct PipeItem {
    const SelectItem* item = nullptr;
    SortOrder order = SortOrder::None;
    NullsOrder nulls = NullsOrder::None;
};

// pos: the "|>".
struct PipeOperator : NodeOf<NodeKind::PipeOperator, Node> {
    PipeOp op = PipeOp::Where;
    DistinctKind distinct = DistinctKind::None;  // Select: ALL or DISTINCT
    SelectAs select_as = SelectAs::None;         // Select
    NodeList<const SelectItem*> items;           // Select, Extend, Window
    NodeList<PipeAssignment> assignments;        // Set
    NodeList<ObjectName> columns;                // Drop
    NodeList<RenameItem> renames;                // Rename
    const TableAlias* alias = nullptr;           // As, and Call's alias
    const Expr* condition = nullptr;             // Where
    const Expr* limit = nullptr;                 // Limit
    const Expr* offset = nullptr;                // Limit
    NodeList<PipeItem> aggregates;               // Aggregate
    bool group_by = false;                       // Aggregate: GROUP BY written
    bool group_and_order = false;                // Aggregate: GROUP AND ORDER BY
    NodeList<PipeItem> groups;                   // Aggregate
    NodeList<const OrderByItem*> order_by;       // OrderBy
    SetOperator set_op = SetOperator::Union;     // SetOperation
    SetQuantifier quantifier = SetQuantifier::None;
    SetSide side = SetSide::None;                // SetOperation: as SetOperation's
    bool corresponding = false;
    bool strict = false;
    NodeList<Ident> match_columns;
    NodeList<const Query*> queries;              // SetOperation: each parenthesised
    const Join* join = nullptr;                  // Join
    const Expr* call = nullptr;                  // Call: the table function's call
    const TableSample* sample = nullptr;         // TableSample
    const Relation* relation = nullptr;          // Pivot, Unpivot, MatchRecognize: no source
};

// ---------------------------------------------------------------------------
// Types

struct TypeField;

// A data type as written: name words, parameters, element or field types, array
// suffixes and trailing words. No part of a type is an expression.
struct DataType {
    Pos pos;
    NodeList<Ident> words;  // DOUBLE PRECISION; or the parts of a dotted name
    bool dotted = false;  // words joined by "." (a qualified user type)
    bool has_params = false;
    NodeList<std::string_view> params;  // (10, 2): each parameter's source text
    char field_brackets = 0;  // '<' for ARRAY<INT>, '(' for STRUCT(a INT) / MAP(K, V); 0 for none
    NodeList<const TypeField*> fields;
    NodeList<Ident> suffix_words;  // WITH TIME ZONE, UNSIGNED, ...
    NodeList<std::string_view> array_dims;  // one per [] suffix: "" or the size text
};

struct TypeField {
    Ident name;  // optional
    const DataType* type = nullptr;
    bool colon = false;  // name: type
    bool not_null = false;  // name type NOT NULL (Snowflake's OBJECT(id INT NOT NULL), BigQuery's STRUCT)
};

// ---------------------------------------------------------------------------
// Expressions

struct Identifier : NodeOf<NodeKind::Identifier, Expr> {
    Ident ident;
};

// a.b.c
struct CompoundIdentifier : NodeOf<NodeKind::CompoundIdentifier, Expr> {
    NodeList<Ident> parts;
};

// ( inner )
struct Nested : NodeOf<NodeKind::Nested, Expr> {
    const Expr* inner = nullptr;
};

enum class LiteralKind : std::uint8_t {
    Number,              // 10, 1.5, 1e3, .5 (as written, any length)
    String,              // 'x'
    TripleQuotedSingle,  // '''x'''
    TripleQuotedDouble,  // """x"""
    EscapedString,       // E'x'
    UnicodeString,       // U&'x'
    NationalString,      // N'x'
    HexString,           // X'ff'
    ByteString,          // B'01' / b'x'
    RawString,           // R'x' (any raw form, triple quoted included)
    DollarQuoted,        // $$x$$, $tag$x$tag$
    True,
    False,
    Null,
    Placeholder,  // ?, $1, :name, @name
    DoubleQuoted,  // "x" after a type name (BigQuery: DATE "2024-01-01")
};

// Whether the literal is a character string (quoted, triple quoted, escaped,
// Unicode or national).
constexpr bool is_string_like(LiteralKind kind) noexcept {
    return kind == LiteralKind::String || kind == LiteralKind::TripleQuotedSingle ||
           kind == LiteralKind::TripleQuotedDouble || kind == LiteralKind::EscapedString ||
           kind == LiteralKind::UnicodeString || kind == LiteralKind::NationalString ||
           kind == LiteralKind::DoubleQuoted;
}

// A literal keeps its source text exactly (quotes, prefix letters and escapes).
struct Literal : NodeOf<NodeKind::Literal, Expr> {
    LiteralKind literal_kind = LiteralKind::Number;
    std::string_view text;
};

// DuckDB's positional column reference: #1, the first column of the FROM clause.
struct PositionalColumn : NodeOf<NodeKind::PositionalColumn, Expr> {
    std::string_view text;  // as written: "#1"
};

enum class UnaryOp : std::uint8_t {
    Minus, Plus, Not, BitNot, Prior, ConnectByRoot, Unpack, Abs, Factorial, Variadic, OuterJoin
};
// "-", "+", "NOT", "~", "PRIOR", "CONNECT_BY_ROOT", "*" (DuckDB's *COLUMNS(...)), "@"
// (DuckDB's absolute value, @(x)), "!" (DuckDB's factorial, 5!), "VARIADIC" (Postgres:
// f(VARIADIC arr) passes an array as the variadic parameter; a call argument only),
// "(+)" (the Oracle-style outer-join mark after a column: Snowflake, Redshift).
std::string_view unary_op_text(UnaryOp op) noexcept;
// Whether the operator follows its operand (Factorial and OuterJoin).
constexpr bool is_postfix(UnaryOp op) noexcept { return op == UnaryOp::Factorial || op == UnaryOp::OuterJoin; }

// A prefix operator, or the postfix factorial (whose pos is then the start of its
// operand). A leading minus stays an operator over its operand (a literal included);
// it is never folded into a number.
struct Unary : NodeOf<NodeKind::Unary, Expr> {
    UnaryOp op = UnaryOp::Minus;
    const Expr* operand = nullptr;
};

enum class BinaryOp : std::uint8_t {
    // The six comparisons.
    Eq,     // =
    NotEq,  // <> and !=
    Lt,     // <
    Gt,     // >
    LtEq,   // <=
    GtEq,   // >=
    // Everything else.
    Spaceship,  // <=>
    And,
    Or,
    Xor,
    Plus,
    Minus,
    Multiply,
    Divide,
    Modulo,
    IntegerDivide,  // DIV
    Concat,         // ||
    BitAnd,         // &
    BitOr,          // |
    Caret,          // ^
    Hash,           // #
    ShiftLeft,      // <<
    ShiftRight,     // >>
    Arrow,          // ->
    LongArrow,      // ->>
    HashArrow,      // #>
    HashLongArrow,  // #>>
    AtArrow,        // @>
    ArrowAt,        // <@
    Question,       // ?
    QuestionPipe,   // ?|
    QuestionAnd,    // ?&
    HashMinus,      // #-
    AtAt,           // @@
    AtQuestion,     // @?
    Overlap,        // &&
    RegexMatch,     // ~
    RegexIMatch,    // ~*
    RegexNotMatch,  // !~
    RegexNotIMatch, // !~*
    LikeMatch,      // ~~
    ILikeMatch,     // ~~*
    NotLikeMatch,   // !~~
    NotILikeMatch,  // !~~*
    DoubleSlash,    // //
    DoubleStar,     // ** (DuckDB's power)
    Overlaps,       // OVERLAPS (Postgres: (start1, end1) OVERLAPS (start2, end2))
};

constexpr bool is_comparison(BinaryOp op) noexcept { return op <= BinaryOp::GtEq; }
// The operator as the renderer writes it ("=", "<>", "AND", "||", ...).
std::string_view binary_op_text(BinaryOp op) noexcept;

struct Binary : NodeOf<NodeKind::Binary, Expr> {  // pos: the start of the left operand
    BinaryOp op = BinaryOp::Eq;
    const Expr* left = nullptr;
    const Expr* right = nullptr;
};

struct WhenClause {
    const Expr* condition = nullptr;
    const Expr* result = nullptr;
};

struct Case : NodeOf<NodeKind::Case, Expr> {
    const Expr* operand = nullptr;
    NodeList<WhenClause> whens;
    const Expr* else_result = nullptr;
};

enum class IsTest : std::uint8_t {
    Null, NotNull, True, NotTrue, False, NotFalse, Unknown, NotUnknown, Json, NotJson, Normalized, NotNormalized
};
// The kind of JSON text IS JSON asks for: none written, VALUE, ARRAY, OBJECT or SCALAR.
enum class JsonShape : std::uint8_t { None, Value, Array, Object, Scalar };
// IS JSON ... WITH UNIQUE [KEYS] / WITHOUT UNIQUE [KEYS].
enum class UniqueKeys : std::uint8_t { None, With, Without };

// expr IS [NOT] NULL / TRUE / FALSE / UNKNOWN, the SQL/JSON predicate
// expr IS [NOT] JSON [VALUE | ARRAY | OBJECT | SCALAR] [WITH | WITHOUT UNIQUE [KEYS]],
// and Postgres's expr IS [NOT] [form] NORMALIZED.
struct IsCheck : NodeOf<NodeKind::IsCheck, Expr> {
    IsTest test = IsTest::Null;
    const Expr* expr = nullptr;
    bool postfix_keyword = false;  // ISNULL / NOTNULL
    JsonShape json_shape = JsonShape::None;  // Json and NotJson
    UniqueKeys unique_keys = UniqueKeys::None;  // Json and NotJson
    std::string_view normal_form;  // Postgres: IS [NOT] [NFC | NFD | NFKC | NFKD] NORMALIZED, as written
};

// left IS [NOT] DISTINCT FROM right
struct IsDistinctFrom : NodeOf<NodeKind::IsDistinctFrom, Expr> {
    bool negated = false;  // IS NOT DISTINCT FROM
    const Expr* left = nullptr;
    const Expr* right = nullptr;
};

struct InList : NodeOf<NodeKind::InList, Expr> {
    const Expr* expr = nullptr;
    bool negated = false;
    NodeList<const Expr*> list;
};

struct InSubquery : NodeOf<NodeKind::InSubquery, Expr> {
    const Expr* expr = nullptr;
    bool negated = false;
    const Query* query = nullptr;
};

// expr IN UNNEST(array)
struct InUnnest : NodeOf<NodeKind::InUnnest, Expr> {
    const Expr* expr = nullptr;
    bool negated = false;
    const Expr* array = nullptr;
};

// DuckDB's membership test without parentheses: expr IN value, where value is a
// list, a string or a map (x IN [1, 2], 'a' IN 'abc', k IN MAP {...}, x IN y).
// Never a list of values: IN (...) is an InList, IN (query) an InSubquery.
struct InValue : NodeOf<NodeKind::InValue, Expr> {
    const Expr* expr = nullptr;
    bool negated = false;
    const Expr* value = nullptr;
};

struct Between : NodeOf<NodeKind::Between, Expr> {
    const Expr* expr = nullptr;
    bool negated = false;
    bool symmetric = false;
    const Expr* low = nullptr;
    const Expr* high = nullptr;
};

enum class LikeOp : std::uint8_t { Like, ILike, SimilarTo, RLike, Regexp, Glob };
enum class LikeQuantifier : std::uint8_t { None, Any, All, Some };

struct Like : NodeOf<NodeKind::Like, Expr> {
    LikeOp op = LikeOp::Like;
    bool negated = false;
    LikeQuantifier quantifier = LikeQuantifier::None;  // LIKE ANY (...)
    const Expr* expr = nullptr;
    const Expr* pattern = nullptr;
    const Expr* escape = nullptr;
};

// EXISTS (query); NOT EXISTS is a NOT over it.
struct Exists : NodeOf<NodeKind::Exists, Expr> {
    const Query* query = nullptr;
};

// A scalar subquery: (query).
struct Subquery : NodeOf<NodeKind::Subquery, Expr> {
    const Query* query = nullptr;
};

enum class ArgQuantifier : std::uint8_t { None, Distinct, All };
enum class NullTreatment : std::uint8_t { None, IgnoreNulls, RespectNulls };

// BigQuery's HAVING MAX / HAVING MIN inside an aggregate call.
enum class HavingBound : std::uint8_t { None, Max, Min };

// A function call: name(args). Niladic keyword functions (CURRENT_DATE) have no
// parentheses. Clauses follow source order: arguments, ORDER BY and LIMIT inside
// the parentheses, null treatment, WITHIN GROUP, FILTER, OVER.
enum class FromEnd : std::uint8_t { None, First, Last };

// LISTAGG(x, ',' ON OVERFLOW ERROR | TRUNCATE ['filler'] {WITH | WITHOUT} COUNT)
enum class Overflow : std::uint8_t { None, Error, Truncate };
enum class OverflowCount : std::uint8_t { None, With, Without };

// The SQL/JSON clauses of JSON_QUERY, JSON_VALUE, JSON_EXISTS, JSON_OBJECT, JSON_ARRAY,
// JSON_OBJECTAGG and JSON_ARRAYAGG, after the arguments inside the parentheses.
enum class JsonWrapper : std::uint8_t { None, Without, With, WithConditional, WithUnconditional };
enum class JsonQuotes : std::uint8_t { None, Keep, Omit };
enum class JsonOnNull : std::uint8_t { None, Null, Absent };
enum class JsonUnique : std::uint8_t { None, With, Without };
enum class JsonBehaviorKind : std::uint8_t {
    None, Null, Error, Empty, EmptyArray, EmptyObject, True, False, Unknown, Default
};

// What to give ON EMPTY or ON ERROR: NULL, ERROR, EMPTY [ARRAY | OBJECT], TRUE, FALSE,
// UNKNOWN, or DEFAULT expr.
struct JsonBehavior {
    JsonBehaviorKind kind = JsonBehaviorKind::None;
    const Expr* default_value = nullptr;  // Default
};

// PASSING value AS name
struct JsonPassing {
    const Expr* value = nullptr;
    Ident name;
};

// FORMAT JSON [ENCODING name] after the argument at `arg` (the context item, or a value).
struct JsonArgFormat {
    std::uint32_t arg = 0;
    Ident encoding;
};

struct JsonClauses {
    NodeList<JsonArgFormat> formats;
    NodeList<JsonPassing> passing;
    JsonOnNull on_null = JsonOnNull::None;  // NULL ON NULL / ABSENT ON NULL
    JsonUnique unique = JsonUnique::None;  // WITH / WITHOUT UNIQUE [KEYS]
    bool unique_keys = false;
    const DataType* returning = nullptr;
    bool returning_format = false;  // RETURNING type FORMAT JSON [ENCODING name]
    Ident returning_encoding;
    JsonWrapper wrapper = JsonWrapper::None;  // WITH [CONDITIONAL | UNCONDITIONAL] [ARRAY] WRAPPER, WITHOUT [ARRAY] WRAPPER
    bool wrapper_array = false;
    JsonQuotes quotes = JsonQuotes::None;  // KEEP / OMIT QUOTES [ON SCALAR STRING]
    bool quotes_on_scalar = false;
    JsonBehavior on_empty;
    JsonBehavior on_error;
    bool error_first = false;  // ON ERROR written before ON EMPTY (Oracle)
};

struct Function : NodeOf<NodeKind::Function, Expr> {
    bool approximate = false;  // Redshift's APPROXIMATE COUNT(DISTINCT x); pos is then the APPROXIMATE keyword
    ObjectName name;
    // Snowflake's IDENTIFIER('f')(x): the call that names the function (then `name`
    // is empty); null for a call of a written name.
    const Expr* callee = nullptr;
    bool parens = true;
    ArgQuantifier quantifier = ArgQuantifier::None;
    NodeList<const Expr*> args;
    bool placing = false;  // OVERLAY(s PLACING r FROM start [FOR length]): the args in that order
    Overflow overflow = Overflow::None;  // after the arguments, inside the parentheses
    const Expr* overflow_filler = nullptr;  // TRUNCATE 'filler'
    OverflowCount overflow_count = OverflowCount::None;
    // BigQuery's chained call (x).UPPER(): the same call as UPPER(x); args[0] is the
    // expression before the dot, as written (with its parentheses).
    bool chained = false;
    // ANY_VALUE(x HAVING MAX y): only rows where y is at its maximum (minimum) count.
    HavingBound having_bound = HavingBound::None;
    const Expr* having = nullptr;
    NodeList<const OrderByItem*> order_by;  // inside the parentheses
    const Expr* limit = nullptr;  // inside the parentheses
    NullTreatment inner_nulls = NullTreatment::None;  // inside the parentheses
    bool inner_nulls_first = false;  // written before ORDER BY: ARRAY_AGG(x IGNORE NULLS ORDER BY y)
    FromEnd from_end = FromEnd::None;  // NTH_VALUE(x, n) FROM FIRST / FROM LAST (Snowflake)
    NullTreatment nulls = NullTreatment::None;  // after the parentheses
    NodeList<const OrderByItem*> within_group;
    bool has_within_group = false;
    const Expr* filter = nullptr;
    const WindowSpec* over = nullptr;  // OVER (...)
    Ident over_name;  // OVER w
    const JsonClauses* json = nullptr;  // the SQL/JSON clauses, inside the parentheses
};

// TryDoubleColon: Databricks' x?::t, a DoubleColon that gives NULL where the cast fails.
enum class CastKind : std::uint8_t { Cast, TryCast, SafeCast, DoubleColon, TryDoubleColon };

struct Cast : NodeOf<NodeKind::Cast, Expr> {
    CastKind cast_kind = CastKind::Cast;
    const Expr* expr = nullptr;
    const DataType* type = nullptr;
    const Expr* format = nullptr;  // CAST(x AS t FORMAT 'fmt')
};

// (a, b) and the empty grouping set ().
struct Tuple : NodeOf<NodeKind::Tuple, Expr> {
    NodeList<const Expr*> items;
};

// * as a function argument: count(*), DuckDB's COLUMNS(* EXCLUDE (id)).
struct Wildcard : NodeOf<NodeKind::Wildcard, Expr> {
    const WildcardOptions* options = nullptr;
};

// t.* as a function argument.
struct QualifiedWildcard : NodeOf<NodeKind::QualifiedWildcard, Expr> {
    ObjectName qualifier;
    // BigQuery's star after an expression that yields a struct, as a call's argument
    // (COUNT(f(x).*)); `qualifier` is then empty.
    const Expr* base = nullptr;
    const WildcardOptions* options = nullptr;  // {t.* EXCLUDE (c)}, COLUMNS(t.* EXCLUDE (c))
};

enum class ArgOperator : std::uint8_t { RightArrow, Assign, Equals, Colon };  // =>, :=, =, and 'key': value

// name => value inside a call's arguments.
struct NamedArgument : NodeOf<NodeKind::NamedArgument, Expr> {
    Ident name;
    ArgOperator op = ArgOperator::RightArrow;
    const Expr* value = nullptr;
};

// One more value and unit of a multi-unit interval: the 2 HOURS of INTERVAL 1 DAY 2 HOURS.
struct IntervalPart {
    const Expr* value = nullptr;
    Ident unit;
};

// INTERVAL value [unit [(precision)] [TO unit [(precision)]]], and Spark's multi-unit
// INTERVAL value unit value unit ... (the first value and unit, then `more_parts`).
struct Interval : NodeOf<NodeKind::Interval, Expr> {
    const Expr* value = nullptr;
    Ident leading_unit;
    std::string_view leading_precision;
    Ident trailing_unit;
    std::string_view trailing_precision;
    NodeList<IntervalPart> more_parts;
};

// DATE '2024-01-01', TIMESTAMP '...', JSON '...'
struct TypedString : NodeOf<NodeKind::TypedString, Expr> {
    const DataType* type = nullptr;
    const Literal* value = nullptr;
};

// EXTRACT(field FROM expr); the field is a date part, not an expression.
// EXTRACT(field FROM expr); also EXTRACT(field, expr) (Snowflake) and
// DATE_PART(field FROM expr) (Postgres). DATE_PART(field, expr) is a plain call.
struct Extract : NodeOf<NodeKind::Extract, Expr> {
    bool date_part = false;  // written DATE_PART
    bool comma = false;      // the field and the expression separated by a comma
    Ident field;             // a name, or a plain string (EXTRACT('year' FROM d): quote Single)
    Ident field_argument;  // EXTRACT(WEEK(SUNDAY) FROM d)
    // A field written as any other string (Postgres: EXTRACT(E'year' FROM d); also
    // x'hour', r'year', $$year$$): its text as written, prefix and quotes included,
    // with `field` empty.
    std::string_view field_string;
    const Expr* expr = nullptr;
};

// SUBSTRING(expr FROM start FOR length) (the comma form is a plain call).
struct Substring : NodeOf<NodeKind::Substring, Expr> {
    Ident name;  // SUBSTRING or SUBSTR as written
    const Expr* expr = nullptr;
    const Expr* from = nullptr;
    const Expr* length = nullptr;
    bool for_first = false;  // SUBSTRING(s FOR n FROM i), as Postgres also takes it
};

// POSITION(needle IN haystack) (the comma form is a plain call).
struct Position : NodeOf<NodeKind::Position, Expr> {
    const Expr* needle = nullptr;
    const Expr* haystack = nullptr;
};

enum class TrimWhere : std::uint8_t { None, Both, Leading, Trailing };

// TRIM([BOTH|LEADING|TRAILING] [chars] FROM expr) (the comma form is a plain call).
struct Trim : NodeOf<NodeKind::Trim, Expr> {
    TrimWhere where = TrimWhere::None;
    bool no_from = false;  // TRIM(BOTH x): no FROM, spaces trimmed from x
    const Expr* chars = nullptr;
    const Expr* expr = nullptr;
};

struct AtTimeZone : NodeOf<NodeKind::AtTimeZone, Expr> {
    const Expr* expr = nullptr;
    const Expr* zone = nullptr;
    bool local = false;  // AT LOCAL
};

struct Collate : NodeOf<NodeKind::Collate, Expr> {
    const Expr* expr = nullptr;
    ObjectName collation;  // a name, or
    const Literal* collation_string = nullptr;  // a string: COLLATE 'en-ci'
};

// ARRAY[...], [...], ARRAY<T>[...], ARRAY(query)
struct Array : NodeOf<NodeKind::Array, Expr> {
    bool keyword = false;
    const DataType* element_type = nullptr;
    NodeList<const Expr*> elements;
    const Query* query = nullptr;  // ARRAY(SELECT ...)
};

// expr[index] and expr[lower:upper[:stride]]; a missing bound is null.
struct Subscript : NodeOf<NodeKind::Subscript, Expr> {
    const Expr* expr = nullptr;
    const Expr* index = nullptr;  // the index, or the lower bound of a slice
    bool slice = false;
    const Expr* upper = nullptr;
    bool has_stride = false;
    const Expr* stride = nullptr;
};

// expr.field after something that is not a plain name: (x).f, f(x).f, a[1].f
struct FieldAccess : NodeOf<NodeKind::FieldAccess, Expr> {
    const Expr* expr = nullptr;
    Ident field;
};

enum class StructStyle : std::uint8_t {
    Keyword,  // STRUCT(1 AS a), STRUCT<a INT>(1)
    Braces,   // {'a': 1}
};

struct StructField {
    Ident name;  // optional for Keyword style
    const Expr* value = nullptr;
};

struct Struct : NodeOf<NodeKind::Struct, Expr> {
    StructStyle style = StructStyle::Keyword;
    const DataType* type = nullptr;  // STRUCT<...>(...)
    NodeList<StructField> fields;
    // Snowflake's object of a row's columns, {*} or {t.*} with its options
    // ({* EXCLUDE (c)}): a Wildcard or QualifiedWildcard, and then no fields.
    const Expr* star = nullptr;
};

struct MapEntry {
    const Expr* key = nullptr;
    const Expr* value = nullptr;
};

// MAP {k: v, ...}
struct Map : NodeOf<NodeKind::Map, Expr> {
    NodeList<MapEntry> entries;
};

// x -> body, (x, y) -> body
struct Lambda : NodeOf<NodeKind::Lambda, Expr> {
    NodeList<Ident> params;
    bool parens = false;
    const Expr* body = nullptr;
};

// DuckDB: [expr FOR x[, i] IN list [IF condition]]
struct ListComprehension : NodeOf<NodeKind::ListComprehension, Expr> {
    const Expr* expr = nullptr;
    NodeList<Ident> vars;
    const Expr* source = nullptr;
    const Expr* condition = nullptr;
};

// Trino's inline function: FUNCTION name(param type, ...) RETURNS type
// [characteristics] RETURN body, or a BEGIN ... END block for a body.
struct InlineFunction : NodeOf<NodeKind::InlineFunction, Node> {
    Ident name;
    NodeList<const TypeField*> params;
    const DataType* returns = nullptr;
    // LANGUAGE SQL, [NOT] DETERMINISTIC, RETURNS NULL ON NULL INPUT, CALLED ON NULL
    // INPUT, SECURITY DEFINER | INVOKER, COMMENT '...', WITH (...): the source text
    // from the first to the last, as written; empty when there are none.
    std::string_view characteristics;
    const Expr* body = nullptr;  // RETURN body; null for a block
    // BEGIN ... END as written (a routine of statements, not parsed further), or empty.
    std::string_view block;
};

// [KEY] key VALUE value: one member of JSON_OBJECT / JSON_OBJECTAGG. The colon form
// with a string key ('k': v) is a NamedArgument.
// Postgres's operators outside the grammar's own, between two operands: extension
// operators (PostGIS, pgvector, pg_trgm, ranges: <->, <#>, &&&, <%, -|-, ...) and
// OPERATOR(schema.op). `text` is the operator as written. It binds like Postgres's
// other operators: tighter than comparisons, looser than arithmetic.
struct CustomOperator : NodeOf<NodeKind::CustomOperator, Expr> {  // pos: the start of the left operand
    std::string_view text;
    const Expr* left = nullptr;
    const Expr* right = nullptr;
};

struct JsonKeyValue : NodeOf<NodeKind::JsonKeyValue, Expr> {
    bool key_keyword = false;  // KEY written
    const Expr* key = nullptr;
    const Expr* value = nullptr;
};

// A call argument naming an object after a keyword: BigQuery's ML.PREDICT(MODEL m,
// TABLE t). The name is not an expression.
struct ObjectReference : NodeOf<NodeKind::ObjectReference, Expr> {
    Ident keyword;  // MODEL or TABLE, as written
    ObjectName name;
};

// A date part where a call takes one written as a name: the unit of DATEADD(day, 1,
// d), DATEDIFF(week, a, b), DATE_TRUNC(month, d) or BigQuery's DATE_TRUNC(d,
// WEEK(MONDAY)). Like EXTRACT's field it is not an expression over columns: a date
// part is never an identifier expression.
struct DatePart : NodeOf<NodeKind::DatePart, Expr> {
    Ident part;      // as written: day, dd, MONTH, week
    Ident argument;  // WEEK(MONDAY): the day the week begins; empty when none
};

enum class PathStepKind : std::uint8_t { Key, QuotedKey, Index, Wildcard };

struct PathStep {
    PathStepKind kind = PathStepKind::Key;
    bool colon = false;  // the step starts with ":" (else "." or "["); ":[" for an index after the colon
    Ident key;  // Key and QuotedKey
    const Expr* index = nullptr;  // Index: [expr]
};

// A semi-structured path: col:a.b[0]
struct JsonPath : NodeOf<NodeKind::JsonPath, Expr> {
    const Expr* expr = nullptr;
    NodeList<PathStep> steps;
};

enum class Quantifier : std::uint8_t { Any, All, Some };

// ANY (subquery), ALL (array), SOME (...) as the right side of a comparison.
struct Quantified : NodeOf<NodeKind::Quantified, Expr> {
    Quantifier quantifier = Quantifier::Any;
    const Query* query = nullptr;
    const Expr* expr = nullptr;
};

// GROUPING SETS (...), ROLLUP (...), CUBE (...): items are expressions or tuples.
struct GroupingSets : NodeOf<NodeKind::GroupingSets, Expr> {
    NodeList<const Expr*> items;
};
struct Rollup : NodeOf<NodeKind::Rollup, Expr> {
    NodeList<const Expr*> items;
};
struct Cube : NodeOf<NodeKind::Cube, Expr> {
    NodeList<const Expr*> items;
};

}  // namespace vesk::sql
