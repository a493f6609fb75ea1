#include "src/engine/evaluate.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "platform/base/echo.hpp"
#include "platform/files/file_io.hpp"
#include "src/config/validate.hpp"
#include "src/engine/catalogue.hpp"
#include "src/engine/fingerprints.hpp"
#include "src/engine/host_step.hpp"
#include "src/engine/lifecycle.hpp"
#include "src/engine/model_cache.hpp"
#include "src/engine/selection.hpp"
#include "src/engine/step_clock.hpp"
#include "src/facts/request_json.hpp"
#include "src/facts/results_json.hpp"
#include "src/rules/model_rules.hpp"

namespace vesk::engine {
namespace {

std::string unsupported_version(std::uint32_t version) {
    return "unsupported vesk native API version " + std::to_string(version) + "; expected " +
           std::to_string(facts::kRequestVersion);
}

bool names_regular_file(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    return !error && std::filesystem::is_regular_file(status);
}

// Whether every page of the `size` bytes at `data` is in memory already (a page that
// cannot be asked about counts as not).
bool resident(const char* data, std::size_t size) {
#if defined(__GLIBC__)
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    std::uintptr_t at = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(data) + size;
    unsigned char pages[1024];
    while (at < end) {
        const std::size_t count = std::min<std::size_t>(sizeof pages, (end - at + page - 1) / page);
        if (mincore(reinterpret_cast<void*>(at), count * page, pages) != 0) return false;
        for (std::size_t i = 0; i < count; ++i)
            if ((pages[i] & 1) == 0) return false;
        at += count * page;
    }
    return true;
#else
    (void)data;
    (void)size;
    return false;
#endif
}

// Hands the memory the allocator holds free back to the system (glibc keeps freed
// blocks for reuse, so a released request would otherwise stay resident while the
// result is written).
void hand_back_free_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// The result text in one buffer. Its room is taken before it is written: when
// `released` (the request was just let go) and that room lies in pages the process
// already holds, writing the text takes no more memory than the evaluation held, so
// the free memory is kept for the next evaluation instead of handed back (handing it
// back costs a walk over every free block, and every page of it faulted in again
// next time); otherwise it is handed back first, so that the request's memory and
// the result are never held together (with many faults the result is larger than
// the request). The faults are swapped into the result record and back, so that the
// caller decides when they are freed.
std::string answer(std::vector<facts::Fault>& faults, std::uint64_t evaluated_models, std::uint64_t cache_hits,
                   std::uint64_t cache_misses, std::string&& ruleset_fingerprint, bool released, StepClock& clock) {
    facts::EvaluationResult result;
    result.version = facts::kRequestVersion;
    result.faults.swap(faults);
    result.evaluated_models = evaluated_models;
    result.cache_hits = cache_hits;
    result.cache_misses = cache_misses;
    result.ruleset_fingerprint = std::move(ruleset_fingerprint);
    std::string text;
    text.reserve(facts::evaluation_result_room(result));
    clock.lap(Step::ResultWriting);
    if (released && !resident(text.data(), text.capacity())) hand_back_free_memory();
    clock.lap(Step::Freeing);
    facts::write_evaluation_result(result, text);
    result.faults.swap(faults);
    return text;
}

// glibc keeps small freed blocks aside, unmerged with their neighbours, until a request
// for a block larger than its per-thread caches hold (or the freeing of a large block)
// merges them all at once. Freeing a list of many records that each own texts leaves
// tens of thousands of them aside, and the merge that follows (at the next large block,
// such as the result's room) reads the header of each long after it has left the
// processor's caches: a memory miss for every text. Asked for such a block every so many
// records, the allocator merges the blocks just freed, while they are still in cache
// (for the evaluation's faults, a third of the time their freeing took). Another
// allocator sees only one more allocation now and then.
void merge_freed_blocks() {
#if defined(__GLIBC__)
    constexpr std::size_t kAboveThreadCaches = 4096;
    void* volatile block = ::operator new(kAboveThreadCaches);  // kept, not optimised away
    ::operator delete(block);
#endif
}

// Several hundred blocks between merges, a few hundred kilobytes at most: a fault owns
// up to three texts on the heap, a model a few dozen.
constexpr std::size_t kFaultsBetweenMerges = 256;
constexpr std::size_t kModelsBetweenMerges = 32;

// Frees the items in order, the freed blocks merged every `merge_every` items; leaves
// the list empty, without its room.
template <class T>
void release_in_order(std::vector<T>& items, std::size_t merge_every) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        {
            T released = std::move(items[i]);
        }
        if (i % merge_every == merge_every - 1) merge_freed_blocks();
    }
    std::vector<T>().swap(items);
}

// Room in the collected faults for at least kModelRoom more before each model's are
// added. Grown by doubling, the list moves every fault gathered so far into new memory,
// touched page by page, each time it grows, and ends up to twice the size it needs.
// Instead, once kRateModels models after the first are done (the first also carries the
// project-wide faults), it is grown to what the models to come would add at the rate of
// those done, an eighth more: while it is still small, so that little is moved. Each
// growth is by half at least, so that a rising rate costs no more than doubling, and by
// eight times at most, so that a few heavy models early on cannot reserve much more
// than the faults already there; a model with more faults than the room left grows the
// list the usual way.
constexpr std::size_t kModelRoom = 64;
constexpr std::size_t kRateModels = 16;

void make_room(std::vector<facts::Fault>& collected, std::size_t after_first, std::size_t done, std::size_t models) {
    const std::size_t size = collected.size();
    const std::size_t capacity = collected.capacity();
    if (capacity - size >= kModelRoom) return;
    std::size_t room = std::max(capacity + capacity / 2, size + kModelRoom);
    if (done > kRateModels) {
        // The first model's faults, then the rest's rate times the models after the first.
        const std::size_t rated = done - 1, gathered = size - after_first, to_come = models - 1;
        const std::size_t expected =
            after_first + gathered / rated * to_come + gathered % rated * to_come / rated;
        room = std::clamp(expected + expected / 8 + kModelRoom, room, std::max(8 * capacity, room));
    }
    collected.reserve(room);
}

void append_faults(std::vector<facts::Fault>& collected, std::vector<facts::Fault>&& faults) {
    if (collected.empty() && collected.capacity() < faults.size()) {  // no room made yet
        collected = std::move(faults);
        return;
    }
    collected.insert(collected.end(), std::make_move_iterator(faults.begin()), std::make_move_iterator(faults.end()));
}

}  // namespace

Status check_exception_targets(const Catalogue& catalogue, const config::VeskConfig& config) {
    std::vector<std::string_view> unknown;
    for (const config::RuleException& exception : config.rule_exceptions) {
        // The catalogue is sorted by code.
        const auto at = std::lower_bound(catalogue.begin(), catalogue.end(), exception.rule,
                                         [](const facts::RuleMetadata& entry, const std::string& code) {
                                             return entry.code < code;
                                         });
        if (at == catalogue.end() || at->code != exception.rule) unknown.push_back(exception.rule);
    }
    if (unknown.empty()) return {};
    std::sort(unknown.begin(), unknown.end());
    unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
    return make_error("vesk exceptions target unknown rules: " + echo_joined(unknown, ", "));
}

Status check_rule_ignore_selectors(const Catalogue& catalogue, const config::VeskConfig& config) {
    // Validation already applied the selector grammar; here a selector only has to
    // begin some catalogue code. The catalogue is sorted by code, so the codes a
    // selector begins start at the first code not below it.
    for (const config::RuleIgnore& ignore : config.rule_ignores)
        for (const std::string& selector : ignore.rules) {
            const auto at = std::lower_bound(catalogue.begin(), catalogue.end(), selector,
                                             [](const facts::RuleMetadata& entry, const std::string& text) {
                                                 return entry.code < text;
                                             });
            const bool matches =
                at != catalogue.end() && std::string_view(at->code).substr(0, selector.size()) == selector;
            if (!matches) return make_error("vesk rule-ignore selector matches no rules: " + echo(selector));
        }
    return {};
}

SelectedRuleMap make_selected_rule_map(const Selection& selection) {
    SelectedRuleMap map;
    for (const facts::RuleMetadata* rule : selection) map.emplace(rule->code, rule);
    return map;
}

bool cache_switch(const config::CacheConfig& cache, const Selection& selection) {
    const bool custom_selected =
        std::any_of(selection.begin(), selection.end(), [](const facts::RuleMetadata* rule) { return rule->custom; });
    return custom_selected ? cache.enabled && cache.require_cacheable : cache.enabled;
}

Status check_exception_paths(std::string_view project_dir, const config::VeskConfig& config) {
    for (const config::RuleException& exception : config.rule_exceptions) {
        // A path holding NUL names no file, and must never reach a file call, which
        // would see only the text before the NUL.
        if (files::holds_nul(project_dir) || files::holds_nul(exception.path) ||
            !names_regular_file(std::filesystem::path(project_dir) / exception.path))
            return make_error("vesk exception path does not exist: " + echo(exception.path));
    }
    return {};
}

std::vector<const facts::Model*> models_in_path_order(std::span<const facts::Model> models) {
    // A comparison sort of the paths reads two path texts, lying far apart among the
    // models' other data, at every step. Here each path is read sixteen bytes at a time
    // into a compact key, and only keys are compared: the models are sorted by their
    // paths' first sixteen bytes, then each group still tied by its next sixteen, and
    // so on. A key holds the bytes as a big-endian number (bytewise, unsigned) and how
    // many of the sixteen the path has (a path that ends there is a prefix of the rest
    // of its group, and comes first); equal paths keep their request order.
    struct Entry {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        std::size_t count = 0;  // the path's bytes within these sixteen
        std::size_t index = 0;  // in the request
        std::string_view path;
    };
    static constexpr std::size_t kChunk = 16;
    const auto read_key = [](Entry& entry, std::size_t offset) {
        unsigned char bytes[kChunk] = {};
        entry.count = offset < entry.path.size() ? std::min(kChunk, entry.path.size() - offset) : 0;
        if (entry.count > 0) std::memcpy(bytes, entry.path.data() + offset, entry.count);
        std::uint64_t high = 0, low = 0;
        for (std::size_t i = 0; i < 8; ++i) high = (high << 8) | bytes[i];
        for (std::size_t i = 8; i < kChunk; ++i) low = (low << 8) | bytes[i];
        entry.high = high;
        entry.low = low;
    };
    const auto key_less = [](const Entry& a, const Entry& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        if (a.count != b.count) return a.count < b.count;
        return a.index < b.index;
    };
    const auto same_key = [](const Entry& a, const Entry& b) {
        return a.high == b.high && a.low == b.low && a.count == b.count;
    };

    std::vector<Entry> entries(models.size());
    for (std::size_t i = 0; i < models.size(); ++i) {
        entries[i].index = i;
        entries[i].path = models[i].relative_path;
    }
    struct Group {
        std::size_t first, last, offset;
    };
    std::vector<Group> groups;
    if (entries.size() > 1) groups.push_back({0, entries.size(), 0});
    while (!groups.empty()) {
        const Group group = groups.back();
        groups.pop_back();
        constexpr std::size_t kAhead = 8;
        for (std::size_t i = group.first; i < group.last; ++i) {
            if (i + kAhead < group.last) {
                const Entry& ahead = entries[i + kAhead];
                if (group.offset < ahead.path.size()) __builtin_prefetch(ahead.path.data() + group.offset);
            }
            read_key(entries[i], group.offset);
        }
        const auto first = entries.begin() + static_cast<std::ptrdiff_t>(group.first);
        const auto last = entries.begin() + static_cast<std::ptrdiff_t>(group.last);
        std::sort(first, last, key_less);
        // Paths tied on all sixteen bytes go on to the next sixteen.
        for (auto run = first; run != last;) {
            auto end = run + 1;
            while (end != last && same_key(*run, *end)) ++end;
            if (end - run > 1 && run->count == kChunk)
                groups.push_back({static_cast<std::size_t>(run - entries.begin()),
                                  static_cast<std::size_t>(end - entries.begin()), group.offset + kChunk});
            run = end;
        }
    }

    std::vector<const facts::Model*> ordered;
    ordered.reserve(entries.size());
    for (const Entry& entry : entries) ordered.push_back(&models[entry.index]);
    return ordered;
}

Result<std::string> evaluate_request(std::string_view request_text, const InterruptCheck& interrupted) {
    StepClock clock;
    // The request, in the one version this engine reads.
    auto parsed = facts::parse_evaluate_request(request_text);
    clock.lap(Step::RequestReading);
    if (!parsed.ok()) return make_error("invalid vesk request: " + parsed.error());
    const facts::EvaluateRequest& request = parsed.value();
    if (request.version != facts::kRequestVersion) return make_error(unsupported_version(request.version));
    const config::VeskConfig& config = request.config;

    // The configuration, the catalogue, the selection, and the rule codes that rule
    // exceptions and rule ignores name.
    VESK_TRY_ASSIGN(const config::ThresholdOverrideGlobs override_globs,
                    config::validate_config_keeping_override_globs(config));
    VESK_TRY_ASSIGN(const Catalogue catalogue, build_rule_catalogue(request.custom_rules));
    VESK_TRY_ASSIGN(const Selection selection, select_rules(catalogue, config.select, config.ignore));
    VESK_TRY_STATUS(check_exception_targets(catalogue, config));
    VESK_TRY_STATUS(check_rule_ignore_selectors(catalogue, config));

    // The ruleset fingerprint, the selected rules by code, the custom host's faults,
    // and the threshold overrides' matchers (from the globs the validation compiled).
    VESK_TRY_ASSIGN(std::string ruleset_fingerprint, compute_ruleset_fingerprint(selection, config));
    const SelectedRuleMap selected = make_selected_rule_map(selection);
    VESK_TRY_ASSIGN(std::vector<facts::Fault> host_faults, run_custom_rules(request, selected, interrupted));
    VESK_TRY_ASSIGN(const std::vector<rules::ThresholdOverrideMatcher> thresholds,
                    rules::build_threshold_overrides(config.threshold_overrides, override_globs));

    // Nothing selected: no model is read, and no cache file is touched. The
    // exception paths are still checked and the exceptions and ignores still compiled.
    if (selection.empty()) {
        VESK_TRY_STATUS(check_exception_paths(request.project_dir, config));
        VESK_TRY_STATUS(apply_lifecycle(request, selection, {}));
        std::vector<facts::Fault> none;
        return answer(none, 0, 0, 0, std::move(ruleset_fingerprint), false, clock);
    }

    // Whether the cache is used, the project fingerprint when a selected rule looks
    // beyond its model, and the cache folder.
    const bool use_cache = cache_switch(config.cache, selection);
    clock.lap(Step::Setup);
    std::optional<std::string> project_fingerprint;
    if (needs_project_fingerprint(selection)) {
        if (request.project_fingerprint) {
            VESK_TRY_ASSIGN(project_fingerprint, finish_project_fingerprint(*request.project_fingerprint, request));
        } else {
            VESK_TRY_ASSIGN(project_fingerprint, fingerprint_project_files(request.project_dir, request, interrupted));
        }
    }
    clock.lap(Step::ProjectWalk);
    std::optional<std::string_view> project_fingerprint_view;
    if (project_fingerprint) project_fingerprint_view = *project_fingerprint;
    const CacheFolder cache_folder(use_cache ? std::filesystem::path(request.project_dir) / std::string(kCacheFolder)
                                             : std::filesystem::path());

    // The models in relative_path order (stable), without copying them.
    const std::vector<const facts::Model*> models = models_in_path_order(request.models);

    clock.lap(Step::Setup);

    // The project-level checks, once.
    std::vector<facts::Fault> collected = rules::evaluate_project_rules(selected, request);
    clock.lap(Step::RuleChecks);

    // Each model's faults, from the cache when it holds them under the model's key,
    // else from the checks (and then stored).
    std::uint64_t cache_hits = 0;
    std::uint64_t cache_misses = 0;
    rules::EvaluationMemo memo;  // what the checks work out once for every model
    // A cache folder that is not there as the models are reached holds only the files
    // this evaluation writes (as on a fresh checkout): the other models are checked
    // without looking for theirs. Another run filling the folder meanwhile could only
    // have given hits of the same faults.
    const bool folder_was_absent = use_cache && cache_folder.absent();
    std::unordered_set<std::string_view> written;  // while folder_was_absent
    std::size_t after_first = 0;  // the faults collected once the first model's are in
    for (std::size_t index = 0; index < models.size(); ++index) {
        // Between models, as the walk does between folders: a caller that wants the call
        // back gets it before the next model's checks and cache file.
        if (interrupt_requested(interrupted)) return make_error(std::string(kInterruptedMessage));
        if (index == 1) after_first = collected.size();
        make_room(collected, after_first, index, models.size());
        const facts::Model& model = *models[index];
        if (index + 2 < models.size()) prefetch_model_record(*models[index + 2]);
        if (index + 1 < models.size()) prefetch_model_facts(*models[index + 1]);
        std::string cache_key;
        if (use_cache) {
            VESK_TRY_ASSIGN(cache_key, model_cache_key(model, ruleset_fingerprint, project_fingerprint_view));
            clock.lap(Step::CacheKey);
            // A hit's faults are read straight onto the end of the collected ones.
            const std::size_t first_cached = collected.size();
            bool hit = false;
            if (!folder_was_absent || written.contains(model.relative_path)) {
                VESK_TRY_ASSIGN(hit, read_model_cache_into(cache_folder, model.relative_path, cache_key, collected));
                clock.lap(Step::CacheRead);
            }
            if (hit) {
                // Project-wide faults are found afresh, with the first model only: a
                // cached list may hold them from when its model came first, or hold
                // ones that facts outside its key have since changed.
                collected.erase(std::remove_if(collected.begin() + static_cast<std::ptrdiff_t>(first_cached),
                                               collected.end(), rules::is_project_wide_model_fault),
                                collected.end());
                const rules::ModelRuleContext context{model, config, selected, request, thresholds, index == 0, &memo};
                append_faults(collected, rules::evaluate_project_wide_model_rules(context));
                ++cache_hits;
                clock.lap(Step::RuleChecks);
                continue;
            }
        }
        const rules::ModelRuleContext context{model, config, selected, request, thresholds, index == 0, &memo};
        VESK_TRY_ASSIGN(std::vector<facts::Fault> faults, rules::evaluate_model_rules(context));
        clock.lap(Step::RuleChecks);
        if (use_cache) {
            VESK_TRY_STATUS(write_model_cache(cache_folder, model.relative_path, cache_key, faults));
            if (folder_was_absent) written.insert(model.relative_path);
            clock.lap(Step::CacheWrite);
        }
        append_faults(collected, std::move(faults));
        ++cache_misses;
    }

    clock.lap(Step::RuleChecks);  // what is left of the walk: collecting the faults

    // The custom host's faults after every model's, then the rule exceptions' paths,
    // then the exceptions and ignores applied and the faults put in order.
    append_faults(collected, std::move(host_faults));
    VESK_TRY_STATUS(check_exception_paths(request.project_dir, config));
    VESK_TRY_ASSIGN(std::vector<facts::Fault> final_faults, apply_lifecycle(request, selection, std::move(collected)));

    clock.lap(Step::Lifecycle);

    // The request is not needed any more: it is released before the result text is
    // written (see answer for the memory it held).
    const std::uint64_t evaluated_models = request.models.size();
    {
        facts::EvaluateRequest dropped = std::move(parsed).value();
        release_in_order(dropped.models, kModelsBetweenMerges);
    }
    clock.lap(Step::Freeing);

    // The answer document.
    std::string result =
        answer(final_faults, evaluated_models, cache_hits, cache_misses, std::move(ruleset_fingerprint), true, clock);
    clock.lap(Step::ResultWriting);
    release_in_order(final_faults, kFaultsBetweenMerges);
    clock.lap(Step::Freeing);
    return result;
}

}  // namespace vesk::engine
