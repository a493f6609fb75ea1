// The model corpus: realistic compiled models in the styles of several warehouses
// (sql/tests/data/corpus/<warehouse>/*.sql). Every statement parses as a query,
// renders to text that parses to the same tree, and walks; every prefix of every
// statement either parses or fails cleanly.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <atomic>
#include <filesystem>
#include <thread>

#include "test_support/sql_fuzz_check.hpp"
#include "sql/lexer.hpp"
#include "sql/tests/support.hpp"

namespace vesk::sql {
namespace {

using testing::corpus_statements;
using testing::CorpusStatement;
using testing::read_file;

const std::vector<CorpusStatement>& corpus() { return corpus_statements(); }

TEST(SqlCorpus, HoldsManyStatementsFromSeveralWarehouses) {
    const auto& statements = corpus();
    EXPECT_GE(statements.size(), 200u);
    std::set<std::string> warehouses;
    std::size_t long_ones = 0;
    for (const CorpusStatement& s : statements) {
        warehouses.insert(s.file.substr(0, s.file.find('/')));
        if (s.text.size() >= 2000) ++long_ones;
    }
    EXPECT_GE(warehouses.size(), 6u);
    EXPECT_GE(long_ones, 20u);
}

TEST(SqlCorpus, EveryStatementParsesRendersAndWalks) {
    for (const CorpusStatement& s : corpus()) {
        auto tree = parse(s.text);
        ASSERT_TRUE(tree.ok()) << s.file << ": " << tree.error();
        ASSERT_EQ(tree->statements().size(), 1u) << s.file;
        const Statement* statement = tree->statements()[0];
        EXPECT_TRUE(statement->is_query()) << s.file;
        std::size_t expressions = 0;
        walk_expressions(*statement, [&](const Expr&) { return ++expressions, true; });
        EXPECT_GT(expressions, 0u) << s.file;
        EXPECT_EQ(fuzz::check_sql(s.text), "") << s.file;
    }
}

TEST(SqlCorpus, WholeFilesParseWithTheirStatementCounts) {
    std::map<std::string, std::size_t> per_file;
    for (const CorpusStatement& s : corpus()) ++per_file[s.file];
    std::filesystem::path root = std::filesystem::path(VESK_TEST_DATA_DIR) / "corpus";
    for (const auto& [file, count] : per_file) {
        std::string text = read_file(root / file);
        auto tree = parse(text);
        ASSERT_TRUE(tree.ok()) << file << ": " << tree.error();
        EXPECT_EQ(tree->statements().size(), count) << file;
    }
}

// Each prefix either parses (and then round-trips) or fails with a parser error:
// never a crash, a hang or another kind of failure. Spread over a few threads.
TEST(SqlCorpus, EveryPrefixOfEveryStatementParsesOrFailsCleanly) {
    const auto& statements = corpus();
    std::atomic<std::size_t> next{0};
    std::vector<std::string> faults;
    std::mutex faults_lock;
    auto work = [&] {
        for (;;) {
            std::size_t i = next.fetch_add(1);
            if (i >= statements.size()) return;
            const CorpusStatement& s = statements[i];
            for (std::size_t n = 0; n <= s.text.size(); ++n) {
                std::string fault = fuzz::check_sql(std::string_view(s.text).substr(0, n));
                if (!fault.empty()) {
                    std::lock_guard<std::mutex> guard(faults_lock);
                    faults.push_back(s.file + " prefix " + std::to_string(n) + ": " + fault);
                    break;
                }
            }
        }
    };
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

}  // namespace
}  // namespace vesk::sql
