// Rule ignores at scale: N ignores whose paths hold "**" against N faults, through the
// lifecycle's suppression pass, for growing N. Prints one JSON line per N with the
// seconds taken (the best of three runs) and the number of faults removed; the time per fault should stay
// flat as N grows (linear in all).
//
// Each ignore names one model in one of four shapes, so that a set of them shares
// folders, names and endings the way a large configuration does:
//   models/<domain>/**/<name>.sql   **/<name>.sql   models/**/*_<i>.sql   models/<domain>/<level>_<i>/**
// Half the faults sit in an ignored place.
//
// With "folders" as the second argument the ignores instead name a folder deep in the
// path, in three shapes whose only telling part is a plain component after "**":
//   **/x<i>/**/*.sql   **/x<i>/*.sql   models/**/o<i>x/**
//
// usage: vesk_ignores_bench [N,...] [folders]   (default 1000,2000,5000,10000)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common.hpp"
#include "src/engine/lifecycle.hpp"

namespace {

const char* const kDomains[] = {"sales", "finance", "logistics", "marketing"};

std::string model_name(std::size_t i) { return "stg_" + std::string(kDomains[i % 4]) + "__order_" + std::to_string(i); }

std::vector<vesk::config::RuleIgnore> folder_ignores_of(std::size_t n) {
    std::vector<vesk::config::RuleIgnore> out;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string number = std::to_string(i);
        std::string path;
        switch (i % 3) {
            case 0: path = "**/x" + number + "/**/*.sql"; break;
            case 1: path = "**/x" + number + "/*.sql"; break;
            default: path = "models/**/o" + number + "x/**"; break;
        }
        out.push_back(vesk::config::RuleIgnore{{"QVRT"}, {path}, "generated"});
    }
    return out;
}

// Even faults sit where folder ignore i names; odd ones in a place none names.
std::string folder_path_of(std::size_t i) {
    const std::string domain = kDomains[i % 4];
    const std::string number = std::to_string(i);
    if (i % 2 == 1) return "models/" + domain + "/kept/x" + number + "_/k.sql";
    switch (i % 3) {
        case 0: return "models/" + domain + "/x" + number + "/deeper/m.sql";
        case 1: return "models/" + domain + "/x" + number + "/m.sql";
        default: return "models/" + domain + "/o" + number + "x/m.sql";
    }
}

std::vector<vesk::config::RuleIgnore> ignores_of(std::size_t n) {
    std::vector<vesk::config::RuleIgnore> out;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string domain = kDomains[i % 4];
        std::string path;
        switch (i % 4) {
            case 0: path = "models/" + domain + "/**/" + model_name(i) + ".sql"; break;
            case 1: path = "**/" + model_name(i) + ".sql"; break;
            case 2: path = "models/**/*_" + std::to_string(i) + ".sql"; break;
            default: path = "models/" + domain + "/staging_" + std::to_string(i) + "/**"; break;
        }
        out.push_back(vesk::config::RuleIgnore{{"QVRT"}, {path}, "generated"});
    }
    return out;
}

std::vector<vesk::policy::Finding> findings_of(std::size_t n, bool folders) {
    std::vector<vesk::policy::Finding> out;
    for (std::size_t i = 0; i < n; ++i) {
        // Even faults sit where ignore i names; odd ones in a place no ignore names.
        const std::string domain = kDomains[i % 4];
        std::string path = i % 2 == 0 ? (i % 4 == 2 ? "models/" + domain + "/mart/x_" + std::to_string(i) + ".sql"
                                                    : "models/" + domain + "/staging_" + std::to_string(i) + "/" +
                                                          model_name(i) + ".sql")
                                      : "models/" + domain + "/kept/k" + std::to_string(i) + "_.sql";
        vesk::policy::Finding finding;
        finding.code = i % 3 == 0 ? "QVRTS201" : "QVRTL001";
        finding.path = folders ? folder_path_of(i) : std::move(path);
        finding.message = "m";
        finding.remediation = "r";
        finding.line = 1;
        finding.column = 1;
        out.push_back(std::move(finding));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes = {1000, 2000, 5000, 10000};
    const bool folders = argc > 2 && std::string(argv[2]) == "folders";
    if (argc > 1) {
        sizes.clear();
        std::stringstream list(argv[1]);
        for (std::string item; std::getline(list, item, ',');) sizes.push_back(std::stoul(item));
    }
    auto namespaces =
        vesk::policy::validate_rule_namespaces(vesk::policy::kStandardNamespace, vesk::policy::kCustomNamespace);
    const std::vector<std::string> selected = {"QVRTL001", "QVRTS201"};
    for (const std::size_t n : sizes) {
        const std::vector<vesk::config::RuleIgnore> ignores = folders ? folder_ignores_of(n) : ignores_of(n);
        std::size_t kept = 0, removed = 0;
        // The best of three: a single run of a few milliseconds moves several times over
        // on a busy machine.
        double seconds = 1e9;
        for (int run = 0; run < 3; ++run) {
            std::vector<vesk::policy::Finding> findings = findings_of(n, folders);
            seconds = std::min(seconds, vesk::bench::cpu_seconds([&] {
                auto outcome =
                    vesk::engine::apply_suppressions(std::move(findings), selected, {}, ignores, *namespaces);
                if (!outcome.ok()) {
                    std::fprintf(stderr, "lifecycle failed: %s\n", outcome.error().message().c_str());
                    std::exit(1);
                }
                kept = outcome->findings.size();
                removed = outcome->ignored;
            }));
        }
        std::printf("{\"shapes\":\"%s\",\"ignores\":%zu,\"faults\":%zu,\"seconds\":%.6f,\"us_per_fault\":%.3f,\"removed\":%zu,\"kept\":%zu}\n",
                    folders ? "folders" : "mixed", n, n, seconds, seconds / static_cast<double>(n) * 1e6, removed, kept);
        std::fflush(stdout);
    }
    return 0;
}
