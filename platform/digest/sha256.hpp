#pragma once
// SHA-256 over OpenSSL's EVP interface, fed incrementally, with the digest written as
// 64 lower-case hexadecimal digits (two per byte, most significant digit first).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::digest {

using Sha256Bytes = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    Sha256(Sha256&& other) noexcept;
    Sha256& operator=(Sha256&& other) noexcept;

    // Feeds bytes; any length, NUL bytes included.
    void update(std::string_view bytes);
    void update(const void* data, std::size_t size);
    // The digest of everything fed; the hasher starts over afterwards.
    Sha256Bytes finish();
    std::string finish_hex();

private:
    void* ctx_;  // EVP_MD_CTX
};

// Lower-case hexadecimal of the digest bytes: 64 digits written at `to`, which has
// room for them; returns their end.
char* write_hex(const Sha256Bytes& bytes, char* to) noexcept;
std::string to_hex(const Sha256Bytes& bytes);

// One-shot digest of `bytes`.
Sha256Bytes sha256(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);

}  // namespace vesk::digest
