// Reads a request-shaped JSON document into records and into a value tree, and writes
// its canonical JSON with fingerprint; prints the figures as one JSON line.
//
// Each figure is taken over REPEATS timed runs after one untimed warm-up run, and is
// given as the best and the median run. A timed read includes destroying what it
// built, as a Python caller's json.loads timing includes freeing its result.
//
// usage: vesk_json_bench DOCUMENT [REPEATS [FIGURE]]
//   FIGURE: records, value, canonical, or all (the default). The runner takes each
//   figure in a process of its own, so that no figure runs on a heap another one
//   left behind.

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/common.hpp"
#include "platform/json/record.hpp"
#include "policy/canonical_json.hpp"
#include "test_support/json_records.hpp"

// A simple request shape, declared with the record tables.
namespace bench {
using namespace vesk;

struct Reference {
    std::string ref_kind, ref_name;
    std::optional<std::string> ref_package;
};
constexpr auto json_record(json::Tag<Reference>) {
    using json::field;
    return json::record<Reference>("Reference", field("ref_kind", &Reference::ref_kind, json::defaulted),
                                   field("ref_name", &Reference::ref_name, json::defaulted),
                                   field("ref_package", &Reference::ref_package, json::defaulted));
}

using json::testing::Column;

struct Model {
    std::string name, relative_path, query_sql, authored_sql;
    std::map<std::string, json::Value> config;
    std::vector<Reference> references;
    std::vector<Column> columns;
    std::vector<std::string> enum_columns;
    std::uint32_t declared_audit_count = 0, targeting_test_count = 0;
};
constexpr auto json_record(json::Tag<Model>) {
    using json::field;
    using M = Model;
    return json::record<M>("Model", field("name", &M::name, json::defaulted),
                           field("relative_path", &M::relative_path, json::defaulted),
                           field("query_sql", &M::query_sql, json::defaulted),
                           field("authored_sql", &M::authored_sql, json::defaulted),
                           field("config", &M::config, json::defaulted),
                           field("references", &M::references, json::defaulted),
                           field("columns", &M::columns, json::defaulted),
                           field("enum_columns", &M::enum_columns, json::defaulted),
                           field("declared_audit_count", &M::declared_audit_count, json::defaulted),
                           field("targeting_test_count", &M::targeting_test_count, json::defaulted));
}

struct Request {
    std::uint32_t version = 1;
    std::string project_dir = ".";
    json::Value config;
    std::vector<Model> models;
    std::optional<std::string> project_fingerprint;
};
constexpr auto json_record(json::Tag<Request>) {
    using json::field;
    using R = Request;
    return json::record<R>("Request", field("version", &R::version, json::defaulted),
                           field("project_dir", &R::project_dir, json::defaulted),
                           field("config", &R::config, json::defaulted), field("models", &R::models, json::defaulted),
                           field("project_fingerprint", &R::project_fingerprint, json::defaulted));
}

}  // namespace bench

namespace {

struct Timing {
    double best = 0;
    double median = 0;
};

template <class F>
Timing measure(int repeats, F&& f) {
    f();  // warm-up: first-touch page faults and allocator growth are not timed
    std::vector<double> runs;
    for (int i = 0; i < repeats; ++i) runs.push_back(vesk::bench::elapsed_seconds(f));
    std::sort(runs.begin(), runs.end());
    return Timing{runs.front(), runs[runs.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DOCUMENT [REPEATS [FIGURE]]\n", argv[0]);
        return 2;
    }
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string figure = argc > 3 ? argv[3] : "all";
    if (figure != "all" && figure != "records" && figure != "value" && figure != "canonical") {
        std::fprintf(stderr, "unknown figure %s: all, records, value or canonical\n", figure.c_str());
        return 2;
    }
    const bool all = figure == "all";
    std::string text;
    if (!vesk::bench::read_file(argv[1], text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }

    auto print = [](const char* name, const Timing& t) {
        std::printf(",\"%s\":{\"best\":%.6f,\"median\":%.6f}", name, t.best, t.median);
    };
    std::size_t models = 0;
    std::printf("{\"bytes\":%zu,\"repeats\":%d", text.size(), repeats);
    if (all || figure == "records") {
        const Timing records = measure(repeats, [&] {
            auto r = vesk::json::parse<bench::Request>(text);
            if (!r.ok()) {
                std::fprintf(stderr, "record read failed: %s\n", r.error().c_str());
                std::exit(1);
            }
            models = r->models.size();
        });  // the records are destroyed here, inside the timed run
        print("read_records", records);
        std::printf(",\"models\":%zu", models);
    }
    if (all || figure == "value") {
        const Timing value = measure(repeats, [&] {
            auto r = vesk::json::parse_value(text);
            if (!r.ok()) {
                std::fprintf(stderr, "value read failed: %s\n", r.error().c_str());
                std::exit(1);
            }
        });  // and so is the tree
        print("read_value", value);
    }
    if (all || figure == "canonical") {
        const vesk::json::Value tree = std::move(vesk::json::parse_value(text)).value();
        std::string fingerprint;
        const Timing canonical = measure(repeats, [&] {
            auto fp = vesk::policy::fingerprint_json(tree);
            fingerprint = fp.value();
        });
        std::string canonical_text;
        const Timing canonical_text_only = measure(repeats, [&] {
            auto c = vesk::policy::canonical_json(tree);
            canonical_text = std::move(c.value());
        });
        print("canonical_fingerprint", canonical);
        print("canonical_text", canonical_text_only);
        std::printf(",\"canonical_bytes\":%zu,\"fingerprint\":\"%s\"", canonical_text.size(), fingerprint.c_str());
    }
    std::printf("}\n");
    return 0;
}
