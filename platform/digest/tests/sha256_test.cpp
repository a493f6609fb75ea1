#include <gtest/gtest.h>

#include <string>

#include "platform/digest/sha256.hpp"

namespace vesk::digest {
namespace {

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex("[]"), "4f53cda18c2baa0c0354bb5f9a3ecbe5ed12ab4d8e11ba873c2f11161202b945");
}

TEST(Sha256, IncrementalEqualsOneShotAndRestarts) {
    std::string text(100000, 'x');
    text[500] = '\0';  // NUL bytes are hashed like any other byte
    Sha256 h;
    for (std::size_t i = 0; i < text.size(); i += 777) h.update(std::string_view(text).substr(i, 777));
    EXPECT_EQ(h.finish_hex(), sha256_hex(text));
    h.update("abc");  // the hasher starts over after finish
    EXPECT_EQ(h.finish_hex(), sha256_hex("abc"));
}

TEST(Sha256, MovedHasherKeepsItsState) {
    Sha256 a;
    a.update("ab");
    Sha256 b(std::move(a));
    b.update("c");
    EXPECT_EQ(b.finish_hex(), sha256_hex("abc"));
}

}  // namespace
}  // namespace vesk::digest
