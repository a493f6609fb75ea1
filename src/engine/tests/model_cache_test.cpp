#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/digest/sha256.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/record.hpp"
#include "policy/cache_names.hpp"
#include "policy/canonical_json.hpp"
#include "src/engine/lifecycle.hpp"
#include "src/engine/model_cache.hpp"
#include "src/engine/tests/support.hpp"
#include "src/facts/cache_records_json.hpp"
#include "src/facts/model_json.hpp"
#include "test_support/unprivileged.hpp"

namespace vesk::engine {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

class CacheProject {
public:
    ~CacheProject() { ::chmod(folder().c_str(), 0755); }  // undo what a test set, so that it can be removed
    const fs::path& root() const { return dir_.path(); }
    fs::path folder() const { return root() / "target" / "vesk-cache"; }
    fs::path file_of(std::string_view relative_path) const { return policy::cache_file_path(folder(), relative_path); }

    // Everything in the cache folder that is not a finished cache file.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder(), ec)) {
            if (entry.path().extension() != ".json") out.push_back(entry.path().filename().string());
        }
        return out;
    }

private:
    testing::TempDir dir_{"vesk-cache"};
};

facts::Model model_at(std::string path, std::string name = "m") {
    facts::Model model;
    model.relative_path = std::move(path);
    model.name = std::move(name);
    return model;
}

std::vector<facts::Fault> faults_of(std::string_view message, std::size_t count = 1) {
    std::vector<facts::Fault> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(facts::Fault{"QVRTS201", "models/a.sql", 3 + i, 7, std::string(message), "Do \"this\"."});
    return out;
}

using CacheRead = Result<std::optional<std::vector<facts::Fault>>>;

bool is_miss(const CacheRead& read) { return read.ok() && !read.value().has_value(); }

const std::string kKey(64, 'a');
const std::string kOtherKey(64, 'b');

// The model's identity document as a batch: what its cache key is the fingerprint of.
facts::AnalysisBatchRequest identity_document(const facts::Model& model, std::string_view rule_pack,
                                              std::optional<std::string_view> project) {
    facts::AnalysisBatchRequest batch;
    batch.schema_version = 1;
    batch.identity.producer = kCacheProducer;
    batch.identity.fact_schema = kCacheFactSchema;
    batch.identity.runtime = kCacheRuntime;
    batch.identity.rule_pack = std::string(rule_pack);
    batch.identity.configuration = std::string(project.value_or(kModelLocalConfiguration));
    batch.inputs.push_back(facts::AnalysisInput{model.relative_path, std::string(kCompiledModelFingerprint), &model});
    return batch;
}

// ---- Key --------------------------------------------------------------------------------

TEST(ModelCacheKey, PinnedIdentityDocument) {
    const facts::Model model = model_at("models/a.sql", "");
    const std::string hashed =
        R"({"cache_identity_schema":2,"identity":{"configuration":"model-local","fact_schema":"velmoric-vesk-model-v1",)"
        R"("producer":"velmoric-vesk","rule_pack":"RP","runtime":"0.75.1"},"inputs":[{"facts":{"authored_sql":"",)"
        R"("columns":[],"config":{},"constant_declarations":[],"declared_audit_count":0,"enum_columns":[],)"
        R"("enum_declarations":[],"name":"","query_sql":"","references":[],"relative_path":"models/a.sql",)"
        R"("targeting_test_count":0},"fingerprint":"compiled-model-v1","path":"models/a.sql"}],)"
        R"("required_capabilities":[],"schema_version":1,"supported_capabilities":[]})";
    auto key = model_cache_key(model, "RP", std::nullopt);
    ASSERT_TRUE(key.ok()) << key.error();
    EXPECT_EQ(key.value(), digest::sha256_hex(hashed));

    std::string with_project = hashed;
    with_project.replace(with_project.find("model-local"), 11, "PF");
    EXPECT_EQ(model_cache_key(model, "RP", "PF").value(), digest::sha256_hex(with_project));
}

// A model with every kind of fact: the key is the digest of exactly this text (keys
// sorted at every depth, the configuration's and the declarations' values included).
TEST(ModelCacheKey, PinnedIdentityDocumentOfAFullModel) {
    auto model = json::parse<facts::Model>(R"({
        "name": "orders", "relative_path": "models/orders.sql", "query_sql": "select 1\n",
        "authored_sql": "select \"x\"",
        "config": {"materialized": "table", "contract": {"enforced": true, "b": [1, 2.5]}},
        "references": [{"ref_kind": "model", "ref_name": "stg"}, ["source", "raw.t", "p"]],
        "columns": [{"name": "id", "data_type": "INT", "audit_count": 2}, {"name": "\u00e9", "nullable": false}],
        "enum_columns": ["status"],
        "enum_declarations": [{"name": "status", "relative_path": "enums/status.yml", "value_type": "int",
                               "members": [{"name": "active", "value": 1}, {"name": "gone"}]}],
        "constant_declarations": [{"name": "limit", "relative_path": "c.yml", "render_as": "number",
                                   "value": {"z": 1, "a": [{"y": 0, "x": -1}]}}],
        "declared_audit_count": 3, "targeting_test_count": 4294967295})");
    ASSERT_TRUE(model.ok()) << model.error();
    const std::string hashed =
        R"({"cache_identity_schema":2,"identity":{"configuration":"PF","fact_schema":"velmoric-vesk-model-v1",)"
        R"("producer":"velmoric-vesk","rule_pack":"RP","runtime":"0.75.1"},"inputs":[{"facts":{)"
        R"("authored_sql":"select \"x\"","columns":[{"audit_count":2,"name":"id","nullable":null,"type":"INT"},)"
        "{\"audit_count\":0,\"name\":\"\u00e9\",\"nullable\":false,\"type\":\"\"}],"
        R"("config":{"contract":{"b":[1,2.5],"enforced":true},"materialized":"table"},)"
        R"("constant_declarations":[{"members":[],"name":"limit","relative_path":"c.yml","render_as":"number",)"
        R"("value":{"a":[{"x":-1,"y":0}],"z":1},"value_type":null}],"declared_audit_count":3,)"
        R"("enum_columns":["status"],"enum_declarations":[{"members":[{"name":"active","value":1},)"
        R"({"name":"gone","value":null}],"name":"status","relative_path":"enums/status.yml","render_as":null,)"
        R"("value":null,"value_type":"int"}],"name":"orders","query_sql":"select 1\n","references":[)"
        R"({"ref_kind":"model","ref_name":"stg","ref_package":null},{"ref_kind":"source","ref_name":"raw.t",)"
        R"("ref_package":"p"}],"relative_path":"models/orders.sql","targeting_test_count":4294967295},)"
        R"("fingerprint":"compiled-model-v1","path":"models/orders.sql"}],"required_capabilities":[],)"
        R"("schema_version":1,"supported_capabilities":[]})";
    auto key = model_cache_key(model.value(), "RP", "PF");
    ASSERT_TRUE(key.ok()) << key.error();
    EXPECT_EQ(key.value(), digest::sha256_hex(hashed));
}

// The key is written straight from the records; it must equal the fingerprint of the
// batch's JSON value with the key document's additions, for any facts.
TEST(ModelCacheKey, SameAsTheFingerprintOfTheBatchValue) {
    auto reference_key = [](const facts::AnalysisBatchRequest& batch, const std::vector<std::string>& supported) {
        json::Value value = facts::analysis_batch_to_value(batch);
        json::Object& object = value.as_object();
        json::Array& required = object.find("required_capabilities")->as_array();
        std::stable_sort(required.begin(), required.end(),
                         [](const json::Value& a, const json::Value& b) { return a.as_string() < b.as_string(); });
        required.erase(std::unique(required.begin(), required.end()), required.end());
        object.insert_or_assign("cache_identity_schema", json::Value::u64(2));
        json::Array listed;
        for (const std::string& capability : supported) listed.emplace_back(capability);
        object.insert_or_assign("supported_capabilities", json::Value(std::move(listed)));
        return policy::fingerprint_json(value).value();
    };

    std::uint64_t state = 0x9e3779b97f4a7c15u;
    auto next = [&](std::uint64_t bound) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state % bound;
    };
    const std::vector<std::string> pieces = {"a", "Z", "\u00e9", "\xf0\x9f\x98\x80", "\"", "\\", "\n", "\t",
                                             std::string(1, '\0'), "\x01", "\x7f", "/", "b_c", " "};
    auto text = [&](std::size_t max_pieces) {
        std::string out;
        for (std::uint64_t n = next(max_pieces + 1); n > 0; --n) out += pieces[next(pieces.size())];
        return out;
    };
    const std::vector<std::string> values = {"null", "true", "false", "0", "-7", "18446744073709551615",
                                             "-9223372036854775808", "0.5", "1e300", "1.5e-7", "100.0", "\"s\"",
                                             R"({"b":1,"a":{"d":[3,{"f":0,"e":1}],"c":null},"":"empty","B":2})",
                                             R"([[],{},[{}],"\u0000\u001f"])", R"({"a\u0000b":1,"a":2,"ab":3})"};
    auto value = [&] { return json::parse_value(values[next(values.size())]).value(); };
    // Every field the records' tables list gets a random value of its type, so a field
    // added to a table is covered here without a word changed.
    const auto fill = [&](auto& self, auto& target) -> void {
        using T = std::remove_cvref_t<decltype(target)>;
        if constexpr (std::is_same_v<T, std::string>) {
            target = text(next(2) ? 4 : 40);
        } else if constexpr (std::is_same_v<T, bool>) {
            target = next(2) == 1;
        } else if constexpr (std::is_same_v<T, std::uint32_t>) {
            target = static_cast<std::uint32_t>(next(2) ? next(3) : next(1ull << 32));
        } else if constexpr (std::is_same_v<T, json::Value>) {
            target = value();
        } else if constexpr (requires { target.has_value(); }) {
            target.reset();
            if (next(3) != 0) self(self, target.emplace());
        } else if constexpr (requires { target.push_back(target.front()); }) {
            for (std::uint64_t n = next(4); n > 0; --n) self(self, target.emplace_back());
        } else if constexpr (requires { target.try_emplace(std::string()); }) {
            for (std::uint64_t n = next(4); n > 0; --n) self(self, target[text(3)]);
        } else {
            static_assert(json::JsonRecord<T>, "a field type the generator does not know");
            std::apply([&](const auto&... field) { (self(self, target.*field.member), ...); },
                       json::RecordInfo<T>::table.fields);
        }
    };
    auto model = [&] {
        facts::Model m;
        fill(fill, m);
        return m;
    };

    for (int round = 0; round < 400; ++round) {
        facts::Model m = model();
        // The key is made only for a model under a repository path.
        m.relative_path = "models/" + std::to_string(round) + (next(2) ? "/\u00e9.sql" : ".sql");
        // Blank fingerprints are refused before any key is made.
        const std::string rule_pack = "R" + text(3);
        const std::optional<std::string> project =
            next(2) ? std::optional<std::string>("P" + text(3)) : std::nullopt;

        auto key = model_cache_key(m, rule_pack, project);
        ASSERT_TRUE(key.ok()) << key.error();
        ASSERT_EQ(key.value(), reference_key(identity_document(m, rule_pack, project), {})) << "round " << round;
    }

    // A query text equal to the authored one is written from the authored text's escaped
    // bytes; after a configuration value long enough to feed the digest in between, and
    // for a text too long for one slice, it is escaped again.
    for (int round = 0; round < 60; ++round) {
        facts::Model m = model();
        m.relative_path = "models/same_" + std::to_string(round) + ".sql";
        m.authored_sql = round % 5 == 4 ? std::string(5'000, '\n') + text(20) : text(next(2) ? 30 : 120);
        m.query_sql = m.authored_sql;
        if (round % 3 == 1) m.config["long"] = json::Value(std::string(5'000 + round, '\t'));
        if (round % 3 == 2) m.columns.push_back(facts::Column{m.authored_sql, m.authored_sql, std::nullopt, 0});
        auto key = model_cache_key(m, "RP", std::optional<std::string_view>("PF"));
        ASSERT_TRUE(key.ok()) << key.error();
        ASSERT_EQ(key.value(), reference_key(identity_document(m, "RP", std::string("PF")), {})) << "round " << round;
    }

    // Short texts, plain or with one byte to escape at each place.
    for (std::size_t n = 0; n <= 20; ++n) {
        for (std::size_t at = 0; at <= n; ++at) {
            for (const char escaped : {'"', '\\', '\x01', '\x1f', 'z'}) {
                std::string name(n, 'a');
                if (at < n) name[at] = escaped;
                facts::Model m = model_at("models/short.sql");
                m.name = name;
                m.columns.push_back(facts::Column{name, "\xc3\xa9" + name, std::nullopt, 0});
                ASSERT_EQ(model_cache_key(m, "RP", std::nullopt).value(),
                          reference_key(identity_document(m, "RP", std::nullopt), {}))
                    << n << " " << at << " " << int(escaped);
            }
        }
    }

    // A text far longer than the digest's buffer is fed in pieces all the same.
    facts::Model large = model_at("models/large.sql");
    large.query_sql = std::string(300'000, 'q') + std::string(70'000, '\x01');
    large.config["big"] = json::Value(std::string(200'000, '"'));
    const facts::AnalysisBatchRequest batch = identity_document(large, "RP", std::nullopt);
    EXPECT_EQ(model_cache_key(large, "RP", std::nullopt).value(), reference_key(batch, {}));
}

// Blank fingerprints are refused first, then a path that is not a repository path.
TEST(ModelCacheKey, RefusalsInOrder) {
    auto direct = [](const facts::Model& model, std::string_view rule_pack,
                     std::optional<std::string_view> project) -> std::string {
        auto key = model_cache_key(model, rule_pack, project);
        return key.ok() ? std::string("<ok>") : key.error();
    };
    const std::string blank = "invalid vesk lifecycle: analysis batch version identities must be non-empty";
    const std::string not_repository = "invalid vesk lifecycle: path must be repository-relative POSIX text: ";
    for (const char* path : {"a.sql", "/a.sql", "a/../b.sql", ""})
        for (std::string_view rule_pack : {"RP", " ", "\u3000"})
            for (std::optional<std::string_view> project :
                 {std::optional<std::string_view>(), std::optional<std::string_view>("PF"),
                  std::optional<std::string_view>(""), std::optional<std::string_view>("\t")}) {
                const bool blank_identity = rule_pack != "RP" || (project && project != "PF");
                const std::string expected = blank_identity               ? blank
                                             : std::string_view(path) == "a.sql" ? std::string("<ok>")
                                                                                 : not_repository + path;
                EXPECT_EQ(direct(model_at(path), rule_pack, project), expected)
                    << path << " | " << rule_pack << " | " << project.value_or("<none>");
            }
}

TEST(ModelCacheKey, EveryInputCounts) {
    facts::Model model = model_at("models/a.sql");
    const std::string base = model_cache_key(model, "RP", std::nullopt).value();
    EXPECT_NE(base, model_cache_key(model, "RQ", std::nullopt).value());
    EXPECT_NE(base, model_cache_key(model, "RP", "0123").value());
    facts::Model edited = model;
    edited.query_sql = "select 1";
    EXPECT_NE(base, model_cache_key(edited, "RP", std::nullopt).value());
    facts::Model moved = model;
    moved.relative_path = "models/b.sql";
    EXPECT_NE(base, model_cache_key(moved, "RP", std::nullopt).value());
    EXPECT_EQ(base, model_cache_key(model, "RP", std::nullopt).value());
}

// The key refuses what the lifecycle refuses, with the lifecycle's message for the
// path, so a model fails alike whether its cache key or one of its faults meets it.
TEST(ModelCacheKey, RefusesPathsThatAreNotRepositoryPaths) {
    const std::vector<std::string> paths = {"/models/a.sql", "models\\a.sql", "./a.sql", "a/../b.sql", "a/./b.sql",
                                            "a//b.sql", "", "C:a.sql", "a/", std::string("a\0b.sql", 7)};
    for (const std::string& path : paths) {
        auto key = model_cache_key(model_at(path), "RP", std::nullopt);
        ASSERT_FALSE(key.ok()) << path;
        EXPECT_EQ(key.error(), lifecycle_error_message(policy::PolicyError(policy::error::InvalidRepositoryPath{path})));
    }
}

// ---- Reading and writing -------------------------------------------------------------------

TEST(ModelCacheFiles, RoundTripWritesOneCanonicalLine) {
    CacheProject project;
    const std::vector<facts::Fault> faults = faults_of("m\u00e9\n", 2);
    EXPECT_TRUE(is_miss(read_model_cache(project.folder(), "models/a.sql", kKey)));  // no folder yet

    ASSERT_TRUE(write_model_cache(project.folder(), "models/a.sql", kKey, faults).ok());
    const fs::path file = project.folder() / (digest::sha256_hex("models/a.sql") + ".json");
    EXPECT_EQ(read_file(file),
              "{\"identity\":\"" + kKey +
                  "\",\"schema\":1,\"value\":[{\"code\":\"QVRTS201\",\"column\":7,\"line\":3,\"message\":\"m\u00e9\\n\","
                  "\"path\":\"models/a.sql\",\"remediation\":\"Do \\\"this\\\".\"},{\"code\":\"QVRTS201\",\"column\":7,"
                  "\"line\":4,\"message\":\"m\u00e9\\n\",\"path\":\"models/a.sql\",\"remediation\":\"Do \\\"this\\\".\"}]}");
    EXPECT_TRUE(project.leftovers().empty());

    auto hit = read_model_cache(project.folder(), "models/a.sql", kKey);
    ASSERT_TRUE(hit.ok() && hit.value().has_value());
    EXPECT_EQ(*hit.value(), faults);

    // Another key is a miss; the write after it replaces the file.
    EXPECT_TRUE(is_miss(read_model_cache(project.folder(), "models/a.sql", kOtherKey)));
    ASSERT_TRUE(write_model_cache(project.folder(), "models/a.sql", kOtherKey, {}).ok());
    EXPECT_TRUE(is_miss(read_model_cache(project.folder(), "models/a.sql", kKey)));
    auto empty = read_model_cache(project.folder(), "models/a.sql", kOtherKey);
    ASSERT_TRUE(empty.ok() && empty.value().has_value());
    EXPECT_TRUE(empty.value()->empty());
    EXPECT_TRUE(project.leftovers().empty());
}

// The files a write makes are named as the cache names say: the temporary file,
// seen in the folder just before its rename, is the model file's digits and the
// suffix of this process, this thread and the moment of the write.
struct TemporaryNames {
    static inline std::vector<std::string> seen;
    static void look(const fs::path& folder) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.path().extension() == ".tmp") seen.push_back(entry.path().filename().string());
    }
};

TEST(ModelCacheFiles, NamesAreTheCacheNames) {
    CacheProject project;
    const CacheFolder folder(project.folder());
    EXPECT_EQ(std::string(folder.file_name("models/a.sql")), policy::cache_file_name("models/a.sql"));
    TemporaryNames::seen.clear();
    set_cache_folder_race_hook(&TemporaryNames::look);
    const auto now = [] { return policy::nanos_since_unix_epoch(std::chrono::system_clock::now()); };
    const std::uint64_t before = now();
    const Status written = write_model_cache(folder, "models/a.sql", kKey, faults_of("m"));
    const std::uint64_t after = now();
    set_cache_folder_race_hook(nullptr);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_TRUE(fs::is_regular_file(project.file_of("models/a.sql")));

    ASSERT_EQ(TemporaryNames::seen.size(), 1u);  // present before the rename only
    const std::string& name = TemporaryNames::seen[0];
    const std::string prefix = std::string(policy::CacheFileName("models/a.sql").digits()) + "." +
                               std::to_string(::getpid()) + "-" + policy::current_thread_id_text() + "-";
    ASSERT_TRUE(name.starts_with(prefix) && name.ends_with(".tmp")) << name;
    const std::string nanos = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    ASSERT_FALSE(nanos.empty());
    EXPECT_EQ(nanos.find_first_not_of("0123456789"), std::string::npos) << name;
    EXPECT_GE(std::stoull(nanos), before);
    EXPECT_LE(std::stoull(nanos), after);
    EXPECT_TRUE(project.leftovers().empty());
}

TEST(ModelCacheFiles, AnythingButAnEnvelopeUnderTheKeyIsASilentMiss) {
    CacheProject project;
    const std::string good = "{\"identity\":\"" + kKey + "\",\"schema\":1,\"value\":[]}";
    const std::string fault = R"({"code":"C","path":"p","line":1,"column":2,"message":"m","remediation":"r"})";
    for (const std::string& content : std::vector<std::string>{
             "",
             "not json",
             good.substr(0, good.size() - 1),                      // truncated
             good.substr(0, 40),
             std::string("\0\0\0\0", 4),                           // zeroed blocks
             "\xff\xfe{",
             "{\"identity\":\"" + kKey + "\",\"schema\":2,\"value\":[]}",
             "{\"identity\":\"" + kOtherKey + "\",\"schema\":1,\"value\":[]}",
             "{\"identity\":\"" + kKey + "\",\"schema\":1}",
             "{\"identity\":\"" + kKey + "\",\"schema\":1,\"value\":[],\"extra\":0}",
             "{\"identity\":\"" + kKey + "\",\"schema\":-1,\"value\":[]}",
             "{\"identity\":\"" + kKey + "\",\"schema\":1,\"value\":[" + fault.substr(0, 30) + "]}",
             good + good,
             "[" + std::string(5000, '[') + "]",
             "{\"identity\":\"" + kKey.substr(1) + "A\",\"schema\":1,\"value\":[]}",
         }) {
        write_file(project.file_of("a.sql"), content);
        EXPECT_TRUE(is_miss(read_model_cache(project.folder(), "a.sql", kKey))) << content;
    }

    // What does read: the array form, and trailing white space.
    write_file(project.file_of("a.sql"), "[1,\"" + kKey + "\",[" + fault + "]] \r\n\t");
    auto hit = read_model_cache(project.folder(), "a.sql", kKey);
    ASSERT_TRUE(hit.ok() && hit.value().has_value());
    EXPECT_EQ(*hit.value(), (std::vector<facts::Fault>{facts::Fault{"C", "p", 1, 2, "m", "r"}}));
}

TEST(ModelCacheFiles, PipeInPlaceOfTheFileIsAMissAndIsReplaced) {
    CacheProject project;
    fs::create_directories(project.folder());
    ASSERT_EQ(::mkfifo(project.file_of("a.sql").c_str(), 0600), 0);
    EXPECT_TRUE(is_miss(read_model_cache(project.folder(), "a.sql", kKey)));
    ASSERT_TRUE(write_model_cache(project.folder(), "a.sql", kKey, faults_of("x")).ok());
    auto hit = read_model_cache(project.folder(), "a.sql", kKey);
    ASSERT_TRUE(hit.ok() && hit.value().has_value());
}

TEST(ModelCacheFiles, Failures) {
    CacheProject project;
    // A folder in the file's place cannot be read, nor replaced.
    fs::create_directories(project.file_of("a.sql") / "inside");
    auto read = read_model_cache(project.folder(), "a.sql", kKey);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), "could not read vesk cache: cache operation failed: " + project.file_of("a.sql").string() +
                                ": Is a directory (os error 21)");
    auto written = write_model_cache(project.folder(), "a.sql", kKey, {});
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "could not write vesk cache: cache operation failed: " +
                                   project.file_of("a.sql").string() + ": Is a directory (os error 21)");
    EXPECT_TRUE(project.leftovers().empty()) << project.leftovers().front();  // the temporary file is gone

    // "target" is a file: the folder cannot be made, and reading is no miss either.
    CacheProject blocked;
    write_file(blocked.root() / "target", "x");
    auto unreadable = read_model_cache(blocked.folder(), "a.sql", kKey);
    ASSERT_FALSE(unreadable.ok());
    EXPECT_EQ(unreadable.error(), "could not read vesk cache: cache operation failed: " +
                                      blocked.file_of("a.sql").string() + ": Not a directory (os error 20)");
    auto unwritable = write_model_cache(blocked.folder(), "a.sql", kKey, {});
    ASSERT_FALSE(unwritable.ok());
    EXPECT_EQ(unwritable.error(), "could not write vesk cache: cache operation failed: " + blocked.folder().string() +
                                      ": Not a directory (os error 20)");

    // A folder path holding NUL never reaches the system.
    const fs::path nul = fs::path(project.root().string() + std::string("/x\0y", 4));
    auto nul_write = write_model_cache(nul, "a.sql", kKey, {});
    ASSERT_FALSE(nul_write.ok());
    EXPECT_EQ(nul_write.error(), "could not write vesk cache: cache operation failed: " + project.root().string() +
                                     "/x\\0y: path holds a NUL byte");
    EXPECT_FALSE(read_model_cache(nul, "a.sql", kKey).ok());
}

// Permissions do not bind the superuser: under it (as in CI) this runs as "nobody".
TEST(ModelCacheFiles, UnwritableFolder) {
    vesk::testing::run_unprivileged([] {
        CacheProject project;
        fs::create_directories(project.folder());
        ASSERT_EQ(::chmod(project.folder().c_str(), 0555), 0);
        auto written = write_model_cache(project.folder(), "a.sql", kKey, {});
        ASSERT_FALSE(written.ok());
        const std::string prefix = "could not write vesk cache: cache operation failed: " + project.folder().string() +
                                   "/" + digest::sha256_hex("a.sql") + "." + std::to_string(::getpid()) + "-ThreadId(";
        EXPECT_EQ(written.error().substr(0, prefix.size()), prefix);
        EXPECT_TRUE(written.error().ends_with(".tmp: Permission denied (os error 13)")) << written.error();
    });
}

// Reads through the evaluation's opened folder give what reads through the whole
// path give, before the folder exists, once a write has made it, and for what cannot
// be read.
TEST(ModelCacheFiles, OpenedFolderReadsAsTheWholePath) {
    CacheProject project;
    const CacheFolder folder(project.folder());
    auto both = [&](std::string_view relative_path, std::string_view key) {
        CacheRead through_path = read_model_cache(project.folder(), relative_path, key);
        CacheRead through_folder = read_model_cache(folder, relative_path, key);
        EXPECT_EQ(through_path.ok(), through_folder.ok());
        if (!through_path.ok() || !through_folder.ok()) {
            EXPECT_EQ(through_path.ok() ? "" : through_path.error(), through_folder.ok() ? "" : through_folder.error());
        } else {
            EXPECT_EQ(through_path.value(), through_folder.value());
        }
        return through_folder;
    };
    EXPECT_TRUE(is_miss(both("models/a.sql", kKey)));  // no folder yet
    EXPECT_EQ(folder.descriptor(), -1);
    ASSERT_TRUE(write_model_cache(folder.path(), "models/a.sql", kKey, faults_of("m", 3)).ok());
    auto hit = both("models/a.sql", kKey);
    ASSERT_TRUE(hit.ok() && hit.value().has_value());
    EXPECT_EQ(*hit.value(), faults_of("m", 3));
    EXPECT_GE(folder.descriptor(), 0);
    EXPECT_TRUE(is_miss(both("models/a.sql", kOtherKey)));
    EXPECT_TRUE(is_miss(both("models/b.sql", kKey)));

    // A large file is read whole.
    ASSERT_TRUE(write_model_cache(folder.path(), "models/c.sql", kKey, faults_of(std::string(100'000, 'x'), 5)).ok());
    hit = both("models/c.sql", kKey);
    ASSERT_TRUE(hit.ok() && hit.value().has_value());
    EXPECT_EQ(*hit.value(), faults_of(std::string(100'000, 'x'), 5));

    fs::create_directories(project.file_of("d.sql"));
    EXPECT_FALSE(both("d.sql", kKey).ok());
    ASSERT_EQ(::mkfifo(project.file_of("e.sql").c_str(), 0600), 0);
    EXPECT_TRUE(is_miss(both("e.sql", kKey)));

    // "target" is a file: the folder never opens, and the file's path is named.
    CacheProject blocked;
    write_file(blocked.root() / "target", "x");
    const CacheFolder blocked_folder(blocked.folder());
    auto unreadable = read_model_cache(blocked_folder, "a.sql", kKey);
    ASSERT_FALSE(unreadable.ok());
    EXPECT_EQ(unreadable.error(), "could not read vesk cache: cache operation failed: " +
                                      blocked.file_of("a.sql").string() + ": Not a directory (os error 20)");
    const CacheFolder nul(fs::path(project.root().string() + std::string("/x\0y", 4)));
    EXPECT_EQ(nul.descriptor(), -1);
    EXPECT_FALSE(read_model_cache(nul, "a.sql", kKey).ok());
}

// Only a folder that is not there at all is absent: one that cannot be reached for
// another reason is left to the reads, which report it.
TEST(ModelCacheFiles, AbsentOnlyWhenNothingIsThere) {
    CacheProject missing;
    EXPECT_TRUE(CacheFolder(missing.folder()).absent());

    CacheProject present;
    fs::create_directories(present.folder());
    EXPECT_FALSE(CacheFolder(present.folder()).absent());

    CacheProject blocked;  // "target" is a file
    write_file(blocked.root() / "target", "x");
    EXPECT_FALSE(CacheFolder(blocked.folder()).absent());

    CacheProject linked;  // a link to nothing in the folder's place: reads miss through it
    fs::create_directories(linked.root() / "target");
    fs::create_symlink(linked.root() / "nowhere", linked.folder());
    EXPECT_FALSE(CacheFolder(linked.folder()).absent());

    EXPECT_FALSE(CacheFolder(fs::path(missing.root().string() + std::string("/x\0y", 4))).absent());
}

// The cache file's text written straight from the faults, and the file that a write
// leaves, are the canonical JSON of the envelope's value, byte for byte, whatever the
// texts hold.
TEST(ModelCacheFiles, DirectTextIsTheCanonicalEnvelope) {
    CacheProject project;
    const fs::path file = project.folder() / (digest::sha256_hex("models/a.sql") + ".json");
    const std::vector<std::vector<facts::Fault>> cases = {
        {},
        faults_of("plain"),
        {facts::Fault{"QVRTX001", "models/\u00e9 \"q\".sql", 0, 18446744073709551615ull,
                      std::string("tab\t nl\n cr\r bell\x07 nul") + std::string(1, '\0') + " del\x7f /slash\\", "\u2028 \xf0\x9f\x98\x80"},
         facts::Fault{"", "", 1, 1, "", ""}},
        faults_of(std::string(70'000, 'x'), 3),
    };
    for (const std::vector<facts::Fault>& faults : cases) {
        facts::CacheEnvelope envelope;
        envelope.schema = facts::kCacheEnvelopeSchema;
        envelope.identity = kKey;
        envelope.value = faults;
        auto expected = facts::cache_envelope_text(envelope);
        ASSERT_TRUE(expected.ok());
        std::string direct = "left over";
        write_cache_envelope_text(direct, kKey, faults);
        EXPECT_EQ(direct, expected.value());
        ASSERT_TRUE(write_model_cache(project.folder(), "models/a.sql", kKey, faults).ok());
        EXPECT_EQ(read_file(file), expected.value());
    }
}

// Writes through one opened folder: the names and text are those of the whole-path
// write, and a folder removed between two writes is made again.
TEST(ModelCacheFiles, OpenedFolderWritesAndSurvivesTheFolderGoing) {
    CacheProject project;
    const CacheFolder folder(project.folder());
    ASSERT_TRUE(write_model_cache(folder, "models/a.sql", kKey, faults_of("m", 2)).ok());
    CacheProject other;
    ASSERT_TRUE(write_model_cache(other.folder(), "models/a.sql", kKey, faults_of("m", 2)).ok());
    EXPECT_EQ(read_file(project.file_of("models/a.sql")), read_file(other.file_of("models/a.sql")));

    fs::remove_all(project.root() / "target");
    ASSERT_TRUE(write_model_cache(folder, "models/b.sql", kKey, faults_of("n")).ok());
    auto hit = read_model_cache(folder, "models/b.sql", kKey);
    ASSERT_TRUE(hit.ok() && hit.value().has_value());
    EXPECT_EQ(*hit.value(), faults_of("n"));
    EXPECT_TRUE(is_miss(read_model_cache(folder, "models/a.sql", kKey)));  // went with the old folder
    ASSERT_TRUE(write_model_cache(folder, "models/a.sql", kKey, faults_of("m", 2)).ok());  // replaces nothing
    EXPECT_TRUE(project.leftovers().empty());
}

// The folder removed at each moment a write can lose it, again and again: the write
// makes it again each time and succeeds, leaving the one file; removed without end, it
// fails with the system's cause once the bound is reached, leaving nothing behind.
struct Remover {
    static inline int left = 0;  // removals still to make; -1 without end
    static inline int calls = 0;
    static void remove(const fs::path& folder) {
        ++calls;
        if (left == 0) return;
        if (left > 0) --left;
        std::error_code ignored;
        fs::remove_all(folder.parent_path(), ignored);  // target/ and the cache folder
    }
};

TEST(ModelCacheFiles, FolderRemovedAtEveryRacePoint) {
    set_cache_folder_race_hook(&Remover::remove);
    for (const int removals : {1, 2, 3, 50}) {
        SCOPED_TRACE(removals);
        CacheProject project;
        Remover::left = removals;
        const CacheFolder opened(project.folder());
        ASSERT_TRUE(write_model_cache(opened, "models/a.sql", kKey, faults_of("kept")).ok());
        EXPECT_EQ(Remover::left, 0);
        auto read = read_model_cache(project.folder(), "models/a.sql", kKey);
        ASSERT_TRUE(read.ok() && read.value().has_value());
        EXPECT_EQ(*read.value(), faults_of("kept"));
        EXPECT_TRUE(project.leftovers().empty());
    }
    {
        CacheProject project;
        Remover::left = -1;  // without end
        Remover::calls = 0;
        auto written = write_model_cache(project.folder(), "models/a.sql", kKey, faults_of("lost"));
        ASSERT_FALSE(written.ok());
        EXPECT_TRUE(written.error().ends_with("No such file or directory (os error 2)")) << written.error();
        EXPECT_GT(Remover::calls, kMaxCacheFolderLosses);
        EXPECT_FALSE(fs::exists(project.folder()));
    }
    set_cache_folder_race_hook(nullptr);
}

// The cache folder removed again and again while four writers store models: every
// write succeeds, and a read right after it finds that write's list or (the folder
// gone again) nothing, never another list or an error.
TEST(ModelCacheFiles, FolderRemovedDuringWrites) {
    CacheProject project;
    std::atomic<bool> done{false};
    std::atomic<long> removals{0};
    std::thread remover([&] {
        while (!done.load()) {
            std::error_code ignored;
            if (fs::remove_all(project.root() / "target", ignored) > 0) ++removals;
        }
    });
    std::vector<std::vector<std::string>> wrong(4);
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            const CacheFolder opened(project.folder());
            for (int i = 0; i < 1500 && wrong[w].size() < 5; ++i) {
                const std::string path = "models/w" + std::to_string(w) + "-" + std::to_string(i % 50) + ".sql";
                const std::vector<facts::Fault> faults = faults_of("x" + std::to_string(i));
                for (Status written : {write_model_cache(project.folder(), path, kKey, faults),
                                       write_model_cache(opened, path, kKey, faults)}) {
                    if (!written.ok()) wrong[w].push_back(written.error());
                }
                auto read = read_model_cache(project.folder(), path, kKey);
                if (!read.ok()) wrong[w].push_back(read.error());
                else if (read.value() && *read.value() != faults) wrong[w].push_back("another list at " + path);
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    done = true;
    remover.join();
    EXPECT_GT(removals.load(), 0);
    for (const std::vector<std::string>& errors : wrong) EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_TRUE(write_model_cache(project.folder(), "models/a.sql", kKey, faults_of("last")).ok());
    EXPECT_TRUE(project.leftovers().empty());
}

// ---- Concurrent writers ----------------------------------------------------------------------

// Once one write has finished, every read while others write finds one writer's
// whole list: never an error, a miss or a mixture.
bool valid_concurrent_read(const CacheRead& read) {
    if (!read.ok() || !read.value()) return false;
    const std::vector<facts::Fault>& faults = *read.value();
    if (faults.size() != 20) return false;
    for (const facts::Fault& fault : faults) {
        if (fault.message != faults.front().message || fault.message.rfind("writer-", 0) != 0) return false;
    }
    return true;
}

TEST(ModelCacheConcurrency, ThreadsWritingOneKeyWhileFoldersAppear) {
    CacheProject project;
    for (int round = 0; round < 8; ++round) {
        // Each round starts without the folder, so the writers also race to create it.
        const fs::path folder = project.root() / ("r" + std::to_string(round)) / "target" / "vesk-cache";
        std::atomic<bool> go{false};
        std::atomic<int> bad_reads{0};
        std::atomic<int> failed_writes{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                while (!go.load()) std::this_thread::yield();
                for (int i = 0; i < 15; ++i) {
                    if (!write_model_cache(folder, "models/a.sql", kKey, faults_of("writer-" + std::to_string(t), 20)).ok())
                        ++failed_writes;
                    if (!valid_concurrent_read(read_model_cache(folder, "models/a.sql", kKey))) ++bad_reads;
                }
            });
        }
        go = true;
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(failed_writes.load(), 0);
        EXPECT_EQ(bad_reads.load(), 0);
        auto last = read_model_cache(folder, "models/a.sql", kKey);
        EXPECT_TRUE(last.ok() && last.value().has_value() && valid_concurrent_read(last));
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{digest::sha256_hex("models/a.sql") + ".json"});
    }
}

TEST(ModelCacheConcurrency, ProcessesWritingOneKey) {
    CacheProject project;
    const fs::path folder = project.folder();
    ASSERT_TRUE(write_model_cache(folder, "models/a.sql", kKey, faults_of("writer-first", 20)).ok());
    std::vector<pid_t> children;
    for (int p = 0; p < 4; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int status = 0;
            for (int i = 0; i < 25; ++i) {
                if (!write_model_cache(folder, "models/a.sql", kKey, faults_of("writer-p" + std::to_string(p), 20)).ok())
                    status = 1;
                if (!valid_concurrent_read(read_model_cache(folder, "models/a.sql", kKey))) status = 2;
            }
            ::_exit(status);
        }
        children.push_back(pid);
    }
    int bad_reads = 0;
    for (int i = 0; i < 200; ++i) {
        if (!valid_concurrent_read(read_model_cache(folder, "models/a.sql", kKey))) ++bad_reads;
    }
    for (const pid_t pid : children) {
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(bad_reads, 0);
    EXPECT_TRUE(project.leftovers().empty());
    auto last = read_model_cache(folder, "models/a.sql", kKey);
    EXPECT_TRUE(last.ok() && last.value().has_value() && valid_concurrent_read(last));
}

}  // namespace
}  // namespace vesk::engine
