#include "sql/dump_internal.hpp"

namespace vesk::sql {

// ---------------------------------------------------------------------------
// Clauses shared by several nodes

void Describer::json(const JsonClauses& c) {
    for (const JsonArgFormat& f : c.formats) {
        word("format_json=" + std::to_string(f.arg));
        ident("encoding", f.encoding);
    }
    for (const JsonPassing& p : c.passing) ident("passing", p.name);
    if (c.on_null != JsonOnNull::None) word(c.on_null == JsonOnNull::Null ? "null_on_null" : "absent_on_null");
    if (c.unique != JsonUnique::None) word(c.unique == JsonUnique::With ? "with_unique" : "without_unique");
    flag(c.unique_keys, "keys");
    type("returning", c.returning);
    flag(c.returning_format, "returning_format_json");
    ident("returning_encoding", c.returning_encoding);
    static constexpr std::string_view kWrappers[] = {"", "without_wrapper", "with_wrapper",
                                                     "with_conditional_wrapper", "with_unconditional_wrapper"};
    if (c.wrapper != JsonWrapper::None) word(kWrappers[static_cast<int>(c.wrapper)]);
    flag(c.wrapper_array, "array");
    if (c.quotes != JsonQuotes::None) word(c.quotes == JsonQuotes::Keep ? "keep_quotes" : "omit_quotes");
    flag(c.quotes_on_scalar, "on_scalar_string");
    static constexpr std::string_view kBehaviors[] = {"",      "null",         "error", "empty",   "empty_array",
                                                      "empty_object", "true", "false", "unknown", "default"};
    if (c.on_empty.kind != JsonBehaviorKind::None)
        word(std::string(kBehaviors[static_cast<int>(c.on_empty.kind)]) + "_on_empty");
    if (c.on_error.kind != JsonBehaviorKind::None)
        word(std::string(kBehaviors[static_cast<int>(c.on_error.kind)]) + "_on_error");
    flag(c.error_first, "error_first");
}

// ---------------------------------------------------------------------------
// One function per node kind

void Describer::describe(const Identifier& i) {
    out_ += ' ';
    render_ident_to(i.ident, out_);
}

void Describer::describe(const CompoundIdentifier& c) {
    out_ += ' ';
    out_ += render_name(c.parts);
}

void Describer::describe(const Literal& l) {
    static constexpr std::string_view kKinds[] = {
        "Number", "String", "TripleSingle", "TripleDouble", "Escaped", "Unicode", "National", "Hex",
        "Byte", "Raw", "Dollar", "True", "False", "Null", "Placeholder", "DoubleQuoted"};
    word(kKinds[static_cast<int>(l.literal_kind)]);
    word(l.text);
}

void Describer::describe(const PositionalColumn& p) {
    word(p.text);
}

void Describer::describe(const Unary& u) {
    word(unary_op_text(u.op));
}

void Describer::describe(const Binary& b) {
    word(binary_op_text(b.op));
}

void Describer::describe(const Case& c) {
    present(c.operand, "operand");
    count("whens", c.whens.size());
    present(c.else_result, "else");
}

void Describer::describe(const IsCheck& c) {
    static constexpr std::string_view kTests[] = {"NULL", "NOT_NULL", "TRUE", "NOT_TRUE", "FALSE",
                                                  "NOT_FALSE", "UNKNOWN", "NOT_UNKNOWN", "JSON",
                                                  "NOT_JSON", "NORMALIZED", "NOT_NORMALIZED"};
    word(kTests[static_cast<int>(c.test)]);
    flag(c.postfix_keyword, "postfix");
    static constexpr std::string_view kShapes[] = {"", "value", "array", "object", "scalar"};
    if (c.json_shape != JsonShape::None) word(kShapes[static_cast<int>(c.json_shape)]);
    if (c.unique_keys == UniqueKeys::With) word("with_unique_keys");
    if (c.unique_keys == UniqueKeys::Without) word("without_unique_keys");
    if (!c.normal_form.empty()) text("form", c.normal_form);
}

void Describer::describe(const IsDistinctFrom& d) {
    flag(d.negated, "not");
}

void Describer::describe(const InList& i) {
    flag(i.negated, "not");
}

void Describer::describe(const InSubquery& i) {
    flag(i.negated, "not");
}

void Describer::describe(const InUnnest& i) {
    flag(i.negated, "not");
}

void Describer::describe(const InValue& i) {
    flag(i.negated, "not");
}

void Describer::describe(const Between& b) {
    flag(b.negated, "not");
    flag(b.symmetric, "symmetric");
}

void Describer::describe(const Like& l) {
    static constexpr std::string_view kOps[] = {"LIKE", "ILIKE", "SIMILAR_TO", "RLIKE", "REGEXP", "GLOB"};
    static constexpr std::string_view kQ[] = {"", "ANY", "ALL", "SOME"};
    flag(l.negated, "not");
    word(kOps[static_cast<int>(l.op)]);
    if (l.quantifier != LikeQuantifier::None) word(kQ[static_cast<int>(l.quantifier)]);
    present(l.escape, "escape");
}

void Describer::describe(const Function& f) {
    flag(f.approximate, "APPROXIMATE");
    out_ += ' ';
    out_ += f.callee ? "callee" : render_name(f.name);
    flag(!f.parens, "no_parens");
    flag(f.chained, "chained");
    if (f.quantifier == ArgQuantifier::Distinct) word("distinct");
    if (f.quantifier == ArgQuantifier::All) word("all");
    if (f.parens) word("args=" + std::to_string(f.args.size()));
    count("order_by", f.order_by.size());
    if (f.having_bound == HavingBound::Max) word("having_max");
    if (f.having_bound == HavingBound::Min) word("having_min");
    present(f.limit, "limit");
    flag(f.inner_nulls_first, "nulls_before_order");
    if (f.inner_nulls == NullTreatment::IgnoreNulls) word("inner_ignore_nulls");
    if (f.inner_nulls == NullTreatment::RespectNulls) word("inner_respect_nulls");
    if (f.placing) word("placing");
    if (f.overflow == Overflow::Error) word("on_overflow_error");
    if (f.overflow == Overflow::Truncate) word("on_overflow_truncate");
    if (f.overflow_count == OverflowCount::With) word("with_count");
    if (f.overflow_count == OverflowCount::Without) word("without_count");
    if (f.from_end == FromEnd::First) word("from_first");
    if (f.from_end == FromEnd::Last) word("from_last");
    if (f.nulls == NullTreatment::IgnoreNulls) word("ignore_nulls");
    if (f.nulls == NullTreatment::RespectNulls) word("respect_nulls");
    if (f.has_within_group) word("within_group=" + std::to_string(f.within_group.size()));
    present(f.filter, "filter");
    present(f.over, "over");
    ident("over", f.over_name);
    if (f.json) json(*f.json);
}

void Describer::describe(const Cast& c) {
    static constexpr std::string_view kKinds[] = {"CAST", "TRY_CAST", "SAFE_CAST", "::", "?::"};
    word(kKinds[static_cast<int>(c.cast_kind)]);
    type("type", c.type);
    present(c.format, "format");
}

void Describer::describe(const JsonKeyValue& kv) {
    flag(kv.key_keyword, "key");
}

void Describer::describe(const CustomOperator& o) {
    word(o.text);
}

void Describer::describe(const Tuple& t) {
    word("items=" + std::to_string(t.items.size()));
}

void Describer::describe(const Wildcard& w) {
    wildcard_options(w.options);
}

void Describer::describe(const ObjectReference& r) {
    ident("keyword", r.keyword);
    name("name", r.name);
}

void Describer::describe(const DatePart& d) {
    ident("part", d.part);
    ident("argument", d.argument);
}

void Describer::describe(const QualifiedWildcard& w) {
    name("qualifier", w.qualifier);
    present(w.base, "base");
    wildcard_options(w.options);
}

void Describer::describe(const NamedArgument& a) {
    ident("name", a.name);
    static constexpr std::string_view kOps[] = {"=>", ":=", "=", ":"};
    word(kOps[static_cast<int>(a.op)]);
}

void Describer::describe(const Interval& i) {
    ident("unit", i.leading_unit);
    if (!i.leading_precision.empty()) text("precision", i.leading_precision);
    ident("to", i.trailing_unit);
    if (!i.trailing_precision.empty()) text("to_precision", i.trailing_precision);
    for (const IntervalPart& part : i.more_parts) ident("then", part.unit);
}

void Describer::describe(const TypedString& s) {
    type("type", s.type);
    word(s.value->text);
}

void Describer::describe(const Extract& e) {
    flag(e.date_part, "date_part");
    flag(e.comma, "comma");
    ident("field", e.field);
    if (!e.field_string.empty()) text("field", e.field_string);
    ident("field_argument", e.field_argument);
}

void Describer::describe(const Substring& s) {
    ident("name", s.name);
    present(s.from, "from");
    present(s.length, "for");
    flag(s.for_first, "for_first");
}

void Describer::describe(const Trim& t) {
    static constexpr std::string_view kWhere[] = {"", "BOTH", "LEADING", "TRAILING"};
    if (t.where != TrimWhere::None) word(kWhere[static_cast<int>(t.where)]);
    flag(t.no_from, "no_from");
    present(t.chars, "chars");
}

void Describer::describe(const AtTimeZone& a) {
    flag(a.local, "local");
}

void Describer::describe(const Collate& c) {
    name("collation", c.collation);
    if (c.collation_string) text("collation", c.collation_string->text);
}

void Describer::describe(const Array& a) {
    flag(a.keyword, "keyword");
    type("type", a.element_type);
    count("elements", a.elements.size());
    present(a.query, "query");
}

void Describer::describe(const Subscript& s) {
    present(s.index, "index");
    flag(s.slice, "slice");
    present(s.upper, "upper");
    flag(s.has_stride, "stride");
    present(s.stride, "stride_value");
}

void Describer::describe(const FieldAccess& f) {
    ident("field", f.field);
}

void Describer::describe(const Struct& s) {
    word(s.style == StructStyle::Braces ? "braces" : "keyword");
    type("type", s.type);
    for (const StructField& f : s.fields) {
        if (f.name.empty()) {
            word("_");
        } else {
            ident("field", f.name);
        }
    }
}

void Describer::describe(const Map& m) {
    count("entries", m.entries.size());
}

void Describer::describe(const ListComprehension& l) {
    idents("vars", l.vars);
    present(l.condition, "if");
}

void Describer::describe(const Lambda& l) {
    idents("params", l.params);
    flag(l.parens, "parens");
}

void Describer::describe(const JsonPath& p) {
    out_ += " path=";
    for (const PathStep& step : p.steps) {
        if (step.kind == PathStepKind::Wildcard) {
            out_ += step.colon ? ":[*]" : "[*]";
        } else if (step.kind == PathStepKind::Index) {
            out_ += step.colon ? ":[]" : "[]";
        } else {
            out_ += step.colon ? ':' : '.';
            render_ident_to(step.key, out_);
        }
    }
}

void Describer::describe(const Quantified& q) {
    static constexpr std::string_view kQ[] = {"ANY", "ALL", "SOME"};
    word(kQ[static_cast<int>(q.quantifier)]);
}

}  // namespace vesk::sql
