// Building value trees from text, and moving values.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"

namespace vesk::json {
namespace {

// Records a non-fatal failure and returns a null Value when parsing fails, so the calling test
// keeps running and its comparison fails instead.
Value parsed(std::string_view text) {
    auto r = parse_value(text);
    EXPECT_TRUE(r.ok()) << text << ": " << r.error();
    return r.ok() ? std::move(r).value() : Value();
}

// One value of every kind, the heap-owning ones with content.
std::vector<Value> one_of_each() {
    std::vector<Value> v;
    v.push_back(Value());
    v.push_back(Value::boolean(true));
    // The largest u64, which does not fit an i64.
    v.push_back(Value::u64(18446744073709551615ull));
    v.push_back(Value::i64(-5));
    v.push_back(Value::f64(-0.0));
    v.push_back(Value("short"));
    // A short and a 100-character string, so string content of both sizes is moved.
    v.push_back(Value(std::string(100, 'x')));
    v.push_back(parsed("[1,\"a\",[2,{\"k\":null}]]"));
    v.push_back(parsed("{\"a\":{\"b\":[true,\"long string well past the small-string room\"]},\"c\":1.5}"));
    return v;
}

TEST(Value, MovesBetweenEveryPairOfKinds) {
    const std::vector<Value> kinds = one_of_each();
    for (const Value& from : kinds)
        for (const Value& to : kinds) {
            Value source = from;
            Value target = to;
            // Every source/target pair is tried, so a target that already held any kind of content
            // is replaced. The source must be left null.
            target = std::move(source);
            EXPECT_EQ(target, from);
            EXPECT_TRUE(source.is_null());
            Value constructed(std::move(target));
            EXPECT_EQ(constructed, from);
            EXPECT_TRUE(target.is_null());
        }
    for (const Value& v : kinds) {
        Value self = v;
        Value& alias = self;
        // Self move-assignment through a reference must leave the value unchanged.
        self = std::move(alias);
        EXPECT_EQ(self, v);
    }
}

TEST(Value, MoveAssignFromOwnChild) {
    Value tree = parsed("{\"a\":[1,{\"b\":\"deep string past the small room\"}],\"c\":2}");
    Value child_of_child = parsed("{\"b\":\"deep string past the small room\"}");
    // The right-hand side lives inside tree's own content, so the result must still equal the
    // child after tree's old content is given up. The expected value is parsed separately for that
    // reason.
    tree = std::move(tree.as_object()[0].value.as_array()[1]);
    EXPECT_EQ(tree, child_of_child);
}

// A deterministic random tree: nested arrays and objects of varied sizes with
// scalars of every kind, deep enough that the reader's shared stacks grow while
// nested containers are read.
Value random_tree(std::mt19937& rng, int depth) {
    // Below depth 6 any of the nine kinds may be picked; from depth 6 only the scalar kinds 0 to 5
    // are picked, which ends the nesting.
    const unsigned pick = depth >= 6 ? rng() % 6 : rng() % 9;
    switch (pick) {
        case 0: return Value();
        case 1: return Value::boolean(rng() % 2 == 0);
        case 2: return Value::u64(rng());
        case 3: return Value::i64(-static_cast<std::int64_t>(rng() % 1000) - 1);
        case 4: return Value::f64(static_cast<double>(rng() % 10000) / 8.0);
        case 5: {
            std::string s(rng() % 40, 'a');
            for (char& c : s) c = static_cast<char>('a' + rng() % 26);
            // Adds a newline, a quote, a backslash and a two-byte UTF-8 character, so both writing
            // and reading must handle them.
            if (rng() % 3 == 0) s += "\n\"\\\xC3\xA9";
            return Value(std::move(s));
        }
        case 6:
        case 7: {
            Array a;
            // The top two levels get 0 to 59 elements, deeper ones 0 to 11.
            const unsigned n = rng() % (depth < 2 ? 60 : 12);
            for (unsigned i = 0; i < n; ++i) a.push_back(random_tree(rng, depth + 1));
            return Value(std::move(a));
        }
        default: {
            Object o;
            const unsigned n = rng() % (depth < 2 ? 40 : 10);
            for (unsigned i = 0; i < n; ++i) {
                std::string key = "k";
                // Only 50 key names exist, so repeats are common. insert_or_assign keeps one
                // member per key, and the written text must reproduce that.
                key += std::to_string(rng() % 50);
                o.insert_or_assign(std::move(key), random_tree(rng, depth + 1));
            }
            return Value(std::move(o));
        }
    }
}

TEST(ReaderTree, RandomTreesReadBackEqual) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        const Value tree = random_tree(rng, 0);
        // Writes the tree and reads it back; the result must compare equal.
        const std::string text = to_string(tree);
        EXPECT_EQ(parsed(text), tree) << text;
    }
}

TEST(ReaderTree, RepeatedKeysOfEveryKindKeepFirstPlaceAndLastValue) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    // A repeated key keeps the place of its first appearance and the value of its last, at every
    // depth. The last case spells the same key with and without an escape.
    const Case cases[] = {
        {R"({"a":[1],"b":2,"a":{"c":[3]}})", R"({"a":{"c":[3]},"b":2})"},
        {R"({"a":{"x":1},"a":"s"})", R"({"a":"s"})"},
        {R"({"a":"s","a":[[],{}],"a":null})", R"({"a":null})"},
        {R"([{"k":1,"k":[2,{"k":3,"k":4}]},{"k":"x","j":0,"k":"y"}])", R"([{"k":[2,{"k":4}]},{"k":"y","j":0}])"},
        {R"({"a\n":1,"a\u000a":2})", R"({"a\n":2})"},
    };
    for (const Case& c : cases) EXPECT_EQ(to_string(parsed(c.text)), c.expected) << c.text;
}

TEST(ReaderTree, ReadValueReplacesWhateverTheTargetHeld) {
    for (const Value& old : one_of_each())
        for (std::string_view text : {"null", "false", "7", "-7", "0.5", "\"s\"", "[1,[2]]", "{\"a\":{\"b\":[]}}"}) {
            Reader r(text);
            Value target = old;
            // The target's old content of any kind is replaced, and finish must then also succeed
            // for the whole text.
            ASSERT_TRUE(r.read_value(target)) << text;
            ASSERT_TRUE(r.finish());
            EXPECT_EQ(target, parsed(text)) << text;
        }
}

TEST(ReaderTree, SpareRoomAfterALargeContainerIsBounded) {
    // Containers are first given the room of recent ones at their depth: a large one
    // must not make every later small one at that depth as large.
    std::string text = "[[";
    for (int i = 0; i < 1000; ++i) text += (i ? ",1" : "1");
    text += "],{";
    for (int i = 0; i < 1000; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
    text += "}";
    for (int i = 0; i < 200; ++i) text += ",[1],{\"a\":1}";
    text += "]";
    const Value v = parsed(text);
    const Array& top = v.as_array();
    // One 1000-element array, one 1000-member object, then 200 pairs of a one-element array and a
    // one-member object: 402 in all.
    ASSERT_EQ(top.size(), 402u);
    std::size_t array_room = 0;
    std::size_t object_room = 0;
    for (std::size_t i = 2; i < top.size(); ++i) {
        if (top[i].is_array()) array_room += top[i].as_array().capacity();
        else object_room += top[i].as_object().members().capacity();
    }
    // The bound is 2400 for the 400 small containers. If each had inherited the room of the large
    // one before it, the total would be about 200000.
    EXPECT_LE(array_room, 2 * 1000 + 2 * 200u);
    EXPECT_LE(object_room, 2 * 1000 + 2 * 200u);
}

TEST(ReaderTree, ErrorsInsideNestedValuesKeepTheirPositions) {
    // The first error in text order wins, wherever the value is being built.
    EXPECT_EQ(parse_value(R"({"a":[1,{"b":[tru]}]})").error(), "expected ident at line 1 column 18");
    EXPECT_EQ(parse_value(R"([[1,2],[3,"x\q"]])").error(), "invalid escape at line 1 column 14");
    EXPECT_EQ(parse_value(R"({"a":1,"a":[1,}])").error(), "expected value at line 1 column 15");
    EXPECT_EQ(parse_value("{\"a\":\n").error(), "EOF while parsing a value at line 2 column 0");
}

}  // namespace
}  // namespace vesk::json
