// Parser throughput on a corpus of realistic model SQL: parse plus free, one core.
// Prints MB/s and statements per second. Usage: vesk_sql_bench [megabytes] [rounds]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/sql/corpus.hpp"
#include "sql/parser.hpp"
#include "sql/render.hpp"
#include "sql/walk.hpp"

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
        auto start = std::chrono::steady_clock::now();
        std::size_t parsed = 0;
        for (const std::string& m : models) {
            auto tree = vesk::sql::parse(m);
            parsed += tree.ok() ? tree->statements().size() : 0;
        }
        auto end = std::chrono::steady_clock::now();
        double seconds = std::chrono::duration<double>(end - start).count();
        if (parsed != statements) return 1;
        if (seconds < best) best = seconds;
    }
    double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf("corpus: %zu models, %zu statements, %.2f MB\n", models.size(), statements, mb);
    std::printf("parse + free: %.1f MB/s, %.0f statements/s (best of %d rounds, %.3f s)\n", mb / best,
                static_cast<double>(statements) / best, rounds, best);

    // Rendering and walking, for reference.
    auto start = std::chrono::steady_clock::now();
    std::size_t rendered = 0;
    std::size_t visited = 0;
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
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("parse + render + walk: %.1f MB/s (%zu bytes rendered, %zu expressions visited)\n", mb / seconds,
                rendered, visited);
    return 0;
}
