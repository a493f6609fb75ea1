#include <gtest/gtest.h>

#include <string>

#include "platform/digest/sha256.hpp"
#include "platform/json/reader.hpp"
#include "policy/canonical_json.hpp"

namespace vesk::policy {
namespace {

json::Value parse(std::string_view text) {
    auto r = json::parse_value(text);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? std::move(r).value() : json::Value();
}

std::string canonical(std::string_view text) {
    auto r = canonical_json(parse(text));
    EXPECT_TRUE(r.ok());
    return r.value();
}

TEST(CanonicalJson, SortsKeysAtEveryDepth) {
    EXPECT_EQ(canonical(R"({"b":1,"a":2})"), R"({"a":2,"b":1})");
    EXPECT_EQ(canonical(R"([{"b":{"d":[{"z":1,"y":2}],"c":0},"a":null}])"),
              R"([{"a":null,"b":{"c":0,"d":[{"y":2,"z":1}]}}])");
    // Byte order: upper case before lower case, a prefix before its extensions,
    // non-ASCII (bytes 0x80 and above) after ASCII.
    EXPECT_EQ(canonical(R"({"ab":1,"a":2,"B":3,"é":4,"b":5})"), R"({"B":3,"a":2,"ab":1,"b":5,"é":4})");
    EXPECT_EQ(canonical("{}"), "{}");
    EXPECT_EQ(canonical("[]"), "[]");
}

TEST(CanonicalJson, CanonicalizeBuildsSortedValueAndLeavesInputAlone) {
    const json::Value in = parse(R"({"b":[{"d":1,"c":2}],"a":true})");
    const json::Value out = canonicalize_json(in);
    EXPECT_EQ(json::to_string(out), R"({"a":true,"b":[{"c":2,"d":1}]})");
    EXPECT_EQ(json::to_string(in), R"({"b":[{"d":1,"c":2}],"a":true})");
}

TEST(CanonicalJson, EscapesAndNumbers) {
    EXPECT_EQ(canonical(R"(["q\"b\\t\t\u0001/é\u007f"])"), "[\"q\\\"b\\\\t\\t\\u0001/é\x7f\"]");
    EXPECT_EQ(canonical("[0,-1,18446744073709551615,-9223372036854775808,1.5,1e16,-0]"),
              "[0,-1,18446744073709551615,-9223372036854775808,1.5,1e+16,-0.0]");
}

TEST(Fingerprint, IsSha256OfCanonicalText) {
    const json::Value v = parse(R"({"z":[1,2,{"y":"x","b":"a"}],"a":"\n"})");
    auto text = canonical_json(v);
    auto fp = fingerprint_json(v);
    ASSERT_TRUE(fp.ok());
    EXPECT_EQ(fp.value(), digest::sha256_hex(text.value()));
    EXPECT_EQ(fp.value().size(), 64u);
    EXPECT_EQ(fp.value().find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(Fingerprint, LargeValueHashedInPiecesMatchesWholeText) {
    json::Array a;
    for (int i = 0; i < 50000; ++i) {
        json::Object o;
        o.push_back_unique("value", json::Value("text number " + std::to_string(i)));
        o.push_back_unique("index", json::Value::u64(static_cast<std::uint64_t>(i)));
        a.push_back(json::Value(std::move(o)));
    }
    const json::Value v(std::move(a));
    auto text = canonical_json(v);
    ASSERT_GT(text.value().size(), 1u << 20);
    EXPECT_EQ(fingerprint_json(v).value(), digest::sha256_hex(text.value()));
}

TEST(Fingerprint, BytesAreHashedAsArrayOfNumbers) {
    EXPECT_EQ(fingerprint_bytes(""), digest::sha256_hex("[]"));
    EXPECT_EQ(fingerprint_bytes("abc"), digest::sha256_hex("[97,98,99]"));
    EXPECT_EQ(fingerprint_bytes(std::string("\0\xff", 2)), digest::sha256_hex("[0,255]"));
    std::string big(100000, 'a');
    std::string expected = "[";
    for (std::size_t i = 0; i < big.size(); ++i) expected += i ? ",97" : "97";
    expected += "]";
    EXPECT_EQ(fingerprint_bytes(big), digest::sha256_hex(expected));
}

TEST(Fingerprint, SerializationErrorCarriesMessage) {
    EXPECT_EQ(serialization_error("boom").message(), "serialization failed: boom");
}

}  // namespace
}  // namespace vesk::policy
