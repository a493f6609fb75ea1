// libFuzzer target over the request reader and the whole evaluation behind
// evaluate_json, with the cache off and no custom host. Built by scripts/fuzz_engine.sh
// (clang, -fsanitize=fuzzer,address,undefined); not part of the normal build.
//
// Each input is read as a request first, exactly as given. An input that is a JSON
// object is then evaluated with three keys set, so that no input can write cache files,
// start a program or walk more than a small scratch project: `config.cache.enabled`
// false, `custom_host` removed, and `project_dir` the scratch project. The property:
// the evaluation returns (no crash, leak or undefined behaviour), and a result is one
// JSON object.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"
#include "src/engine/evaluate.hpp"
#include "src/facts/request_json.hpp"

namespace {

using vesk::json::Object;
using vesk::json::Value;

[[noreturn]] void fault(const std::string& what) {
    std::fprintf(stderr, "request fuzz: %s\n", what.c_str());
    std::abort();
}

// The scratch project's folder, removed when the fuzzing process exits.
std::filesystem::path g_scratch;

void remove_scratch_project() {
    std::error_code ignored;
    if (!g_scratch.empty()) std::filesystem::remove_all(g_scratch, ignored);
}

// A small project the evaluations may walk: two models, a configuration, a folder that
// the walk skips and one it enters through a link.
std::string scratch_project() {
    static const std::string root = [] {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("vesk-request-fuzz-" + std::to_string(::getpid()));
        g_scratch = dir;
        std::atexit(remove_scratch_project);
        std::filesystem::create_directories(dir / "models" / "sales" / "staging");
        std::filesystem::create_directories(dir / "target");
        std::ofstream(dir / "velmoric_project.toml") << "[vesk]\nselect = [\"QVRT\"]\n";
        std::ofstream(dir / "models" / "sales" / "staging" / "stg_orders.sql") << "select 1 as order_id\n";
        std::ofstream(dir / "models" / "schema.toml") << "[models]\n";
        std::ofstream(dir / "target" / "ignored.sql") << "select 2\n";
        std::error_code ignored;
        std::filesystem::create_directory_symlink("models", dir / "linked", ignored);
        return dir.string();
    }();
    return root;
}

Value& member(Object& object, std::string_view key) {
    if (Value* found = object.find(key)) return *found;
    return object.insert_or_assign(std::string(key), Value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)vesk::facts::parse_evaluate_request(text);

    vesk::Result<Value> parsed = vesk::json::parse_value(text);
    if (!parsed.ok() || !parsed.value().is_object()) return 0;
    Object& request = parsed.value().as_object();
    std::erase_if(request.members(), [](const vesk::json::Member& m) { return m.key == "custom_host"; });
    request.insert_or_assign("project_dir", Value(scratch_project()));
    Value& config = member(request, "config");
    if (!config.is_object()) config = Value::object();
    Value& cache = member(config.as_object(), "cache");
    if (!cache.is_object()) cache = Value::object();
    cache.as_object().insert_or_assign("enabled", Value::boolean(false));

    std::string safe;
    vesk::json::write_value(safe, parsed.value());
    vesk::Result<std::string> result = vesk::engine::evaluate_request(safe);
    if (result.ok()) {
        vesk::Result<Value> answer = vesk::json::parse_value(result.value());
        if (!answer.ok() || !answer.value().is_object()) fault("a result that is not one JSON object: " + result.value());
    } else if (result.error().empty()) {
        fault("a failure without a message");
    }
    return 0;
}
