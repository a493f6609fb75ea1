#include "src/engine/model_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/base/member_count.hpp"
#include "platform/digest/sha256.hpp"
#include "platform/files/file_io.hpp"
#include "platform/json/detail/scan.hpp"
#include "platform/json/record.hpp"
#include "platform/json/value.hpp"
#include "platform/json/writer.hpp"
#include "platform/unicode/white_space.hpp"
#include "policy/cache_names.hpp"
#include "policy/repository_paths.hpp"
#include "src/engine/lifecycle.hpp"
#include "src/facts/cache_records_json.hpp"
#include "src/facts/fault_json.hpp"
#include "src/facts/model_json.hpp"

namespace vesk::engine {

namespace {

using policy::PolicyError;
using policy::PolicyResult;

PolicyError os_cache_error(const std::filesystem::path& path, const files::SystemError& error) {
    return policy::cache_error(path, error.text);
}

PolicyError os_cache_error(const std::filesystem::path& path, int code) {
    return os_cache_error(path, files::SystemError::from_errno(code));
}

bool holds_nul(const std::filesystem::path& path) { return files::holds_nul(path.native()); }

PolicyError nul_path_error(const std::filesystem::path& path) {
    return policy::cache_error(path, files::kNulPathCause);
}

bool is_valid_identity_text(std::string_view text) { return !unicode::is_blank(text); }

}  // namespace

// ---- Cache key ------------------------------------------------------------------------

namespace {

// Where the key document's canonical text goes: a buffer of its own that is fed to the
// digest whenever the next piece might not fit, so that a model with large texts never
// has the whole document in memory at once. Texts are escaped straight into it, a long
// one in slices; a long text that needs no escaping goes to the digest as it stands,
// without being copied, and one equal to the long text escaped before it is copied from
// that text's escaped bytes while they are still in the buffer. One per thread is
// reused from key to key, so that neither the buffer nor the digest's state is made
// again per model.
class HashingOutput {
public:
    HashingOutput() : storage_(std::make_unique_for_overwrite<char[]>(kCapacity)), at_(storage_.get()) {}
    HashingOutput(const HashingOutput&) = delete;  // the sink points at this object
    HashingOutput& operator=(const HashingOutput&) = delete;

    void append(std::string_view text) {
        room(text.size());
        std::memcpy(at_, text.data(), text.size());
        at_ += text.size();
    }
    void string(std::string_view text) {
        if (text.size() >= 4 && text.size() <= 16 && short_plain_string(text)) return;
        const char* end = text.data() + text.size();
        if (text.size() >= kDirectMinimum && json::detail::find_escape_needed(text.data(), end) == end) {
            append("\"");
            feed();
            hasher_.update(text);
            append("\"");
            return;
        }
        // A text equal to the last long one written since the buffer was fed (a model's
        // query and authored texts are often the same) is copied from its escaped form.
        if (text.size() >= kReuseMinimum && text.size() == last_.size && room_for(last_.escaped_size + 2) &&
            std::memcmp(text.data(), last_.text, text.size()) == 0) {
            *at_++ = '"';
            std::memcpy(at_, storage_.get() + last_.escaped_at, last_.escaped_size);
            at_ += last_.escaped_size;
            *at_++ = '"';
            return;
        }
        room(1);
        *at_++ = '"';
        if (text.size() >= kReuseMinimum && text.size() <= kSlice && room_for(6 * text.size() + 1)) {
            char* const begin = at_;
            at_ = json::write_escaped_at(at_, text);
            last_ = Escaped{text.data(), text.size(), static_cast<std::size_t>(begin - storage_.get()),
                            static_cast<std::size_t>(at_ - begin)};
            *at_++ = '"';
            return;
        }
        while (text.size() > kSlice) {
            room(6 * kSlice);
            at_ = json::write_escaped_at(at_, text.substr(0, kSlice));
            text.remove_prefix(kSlice);
        }
        room(6 * text.size() + 1);
        at_ = json::write_escaped_at(at_, text);
        *at_++ = '"';
    }
    void number(std::uint64_t n) {
        room(20);
        at_ = json::write_u64_at(at_, n);
    }
    // [item,...], each item written by write_item.
    template <typename Items, typename WriteItem>
    void array(const Items& items, WriteItem&& write_item) {
        append("[");
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i != 0) append(",");
            write_item(items[i]);
        }
        append("]");
    }
    void string_array(std::span<const std::string> texts) {
        array(texts, [&](const std::string& text) { string(text); });
    }
    // A free-form value, its object keys sorted at every depth: written by the general
    // writer into a text of its own, which joins the buffer when it is short (a model's
    // configuration) and goes to the digest after what came before when it is long.
    void value(const json::Value& v) {
        json::write_value(value_text_, v, json::KeyOrder::Sorted, &sink_);
        if (value_text_.size() <= kSlice) append(value_text_);
        else flush_value_text(this, value_text_);
        value_text_.clear();
    }
    // Starts a document; what an abandoned one left (a failure part way) is dropped.
    void begin() {
        if (open_) {
            at_ = storage_.get();
            last_ = Escaped{};
            value_text_.clear();
            hasher_.finish();
        }
        open_ = true;
    }
    std::string finish_hex() {
        feed();
        open_ = false;
        return hasher_.finish_hex();
    }

private:
    static constexpr std::size_t kCapacity = 1 << 16;
    static constexpr std::size_t kSlice = 1 << 12;  // escaped, at most 6 times as long
    static constexpr std::size_t kDirectMinimum = 256;
    static constexpr std::size_t kReuseMinimum = 64;
    static_assert(6 * kSlice + 1 < kCapacity);

    // The last long text escaped into the buffer, and where its escaped form is; forgotten
    // when the buffer is fed.
    struct Escaped {
        const char* text = nullptr;
        std::size_t size = 0;  // 0: none
        std::size_t escaped_at = 0;
        std::size_t escaped_size = 0;
    };

    // A text of 4 to 16 bytes (a name, a type) that needs no escaping, written as two
    // words that overlap, without a call; false, with nothing written, for any other.
    bool short_plain_string(std::string_view text) {
        const std::size_t n = text.size();
        if (!room_for(18)) return false;
        const char* from = text.data();
        char* to = at_ + 1;
        if (n >= 8) {
            std::uint64_t first, last;
            std::memcpy(&first, from, 8);
            std::memcpy(&last, from + n - 8, 8);
            if ((json::detail::escape_needed_mask_8(first) | json::detail::escape_needed_mask_8(last)) != 0) return false;
            std::memcpy(to, &first, 8);
            std::memcpy(to + n - 8, &last, 8);
        } else {
            std::uint32_t first, last;
            std::memcpy(&first, from, 4);
            std::memcpy(&last, from + n - 4, 4);
            if (json::detail::escape_needed_mask_8(first | std::uint64_t{last} << 32) != 0) return false;
            std::memcpy(to, &first, 4);
            std::memcpy(to + n - 4, &last, 4);
        }
        *at_ = '"';
        to[n] = '"';
        at_ = to + n + 1;
        return true;
    }
    bool room_for(std::size_t size) const {
        return static_cast<std::size_t>(storage_.get() + kCapacity - at_) >= size;
    }
    // Makes room for `size` more bytes, feeding the digest what the buffer holds.
    void room(std::size_t size) {
        if (!room_for(size)) feed();
    }
    void feed() {
        hasher_.update(storage_.get(), static_cast<std::size_t>(at_ - storage_.get()));
        at_ = storage_.get();
        last_ = Escaped{};
    }
    static void flush_value_text(void* context, std::string& text) {
        auto* const out = static_cast<HashingOutput*>(context);
        out->feed();
        out->hasher_.update(text);
        text.clear();
    }

    digest::Sha256 hasher_;
    std::unique_ptr<char[]> storage_;
    char* at_;
    Escaped last_;
    std::string value_text_;
    bool open_ = false;
    json::FlushSink sink_{this, &HashingOutput::flush_value_text, kCapacity};
};

// The model's facts are written as canonical JSON straight from their fields: compact,
// keys in ascending bytewise order, every key present, lists in their order. The
// writer follows the records' field tables (facts/model_json.hpp), the same tables that
// read the facts and make their JSON value (model_to_value), so the text is exactly
// that value's canonical form, without building the value. A member added to a record
// has its place here once it has a field in its table, and one without a field fails
// to compile below: it would be left out of the key, and old entries kept being served.

template <class T>
constexpr bool table_covers_every_member = base::member_count<T>() == json::RecordInfo<T>::size;
static_assert(table_covers_every_member<facts::Model> && table_covers_every_member<facts::Reference> &&
                  table_covers_every_member<facts::Column> && table_covers_every_member<facts::Declaration> &&
                  table_covers_every_member<facts::DeclarationMember>,
              "every member of the model's records needs a field in its table, and so a place in the cache key");

// A record's fields by ascending key: the order of its canonical object.
template <class T>
constexpr auto kCanonicalFieldOrder = [] {
    constexpr const auto& keys = json::RecordInfo<T>::keys;
    std::array<std::size_t, keys.size()> order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return order;
}();

void write_canonical(HashingOutput& out, const std::string& text) { out.string(text); }
void write_canonical(HashingOutput& out, bool flag) { out.append(flag ? "true" : "false"); }
template <std::unsigned_integral N>
    requires(!std::same_as<N, bool>)
void write_canonical(HashingOutput& out, N n) {
    out.number(n);
}
// A free-form value, its object keys sorted at every depth.
void write_canonical(HashingOutput& out, const json::Value& value) { out.value(value); }
template <class X>
void write_canonical(HashingOutput& out, const std::optional<X>& value);
template <class E>
void write_canonical(HashingOutput& out, const std::vector<E>& items);
template <class V>
void write_canonical(HashingOutput& out, const std::map<std::string, V>& map);
template <json::JsonRecord T>
void write_canonical(HashingOutput& out, const T& record);

template <class X>
void write_canonical(HashingOutput& out, const std::optional<X>& value) {
    if (value) write_canonical(out, *value);
    else out.append("null");
}

template <class E>
void write_canonical(HashingOutput& out, const std::vector<E>& items) {
    out.array(items, [&](const E& item) { write_canonical(out, item); });
}

// A map is already in bytewise key order.
template <class V>
void write_canonical(HashingOutput& out, const std::map<std::string, V>& map) {
    out.append("{");
    bool first = true;
    for (const auto& [key, value] : map) {
        if (!first) out.append(",");
        first = false;
        out.string(key);
        out.append(":");
        write_canonical(out, value);
    }
    out.append("}");
}

// What goes before the value of the record's P-th field in canonical order: `{"key":`
// for the first, `,"key":` for the others, made at compile time so that each is one
// copy of a known length.
template <class T, std::size_t P>
constexpr auto kCanonicalFieldPrefix = [] {
    constexpr std::string_view key = json::RecordInfo<T>::keys[kCanonicalFieldOrder<T>[P]];
    static_assert(json::detail::plain_key(key));
    std::array<char, key.size() + 4> text{};
    text[0] = P == 0 ? '{' : ',';
    text[1] = '"';
    for (std::size_t i = 0; i < key.size(); ++i) text[2 + i] = key[i];
    text[key.size() + 2] = '"';
    text[key.size() + 3] = ':';
    return text;
}();

template <class T, std::size_t... P>
void write_canonical_fields(HashingOutput& out, const T& record, std::index_sequence<P...>) {
    const auto write_field = [&]<std::size_t I, std::size_t Q>(std::integral_constant<std::size_t, I>,
                                                               std::integral_constant<std::size_t, Q>) {
        const auto& field = std::get<I>(json::RecordInfo<T>::table.fields);
        constexpr const auto& prefix = kCanonicalFieldPrefix<T, Q>;
        out.append(std::string_view(prefix.data(), prefix.size()));
        write_canonical(out, record.*field.member);
    };
    (write_field(std::integral_constant<std::size_t, kCanonicalFieldOrder<T>[P]>{},
                 std::integral_constant<std::size_t, P>{}),
     ...);
}

template <json::JsonRecord T>
void write_canonical(HashingOutput& out, const T& record) {
    constexpr std::size_t size = json::RecordInfo<T>::size;
    if constexpr (size == 0) out.append("{");
    write_canonical_fields(out, record, std::make_index_sequence<size>());
    out.append("}");
}

// What the key document is made of, as views of texts owned elsewhere.
struct KeyInput {
    std::string_view path;
    std::string_view fingerprint;
    const facts::Model* facts;
};

struct KeyDocument {
    std::uint32_t schema_version = 1;
    std::span<const std::string> required_capabilities;  // sorted, without repeats
    std::string_view configuration, fact_schema, producer, rule_pack, runtime;
    std::span<const KeyInput> inputs;
    std::span<const std::string> supported_capabilities;  // sorted, without repeats
};

// The key document: the batch's value with its required capabilities sorted and
// deduplicated, "cache_identity_schema" 2 and the supported capabilities added.
void write_canonical_key_document(HashingOutput& out, const KeyDocument& document) {
    // cache_identity_schema, identity, inputs, required_capabilities, schema_version,
    // supported_capabilities
    out.append(R"({"cache_identity_schema":2,"identity":{"configuration":)");
    // configuration, fact_schema, producer, rule_pack, runtime
    out.string(document.configuration);
    out.append(R"(,"fact_schema":)");
    out.string(document.fact_schema);
    out.append(R"(,"producer":)");
    out.string(document.producer);
    out.append(R"(,"rule_pack":)");
    out.string(document.rule_pack);
    out.append(R"(,"runtime":)");
    out.string(document.runtime);
    out.append(R"(},"inputs":)");
    out.array(document.inputs, [&](const KeyInput& input) {
        // facts, fingerprint, path
        out.append(R"({"facts":)");
        if (input.facts != nullptr) write_canonical(out, *input.facts);
        else out.append("null");
        out.append(R"(,"fingerprint":)");
        out.string(input.fingerprint);
        out.append(R"(,"path":)");
        out.string(input.path);
        out.append("}");
    });
    out.append(R"(,"required_capabilities":)");
    out.string_array(document.required_capabilities);
    out.append(R"(,"schema_version":)");
    out.number(document.schema_version);
    out.append(R"(,"supported_capabilities":)");
    out.string_array(document.supported_capabilities);
    out.append("}");
}

std::string key_of(const KeyDocument& document) {
    thread_local HashingOutput out;
    out.begin();
    write_canonical_key_document(out, document);
    return out.finish_hex();
}

}  // namespace

Result<std::string> model_cache_key(const facts::Model& model, std::string_view ruleset_fingerprint,
                                    std::optional<std::string_view> project_fingerprint) {
    // The key of the model's identity document: schema 1, one input (the model under
    // its path), no capability. Its checks, in order: blank fingerprints (which the
    // engine never makes), then the model's path.
    const std::string_view configuration = project_fingerprint.value_or(kModelLocalConfiguration);
    if (!is_valid_identity_text(ruleset_fingerprint) || !is_valid_identity_text(configuration))
        return make_error("invalid vesk lifecycle: analysis batch version identities must be non-empty");
    if (!policy::is_repository_path(model.relative_path)) return make_error(invalid_model_path_message(model));
    const KeyInput input{model.relative_path, kCompiledModelFingerprint, &model};
    return key_of(KeyDocument{1, {}, configuration, kCacheFactSchema, kCacheProducer, ruleset_fingerprint,
                              kCacheRuntime, std::span<const KeyInput>(&input, 1), {}});
}

namespace {

void prefetch_bytes(const void* data, std::size_t size) noexcept {
    // A long text's first lines only: the hardware follows a run of lines on its own.
    constexpr std::size_t kLine = 64, kMostBytes = 4096;
    const auto* at = reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(data) & ~std::uintptr_t{kLine - 1});
    const char* end = static_cast<const char*>(data) + std::min(size, kMostBytes);
    for (; at < end; at += kLine) __builtin_prefetch(at);
}

template <class T>
void prefetch_items(const std::vector<T>& items) noexcept {
    prefetch_bytes(items.data(), items.size() * sizeof(T));
}

}  // namespace

void prefetch_model_record(const facts::Model& model) noexcept { prefetch_bytes(&model, sizeof model); }

void prefetch_model_facts(const facts::Model& model) noexcept {
    prefetch_bytes(model.name.data(), model.name.size());
    prefetch_bytes(model.relative_path.data(), model.relative_path.size());
    prefetch_bytes(model.query_sql.data(), model.query_sql.size());
    prefetch_bytes(model.authored_sql.data(), model.authored_sql.size());
    prefetch_items(model.references);
    prefetch_items(model.columns);
    prefetch_items(model.enum_columns);
}

// ---- File names -----------------------------------------------------------------------

const char* CacheFolder::file_name(std::string_view relative_path) const {
    // A model's read and the write after its miss name the same file.
    if (!named_ || named_path_ != relative_path) {
        name_.set(relative_path);
        named_path_.assign(relative_path);
        named_ = true;
    }
    return name_.c_str();
}

// ---- Reading --------------------------------------------------------------------------

int CacheFolder::descriptor() const {
    if (!fd_ && !holds_nul(path_)) {
        files::SystemResult<files::UniqueFd> opened =
            files::open_retrying(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (opened.ok()) fd_ = std::move(opened).value();
    }
    return fd_.get();
}

bool CacheFolder::absent() const {
    if (descriptor() >= 0 || holds_nul(path_)) return false;
    struct stat st {};
    return ::lstat(path_.c_str(), &st) != 0 && errno == ENOENT;
}

namespace {

using CachedFaults = std::optional<std::vector<facts::Fault>>;

// The largest read buffer a thread keeps between cache files.
constexpr std::size_t kKeptReadBuffer = std::size_t{1} << 20;

// Reads a cache file of `size` bytes by its status into `bytes`. A file that yields
// fewer bytes than asked for has ended: one read takes the whole of a file that is as
// large as its status said, without a second read to meet its end. A file that has
// grown or shrunk since is read as read_to_end reads any file, to its end.
files::SystemStatus read_cache_file(int fd, std::size_t size, std::string& bytes) {
    if (size == 0 || size >= files::kMaxWholeFileBytes) return files::read_to_end(fd, bytes, size);
    bytes.resize(size + 1);
    ssize_t n;
    do {
        n = ::read(fd, bytes.data(), size + 1);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        const int code = errno;
        bytes.clear();
        return files::SystemError::from_errno(code);
    }
    if (static_cast<std::size_t>(n) == size) {
        bytes.resize(size);
        return {};
    }
    // Not the size its status gave: read it again from the start, the general way.
    if (::lseek(fd, 0, SEEK_SET) != 0) return files::SystemError::from_errno(errno);
    return files::read_to_end(fd, bytes, size);
}

// Reads the model's file: by its name in the opened folder `folder_fd`, or through the
// whole path when the folder is not open (-1); on a hit its faults are appended to
// `faults`, which otherwise keeps what it held. Messages always show the whole path.
PolicyResult<bool> read_envelope(int folder_fd, const std::filesystem::path& cache_folder, const char* name,
                                 std::string_view cache_key, std::vector<facts::Fault>& faults) {
    auto file = [&] { return cache_folder / name; };

    // Non-blocking, so that a pipe left where the file should be cannot stall the read.
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (folder_fd < 0 && holds_nul(file())) return nul_path_error(file());
    // Opened by hand: a missing file is the common miss, and needs no error text.
    int opened;
    do {
        opened = folder_fd >= 0 ? ::openat(folder_fd, name, kFlags) : ::open(file().c_str(), kFlags);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) {
        const int code = errno;
        if (code == ENOENT) return false;  // no file, or no folder
        return os_cache_error(file(), code);
    }
    const files::UniqueFd owned(opened);
    const int fd = owned.get();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return os_cache_error(file(), errno);
    // Anything but a file or a folder (a pipe, a device) holds no envelope: a miss,
    // which the write after it replaces. A folder fails in the read below.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
    // One buffer per thread, reused from file to file; one that a large file grew is
    // let go afterwards rather than kept for the rest of the thread.
    thread_local std::string bytes;
    struct Release {
        ~Release() {
            if (bytes.capacity() > kKeptReadBuffer) std::string().swap(bytes);
        }
    } release;
    const std::size_t size = S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    if (files::SystemStatus read = read_cache_file(fd, size, bytes); !read.ok())
        return os_cache_error(file(), read.error());

    // A file that is not an envelope (truncated, corrupt, foreign), of another schema
    // or stored under another key is a silent miss.
    return facts::append_envelope_faults(bytes, cache_key, faults);
}

// The same, the faults in a list of their own.
PolicyResult<CachedFaults> read_envelope(int folder_fd, const std::filesystem::path& cache_folder, const char* name,
                                         std::string_view cache_key) {
    std::vector<facts::Fault> faults;
    PolicyResult<bool> hit = read_envelope(folder_fd, cache_folder, name, cache_key, faults);
    if (!hit.ok()) return std::move(hit).take_error();
    return *hit ? CachedFaults(std::move(faults)) : CachedFaults();
}

template <class T>
Result<T> as_read_message(PolicyResult<T>&& read) {
    if (!read.ok()) return make_error("could not read vesk cache: " + read.error().message());
    return std::move(read).value();
}

}  // namespace

PolicyResult<std::optional<std::vector<facts::Fault>>> read_cache_envelope(const std::filesystem::path& cache_folder,
                                                                           std::string_view relative_path,
                                                                           std::string_view cache_key) {
    const CacheFolder folder(cache_folder);
    return read_envelope(-1, cache_folder, folder.file_name(relative_path), cache_key);
}

PolicyResult<std::optional<std::vector<facts::Fault>>> read_cache_envelope(const CacheFolder& cache_folder,
                                                                           std::string_view relative_path,
                                                                           std::string_view cache_key) {
    return read_envelope(cache_folder.descriptor(), cache_folder.path(), cache_folder.file_name(relative_path),
                         cache_key);
}

Result<std::optional<std::vector<facts::Fault>>> read_model_cache(const std::filesystem::path& cache_folder,
                                                                  std::string_view relative_path,
                                                                  std::string_view cache_key) {
    return as_read_message(read_cache_envelope(cache_folder, relative_path, cache_key));
}

Result<std::optional<std::vector<facts::Fault>>> read_model_cache(const CacheFolder& cache_folder,
                                                                  std::string_view relative_path,
                                                                  std::string_view cache_key) {
    return as_read_message(read_cache_envelope(cache_folder, relative_path, cache_key));
}

Result<bool> read_model_cache_into(const CacheFolder& cache_folder, std::string_view relative_path,
                                   std::string_view cache_key, std::vector<facts::Fault>& faults) {
    return as_read_message(read_envelope(cache_folder.descriptor(), cache_folder.path(),
                                         cache_folder.file_name(relative_path), cache_key, faults));
}

// ---- Writing --------------------------------------------------------------------------

namespace {

// The most bytes an envelope's text can take: every text byte escaped as six.
std::size_t envelope_room(std::string_view cache_key, const std::vector<facts::Fault>& faults) {
    // {"identity":"<key>","schema":<20 digits>,"value":[...]}
    std::size_t room = 64 + 6 * cache_key.size();
    // ,{"code":"","column":<20>,"line":<20>,"message":"","path":"","remediation":""}
    for (const facts::Fault& fault : faults)
        room += 128 + 6 * (fault.code.size() + fault.message.size() + fault.path.size() + fault.remediation.size());
    return room;
}

// The envelope's text at `to`, which has envelope_room bytes; returns its end.
char* write_envelope_at(char* to, std::string_view cache_key, const std::vector<facts::Fault>& faults) {
    // identity, schema, value; each fault's keys: code, column, line, message, path,
    // remediation.
    to = json::write_string_at(json::write_raw_at(to, R"({"identity":)"), cache_key);
    to = json::write_u64_at(json::write_raw_at(to, R"(,"schema":)"), facts::kCacheEnvelopeSchema);
    to = json::write_raw_at(to, R"(,"value":[)");
    for (std::size_t i = 0; i < faults.size(); ++i) {
        const facts::Fault& fault = faults[i];
        to = json::write_raw_at(to, i == 0 ? R"({"code":)" : R"(,{"code":)");
        to = json::write_string_at(to, fault.code);
        to = json::write_u64_at(json::write_raw_at(to, R"(,"column":)"), fault.column);
        to = json::write_u64_at(json::write_raw_at(to, R"(,"line":)"), fault.line);
        to = json::write_string_at(json::write_raw_at(to, R"(,"message":)"), fault.message);
        to = json::write_string_at(json::write_raw_at(to, R"(,"path":)"), fault.path);
        to = json::write_string_at(json::write_raw_at(to, R"(,"remediation":)"), fault.remediation);
        *to++ = '}';
    }
    return json::write_raw_at(to, "]}");
}

}  // namespace

void write_cache_envelope_text(std::string& out, std::string_view cache_key, const std::vector<facts::Fault>& faults) {
    out.resize(envelope_room(cache_key, faults));
    out.resize(static_cast<std::size_t>(write_envelope_at(out.data(), cache_key, faults) - out.data()));
}

std::string_view CacheFolder::envelope_text(std::string_view cache_key, const std::vector<facts::Fault>& faults) const {
    const std::size_t room = envelope_room(cache_key, faults);
    if (room > text_room_ || (text_room_ > kKeptTextRoom && room <= kKeptTextRoom)) {
        // Grown by doubling while small; a large model's room is let go at the next
        // model that fits the usual room.
        text_room_ = room > kKeptTextRoom ? room : std::clamp(2 * text_room_, room, kKeptTextRoom);
        text_ = std::make_unique_for_overwrite<char[]>(text_room_);
    }
    char* const begin = text_.get();
    return {begin, static_cast<std::size_t>(write_envelope_at(begin, cache_key, faults) - begin)};
}

namespace {

std::atomic<CacheFolderRaceHook> g_race_hook{nullptr};

// Where a write can lose its folder to someone removing it; the tests remove it here.
void race_point(const std::filesystem::path& folder) {
    if (CacheFolderRaceHook hook = g_race_hook.load(std::memory_order_acquire)) hook(folder);
}

}  // namespace

void set_cache_folder_race_hook(CacheFolderRaceHook hook) noexcept {
    g_race_hook.store(hook, std::memory_order_release);
}

policy::PolicyStatus CacheFolder::prepare_for_writing(int& losses) const {
    if (created_ && fd_) return {};
    if (holds_nul(path_)) return nul_path_error(path_);
    // The folder may go again between being made and being opened.
    for (;; ++losses) {
        if (files::SystemStatus made = files::create_folders(path_); !made.ok())
            return os_cache_error(path_, made.error());
        race_point(path_);
        files::SystemResult<files::UniqueFd> opened =
            files::open_retrying(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (opened.ok()) {
            fd_ = std::move(opened).value();
            created_ = true;
            return {};
        }
        if (opened.error().code != ENOENT || losses >= kMaxCacheFolderLosses)
            return os_cache_error(path_, opened.error());
    }
}

// The file is replaced only by a rename from a temporary file in the same folder, so
// a reader finds the complete old file, the complete new one, or none. The data is
// not forced to disk: a file torn by a crash does not parse as an envelope under the
// model's key, so the worst it can cause is one miss.
policy::PolicyStatus CacheFolder::write(std::string_view relative_path, std::string_view cache_key,
                                        const std::vector<facts::Fault>& faults) const {
    const char* name = file_name(relative_path);
    policy::CacheTempName temporary_name;
    const std::string_view text = envelope_text(cache_key, faults);
    // The process, in every temporary name: asked for once.
    if (pid_ == 0) pid_ = static_cast<std::uint32_t>(::getpid());

    // Again each time the folder vanished under the attempt before, within one bound
    // on the losses of the whole write.
    for (int losses = 0;; ++losses) {
        VESK_TRY_STATUS(prepare_for_writing(losses));
        const bool last = losses >= kMaxCacheFolderLosses;
        race_point(path_);
        const int folder = fd_.get();
        const char* temporary = temporary_name.make(name_, pid_);
        // O_NOFOLLOW: the temporary name is never a link we would write through.
        files::SystemResult<files::UniqueFd> opened = files::openat_retrying(
            folder, temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (!opened.ok()) {
            // A folder removed since it was opened takes no new files (ENOENT).
            if (opened.error().code == ENOENT && !last) {
                created_ = false;
                continue;
            }
            return os_cache_error(path_ / temporary, opened.error());
        }
        const int fd = opened->release();
        files::SystemStatus written = files::write_all(fd, text);
        // A failed close may be the first report of a failed write.
        if (::close(fd) != 0 && written.ok() && errno != EINTR) written = files::SystemError::from_errno(errno);
        if (!written.ok()) {
            // Nothing else would ever remove it: its name is never produced again.
            ::unlinkat(folder, temporary, 0);
            return os_cache_error(path_ / temporary, written.error());
        }

        race_point(path_);
        if (::renameat(folder, temporary, folder, name) == 0) return {};
        const int rename_failure = errno;
        if (rename_failure == ENOENT && !last) {
            // The folder, and the temporary file with it, went away after the write.
            ::unlinkat(folder, temporary, 0);
            created_ = false;
            continue;
        }
        // Where a rename cannot replace the file, remove the file and try once more.
        struct stat st {};
        if (::fstatat(folder, name, &st, 0) == 0 && ::unlinkat(folder, name, 0) == 0 &&
            ::renameat(folder, temporary, folder, name) == 0)
            return {};
        ::unlinkat(folder, temporary, 0);
        return os_cache_error(path_ / name, rename_failure);
    }
}

policy::PolicyStatus write_cache_envelope(const std::filesystem::path& cache_folder, std::string_view relative_path,
                                          std::string_view cache_key, const std::vector<facts::Fault>& faults) {
    return CacheFolder(cache_folder).write(relative_path, cache_key, faults);
}

namespace {

Status as_write_message(policy::PolicyStatus&& written) {
    if (!written.ok()) return make_error("could not write vesk cache: " + written.error().message());
    return {};
}

}  // namespace

Status write_model_cache(const std::filesystem::path& cache_folder, std::string_view relative_path,
                         std::string_view cache_key, const std::vector<facts::Fault>& faults) {
    return as_write_message(write_cache_envelope(cache_folder, relative_path, cache_key, faults));
}

Status write_model_cache(const CacheFolder& cache_folder, std::string_view relative_path, std::string_view cache_key,
                         const std::vector<facts::Fault>& faults) {
    return as_write_message(cache_folder.write(relative_path, cache_key, faults));
}

}  // namespace vesk::engine
