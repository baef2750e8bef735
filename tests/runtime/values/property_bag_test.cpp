/*
 * Checks a bag of key and text pairs that keeps attributes and children in separate lists. Each
 * setter turns its value into text, stores it and returns the stored text, so most checks compare
 * that result directly. A flag in the options word sends an entry to the children, and the same
 * word can carry a number of decimals.
 */
#include "runtime/values/property_bag.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

namespace {

using me::PropertyBag;

std::vector<std::string> keys(const std::vector<me::PropertyBagEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.key);
    return out;
}

TEST(PropertyBag, KeysKeepTheirFirstPlace) {
    PropertyBag bag;
    bag.set("b", "1");
    bag.set("a", "2");
    EXPECT_EQ(bag.set("b", "three"), "three");
    // The same key as a child is a separate entry: the attribute "a" keeps its "2".
    bag.set("a", "child", me::kPropertyChild);
    EXPECT_EQ(keys(bag.attributes()), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(bag.attributes()[0].value, "three");
    // The stored length follows the replaced value, from 1 for "1" to 5 for "three".
    EXPECT_EQ(bag.attributes()[0].valueLength, 5);
    EXPECT_EQ(bag.attributes()[0].keyLength, 1);
    EXPECT_EQ(keys(bag.children()), (std::vector<std::string>{"a"}));
    EXPECT_EQ(*bag.find("a"), "2");
    EXPECT_EQ(*bag.find("a", true), "child");
    EXPECT_EQ(bag.find("missing"), nullptr);
}

TEST(PropertyBag, ScalarTexts) {
    PropertyBag bag;
    // CharPointer_UTF8 is needed because juce::String expects plain ASCII from a bare char
    // pointer. The text comes back as the same UTF-8 bytes.
    EXPECT_EQ(bag.setString("s", juce::String(juce::CharPointer_UTF8("gr\xc3\xbc\xc3\x9f"))),
              "gr\xc3\xbc\xc3\x9f");
    EXPECT_EQ(bag.setString("c", static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(bag.setChar("ch", 'x'), "x");
    EXPECT_EQ(bag.setBool("t", true), "true");
    EXPECT_EQ(bag.setBool("f", false), "false");
    EXPECT_EQ(bag.setUInt("u", 4294967295u), "4294967295");
    EXPECT_EQ(bag.setUInt("z", 0), "0");
    // Pointers are padded to 16 hex digits, whatever their value.
    EXPECT_EQ(bag.setPointer("p", reinterpret_cast<const void*>(0x1234)), "0x0000000000001234");
}

TEST(PropertyBag, FloatDecimals) {
    PropertyBag bag;
    // With no options given, a single float gets four decimals.
    EXPECT_EQ(bag.setFloat("a", 1.5f), "1.5000");
    EXPECT_EQ(bag.setFloat("b", 1.5f, me::propertyDecimals(1)), "1.5");
    EXPECT_EQ(bag.setDouble("c", -0.126, me::propertyDecimals(2)), "-0.13");
    // The options word "4" gives no decimals (bits 32-39 are clear), so the default applies.
    EXPECT_EQ(bag.setFloat("d", 2.0f, 4), "2.0000");
    // The child flag shares the options word with the decimals, so both must take effect.
    bag.setFloat("e", 1.0f, me::propertyDecimals(3, me::kPropertyChild));
    EXPECT_EQ(*bag.find("e", true), "1.000");
}

TEST(PropertyBag, TuplesAndRectangles) {
    PropertyBag bag;
    EXPECT_EQ(bag.setInt2("i2", -1, 2), "(-1, 2)");
    EXPECT_EQ(bag.setInt4("i4", 1, 2, 3, 4), "(1, 2, 3, 4)");
    EXPECT_EQ(bag.setUInt2("u2", 4294967295u, 0), "(4294967295, 0)");
    EXPECT_EQ(bag.setUInt3("u3", 1, 2, 3), "(1, 2, 3)");
    // The low half comes first in the text, and both halves are read as signed: 7, then 0xFFFFFFFE
    // as -2.
    const std::uint64_t packed = std::uint64_t{0xFFFFFFFEu} << 32 | 7u;
    EXPECT_EQ(bag.setIntPair("pair", packed), "(7, -2)");
    EXPECT_EQ(bag.setFloat2("f2", {0.5f, -1.0f}), "(0.5000, -1.0000)");
    EXPECT_EQ(bag.setFloat3("f3", {1, 2, 3}, me::propertyDecimals(0)), "(1, 2, 3)");
    EXPECT_EQ(bag.setIntRect("r0", {10, 20, 30, 40}, PropertyBag::RectForm::kSize),
              "(10, 20, 30, 40)");
    // The corner form adds the size to the origin: 10 + 30 = 40 and 20 + 40 = 60.
    EXPECT_EQ(bag.setIntRect("r1", {10, 20, 30, 40}, PropertyBag::RectForm::kCorners),
              "(10, 20, 40, 60)");
    // The right edge is INT32_MAX + 1, which fits only if the sum is formed in more than 32 bits.
    EXPECT_EQ(bag.setIntRect("big", {INT32_MAX, 0, 1, 0}, PropertyBag::RectForm::kCorners),
              "(2147483647, 0, 2147483648, 0)");
    // Float rectangles default to two decimals, not the four of single floats and tuples.
    EXPECT_EQ(bag.setFloatRect("fr", {1, 2, 3, 4}, PropertyBag::RectForm::kCorners),
              "(1.00, 2.00, 4.00, 6.00)");
}

TEST(PropertyBag, FormattedGoesToTheChildren) {
    PropertyBag bag;
    // The padding of %03d turns 7 into 007.
    EXPECT_EQ(bag.setFormatted("k", "%s-%03d", "id", 7), "id-007");
    EXPECT_TRUE(bag.attributes().empty());
    EXPECT_EQ(*bag.find("k", true), "id-007");
}

} // namespace
