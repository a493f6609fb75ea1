/*
 * Expands statements and queries into output pieces: the WITH list, SELECT and its trailing
 * clauses, set operations, pipe operators, CTEs, VALUES, pivot statements and window
 * specifications. Like the relation code, each function only appends text, identifiers, types and
 * child-node references to pending_, and the output loop expands children later in the order
 * pushed. Several helpers (set_side, set_quantifier, set_matching, select_tail, connect_by,
 * wildcard_options) are shared between the statement forms and their pipe equivalents. Many flags
 * on the nodes record where an optional clause appeared or which spelling the source used, and the
 * functions pick an order or spelling from them.
 */
#include "sql/render_internal.hpp"

namespace vesk::sql {

// ---------------------------------------------------------------------------
// Clauses shared by several nodes

void Renderer::set_quantifier(SetQuantifier quantifier) {
    // Each quantifier carries its own leading space. None writes nothing, so a caller can always
    // call this after the operator keyword.
    switch (quantifier) {
        case SetQuantifier::None: break;
        case SetQuantifier::All: t(" ALL"); break;
        case SetQuantifier::Distinct: t(" DISTINCT"); break;
        case SetQuantifier::ByName: t(" BY NAME"); break;
        case SetQuantifier::AllByName: t(" ALL BY NAME"); break;
        case SetQuantifier::DistinctByName: t(" DISTINCT BY NAME"); break;
    }
}

void Renderer::set_side(SetSide side) {
    // The table is indexed by the SetSide value, so its entries must stay in the enum's order.
    // Index 0 is the empty string for no side.
    static constexpr std::string_view kSides[] = {"", " INNER", " LEFT", " LEFT OUTER", " FULL", " FULL OUTER",
                                                  " OUTER"};
    t(kSides[static_cast<int>(side)]);
}

void Renderer::set_matching(bool corresponding, bool strict, NodeList<Ident> columns) {
    if (corresponding) t(strict ? " STRICT CORRESPONDING" : " CORRESPONDING");
    if (!columns.empty()) {
        // Columns after CORRESPONDING use BY, as in UNION CORRESPONDING BY (a, b). Without
        // CORRESPONDING they use ON.
        t(corresponding ? " BY (" : " ON (");
        idents(columns);
        t(")");
    }
}

void Renderer::frame_bound(const FrameBound& b) {
    switch (b.kind) {
        case FrameBoundKind::UnboundedPreceding: t("UNBOUNDED PRECEDING"); break;
        case FrameBoundKind::UnboundedFollowing: t("UNBOUNDED FOLLOWING"); break;
        case FrameBoundKind::CurrentRow: t("CURRENT ROW"); break;
        // The PRECEDING and FOLLOWING forms require offset. The unbounded and current-row forms
        // ignore it.
        case FrameBoundKind::Preceding:
            n(b.offset);
            t(" PRECEDING");
            break;
        case FrameBoundKind::Following:
            n(b.offset);
            t(" FOLLOWING");
            break;
    }
}

void Renderer::wildcard_options(const WildcardOptions* o) {
    if (!o) return;
    if (o->ilike) {
        t(" ");
        // pattern_words replaces the default ILIKE keyword when set, so whichever matching word
        // the source used comes out again.
        t(o->pattern_words.empty() ? std::string_view("ILIKE") : o->pattern_words);
        t(" ");
        n(o->ilike);
    }
    // The options come out in a fixed order: pattern, EXCLUDE, EXCEPT, REPLACE, RENAME. The
    // parenthesis flags choose between EXCLUDE (a, b) and EXCLUDE a, b.
    if (!o->exclude.empty()) {
        t(o->exclude_parens ? " EXCLUDE (" : " EXCLUDE ");
        names(o->exclude);
        if (o->exclude_parens) t(")");
    }
    if (!o->except.empty()) {
        t(" EXCEPT (");
        names(o->except);
        t(")");
    }
    if (!o->replace.empty()) {
        t(o->replace_parens ? " REPLACE (" : " REPLACE ");
        for (std::size_t i = 0; i < o->replace.size(); ++i) {
            if (i > 0) t(", ");
            n(o->replace[i].expr);
            t(" AS ");
            id(o->replace[i].name);
        }
        if (o->replace_parens) t(")");
    }
    if (!o->rename.empty()) {
        t(o->rename_parens ? " RENAME (" : " RENAME ");
        for (std::size_t i = 0; i < o->rename.size(); ++i) {
            if (i > 0) t(", ");
            id(o->rename[i].from);
            t(" AS ");
            id(o->rename[i].to);
        }
        if (o->rename_parens) t(")");
    }
}

// The clauses after FROM.
void Renderer::select_tail(const Select& s) {
    for (const LateralView* view : s.lateral_views) {
        t(" ");
        n(view);
    }
    // Only one of the two connect_by calls fires for a given flag, so CONNECT BY appears once,
    // either before or after WHERE.
    if (s.connect_by && s.connect_by_before_where) connect_by(*s.connect_by);
    if (s.where) {
        t(" WHERE ");
        n(s.where);
    }
    if (s.connect_by && !s.connect_by_before_where) connect_by(*s.connect_by);
    // ALL and an expression list are mutually exclusive kinds. Grouping sets, if present, are
    // written after the list. The WITH modifiers then follow.
    if (s.group_by.kind == GroupByKind::All) t(" GROUP BY ALL");
    if (s.group_by.kind == GroupByKind::Exprs) {
        t(s.group_by.distinct ? " GROUP BY DISTINCT " : " GROUP BY ");
        list(s.group_by.exprs);
    }
    if (s.group_by.grouping_sets) {
        t(" ");
        n(s.group_by.grouping_sets);
    }
    if (s.group_by.with_rollup) t(" WITH ROLLUP");
    if (s.group_by.with_cube) t(" WITH CUBE");
    if (s.group_by.with_totals) t(" WITH TOTALS");
    if (s.having) {
        t(" HAVING ");
        n(s.having);
    }
    auto windows = [&] {
        if (s.windows.empty()) return;
        t(" WINDOW ");
        list(s.windows);
    };
    auto qualify = [&] {
        if (!s.qualify) return;
        t(" QUALIFY ");
        n(s.qualify);
    };
    // QUALIFY and WINDOW keep the order they had in the source. Each lambda writes nothing when
    // its clause is absent.
    if (s.qualify_before_window) {
        qualify();
        windows();
    } else {
        windows();
        qualify();
    }
}

void Renderer::connect_by(const ConnectBy& c) {
    auto start_with = [&] {
        t(" START WITH ");
        n(c.start_with);
    };
    // start_first places START WITH before CONNECT BY. Otherwise it comes after the conditions.
    if (c.start_with && c.start_first) start_with();
    t(c.nocycle ? " CONNECT BY NOCYCLE " : " CONNECT BY ");
    list(c.conditions);
    if (c.start_with && !c.start_first) start_with();
}

// ---------------------------------------------------------------------------
// One function per node kind

void Renderer::expand(const Statement& s) {
    // A statement with no parsed query is written back as its raw text.
    if (s.query) {
        n(s.query);
    } else {
        t(s.text);
    }
}

void Renderer::expand(const Query& q) {
    if (q.with) {
        // When ctes_after_with is set, a plain WITH introduces the functions and a second WITH,
        // with RECURSIVE if set, introduces the CTEs. Otherwise one WITH covers both, with a comma
        // only when both lists are non-empty.
        t(q.with->recursive && !q.with->ctes_after_with ? "WITH RECURSIVE " : "WITH ");
        list(q.with->functions);
        if (q.with->ctes_after_with) {
            t(q.with->recursive ? " WITH RECURSIVE " : " WITH ");
        } else if (!q.with->functions.empty() && !q.with->ctes.empty()) {
            t(", ");
        }
        list(q.with->ctes);
        t(" ");
    }
    n(q.body);
    // ORDER BY ALL takes its direction and nulls order from the query itself. It replaces the item
    // list.
    if (q.order_by_all) {
        t(" ORDER BY ALL");
        sort_suffix(q.order_by_all_order, q.order_by_all_nulls);
    } else if (!q.order_by.empty()) {
        t(" ");
        order_by(q.order_by);
    }
    if (!q.cluster_by.empty()) {
        t(" CLUSTER BY ");
        list(q.cluster_by);
    }
    if (!q.distribute_by.empty()) {
        t(" DISTRIBUTE BY ");
        list(q.distribute_by);
    }
    if (!q.sort_by.empty()) {
        t(" SORT BY ");
        list(q.sort_by);
    }
    // The sample is written either here, before locking and LIMIT, or after LIMIT. The flag
    // decides which, so it appears once.
    if (!q.sample_after_limit) sample(q.sample);
    auto locking = [&] {
        for (const LockingClause& c : q.locking) {
            // The table is indexed by the strength value, so its order must match LockStrength.
            static constexpr std::string_view kStrengths[] = {" FOR UPDATE", " FOR NO KEY UPDATE",
                                                              " FOR SHARE", " FOR KEY SHARE"};
            t(kStrengths[static_cast<int>(c.strength)]);
            if (!c.of.empty()) {
                t(" OF ");
                names(c.of);
            }
            if (c.wait == LockWait::Nowait) t(" NOWAIT");
            if (c.wait == LockWait::SkipLocked) t(" SKIP LOCKED");
        }
    };
    if (q.locking_before_limit) locking();
    if (const LimitClause* l = q.limit) {
        auto offset = [&] {
            t(" OFFSET ");
            n(l->offset);
            if (l->offset_rows == OffsetRows::Row) t(" ROW");
            if (l->offset_rows == OffsetRows::Rows) t(" ROWS");
        };
        auto limit = [&] {
            if (l->limit_all) {
                t(" LIMIT ALL");
            } else if (l->limit) {
                t(" LIMIT ");
                n(l->limit);
                // A limit_percent of % attaches to the number, as in LIMIT 10%. Any other
                // non-empty value writes PERCENT.
                if (!l->limit_percent.empty()) t(l->limit_percent == "%" ? "%" : " PERCENT");
            }
        };
        // The comma form writes the offset first, as in LIMIT 10, 20 with offset 10 and limit 20.
        // It reads both pointers without a null check.
        if (l->limit_comma) {
            t(" LIMIT ");
            n(l->offset);
            t(", ");
            n(l->limit);
        } else if (l->offset_first) {
            if (l->offset) offset();
            limit();
        } else {
            limit();
            if (l->offset) offset();
        }
        if (const Fetch* f = l->fetch) {
            // bare writes FETCH with neither FIRST nor NEXT. no_rows and no_only drop the ROW(S)
            // and ONLY/WITH TIES words, keeping the source spelling.
            t(f->bare ? " FETCH" : f->next ? " FETCH NEXT" : " FETCH FIRST");
            if (f->quantity) {
                t(" ");
                n(f->quantity);
                if (f->percent) t(" PERCENT");
            }
            if (!f->no_rows) t(f->row ? " ROW" : " ROWS");
            if (!f->no_only) t(f->with_ties ? " WITH TIES" : " ONLY");
        }
    }
    if (q.sample_after_limit) sample(q.sample);
    // Locking goes after LIMIT and the late sample unless it was written earlier. Pipe operators
    // always come last, each prefixed by one space.
    if (!q.locking_before_limit) locking();
    for (const PipeOperator* pipe : q.pipes) {
        t(" ");
        n(pipe);
    }
}

void Renderer::expand(const PipeOperator& p) {
    t("|>");
    // Every item, including the first, gets its leading separator: one space before the first item
    // and a comma before the rest. A sort suffix follows each item.
    auto ordered = [&](NodeList<PipeItem> items) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            t(i > 0 ? ", " : " ");
            n(items[i].item);
            sort_suffix(items[i].order, items[i].nulls);
        }
    };
    switch (p.op) {
        case PipeOp::Select:
            t(" SELECT");
            if (p.distinct == DistinctKind::All) t(" ALL");
            if (p.distinct == DistinctKind::Distinct) t(" DISTINCT");
            if (p.select_as == SelectAs::Struct) t(" AS STRUCT");
            if (p.select_as == SelectAs::Value) t(" AS VALUE");
            t(" ");
            list(p.items);
            return;
        case PipeOp::Extend:
        case PipeOp::Window:
            t(p.op == PipeOp::Extend ? " EXTEND " : " WINDOW ");
            list(p.items);
            return;
        case PipeOp::Set:
            t(" SET ");
            for (std::size_t i = 0; i < p.assignments.size(); ++i) {
                if (i > 0) t(", ");
                name(p.assignments[i].column);
                t(" = ");
                n(p.assignments[i].value);
            }
            return;
        case PipeOp::Drop:
            t(" DROP ");
            names(p.columns);
            return;
        case PipeOp::Rename:
            t(" RENAME ");
            for (std::size_t i = 0; i < p.renames.size(); ++i) {
                if (i > 0) t(", ");
                id(p.renames[i].from);
                t(" AS ");
                id(p.renames[i].to);
            }
            return;
        // The AS operator dereferences alias without a check, so it must be set for this kind.
        case PipeOp::As:
            t(" AS ");
            id(p.alias->name);
            return;
        case PipeOp::Where:
            t(" WHERE ");
            n(p.condition);
            return;
        case PipeOp::Limit:
            t(" LIMIT ");
            n(p.limit);
            if (p.offset) {
                t(" OFFSET ");
                n(p.offset);
            }
            return;
        case PipeOp::Aggregate:
            t(" AGGREGATE");
            ordered(p.aggregates);
            // group_and_order chooses the combined GROUP AND ORDER BY spelling. The group items
            // still carry their own sort suffixes.
            if (p.group_by) {
                t(p.group_and_order ? " GROUP AND ORDER BY" : " GROUP BY");
                ordered(p.groups);
            }
            return;
        case PipeOp::OrderBy:
            t(" ");
            order_by(p.order_by);
            return;
        case PipeOp::SetOperation:
            set_side(p.side);
            switch (p.set_op) {
                case SetOperator::Union: t(" UNION"); break;
                case SetOperator::Intersect: t(" INTERSECT"); break;
                case SetOperator::Except: t(" EXCEPT"); break;
                case SetOperator::Minus: t(" MINUS"); break;
            }
            set_quantifier(p.quantifier);
            set_matching(p.corresponding, p.strict, p.match_columns);
            // Each operand query is parenthesized, as in UNION ALL (q1), (q2).
            for (std::size_t i = 0; i < p.queries.size(); ++i) {
                t(i > 0 ? ", (" : " (");
                n(p.queries[i]);
                t(")");
            }
            return;
        case PipeOp::Join:
            t(" ");
            n(p.join);
            return;
        case PipeOp::Call:
            t(" CALL ");
            n(p.call);
            alias(p.alias);
            return;
        case PipeOp::TableSample:
            sample(p.sample);
            return;
        // These operators hold a relation node that writes its own keyword. With no source set,
        // only the clause itself is written after the pipe.
        case PipeOp::Pivot:
        case PipeOp::Unpivot:
        case PipeOp::MatchRecognize:
            t(" ");
            n(p.relation);
            return;
        case PipeOp::Distinct:
            t(" DISTINCT");
            return;
    }
}

void Renderer::expand(const InlineFunction& f) {
    t("FUNCTION ");
    id(f.name);
    t("(");
    for (std::size_t i = 0; i < f.params.size(); ++i) {
        if (i > 0) t(", ");
        id(f.params[i]->name);
        t(" ");
        type(f.params[i]->type);
    }
    t(") RETURNS ");
    type(f.returns);
    if (!f.characteristics.empty()) {
        t(" ");
        t(f.characteristics);
    }
    // An inline function has either an expression body after RETURN or a raw block written as it
    // stands.
    if (f.body) {
        t(" RETURN ");
        n(f.body);
    } else {
        t(" ");
        t(f.block);
    }
}

void Renderer::expand(const Cte& c) {
    id(c.name);
    if (!c.columns.empty()) {
        t(" (");
        idents(c.columns);
        t(")");
    }
    if (!c.max_recursion_level.empty()) {
        t(" MAX RECURSION LEVEL ");
        t(c.max_recursion_level);
    }
    // no_as drops the AS keyword between the name or column list and the body.
    t(c.no_as ? " " : " AS ");
    if (c.materialization == CteMaterialization::Materialized) t("MATERIALIZED ");
    if (c.materialization == CteMaterialization::NotMaterialized) t("NOT MATERIALIZED ");
    t("(");
    n(c.query);
    t(")");
    if (const CteSearch* s = c.search) {
        t(s->depth_first ? " SEARCH DEPTH FIRST BY " : " SEARCH BREADTH FIRST BY ");
        idents(s->by);
        t(" SET ");
        id(s->set);
    }
    if (const CteCycle* cy = c.cycle) {
        t(" CYCLE ");
        idents(cy->columns);
        t(" SET ");
        id(cy->set);
        // mark_value and mark_default are written as a pair, so mark_default must be set whenever
        // mark_value is.
        if (cy->mark_value) {
            t(" TO ");
            n(cy->mark_value);
            t(" DEFAULT ");
            n(cy->mark_default);
        }
        t(" USING ");
        id(cy->path);
    }
}

void Renderer::expand(const Select& s) {
    // A FROM-first select with no projection ends after its trailing clauses, as in FROM t WHERE
    // x. With a projection, SELECT follows the FROM list, and the later FROM block is skipped
    // because of from_first.
    if (s.from_first) {
        t("FROM ");
        list(s.from);
        if (s.projection.empty()) {
            select_tail(s);
            return;
        }
        t(" ");
    }
    t("SELECT");
    switch (s.distinct) {
        case DistinctKind::None: break;
        case DistinctKind::All: t(" ALL"); break;
        case DistinctKind::Distinct: t(" DISTINCT"); break;
        case DistinctKind::DistinctOn:
            t(" DISTINCT ON (");
            list(s.distinct_on);
            t(")");
            break;
    }
    if (s.select_as == SelectAs::Struct) t(" AS STRUCT");
    if (s.select_as == SelectAs::Value) t(" AS VALUE");
    if (s.top) {
        t(" TOP ");
        if (s.top->parens) t("(");
        n(s.top->quantity);
        if (s.top->parens) t(")");
        if (s.top->percent) t(" PERCENT");
        if (s.top->with_ties) t(" WITH TIES");
    }
    if (!s.projection.empty()) {
        t(" ");
        list(s.projection);
    }
    if (!s.exclude.empty()) {
        t(s.exclude_parens ? " EXCLUDE (" : " EXCLUDE ");
        names(s.exclude);
        if (s.exclude_parens) t(")");
    }
    // The transform clause is written only when a script is present. The input and output texts on
    // either side of it are written as they stand.
    if (s.transform_script) {
        if (!s.transform_input.empty()) {
            t(" ");
            t(s.transform_input);
        }
        t(" USING ");
        n(s.transform_script);
        if (!s.transform_columns.empty()) {
            t(s.transform_columns_parens ? " AS (" : " AS ");
            for (std::size_t i = 0; i < s.transform_columns.size(); ++i) {
                if (i > 0) t(", ");
                id(s.transform_columns[i]);
                // transform_column_types, when non-empty, is indexed in parallel with
                // transform_columns.
                if (!s.transform_column_types.empty()) {
                    t(" ");
                    type(s.transform_column_types[i]);
                }
            }
            if (s.transform_columns_parens) t(")");
        }
        if (!s.transform_output.empty()) {
            t(" ");
            t(s.transform_output);
        }
    }
    if (s.into) {
        t(" INTO ");
        if (s.into->temporary) {
            t(s.into->temporary_word);
            t(" ");
        }
        if (s.into->unlogged) t("UNLOGGED ");
        if (s.into->table) t("TABLE ");
        name(s.into->name);
    }
    if (!s.from.empty() && !s.from_first) {
        t(" FROM ");
        list(s.from);
        // A trailing comma from the source is kept after the FROM list.
        if (s.from_trailing_comma) t(",");
    }
    select_tail(s);
}

void Renderer::expand(const ParenQuery& node) {
    t("(");
    n(node.query);
    t(")");
}

void Renderer::expand(const SetOperation& s) {
    n(s.left);
    set_side(s.side);
    switch (s.op) {
        case SetOperator::Union: t(" UNION"); break;
        case SetOperator::Intersect: t(" INTERSECT"); break;
        case SetOperator::Except: t(" EXCEPT"); break;
        case SetOperator::Minus: t(" MINUS"); break;
    }
    set_quantifier(s.quantifier);
    set_matching(s.corresponding, s.strict, s.match_columns);
    t(" ");
    n(s.right);
}

void Renderer::expand(const Values& v) {
    t("VALUES ");
    for (std::size_t i = 0; i < v.rows.size(); ++i) {
        if (i > 0) t(", ");
        if (v.parenthesized) {
            t(v.row_keyword ? "ROW(" : "(");
            list(v.rows[i]);
            t(")");
        } else {
            list(v.rows[i]);
        }
    }
    alias(v.alias);
}

void Renderer::expand(const PivotStatement& p) {
    t(p.wider ? "PIVOT_WIDER " : "PIVOT ");
    n(p.source);
    for (std::size_t i = 0; i < p.on.size(); ++i) {
        t(i == 0 ? " ON " : ", ");
        n(p.on[i].expr);
        // ON entries are comma-separated, and each may carry its own IN list.
        if (p.on[i].in) {
            t(" IN (");
            pivot_values(p.on[i].values);
            t(")");
        }
    }
    if (!p.using_values.empty()) {
        t(" USING ");
        pivot_values(p.using_values);
    }
    if (!p.group_by.empty()) {
        t(" GROUP BY ");
        list(p.group_by);
    }
}

void Renderer::expand(const UnpivotStatement& u) {
    t(u.longer ? "PIVOT_LONGER " : "UNPIVOT ");
    n(u.source);
    t(" ON ");
    pivot_values(u.on);
    // The INTO NAME ... VALUE clause is written only when into is set. It names the one name
    // column followed by the value columns.
    if (u.into) {
        t(" INTO NAME ");
        id(u.name_column);
        t(" VALUE ");
        idents(u.value_columns);
    }
}

void Renderer::expand(const SelectItem& item) {
    switch (item.item_kind) {
        case SelectItemKind::Wildcard:
            t("*");
            break;
        case SelectItemKind::QualifiedWildcard:
            // A qualified wildcard is written either from an expression base or from a dotted
            // name.
            if (item.base) {
                n(item.base);
            } else {
                name(item.qualifier);
            }
            t(".*");
            break;
        // The expression kinds return early, so wildcard options are written only for the two
        // wildcard kinds.
        case SelectItemKind::Expr:
            n(item.expr);
            return;
        case SelectItemKind::AliasedExpr:
            n(item.expr);
            t(" AS ");
            if (item.alias_columns.empty()) {
                id(item.alias);
            } else {
                t("(");
                idents(item.alias_columns);
                t(")");
            }
            return;
    }
    wildcard_options(item.options);
}

void Renderer::expand(const OrderByItem& o) {
    n(o.expr);
    if (!o.using_operator.empty()) {
        t(" USING ");
        t(o.using_operator);
    }
    sort_suffix(o.order, o.nulls);
}

void Renderer::expand(const NamedWindow& w) {
    id(w.name);
    t(" AS ");
    if (w.spec) {
        n(w.spec);
    } else {
        id(w.reference);
    }
}

void Renderer::expand(const WindowSpec& w) {
    t("(");
    // sep writes a space before every clause except the first, giving (w PARTITION BY a ORDER BY
    // b) with no space after the opening parenthesis.
    bool space = false;
    auto sep = [&] {
        if (space) t(" ");
        space = true;
    };
    if (!w.base.empty()) {
        sep();
        id(w.base);
    }
    if (!w.partition_by.empty()) {
        sep();
        t("PARTITION BY ");
        list(w.partition_by);
    }
    if (!w.order_by.empty()) {
        sep();
        order_by(w.order_by);
    }
    if (const WindowFrame* f = w.frame) {
        sep();
        // Any units other than ROWS and RANGE are written as GROUPS.
        t(f->units == FrameUnits::Rows ? "ROWS " : f->units == FrameUnits::Range ? "RANGE " : "GROUPS ");
        // Without BETWEEN only the start bound is written, as in ROWS UNBOUNDED PRECEDING.
        if (f->between) {
            t("BETWEEN ");
            frame_bound(f->start);
            t(" AND ");
            frame_bound(f->end);
        } else {
            frame_bound(f->start);
        }
        switch (f->exclude) {
            case FrameExclude::None: break;
            case FrameExclude::CurrentRow: t(" EXCLUDE CURRENT ROW"); break;
            case FrameExclude::Group: t(" EXCLUDE GROUP"); break;
            case FrameExclude::Ties: t(" EXCLUDE TIES"); break;
            case FrameExclude::NoOthers: t(" EXCLUDE NO OTHERS"); break;
        }
    }
    t(")");
}

void Renderer::expand(const LateralView& v) {
    t(v.outer ? "LATERAL VIEW OUTER " : "LATERAL VIEW ");
    n(v.call);
    if (!v.table_alias.empty()) {
        t(" ");
        id(v.table_alias);
    }
    if (!v.column_aliases.empty()) {
        // as_keyword decides whether AS precedes the column aliases. The table alias is written
        // bare.
        t(v.as_keyword ? " AS " : " ");
        idents(v.column_aliases);
    }
}
}  // namespace vesk::sql
