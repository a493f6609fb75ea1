/*
 * Defines the keyword set once as an X-macro list and expands it into the Kw enumeration, while
 * keywords.cpp expands the same list into a text table. Both expansions follow list order, and the
 * text table starts with an empty entry, so a Kw value doubles as the index of its text.
 * lookup_keyword hashes a source word into a table of those indices. keyword_text reads a text
 * back by the same index. reserved_in_expression picks out the keywords that may not begin an
 * identifier expression.
 */
#pragma once
// SQL keywords. A word of the source is a keyword when its letters, folded to ASCII
// upper case, spell one of these; whether a keyword may still serve as a name is the
// parser's decision, per position.

#include <cstdint>
#include <string_view>

namespace vesk::sql {

// Each entry is X(enum name, text). The text must use only ASCII upper-case letters and "_",
// because lookup_keyword folds each source byte with & 0xDF and compares it to the stored byte; a
// lower-case letter or digit in a text could never match. Texts must also be at most 24
// characters, the longest the lookup accepts and the size of its first-letter table. The enum name
// may differ from the text, as NULL_ does, since the text alone would clash with the standard NULL
// macro. If a text appears twice, lookup always returns the first entry.
#define VESK_SQL_KEYWORDS(X) \
    X(ABORT, "ABORT") \
    X(AFTER, "AFTER") \
    X(ALL, "ALL") \
    X(ALTER, "ALTER") \
    X(ANALYZE, "ANALYZE") \
    X(AND, "AND") \
    X(ANTI, "ANTI") \
    X(ANY, "ANY") \
    X(APPLY, "APPLY") \
    X(APPROXIMATE, "APPROXIMATE") \
    X(ARRAY, "ARRAY") \
    X(AS, "AS") \
    X(ASC, "ASC") \
    X(ASOF, "ASOF") \
    X(AT, "AT") \
    X(ATTACH, "ATTACH") \
    X(BEFORE, "BEFORE") \
    X(BEGIN, "BEGIN") \
    X(BETWEEN, "BETWEEN") \
    X(BIGDECIMAL, "BIGDECIMAL") \
    X(BIGNUMERIC, "BIGNUMERIC") \
    X(BOTH, "BOTH") \
    X(BY, "BY") \
    X(CACHE, "CACHE") \
    X(CALL, "CALL") \
    X(CASE, "CASE") \
    X(CAST, "CAST") \
    X(CENTURY, "CENTURY") \
    X(CHANGES, "CHANGES") \
    X(CHECKPOINT, "CHECKPOINT") \
    X(CLUSTER, "CLUSTER") \
    X(COLLATE, "COLLATE") \
    X(COMMENT, "COMMENT") \
    X(COMMIT, "COMMIT") \
    X(CONNECT, "CONNECT") \
    X(CONNECT_BY_ROOT, "CONNECT_BY_ROOT") \
    X(COPY, "COPY") \
    X(CREATE, "CREATE") \
    X(CROSS, "CROSS") \
    X(CUBE, "CUBE") \
    X(CURRENT, "CURRENT") \
    X(CURRENT_CATALOG, "CURRENT_CATALOG") \
    X(CURRENT_DATE, "CURRENT_DATE") \
    X(CURRENT_ROLE, "CURRENT_ROLE") \
    X(CURRENT_SCHEMA, "CURRENT_SCHEMA") \
    X(CURRENT_TIME, "CURRENT_TIME") \
    X(CURRENT_TIMESTAMP, "CURRENT_TIMESTAMP") \
    X(CURRENT_USER, "CURRENT_USER") \
    X(DATE, "DATE") \
    X(DATETIME, "DATETIME") \
    X(DAY, "DAY") \
    X(DAYOFWEEK, "DAYOFWEEK") \
    X(DAYOFYEAR, "DAYOFYEAR") \
    X(DAYS, "DAYS") \
    X(DEALLOCATE, "DEALLOCATE") \
    X(DECADE, "DECADE") \
    X(DECIMAL, "DECIMAL") \
    X(DECLARE, "DECLARE") \
    X(DEFAULT, "DEFAULT") \
    X(DEFINE, "DEFINE") \
    X(DELETE, "DELETE") \
    X(DESC, "DESC") \
    X(DESCRIBE, "DESCRIBE") \
    X(DETACH, "DETACH") \
    X(DISCARD, "DISCARD") \
    X(DISTINCT, "DISTINCT") \
    X(DISTRIBUTE, "DISTRIBUTE") \
    X(DIV, "DIV") \
    X(DO, "DO") \
    X(DOW, "DOW") \
    X(DOY, "DOY") \
    X(DROP, "DROP") \
    X(ELSE, "ELSE") \
    X(EMPTY, "EMPTY") \
    X(END, "END") \
    X(EPOCH, "EPOCH") \
    X(ESCAPE, "ESCAPE") \
    X(EXCEPT, "EXCEPT") \
    X(EXCLUDE, "EXCLUDE") \
    X(EXEC, "EXEC") \
    X(EXECUTE, "EXECUTE") \
    X(EXISTS, "EXISTS") \
    X(EXPLAIN, "EXPLAIN") \
    X(EXPORT, "EXPORT") \
    X(EXTRACT, "EXTRACT") \
    X(FALSE, "FALSE") \
    X(FETCH, "FETCH") \
    X(FILTER, "FILTER") \
    X(FINAL, "FINAL") \
    X(FIRST, "FIRST") \
    X(FLUSH, "FLUSH") \
    X(FOLLOWING, "FOLLOWING") \
    X(FOR, "FOR") \
    X(FORMAT, "FORMAT") \
    X(FROM, "FROM") \
    X(FULL, "FULL") \
    X(GET, "GET") \
    X(GLOB, "GLOB") \
    X(GRANT, "GRANT") \
    X(GROUP, "GROUP") \
    X(GROUPING, "GROUPING") \
    X(GROUPS, "GROUPS") \
    X(HAVING, "HAVING") \
    X(HOUR, "HOUR") \
    X(HOURS, "HOURS") \
    X(IGNORE, "IGNORE") \
    X(ILIKE, "ILIKE") \
    X(IMPORT, "IMPORT") \
    X(IN, "IN") \
    X(INCLUDE, "INCLUDE") \
    X(INNER, "INNER") \
    X(INSERT, "INSERT") \
    X(INSTALL, "INSTALL") \
    X(INTERSECT, "INTERSECT") \
    X(INTERVAL, "INTERVAL") \
    X(INTO, "INTO") \
    X(IS, "IS") \
    X(ISNULL, "ISNULL") \
    X(ISODOW, "ISODOW") \
    X(ISOWEEK, "ISOWEEK") \
    X(ISOYEAR, "ISOYEAR") \
    X(JOIN, "JOIN") \
    X(JSON, "JSON") \
    X(KILL, "KILL") \
    X(LAST, "LAST") \
    X(LATERAL, "LATERAL") \
    X(LEADING, "LEADING") \
    X(LEFT, "LEFT") \
    X(LIKE, "LIKE") \
    X(LIMIT, "LIMIT") \
    X(LIST, "LIST") \
    X(LISTEN, "LISTEN") \
    X(LOAD, "LOAD") \
    X(LOCAL, "LOCAL") \
    X(LOCALTIME, "LOCALTIME") \
    X(LOCALTIMESTAMP, "LOCALTIMESTAMP") \
    X(LOCK, "LOCK") \
    X(MAP, "MAP") \
    X(MATCH, "MATCH") \
    X(MATCHES, "MATCHES") \
    X(MATCH_CONDITION, "MATCH_CONDITION") \
    X(MATCH_RECOGNIZE, "MATCH_RECOGNIZE") \
    X(MATERIALIZED, "MATERIALIZED") \
    X(MEASURES, "MEASURES") \
    X(MERGE, "MERGE") \
    X(MICROSECOND, "MICROSECOND") \
    X(MICROSECONDS, "MICROSECONDS") \
    X(MILLENNIUM, "MILLENNIUM") \
    X(MILLISECOND, "MILLISECOND") \
    X(MILLISECONDS, "MILLISECONDS") \
    X(MINUS, "MINUS") \
    X(MINUTE, "MINUTE") \
    X(MINUTES, "MINUTES") \
    X(MONTH, "MONTH") \
    X(MONTHS, "MONTHS") \
    X(MSCK, "MSCK") \
    X(NANOSECOND, "NANOSECOND") \
    X(NANOSECONDS, "NANOSECONDS") \
    X(NATURAL, "NATURAL") \
    X(NEXT, "NEXT") \
    X(NO, "NO") \
    X(NOCYCLE, "NOCYCLE") \
    X(NOT, "NOT") \
    X(NOTIFY, "NOTIFY") \
    X(NOTNULL, "NOTNULL") \
    X(NULL_, "NULL") \
    X(NULLS, "NULLS") \
    X(NUMERIC, "NUMERIC") \
    X(OF, "OF") \
    X(OFFSET, "OFFSET") \
    X(OMIT, "OMIT") \
    X(ON, "ON") \
    X(ONE, "ONE") \
    X(ONLY, "ONLY") \
    X(OPTIMIZE, "OPTIMIZE") \
    X(OR, "OR") \
    X(ORDER, "ORDER") \
    X(ORDINALITY, "ORDINALITY") \
    X(OTHERS, "OTHERS") \
    X(OUTER, "OUTER") \
    X(OVER, "OVER") \
    X(PARTITION, "PARTITION") \
    X(PAST, "PAST") \
    X(PATTERN, "PATTERN") \
    X(PER, "PER") \
    X(PERCENT, "PERCENT") \
    X(PERMUTE, "PERMUTE") \
    X(PIVOT, "PIVOT") \
    X(POSITION, "POSITION") \
    X(POSITIONAL, "POSITIONAL") \
    X(PRAGMA, "PRAGMA") \
    X(PRECEDING, "PRECEDING") \
    X(PREPARE, "PREPARE") \
    X(PREWHERE, "PREWHERE") \
    X(PRIOR, "PRIOR") \
    X(PUT, "PUT") \
    X(QUALIFY, "QUALIFY") \
    X(QUARTER, "QUARTER") \
    X(QUARTERS, "QUARTERS") \
    X(RANGE, "RANGE") \
    X(RECURSIVE, "RECURSIVE") \
    X(REFRESH, "REFRESH") \
    X(REGEXP, "REGEXP") \
    X(RELEASE, "RELEASE") \
    X(REMOVE, "REMOVE") \
    X(RENAME, "RENAME") \
    X(REPEATABLE, "REPEATABLE") \
    X(REPLACE, "REPLACE") \
    X(RESET, "RESET") \
    X(RESPECT, "RESPECT") \
    X(RETURNING, "RETURNING") \
    X(REVOKE, "REVOKE") \
    X(RIGHT, "RIGHT") \
    X(RLIKE, "RLIKE") \
    X(ROLLBACK, "ROLLBACK") \
    X(ROLLUP, "ROLLUP") \
    X(ROW, "ROW") \
    X(ROWS, "ROWS") \
    X(RUNNING, "RUNNING") \
    X(SAFE_CAST, "SAFE_CAST") \
    X(SAMPLE, "SAMPLE") \
    X(SAVEPOINT, "SAVEPOINT") \
    X(SECOND, "SECOND") \
    X(SECONDS, "SECONDS") \
    X(SEED, "SEED") \
    X(SELECT, "SELECT") \
    X(SEMI, "SEMI") \
    X(SESSION_USER, "SESSION_USER") \
    X(SET, "SET") \
    X(SETS, "SETS") \
    X(SETTINGS, "SETTINGS") \
    X(SHOW, "SHOW") \
    X(SIMILAR, "SIMILAR") \
    X(SKIP, "SKIP") \
    X(SOME, "SOME") \
    X(SORT, "SORT") \
    X(START, "START") \
    X(STRAIGHT_JOIN, "STRAIGHT_JOIN") \
    X(STRUCT, "STRUCT") \
    X(SUBSET, "SUBSET") \
    X(SUBSTR, "SUBSTR") \
    X(SUBSTRING, "SUBSTRING") \
    X(SYMMETRIC, "SYMMETRIC") \
    X(SYSTEM_TIME, "SYSTEM_TIME") \
    X(TABLE, "TABLE") \
    X(TABLESAMPLE, "TABLESAMPLE") \
    X(TEMP, "TEMP") \
    X(TEMPORARY, "TEMPORARY") \
    X(THEN, "THEN") \
    X(TIES, "TIES") \
    X(TIME, "TIME") \
    X(TIMESTAMP, "TIMESTAMP") \
    X(TIMESTAMPTZ, "TIMESTAMPTZ") \
    X(TIMESTAMP_LTZ, "TIMESTAMP_LTZ") \
    X(TIMESTAMP_NTZ, "TIMESTAMP_NTZ") \
    X(TIMESTAMP_TZ, "TIMESTAMP_TZ") \
    X(TO, "TO") \
    X(TOP, "TOP") \
    X(TOTALS, "TOTALS") \
    X(TRAILING, "TRAILING") \
    X(TRIM, "TRIM") \
    X(TRUE, "TRUE") \
    X(TRUNCATE, "TRUNCATE") \
    X(TRY_CAST, "TRY_CAST") \
    X(UNBOUNDED, "UNBOUNDED") \
    X(UNCACHE, "UNCACHE") \
    X(UNDROP, "UNDROP") \
    X(UNION, "UNION") \
    X(UNKNOWN, "UNKNOWN") \
    X(UNLISTEN, "UNLISTEN") \
    X(UNLOAD, "UNLOAD") \
    X(UNLOGGED, "UNLOGGED") \
    X(UNMATCHED, "UNMATCHED") \
    X(UNNEST, "UNNEST") \
    X(UNPIVOT, "UNPIVOT") \
    X(UPDATE, "UPDATE") \
    X(UPSERT, "UPSERT") \
    X(USE, "USE") \
    X(USING, "USING") \
    X(VACUUM, "VACUUM") \
    X(VALUES, "VALUES") \
    X(VIEW, "VIEW") \
    X(WEEK, "WEEK") \
    X(WEEKS, "WEEKS") \
    X(WHEN, "WHEN") \
    X(WHERE, "WHERE") \
    X(WINDOW, "WINDOW") \
    X(WITH, "WITH") \
    X(WITHIN, "WITHIN") \
    X(WITHOUT, "WITHOUT") \
    X(XOR, "XOR") \
    X(YEAR, "YEAR") \
    X(YEARS, "YEARS") \
    X(ZONE, "ZONE")

// The underlying type uint16_t matches the 16-bit slots of the lookup table, which store these
// values directly.
enum class Kw : std::uint16_t {
    // Zero is both the answer for a word that is not a keyword and the marker of an empty lookup
    // slot, so no keyword may take it.
    None = 0,
// Expands to one enumerator per entry, numbered from 1 in list order, which is the same position
// each text has in the lookup's text table. Moving or inserting an entry renumbers every keyword
// after it.
#define VESK_SQL_KEYWORD_ENUM(name, text) name,
    // Count follows the last keyword, so it equals the number of keywords plus one, which is the
    // size of the text table including its empty first entry; keyword_text returns an empty view
    // for Count or anything above it.
    VESK_SQL_KEYWORDS(VESK_SQL_KEYWORD_ENUM)
#undef VESK_SQL_KEYWORD_ENUM
    Count
};

// The keyword spelled by `word` (any ASCII case), or Kw::None.
Kw lookup_keyword(std::string_view word) noexcept;

// Keywords that never start an identifier expression: they end or continue a clause.
inline bool reserved_in_expression(Kw k) {
    // Only the listed keywords return true. Any other keyword, such as CASE, NOT, DATE or LEFT,
    // returns false, as do Kw::None and Count, so those may still begin an identifier expression
    // where the parser allows it.
    switch (k) {
        case Kw::ALL:
        case Kw::AND:
        case Kw::AS:
        case Kw::BETWEEN:
        case Kw::DISTINCT:
        case Kw::ELSE:
        case Kw::END:
        case Kw::EXCEPT:
        case Kw::FROM:
        case Kw::GLOB:
        case Kw::GROUP:
        case Kw::HAVING:
        case Kw::ILIKE:
        case Kw::IN:
        case Kw::INNER:
        case Kw::INTERSECT:
        case Kw::INTO:
        case Kw::IS:
        case Kw::JOIN:
        case Kw::LIKE:
        case Kw::LIMIT:
        case Kw::NATURAL:
        case Kw::ON:
        case Kw::OR:
        case Kw::ORDER:
        case Kw::QUALIFY:
        case Kw::REGEXP:
        case Kw::RLIKE:
        case Kw::SELECT:
        case Kw::SIMILAR:
        case Kw::THEN:
        case Kw::UNION:
        case Kw::USING:
        case Kw::WHEN:
        case Kw::WHERE:
        case Kw::WINDOW:
        case Kw::WITH:
        case Kw::XOR:
            return true;
        // The default branch covers every enumerator not named above, so a keyword added to the
        // list returns false here until a case is added for it.
        default:
            return false;
    }
}

// The keyword's text in upper case.
std::string_view keyword_text(Kw kw) noexcept;

}  // namespace vesk::sql
