#include "core/json_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace std::string_literals;

struct BadCase {
    std::string text;
    long offset;  // expected "near byte" position, -1 when only failure matters
};

TEST(JsonReader, RefusesMalformedTextNamingThePosition)
{
    const BadCase cases[] = {
        {"", 0},
        {"  ", 2},
        {"\xEF\xBB\xBF{}", 0},  // a byte-order mark is not the start of a value
        {"[1 2]", 3},
        {"[truex]", 5},
        {"[12ab]", 3},
        {"[1,]", 4},  // the fault is at the bracket, which the array loop still consumes
        {"{\"a\":1,}", 7},
        {"{\"a\" 1}", 5},
        {"{a:1}", 1},
        {"[", 1},
        {"{", 1},
        {"[1", 2},
        {"{\"a\":", 5},
        {"\"abc", 4},
        {"\"ab\\", 4},
        {"\"\\u12\"", -1},
        {"\"\\u12", -1},
        {"-", -1},
        {"1.2.3", -1},
        {"1e", -1},
        {"--1", -1},
        {"+-1", -1},
        {"tru", 0},
        {"nul", 0},
        {"}", 0},
    };
    for (const BadCase& c : cases) {
        JsonValue v;
        std::string error;
        EXPECT_FALSE(JsonValue::parse(c.text, v, &error)) << c.text;
        EXPECT_EQ(error.rfind("not valid JSON (near byte ", 0), 0u) << c.text << " -> " << error;
        if (c.offset >= 0) {
            EXPECT_EQ(error, "not valid JSON (near byte " + std::to_string(c.offset) + ")") << c.text;
        }
    }
}

TEST(JsonReader, NeverReadsPastTheEndOfTruncatedText)
{
    // Every prefix of a document with all value kinds must fail cleanly (or succeed where the prefix happens
    // to be a value); the copy on the heap lets a sanitizer catch a read one byte too far.
    const std::string doc =
        R"({"a":[1,-2.5e3,true,false,null,"x\u00e9\ud83d\ude00\n"],"b":{"c":{}},"d":[[],[{}]],"e":"\\"})";
    JsonValue full;
    ASSERT_TRUE(JsonValue::parse(doc, full));
    for (std::size_t n = 0; n < doc.size(); ++n) {
        std::unique_ptr<char[]> copy(new char[n ? n : 1]);
        std::memcpy(copy.get(), doc.data(), n);
        JsonValue v;
        std::string error;
        EXPECT_FALSE(JsonValue::parse(copy.get(), n, v, &error)) << n;
    }
}

TEST(JsonReader, GarbageNeverCrashesAndWhatReadsWritesBackStably)
{
    // Random texts from the bytes JSON is made of: most fail, some read. Whatever reads must write out as
    // text that reads back to the same value.
    const std::string alphabet = "{}[]:,\"\\ \t\n-+.eE0123456789tfnrulsaxu\x01\xC3\xA9";
    std::mt19937 rng(99);
    int valid = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string text(rng() % 40, ' ');
        for (char& ch : text) ch = alphabet[rng() % alphabet.size()];
        JsonValue v;
        std::string error;
        if (!JsonValue::parse(text, v, &error)) {
            ASSERT_EQ(error.rfind("not valid JSON (near byte ", 0), 0u) << text;
            continue;
        }
        ++valid;
        const std::string written = jsonWrite(v);
        JsonValue again;
        ASSERT_TRUE(JsonValue::parse(written, again)) << text << " -> " << written;
        ASSERT_EQ(jsonWrite(again), written) << text;
    }
    EXPECT_GT(valid, 100);
    JsonValue none;
    EXPECT_FALSE(JsonValue::parse(nullptr, 5, none));
}

TEST(JsonReader, BoundsTheNestingDepth)
{
    auto nested = [](int n, char open, char close) { return std::string(n, open) + std::string(n, close); };
    JsonValue v;
    EXPECT_TRUE(JsonValue::parse(nested(201, '[', ']'), v));
    std::string error;
    EXPECT_FALSE(JsonValue::parse(nested(202, '[', ']'), v, &error));
    // A very deep text is refused quickly without exhausting the stack, truncated or not.
    EXPECT_FALSE(JsonValue::parse(std::string(1000000, '['), v, &error));
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"k\":";
    EXPECT_FALSE(JsonValue::parse(objects, v, &error));
    EXPECT_EQ(error.rfind("not valid JSON", 0), 0u);
}

TEST(JsonReader, AcceptsTextAfterACompleteValue)
{
    for (const char* text : {"{}x", "truex", "12ab", "[1]]", "  null  garbage"}) {
        JsonValue v;
        EXPECT_TRUE(JsonValue::parse(std::string(text), v)) << text;
    }
}

TEST(JsonReader, NumberForms)
{
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"+5", 5.0},  {"01", 1.0},     {".5", 0.5},         {"5.", 5.0},          {"1E3", 1000.0},
        {"-12.25e-2", -0.1225}, {"1e400", INFINITY}, {"-1e400", -INFINITY}, {"1e-400", 0.0},
        {"0.0000000000000000000000000000000000000000000001e-300", 0.0}, {"4.9e-324", 4.9e-324},
    };
    for (const Case& c : cases) {
        JsonValue v;
        ASSERT_TRUE(JsonValue::parse(std::string(c.text), v)) << c.text;
        EXPECT_EQ(v.kind, JsonKind::Number);
        EXPECT_EQ(v.numberValue, c.value) << c.text;
    }
    JsonValue negZero;
    ASSERT_TRUE(JsonValue::parse("-0"s, negZero));
    EXPECT_TRUE(std::signbit(negZero.numberValue));

    // A run of 64 digits is read as its first 63; the 64th is left in the text.
    const std::string digits(64, '1');
    JsonValue top;
    ASSERT_TRUE(JsonValue::parse(digits, top));
    EXPECT_DOUBLE_EQ(top.numberValue, std::stod(digits.substr(0, 63)));
    JsonValue inArray;
    EXPECT_FALSE(JsonValue::parse("[" + digits + "]", inArray));
}

TEST(JsonReader, StringEscapes)
{
    struct Case {
        std::string text;
        std::string value;
    };
    const Case cases[] = {
        {R"("\u0041")", "A"},
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\uD800")", "\xED\xA0\x80"},                  // lone high half at the end
        {R"("\uDC00x")", "\xED\xB0\x80x"},                // lone low half
        {R"("\uD800x")", "\xED\xA0\x80x"},                // high half without a following escape
        {R"("\uD800\u0041")", "\xED\xA0\x80" "A"},        // high half followed by an ordinary escape
        {R"("\uD800\uD83D\uDE00")", "\xED\xA0\x80\xF0\x9F\x98\x80"},
        {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
        {R"("\x\q\/\\\"")", "xq/\\\""},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {"\"a\tb\nc\"", "a\tb\nc"},                         // raw control bytes are kept
        {"\"\xC3\xA9\xFF\"", "\xC3\xA9\xFF"},               // bytes above 0x7F are copied unchecked
        {"\"a\\u0000b\"", "a\0b"s},
    };
    for (const Case& c : cases) {
        JsonValue v;
        ASSERT_TRUE(JsonValue::parse(c.text, v)) << c.text;
        EXPECT_EQ(v.kind, JsonKind::String);
        EXPECT_EQ(v.stringValue, c.value) << c.text;
    }
    for (const char* bad : {R"("\u00G1")", R"("\uD83D\uDE0")", R"(["\u12"])"}) {
        JsonValue v;
        EXPECT_FALSE(JsonValue::parse(std::string(bad), v)) << bad;
    }
}

TEST(JsonReader, RepeatedKeysMergeIntoOneMember)
{
    JsonValue v;
    ASSERT_TRUE(JsonValue::parse(
        R"({"n":1,"n":2,"s":"a","s":"b","a":[1],"a":[2,3],"o":{"x":1},"o":{"y":2,"x":3},"k":"t","k":true})"s, v));
    EXPECT_EQ(v.size(), 5u);
    EXPECT_EQ(v.get("n").number(0), 2.0);
    EXPECT_EQ(v.get("s").asString(), "ab");
    ASSERT_EQ(v.get("a").size(), 3u);
    EXPECT_EQ(v.get("a").at(2).number(0), 3.0);
    EXPECT_EQ(v.get("o").size(), 2u);
    EXPECT_EQ(v.get("o").get("x").number(0), 3.0);
    EXPECT_EQ(v.get("k").kind, JsonKind::Bool);
}

TEST(JsonValueAccess, MissesReadAsSharedDefaults)
{
    JsonValue v;
    ASSERT_TRUE(JsonValue::parse(R"({"list":[10,20,30],"flag":true,"num":4.5,"text":"hi","zed":{}})"s, v));
    const JsonValue& list = v.get("list");
    EXPECT_EQ(list.get("x").kind, JsonKind::Null);
    EXPECT_EQ(v.at(0).kind, JsonKind::Null);
    EXPECT_EQ(list.at(std::uint64_t(3)).kind, JsonKind::Null);
    EXPECT_EQ(list.at(-1).number(0), 10.0);
    EXPECT_EQ(list.at(2).number(0), 30.0);
    EXPECT_EQ(v.get("flag").number(7), 1.0);
    EXPECT_EQ(v.get("text").number(7), 7.0);
    EXPECT_EQ(v.get("num").asString(), "");
    EXPECT_EQ(v.get("text").size(), 0u);
    EXPECT_TRUE(v.has("zed"));
    EXPECT_FALSE(list.has("zed"));
    EXPECT_FALSE(v.has("Zed"));
    // Chained misses end in the default.
    EXPECT_EQ(v.get("nope").at(4).get("deeper").number(-3), -3.0);
    EXPECT_EQ(&v.get("nope").asString(), &v.get("list").asString());
    // Members are ordered by their bytes, shorter key first on a tie, bytes above 0x7F after ASCII.
    JsonValue keys;
    ASSERT_TRUE(JsonValue::parse("{\"b\":0,\"\xC3\xA9\":0,\"a\":0,\"ab\":0,\"B\":0}"s, keys));
    std::string order;
    for (const auto& [key, member] : keys.members) order += key + ",";
    EXPECT_EQ(order, "B,a,ab,b,\xC3\xA9,");
}

TEST(JsonValueAccess, MoveLeavesTheSourceEmptyAndCopyIsDeep)
{
    JsonValue v;
    ASSERT_TRUE(JsonValue::parse(R"({"a":[1,{"b":"c"}]})"s, v));
    JsonValue copy = v;
    copy.members["a"].items[1].members["b"].stringValue = "changed";
    EXPECT_EQ(v.get("a").at(1).get("b").asString(), "c");
    JsonValue moved = std::move(v);
    EXPECT_EQ(moved.get("a").size(), 2u);
    EXPECT_TRUE(v.members.empty());  // NOLINT(bugprone-use-after-move): moving empties the source
}

TEST(JsonQuote, EscapesControlBytesAndKeepsTheRest)
{
    EXPECT_EQ(jsonQuote(""), "\"\"");
    EXPECT_EQ(jsonQuote("\x01\t\xC3\xA9"), "\"\\u0001\\t\xC3\xA9\"");
    EXPECT_EQ(jsonQuote("a\"b\\c/d\n\r\x08\x1f\x7f"), "\"a\\\"b\\\\c/d\\n\\r\\u0008\\u001f\x7f\"");
    EXPECT_EQ(jsonQuote("nul\0x"s), "\"nul\\u0000x\"");
}

TEST(JsonNumber, PrintsTenSignificantDigits)
{
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},           {-0.0, "-0"},          {1.0, "1"},          {0.5, "0.5"},
        {1234567890.0, "1234567890"}, {12345678901.0, "1.23456789e+10"}, {0.0001, "0.0001"},
        {0.00001, "1e-05"},   {3.14159265358979, "3.141592654"}, {-2.5e300, "-2.5e+300"}, {100.0, "100"},
    };
    for (const auto& [x, text] : cases) EXPECT_EQ(jsonNumber(x), text) << x;
}

TEST(JsonWriter, RoundTripsRandomDoublesExactly)
{
    std::mt19937_64 rng(20261221);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = rng();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        if (!std::isfinite(x)) continue;
        JsonValue v;
        v.kind = JsonKind::Number;
        v.numberValue = x;
        const std::string text = jsonWrite(v);
        JsonValue back;
        ASSERT_TRUE(JsonValue::parse(text, back)) << text;
        std::uint64_t backBits;
        std::memcpy(&backBits, &back.numberValue, sizeof backBits);
        ASSERT_EQ(backBits, bits) << text;
    }
    // Coordinates as the project stores them: large offsets with millimetre parts.
    std::uniform_real_distribution<double> coord(-6.0e6, 6.0e6);
    for (int i = 0; i < 5000; ++i) {
        const double x = std::round(coord(rng) * 1000.0) / 1000.0;
        JsonValue back;
        ASSERT_TRUE(JsonValue::parse(jsonNumberExact(x), back));
        ASSERT_EQ(back.numberValue, x);
    }
    EXPECT_EQ(jsonNumberExact(std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(jsonNumberExact(std::nan("")), "null");
}

TEST(JsonWriter, RoundTripsADocument)
{
    const std::string text =
        "{\"a\":[1,-0.1,true,false,null,\"x\\u0001\\\"\xC3\xA9\"],\"b\":{\"\":{},\"c\":[]},\"d\":1e+300}";
    JsonValue v;
    ASSERT_TRUE(JsonValue::parse(text, v));
    EXPECT_EQ(jsonWrite(v), text);
    // Only the payload of each value's kind is written.
    JsonValue mixed;
    mixed.kind = JsonKind::Bool;
    mixed.stringValue = "ignored";
    mixed.items.emplace_back();
    EXPECT_EQ(jsonWrite(mixed), "false");
}

}  // namespace
