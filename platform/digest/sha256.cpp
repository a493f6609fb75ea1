#include "platform/digest/sha256.hpp"

#include <openssl/evp.h>

#include <cstdlib>
#include <new>
#include <utility>

namespace vesk::digest {

namespace {

// The SHA-256 implementation, fetched once: an explicit fetch spares every hasher
// the provider lookup that EVP_sha256() costs at each initialisation.
const EVP_MD* sha256_md() {
    static const EVP_MD* md = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched ? fetched : EVP_sha256();
    }();
    return md;
}

EVP_MD_CTX* as_ctx(void* p) { return static_cast<EVP_MD_CTX*>(p); }

// SHA-256 never fails for in-memory input unless the library is broken or out of
// memory; neither can be reported as a digest, so the process stops.
void check(int ok) {
    if (ok != 1) std::abort();
}

}  // namespace

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_) throw std::bad_alloc();
    check(EVP_DigestInit_ex(as_ctx(ctx_), sha256_md(), nullptr));
}

Sha256::~Sha256() {
    if (ctx_) EVP_MD_CTX_free(as_ctx(ctx_));
}

Sha256::Sha256(Sha256&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}

Sha256& Sha256::operator=(Sha256&& other) noexcept {
    if (this != &other) {
        if (ctx_) EVP_MD_CTX_free(as_ctx(ctx_));
        ctx_ = std::exchange(other.ctx_, nullptr);
    }
    return *this;
}

void Sha256::update(const void* data, std::size_t size) {
    if (size == 0) return;
    check(EVP_DigestUpdate(as_ctx(ctx_), data, size));
}

void Sha256::update(std::string_view bytes) { update(bytes.data(), bytes.size()); }

Sha256Bytes Sha256::finish() {
    Sha256Bytes out{};
    unsigned int len = 0;
    check(EVP_DigestFinal_ex(as_ctx(ctx_), out.data(), &len));
    check(EVP_DigestInit_ex(as_ctx(ctx_), sha256_md(), nullptr));
    return out;
}

std::string Sha256::finish_hex() { return to_hex(finish()); }

char* write_hex(const Sha256Bytes& bytes, char* to) noexcept {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const std::uint8_t byte : bytes) {
        *to++ = kHex[byte >> 4];
        *to++ = kHex[byte & 0xF];
    }
    return to;
}

std::string to_hex(const Sha256Bytes& bytes) {
    std::string out(64, '0');
    write_hex(bytes, out.data());
    return out;
}

Sha256Bytes sha256(std::string_view bytes) {
    Sha256 h;
    h.update(bytes);
    return h.finish();
}

std::string sha256_hex(std::string_view bytes) { return to_hex(sha256(bytes)); }

}  // namespace vesk::digest
