/*
 * Generates model SQL text from a seed, the same text for the same seed and the same calls. A
 * 64-bit xorshift state feeds `pick`, which every helper uses. `model` writes one to three import
 * CTEs over `__source` or `__ref` calls, then one to four logic CTEs, then a `final` CTE and its
 * select. Each logic CTE selects from names written before it, with expressions built by `scalar`
 * and `predicate`. Every call draws from the same state, so each model depends on every draw made
 * before it.
 */
#pragma once
// A deterministic generator of realistic model SQL: CTE-heavy models with import
// CTEs over __ref / __source calls, joins, window functions, CASE expressions,
// aggregates, casts and comments, in the shapes warehouse projects write.

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::bench {

class ModelGenerator {
public:
    // Seed 0 gives state 1, not 0; a xorshift state of zero would stay zero and every pick would
    // be 0.
    explicit ModelGenerator(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}

    // One model's SQL text.
    std::string model() {
        std::string s;
        s.reserve(4096);
        // `imports` is 1 to 3 and `logic` 1 to 4, so `names` is never empty when `logic_cte` picks
        // from it.
        int imports = 1 + pick(3);
        int logic = 1 + pick(4);
        std::vector<std::string> names;
        s += "-- model generated for the parser benchmark\n";
        s += "with ";
        for (int i = 0; i < imports; ++i) {
            // The comma goes before every CTE but the first, because the `with ` before the loop
            // opens the list.
            if (i) s += ",\n\n";
            std::string name = word() + "_src" + std::to_string(i);
            names.push_back(name);
            s += name + " as (\n    -- import\n    select * from ";
            // One draw in three writes a `__source` call; the other two write a `__ref` call.
            if (pick(3) == 0) {
                s += "__source('" + word() + "', '" + word() + "')";
            } else {
                s += "__ref('" + word() + "__stg__" + word() + "')";
            }
            s += "\n)";
        }
        for (int i = 0; i < logic; ++i) {
            std::string name = word() + "_step" + std::to_string(i);
            s += ",\n\n" + name + " as (\n";
            logic_cte(s, names);
            s += "\n)";
            // The name is pushed only after the body is written, so a step selects only from CTEs
            // above it, never from itself.
            names.push_back(name);
        }
        // `final` may pick any import or step, because all their names are in `names` by now.
        s += ",\n\nfinal as (\n";
        logic_cte(s, names);
        s += "\n)\n\nselect * from final\n";
        return s;
    }

private:
    // Shifts of 13, 7 and 17, the common 64-bit xorshift. A zero state stays zero, which the
    // constructor rules out for seed 0.
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // `n` must be positive: `pick(0)` would take a remainder by zero.
    int pick(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

    std::string word() {
        static const char* const kWords[] = {"orders", "customers", "payments", "accounts", "invoices", "sessions",
                                             "events", "products", "refunds", "shipments", "subscriptions", "leads",
                                             "contacts", "campaigns", "inventory", "returns"};
        // The list has exactly 16 entries, which `pick(16)` relies on; changing its length means
        // changing the 16 too (likewise in `column`).
        return kWords[pick(16)];
    }
    std::string column() {
        static const char* const kColumns[] = {"id", "customer_id", "order_id", "amount", "status", "created_at",
                                               "updated_at", "region", "currency", "quantity", "unit_price",
                                               "is_active", "channel", "category", "discount", "email"};
        return kColumns[pick(16)];
    }
    std::string qualified(const std::string& alias) { return alias + "." + column(); }

    std::string scalar(const std::string& a) {
        switch (pick(9)) {
            case 0: return qualified(a);
            case 1: return "coalesce(" + qualified(a) + ", 0)";
            case 2: return "cast(" + qualified(a) + " as numeric(18, 2))";
            case 3: return qualified(a) + "::varchar";
            case 4: return "lower(trim(" + qualified(a) + "))";
            // With `pick(100)` giving 42 and `column` giving "amount", this writes "a.amount *
            // 43.5".
            case 5: return qualified(a) + " * " + std::to_string(1 + pick(100)) + ".5";
            case 6: return "date_trunc('month', " + qualified(a) + ")";
            case 7: return "nullif(" + qualified(a) + ", '')";
            default: return "round(" + qualified(a) + " / nullif(" + qualified(a) + ", 0), 4)";
        }
    }

    std::string predicate(const std::string& a) {
        switch (pick(7)) {
            case 0: return qualified(a) + " = '" + word() + "'";
            case 1: return qualified(a) + " > " + std::to_string(pick(1000));
            case 2: return qualified(a) + " is not null";
            case 3: return qualified(a) + " in ('a', 'b', 'c')";
            case 4: return qualified(a) + " between 1 and " + std::to_string(10 + pick(90));
            case 5: return qualified(a) + " >= current_date - interval '30 days'";
            default: return "not " + qualified(a) + " like '%test%'";
        }
    }

    // `from` and `other` are drawn on their own and may be the same CTE, which then gives a self
    // join. The output has 4 to 11 columns, a join one time in two, and grouping one time in
    // three.
    void logic_cte(std::string& s, const std::vector<std::string>& names) {
        const std::string& from = names[static_cast<std::size_t>(pick(static_cast<int>(names.size())))];
        const std::string& other = names[static_cast<std::size_t>(pick(static_cast<int>(names.size())))];
        int columns = 4 + pick(8);
        bool join = pick(2) == 0;
        bool group = pick(3) == 0;
        s += "    select\n";
        for (int c = 0; c < columns; ++c) {
            s += c ? ",\n        " : "        ";
            switch (pick(6)) {
                case 0:
                    s += "case when " + predicate("a") + " then '" + word() + "' when " + predicate("a") +
                         " then 'other' else null end as " + column() + "_label";
                    break;
                case 1:
                    s += "row_number() over (partition by " + qualified("a") + " order by " + qualified("a") +
                         " desc) as rn" + std::to_string(c);
                    break;
                case 2:
                    s += "sum(" + qualified("a") + ") over (partition by " + qualified("a") +
                         " order by " + qualified("a") +
                         " rows between unbounded preceding and current row) as running_" + std::to_string(c);
                    break;
                case 3:
                    // `count(distinct ...)` is written only when the CTE will end with `group by
                    // all`.
                    if (group) {
                        s += "count(distinct " + qualified("a") + ") as n_" + std::to_string(c);
                    } else {
                        s += scalar("a") + " as v_" + std::to_string(c);
                    }
                    break;
                default:
                    // Alias `b` is used only when a join is written. `pick(2)` is drawn only then,
                    // because `&&` stops early. Which draws are taken depends on the branches, so
                    // changing any branch changes all later text.
                    s += scalar(join && pick(2) ? "b" : "a") + " as c_" + std::to_string(c);
                    break;
            }
        }
        s += "\n    from " + from + " as a";
        if (join) {
            static const char* const kJoins[] = {"left join", "inner join", "join", "full outer join"};
            // The join condition is always `a.id` equal to a random column of `b`, and with one
            // chance in two a further predicate on `b` is added.
            s += "\n    " + std::string(kJoins[pick(4)]) + " " + other + " as b\n        on a.id = b." + column();
            if (pick(2)) s += "\n        and " + predicate("b");
        }
        s += "\n    where " + predicate("a");
        if (pick(2)) s += "\n        and (" + predicate("a") + " or " + predicate("a") + ")";
        if (group) s += "\n    group by all";
        // One draw in four adds a `qualify` that keeps the latest row per `a.id`.
        if (pick(4) == 0) s += "\n    qualify row_number() over (partition by a.id order by a.updated_at desc) = 1";
    }

    std::uint64_t state_;
};

}  // namespace vesk::bench
