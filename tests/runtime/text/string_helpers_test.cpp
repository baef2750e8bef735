/*
 * Checks the text helpers by comparing results with literal values, mostly at the edges: empty
 * input, exact lengths, too many or missing fields, and bytes above 127. The helpers are called
 * separately and share no state here, except that tagText keeps its result in a buffer per thread,
 * so that case also starts a second thread.
 */
#include "runtime/text/string_helpers.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(TrimChars, BlanksThenOnePairOfParentheses) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Outer blanks go first, then at most one matching pair of parentheses. What stood inside is
    // kept as it is, so "( x )" gives " x ", and "()" stays because nothing would be left.
    const Case cases[] = {
        {" \t\r\n ", ""},     {"", ""},         {"  (inner) ", "inner"}, {"()", "()"},
        {"(x)", "x"},         {"((x))", "(x)"}, {"( x )", " x "},        {"(open", "(open"},
        {"\ttext\n", "text"}, {"a b", "a b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(me::trimChars(c.in), c.out) << '"' << c.in << '"';
}

TEST(Tags, TextInMemoryOrder) {
    constexpr std::uint32_t tag = me::makeTag("K7RB");
    // The first letter is the lowest byte ('K' is 0x4B), so a little-endian machine stores the tag
    // in reading order.
    static_assert(tag == (0x42u << 24 | 0x52u << 16 | 0x37u << 8 | 0x4Bu));
    EXPECT_STREQ(me::tagText(tag), "K7RB");
    char buffer[5];
    EXPECT_EQ(me::tagTextInto(me::makeTag("Ab"), buffer), buffer);
    EXPECT_STREQ(buffer, "Ab");
    // Each thread has its own buffer.
    const char* mine = me::tagText(me::makeTag("main"));
    std::thread([] { me::tagText(me::makeTag("othr")); }).join();
    EXPECT_STREQ(mine, "main");
}

TEST(IntTuple, FormatAndParse) {
    const me::IntQuad q{1, 2, 3, 4};
    EXPECT_EQ(me::formatIntTuple(q, 3), "1.2.3");
    EXPECT_EQ(me::formatIntTuple(q, 4), "1.2.3.4");
    EXPECT_EQ(me::formatIntTuple(q, 9), "1.2.3.4");
    EXPECT_EQ(me::formatIntTuple(q, 0), "");
    EXPECT_EQ(me::formatIntTuple({-1, INT32_MIN, 0, 0}, 2), "-1.-2147483648");
    EXPECT_EQ(me::parseIntTuple("7.8"), (me::IntQuad{7, 8, 0, 0}));
    EXPECT_EQ(me::parseIntTuple("1.2.3.4.5"), (me::IntQuad{1, 2, 3, 4}));
    // An empty or non-numeric field counts as 0 but keeps its place, so -4 still lands in the
    // fourth slot.
    EXPECT_EQ(me::parseIntTuple("1..x.-4"), (me::IntQuad{1, 0, 0, -4}));
    // Values beyond 32 bits stop at the nearest limit instead of wrapping.
    EXPECT_EQ(me::parseIntTuple("99999999999.-99999999999"), (me::IntQuad{INT32_MAX, INT32_MIN}));
    EXPECT_EQ(me::parseIntTuple(""), (me::IntQuad{}));
}

TEST(FormatText, AnyLength) {
    EXPECT_EQ(me::formatText("%s=%d", "a", 5), "a=5");
    // 1024 characters need 1025 bytes with the terminator, so a length check that is off by one
    // would lose the last character here.
    const std::string exact(1024, 'x');
    EXPECT_EQ(me::formatText("%s", exact.c_str()), exact);
    const std::string edge(1023, 'y');
    EXPECT_EQ(me::formatText("%s!", edge.c_str()), edge + "!");
    const std::string longer(5000, 'z');
    EXPECT_EQ(me::formatText("<%s>%d", longer.c_str(), 12), "<" + longer + ">12");
    EXPECT_EQ(me::formatText("%s", ""), "");
}

TEST(CaseMappedCopy, LowerCaseUpToNul) {
    EXPECT_EQ(me::caseMappedCopy("MiXeD 12"), "mixed 12");
    // The explicit length carries the NUL into the view; a plain literal would end at it before
    // the call.
    EXPECT_EQ(me::caseMappedCopy(std::string_view("AB\0CD", 5)), "ab");
    // Bytes above 127 (UTF-8) pass unchanged instead of reaching tolower as negative values.
    EXPECT_EQ(me::caseMappedCopy("\xc3\x89T\xc3\xa9"), "\xc3\x89t\xc3\xa9");
}

TEST(Utf8Prefix, NeverSplitsACharacter) {
    EXPECT_EQ(me::utf8Prefix("abc", 5), "abc");
    EXPECT_EQ(me::utf8Prefix("abc", 2), "ab");
    // The limit counts bytes: two would cut the two-byte character in half, so the prefix falls
    // back to one byte.
    EXPECT_EQ(me::utf8Prefix("a\xc3\xa9", 2), "a");
    EXPECT_EQ(me::utf8Prefix("a\xc3\xa9", 3), "a\xc3\xa9");
    EXPECT_EQ(me::utf8Prefix("\xf0\x9f\x98\x80x", 3), "");
    EXPECT_EQ(me::utf8Prefix("\xf0\x9f\x98\x80x", 4), "\xf0\x9f\x98\x80");
}

} // namespace
