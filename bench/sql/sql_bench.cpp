// Parser throughput on a corpus of realistic model SQL: parse plus free, one core.
// Prints MB/s and statements per second, the throughput on the test corpus of
// hand-written models, and hostile shapes at two sizes (linear time shows as equal
// MB/s). Usage: vesk_sql_bench [megabytes] [rounds]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/common.hpp"
#include "bench/sql/corpus.hpp"
#include "sql/parser.hpp"
#include "sql/render.hpp"
#include "sql/walk.hpp"

namespace {

using vesk::bench::elapsed_seconds;

double best_seconds(int rounds, const std::function<void()>& body) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) best = std::min(best, elapsed_seconds(body));
    return best;
}

// The test corpus of hand-written models (seven warehouse styles), parsed whole.
bool test_corpus_throughput(int rounds) {
    std::filesystem::path root = std::filesystem::path(VESK_SOURCE_DIR) / "sql" / "tests" / "data" / "corpus";
    if (!std::filesystem::exists(root)) return true;
    std::vector<std::string> files;
    std::size_t bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".sql") continue;
        if (!vesk::bench::read_file(entry.path(), files.emplace_back())) {
            std::fprintf(stderr, "cannot read %s\n", entry.path().c_str());
            return false;
        }
        bytes += files.back().size();
    }
    std::size_t statements = 0;
    for (const std::string& f : files) {
        auto tree = vesk::sql::parse(f);
        if (!tree.ok()) {
            std::fprintf(stderr, "test corpus failed to parse: %s\n", tree.error().c_str());
            return false;
        }
        statements += tree->statements().size();
    }
    constexpr int kRepeat = 40;
    double seconds = best_seconds(rounds, [&] {
        for (int i = 0; i < kRepeat; ++i)
            for (const std::string& f : files) (void)vesk::sql::parse(f);
    });
    double mb = static_cast<double>(bytes) * kRepeat / (1024.0 * 1024.0);
    std::printf("test corpus: %zu files, %zu statements, %.2f MB x %d: parse + free %.1f MB/s\n", files.size(),
                statements, static_cast<double>(bytes) / (1024.0 * 1024.0), kRepeat, mb / seconds);
    return true;
}

// head, then `part` n times, then tail.
std::string repeat(std::string_view head, std::string_view part, std::size_t n, std::string_view tail = {}) {
    std::string out;
    out.reserve(head.size() + part.size() * n + tail.size());
    out += head;
    for (std::size_t i = 0; i < n; ++i) out += part;
    out += tail;
    return out;
}

// Hostile shapes at two sizes: equal MB/s at both sizes is linear time.
void hostile_shapes() {
    struct Shape {
        const char* name;
        std::function<std::string(std::size_t)> build;
    };
    const Shape shapes[] = {
        {"OR chain", [](std::size_t n) { return repeat("select a", " or a", n); }},
        {"UNION ALL", [](std::size_t n) { return repeat("select 1", " union all select 1", n); }},
        {"join chain", [](std::size_t n) { return repeat("select * from t", " join t on true", n); }},
        {"IN list", [](std::size_t n) { return repeat("select x in (1", ", 1", n, ")"); }},
        {"string literal", [](std::size_t n) { return repeat("select '", "xxxxxxxxxxxxxxxx", n, "'"); }},
        {"50-level nests in a row", [](std::size_t n) {
             std::string nest = repeat(repeat("", "(", 50), "", 0, "1") + repeat("", ")", 50, " + ");
             return repeat("select ", nest, n / 100, "1");
         }},
    };
    for (const Shape& shape : shapes) {
        std::printf("hostile %-24s", shape.name);
        for (std::size_t n : {std::size_t(25000), std::size_t(100000)}) {
            std::string sql = shape.build(n);
            double seconds = best_seconds(3, [&] {
                auto tree = vesk::sql::parse(sql);
                if (!tree.ok()) std::fprintf(stderr, "\n%s failed: %s\n", shape.name, tree.error().c_str());
            });
            std::printf("  %6.2f MB in %7.2f ms (%6.1f MB/s)", static_cast<double>(sql.size()) / (1024.0 * 1024.0),
                        seconds * 1000, static_cast<double>(sql.size()) / (1024.0 * 1024.0) / seconds);
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    double megabytes = argc > 1 ? std::atof(argv[1]) : 8.0;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (megabytes <= 0) megabytes = 8.0;
    if (rounds <= 0) rounds = 5;

    vesk::bench::ModelGenerator generator(42);
    std::vector<std::string> models;
    std::size_t bytes = 0;
    while (static_cast<double>(bytes) < megabytes * 1024 * 1024) {
        models.push_back(generator.model());
        bytes += models.back().size();
    }

    // Every model must parse; check once before timing.
    std::size_t statements = 0;
    for (const std::string& m : models) {
        auto tree = vesk::sql::parse(m);
        if (!tree.ok()) {
            std::fprintf(stderr, "corpus model failed to parse: %s\n", tree.error().c_str());
            return 1;
        }
        statements += tree->statements().size();
    }

    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        std::size_t parsed = 0;
        const double seconds = elapsed_seconds([&] {
            for (const std::string& m : models) {
                auto tree = vesk::sql::parse(m);
                parsed += tree.ok() ? tree->statements().size() : 0;
            }
        });
        if (parsed != statements) return 1;
        best = std::min(best, seconds);
    }
    double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf("corpus: %zu models, %zu statements, %.2f MB\n", models.size(), statements, mb);
    std::printf("parse + free: %.1f MB/s, %.0f statements/s (best of %d rounds, %.3f s)\n", mb / best,
                static_cast<double>(statements) / best, rounds, best);

    // Rendering and walking, for reference.
    std::size_t rendered = 0;
    std::size_t visited = 0;
    const double seconds = elapsed_seconds([&] {
        for (const std::string& m : models) {
            auto tree = vesk::sql::parse(m);
            for (const vesk::sql::Statement* s : tree->statements()) {
                rendered += vesk::sql::render(*s).size();
                vesk::sql::walk_expressions(*s, [&](const vesk::sql::Expr&) {
                    ++visited;
                    return true;
                });
            }
        }
    });
    std::printf("parse + render + walk: %.1f MB/s (%zu bytes rendered, %zu expressions visited)\n", mb / seconds,
                rendered, visited);

    if (!test_corpus_throughput(rounds)) return 1;
    hostile_shapes();
    return 0;
}
