/*
 * Tests the JSON reader and writer. On the reading side: parseJson's message for each kind of bad
 * input, the nesting limit of 64, the looser number forms it accepts, and escapes and surrogate
 * pairs turned into UTF-8. On the lookup side: the helpers fall back to their default on a missing
 * key or a value of the wrong kind. On the writing side: jsonStr escapes text and turns bytes that
 * are not valid UTF-8 into U+FFFD. parseError serves the cases that must fail, and parsed the ones
 * that must succeed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "json/Json.h"

namespace vk77 {
namespace {

// err starts as a marker, and success returns "", so an input that parses when it should fail
// shows up as "" against the expected message.
std::string parseError(std::string_view text) {
    Json out;
    std::string err = "untouched";
    if (parseJson(text, out, &err)) return "";
    return err;
}

Json parsed(std::string_view text) {
    Json out;
    std::string err;
    EXPECT_TRUE(parseJson(text, out, &err)) << text << ": " << err;
    return out;
}

// For example, depth 2 around "1" gives "[[1]]", and around "" gives "[[]]".
std::string nested(int depth, std::string_view inner) {
    return std::string(size_t(depth), '[') + std::string(inner) + std::string(size_t(depth), ']');
}

TEST(Json, FaultsAreReportedWithTheirMessage) {
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "unexpected end"},
        {" \t\r\n", "unexpected end"},
        {"[", "unexpected end"},
        {"{\"a\":1,}", "expected key"},
        {"{\"a\" 1}", "expected ':'"},
        {"{1:2}", "expected key"},
        {"{\"a\":1 \"b\":2}", "expected ',' or '}'"},
        {"[1 2]", "expected ',' or ']'"},
        {"[1", "expected ',' or ']'"},
        {"[1,]", "unexpected character"},
        {"tru", "unexpected character"},
        {"nul", "unexpected character"},
        {"@", "unexpected character"},
        {"truex", "trailing characters"},
        {"[1,2]x", "trailing characters"},
        {"0x10", "trailing characters"},
        {"-", "bad number"},
        {"1e", "bad number"},
        {"1.2.3", "bad number"},
        {"--1", "bad number"},
        {"1e400", "bad number"},
        {"\"\\x\"", "bad escape"},
        {"\"\\u12\"", "bad escape"},
        {"\"\\u12g4\"", "bad escape"},
        {"\"abc", "unterminated string"},
        {"\"abc\\", "unterminated string"},
        {"{\"ab", "unterminated string"},
        {nested(65, "1"), "nesting too deep"},
        {"{\"a\":" + nested(64, "1") + "}", "nesting too deep"},
    };
    // Every container counts toward the limit: 65 arrays fail, and so do 64 arrays inside an
    // object.
    for (const auto& c : cases) EXPECT_EQ(parseError(c.text), c.error) << c.text;
}

TEST(Json, SuccessLeavesTheErrorUntouched) {
    Json out;
    std::string err = "untouched";
    // Whitespace is allowed around every token, and a null error pointer is accepted whether
    // parsing succeeds or fails.
    ASSERT_TRUE(parseJson(" {\"a\" : [ 1 , true , null ] } \n", out, &err));
    EXPECT_EQ(err, "untouched");
    EXPECT_TRUE(parseJson("1", out, nullptr));
    EXPECT_FALSE(parseJson("[", out, nullptr));
}

TEST(Json, EmptyContainersAndNestingLimit) {
    for (const char* text : {"{}", "[]", "{ }", "[ ]"}) {
        const Json j = parsed(text);
        EXPECT_TRUE(j.items.empty() && j.members.empty()) << text;
        EXPECT_EQ(j.kind, text[0] == '{' ? Json::Object : Json::Array) << text;
    }
    const Json deep = parsed(nested(64, "7"));
    const Json* at = &deep;
    for (int d = 0; d < 64; ++d) {
        ASSERT_EQ(at->kind, Json::Array);
        ASSERT_EQ(at->items.size(), 1u);
        at = &at->items[0];
    }
    EXPECT_EQ(at->number, 7.0);
    // 65 brackets around nothing are accepted, unlike nested(65, "1") above.
    parsed(nested(65, ""));
}

TEST(Json, ValuesKeepTheirKindsAndOrder) {
    // A repeated key is kept as a member of its own, in input order, and get returns the first
    // "a", the array.
    const Json j = parsed("{\"b\":true,\"a\":[1,\"x\",null,false],\"c\":{\"d\":-2.5},\"a\":2}");
    ASSERT_EQ(j.kind, Json::Object);
    ASSERT_EQ(j.members.size(), 4u);
    EXPECT_EQ(j.members[0].first, "b");
    EXPECT_EQ(j.members[3].first, "a");
    const Json* a = j.get("a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->items.size(), 4u);
    EXPECT_EQ(a->items[1].text, "x");
    EXPECT_EQ(a->items[2].kind, Json::Null);
    EXPECT_EQ(a->items[3].kind, Json::Bool);
    EXPECT_FALSE(a->items[3].boolean);
    EXPECT_EQ(j.get("c")->get("d")->number, -2.5);
    EXPECT_EQ(j.get("zz"), nullptr);
    // get on an array finds nothing.
    EXPECT_EQ(a->get("a"), nullptr);  // not an object
}

TEST(Json, RelaxedNumbers) {
    const struct {
        const char* text;
        double value;
    } cases[] = {{"+5", 5}, {".5", 0.5}, {"5.", 5}, {"007", 7}, {"1E3", 1000}, {"-1.5e-2", -0.015}};
    // A leading plus, a bare leading or trailing point, leading zeros and a capital E are all
    // accepted, though strict JSON rejects them.
    for (const auto& c : cases) EXPECT_EQ(parsed(c.text).number, c.value) << c.text;
    const Json zero = parsed("-0");
    EXPECT_EQ(zero.number, 0.0);
    // -0 keeps its sign bit.
    EXPECT_TRUE(std::signbit(zero.number));
}

TEST(Json, StringEscapes) {
    const struct {
        const char* text;
        std::string bytes;
    } cases[] = {
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\ud83dx")", "\xEF\xBF\xBDx"},
        {R"("\ude00")", "\xEF\xBF\xBD"},
        {R"("\ud83d\u0041")",
         "\xEF\xBF\xBD"
         "A"},
        {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {R"("\u00e9\u20AC\u0041")",
         "\xC3\xA9\xE2\x82\xAC"
         "A"},
        {R"("\"\/\\\b\f\n\r\t")", "\"/\\\b\f\n\r\t"},
        {"\"raw\ttab \x01 \xFF\"", "raw\ttab \x01 \xFF"},
    };
    // A surrogate without its partner becomes EF BF BD, and whatever follows is read normally.
    // With two high surrogates in a row, the first is replaced and the second pairs with the low
    // one.
    for (const auto& c : cases) EXPECT_EQ(parsed(c.text).text, c.bytes) << c.text;
    EXPECT_EQ(parsed(R"("a\u0000b")").text, std::string("a\0b", 3));
}

TEST(Json, HighSurrogateBeforeABrokenEscapeIsReadAgain) {
    // After a high surrogate, a following escape that is broken is reported as a bad escape rather
    // than being absorbed into a replacement character.
    EXPECT_EQ(parseError(R"("\ud83d\uzzzz")"), "bad escape");
}

TEST(Json, LookupsFallBackToTheirDefault) {
    const Json j = parsed(
        "{\"half\":2.5,\"neg\":-2.5,\"big\":1e12,\"small\":-1e12,\"s\":\"5\",\"t\":true,\"n\":1,"
        "\"name\":\"abc\",\"nil\":null,\"dup\":1,\"dup\":2}");
    const struct {
        const char* key;
        int value;
    } ints[] = {{"half", 3}, {"neg", -3}, {"big", 2147483647}, {"small", -2147483647 - 1},
                {"s", 9},    {"t", 9},    {"missing", 9},      {"dup", 1}};
    // i rounds halves away from zero (2.5 gives 3, -2.5 gives -3) and clamps to the int range. It
    // returns the default for a string, a bool or a missing key, and reads the first of two
    // duplicate keys.
    for (const auto& c : ints) EXPECT_EQ(j.i(c.key, 9), c.value) << c.key;
    EXPECT_EQ(j.str("name", "d"), "abc");
    EXPECT_EQ(j.str("n", "d"), "d");
    EXPECT_TRUE(j.flag("t", false));
    // flag gives its default for a number or a string; only the JSON true yields true.
    EXPECT_FALSE(j.flag("n", false));
    EXPECT_FALSE(j.flag("s", false));
    EXPECT_TRUE(j.has("nil"));
    EXPECT_FALSE(j.has("missing"));
    EXPECT_EQ(parsed("[1]").i("a", 4), 4);
}

TEST(Json, KeysMatchOnlyWhole) {
    // The first key decodes to the three bytes a, zero, b, and matching uses the whole key, so "a"
    // does not find it.
    const Json j = parsed("{\"a\\u0000b\":1,\"ab\":2}");
    EXPECT_EQ(j.i("a", 0), 0);
    EXPECT_EQ(j.i("ab", 0), 2);
}

TEST(Json, StringWriter) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"a\"b\\c\n", R"("a\"b\\c\u000a")"},
        {"\t/\x7F", R"("\u0009/\u007f")"},
        {"\xFF", R"("\ufffd")"},
        {"\xC3\xA9", "\"\xC3\xA9\""},
        {"\xE9x", R"("\ufffdx")"},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        {"\xC0\x80", R"("\ufffd\ufffd")"},                      // overlong
        {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},            // surrogate
        {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
        {"\xE2\x82", R"("\ufffd\ufffd")"},                      // cut short
        {"\xE2\xC3\xA9", "\"\\ufffd\xC3\xA9\""},                // a valid start after a broken lead
        {std::string("\0", 1), R"("\u0000")"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonStr(c.in), c.out) << c.out;
}

TEST(Json, WriterOutputParsesBack) {
    std::string all;
    for (int b = 1; b < 128; ++b) all += char(b);
    all += "\xC3\xA9\xF0\x9F\x98\x80";
    // Every byte from 1 to 127, plus a two-byte and a four-byte character, survives a write
    // followed by a parse.
    EXPECT_EQ(parsed(jsonStr(all)).text, all);
}

}  // namespace
}  // namespace vk77
