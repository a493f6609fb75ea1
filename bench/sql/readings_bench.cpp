// What the readings of "//" and "#" cost: instructions per byte (callgrind, counted
// around parse() alone) and the peak memory of one parse, for texts without tokens of
// two meanings and for the same texts with one, two or three kinds of them.
//
// Usage: vesk_sql_readings_bench [--baseline BENCH]
//   Prints every figure. With --baseline, BENCH is this bench built against another
//   tree of the parser (bench/sql/build_baseline.sh builds one), measured in the same
//   run on the text without tokens of two meanings.
// vesk_sql_readings_bench --case NAME (--instructions | --memory)
//   Parses one text once (what the figures run, one process each): with
//   --instructions, callgrind counts only the parse; with --memory, prints the growth
//   of the peak resident memory during the parse in kB.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VESK_COUNT_PARSE_ONLY 1
#else
#define VESK_COUNT_PARSE_ONLY 0
#endif

#include "bench/common.hpp"
#include "bench/sql/corpus.hpp"
#include "sql/parser.hpp"

namespace {

// `unit` n times.
std::string repeated(std::string_view unit, std::size_t n) {
    std::string out;
    out.reserve(unit.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// The benchmark corpus (1 MiB of generated models, seed 42), one text per model, with
// every "/" written `division`.
std::vector<std::string> corpus(std::string_view division) {
    vesk::bench::ModelGenerator generator(42);
    std::vector<std::string> models;
    std::size_t bytes = 0;
    while (bytes < 1024 * 1024) {
        std::string model = generator.model();
        if (division != "/") {
            std::string written;
            for (char c : model) {
                if (c == '/') {
                    written += division;
                } else {
                    written += c;
                }
            }
            model = std::move(written);
        }
        bytes += model.size();
        models.push_back(std::move(model));
    }
    return models;
}

// One kind of two meanings in each statement, and each reading of it parses: "//"
// and, in the text of one reading, "/".
constexpr std::string_view kTwoReadings = "select a // 2\nfrom t;\n";
constexpr std::string_view kOneOfTwo = "select a / 2\nfrom t;\n";
// Two readings that both parse, one set aside: a division of a string is no code.
constexpr std::string_view kTwoDecided = "select 'n/a' // not applicable\nfrom t;\n";
constexpr std::string_view kOneOfTwoDecided = "select 'n/a' / not_applicable\nfrom t;\n";
// The three kinds, each in a statement of its own, so that all eight readings parse;
// and the same text with "/", "->" and a name in their place.
constexpr std::string_view kEightReadings = "select a // 2\nfrom t;\nselect b #> k\nfrom t;\nselect c,\n  #1\nfrom t;\n";
constexpr std::string_view kOneOfEight = "select a / 2\nfrom t;\nselect b -> k\nfrom t;\nselect c,\n  c1\nfrom t;\n";
// Statements kept as text between statements with a division, as in a script.
constexpr std::string_view kMixed = "insert into t values (1);\nselect a // 2\nfrom t;\n";

// One statement whose select item is a chain of n divisions on one line: every token
// of two meanings in one expression, whose judgement must not go up the chain again
// for each of them.
std::string chain(std::size_t n) { return "select a" + repeated(" // 1", n) + "\nfrom t;\n"; }

struct Case {
    const char* name;
    std::function<std::vector<std::string>()> texts;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"corpus", [] { return corpus("/"); }},
        {"corpus-double-slash", [] { return corpus("//"); }},
        {"one-of-two", [] { return std::vector<std::string>{repeated(kOneOfTwo, 10000)}; }},
        {"two", [] { return std::vector<std::string>{repeated(kTwoReadings, 10000)}; }},
        {"one-of-two-decided", [] { return std::vector<std::string>{repeated(kOneOfTwoDecided, 10000)}; }},
        {"two-decided", [] { return std::vector<std::string>{repeated(kTwoDecided, 10000)}; }},
        {"one-of-eight", [] { return std::vector<std::string>{repeated(kOneOfEight, 10000)}; }},
        {"eight", [] { return std::vector<std::string>{repeated(kEightReadings, 10000)}; }},
        {"mixed-1000", [] { return std::vector<std::string>{repeated(kMixed, 1000)}; }},
        {"mixed-10000", [] { return std::vector<std::string>{repeated(kMixed, 10000)}; }},
        {"mixed-100000", [] { return std::vector<std::string>{repeated(kMixed, 100000)}; }},
        {"chain-1000", [] { return std::vector<std::string>{chain(1000)}; }},
        {"chain-10000", [] { return std::vector<std::string>{chain(10000)}; }},
        {"chain-100000", [] { return std::vector<std::string>{chain(100000)}; }},
        {"one-of-eight-large", [] { return std::vector<std::string>{repeated(kOneOfEight, 100000)}; }},
        {"eight-large", [] { return std::vector<std::string>{repeated(kEightReadings, 100000)}; }},
    };
    return all;
}

const Case* find_case(std::string_view name) {
    for (const Case& c : cases())
        if (name == c.name) return &c;
    return nullptr;
}

// The child's side: parse each text of the case once.
int run_case(const Case& c, bool memory) {
    const std::vector<std::string> texts = c.texts();
    std::size_t bytes = 0;
    for (const std::string& t : texts) bytes += t.size();
    if (memory) {
        // The peak so far is the text's; count from here ("5" resets the peak).
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = vesk::bench::status_kb("VmRSS");
        for (const std::string& t : texts) (void)vesk::sql::parse(t);
        std::printf("%ld\n", vesk::bench::status_kb("VmHWM") - before);
        return 0;
    }
#if VESK_COUNT_PARSE_ONLY
    CALLGRIND_TOGGLE_COLLECT;
#endif
    for (const std::string& t : texts) (void)vesk::sql::parse(t);
#if VESK_COUNT_PARSE_ONLY
    CALLGRIND_TOGGLE_COLLECT;
#endif
    std::printf("%zu\n", bytes);
    return 0;
}

// Runs `argv` and gives its standard output; empty when it fails. Without a pipe or a
// process to run it in, no figure can be measured: the bench ends, saying why.
std::string output_of(const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        std::fprintf(stderr, "cannot run %s: pipe: %s\n", args[0].c_str(), std::strerror(errno));
        std::exit(1);
    }
    const pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "cannot run %s: fork: %s\n", args[0].c_str(), std::strerror(errno));
        std::exit(1);
    }
    if (pid == 0) {
        dup2(pipe_fds[1], 1);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        std::FILE* devnull = std::freopen("/dev/null", "w", stderr);
        (void)devnull;
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return out;
}

// The instructions callgrind counts in the parses of a case, and the bytes parsed.
struct Count {
    double instructions = 0;
    double bytes = 0;
    double per_byte() const { return bytes > 0 ? instructions / bytes : 0; }
};

Count instructions(const std::string& bench, const char* name) {
    const std::string out_file = "/tmp/vesk_readings_bench." + std::to_string(getpid()) + ".callgrind";
    std::vector<std::string> args = {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + out_file};
    if (VESK_COUNT_PARSE_ONLY) args.push_back("--collect-atstart=no");
    args.insert(args.end(), {bench, "--case", name, "--instructions"});
    Count count;
    count.bytes = std::atof(output_of(args).c_str());
    std::ifstream in(out_file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0) count.instructions = std::atof(line.c_str() + line.find(':') + 1);
    std::remove(out_file.c_str());
    return count;
}

long peak_kb(const std::string& bench, const char* name) {
    return std::atol(output_of({bench, "--case", name, "--memory"}).c_str());
}

int report(const std::string& self, const std::string& baseline) {
    if (output_of({"valgrind", "--version"}).empty()) {
        std::printf("valgrind not found: no instruction figures\n");
    } else {
        auto line = [](const char* what, const Count& c) {
            std::printf("  %-50s %12.0f instructions, %9.0f bytes: %7.1f per byte\n", what, c.instructions, c.bytes,
                        c.per_byte());
        };
        std::printf("instructions per byte (callgrind, the parse alone%s)\n",
                    VESK_COUNT_PARSE_ONLY ? "" : "; without callgrind.h, the whole run");
        const Count corpus = instructions(self, "corpus");
        line("corpus, no token of two meanings", corpus);
        if (!baseline.empty()) {
            const Count old = instructions(baseline, "corpus");
            line("corpus, no token of two meanings (baseline)", old);
            std::printf("  %-50s %+7.2f%%\n", "this build against the baseline",
                        100.0 * (corpus.per_byte() / old.per_byte() - 1.0));
        }
        // Each text of two meanings against the same text with one reading.
        struct Against {
            const char* name;
            const char* what;
            const char* one_name;
            const char* one_what;
        };
        const Against pairs[] = {
            {"corpus-double-slash", "corpus with '//' for '/'", "corpus", "the corpus"},
            {"two", "two readings (\"select a // 2 from t;\")", "one-of-two", "one reading (\"select a / 2 from t;\")"},
            {"two-decided", "two readings, one set aside (\"'n/a' // not ...\")", "one-of-two-decided",
             "one reading (\"'n/a' / not_applicable\")"},
            {"eight", "eight readings ('//', '#>', '#1')", "one-of-eight", "one reading ('/', '->', a name)"},
        };
        for (const Against& pair : pairs) {
            const Count one = instructions(self, pair.one_name);
            const Count more = instructions(self, pair.name);
            line(pair.one_what, one);
            line(pair.what, more);
            std::printf("  %-50s %7.2fx\n", "  against the one reading", more.per_byte() / one.per_byte());
        }
        // Texts that grow: instructions per byte stay flat when the cost is linear.
        auto growth = [&](std::initializer_list<const char*> names, const char* what) {
            double lowest = 0;
            double highest = 0;
            for (const char* name : names) {
                const Count c = instructions(self, name);
                line(name, c);
                lowest = lowest == 0 ? c.per_byte() : std::min(lowest, c.per_byte());
                highest = std::max(highest, c.per_byte());
            }
            std::printf("  %-50s %7.2fx\n", what, highest / lowest);
        };
        growth({"mixed-1000", "mixed-10000", "mixed-100000"}, "  mixed text, highest per byte against lowest");
        growth({"chain-1000", "chain-10000", "chain-100000"}, "  chain of divisions, highest against lowest");
    }
    std::printf("peak memory of one parse (resident, kB)\n");
    const long one = peak_kb(self, "one-of-eight-large");
    const long eight = peak_kb(self, "eight-large");
    std::printf("  %-50s %9ld kB\n", "one reading, 100,000 statement triples", one);
    std::printf("  %-50s %9ld kB\n", "eight readings, the same with '//', '#>', '#1'", eight);
    if (one > 0) std::printf("  %-50s %7.2fx\n", "  eight readings against one", static_cast<double>(eight) / one);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string baseline;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--case" && i + 2 < argc) {
            const Case* c = find_case(argv[i + 1]);
            if (!c) {
                std::fprintf(stderr, "no case named %s\n", argv[i + 1]);
                return 2;
            }
            return run_case(*c, std::string_view(argv[i + 2]) == "--memory");
        }
        if (arg == "--baseline" && i + 1 < argc) {
            baseline = argv[++i];
            continue;
        }
        std::fprintf(stderr, "usage: %s [--baseline BENCH] | --case NAME (--instructions | --memory)\n", argv[0]);
        return 2;
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::fprintf(stderr, "cannot find this program's file\n");
        return 1;
    }
    return report(std::string(self, static_cast<std::size_t>(n)), baseline);
}
