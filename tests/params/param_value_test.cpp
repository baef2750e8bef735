/*
 * Checks equality of parameter values through a table of pairs, and the byte order of colours. Two
 * values are equal when their types match and the members used by that type match, so data that
 * the type does not use cannot make them differ.
 */
#include "params/param_value.h"

#include <cmath>
#include <gtest/gtest.h>

namespace me {
namespace {

TEST(ParamValue, EqualityComparesTheMembersOfTheType) {
    // NaN is unequal to itself, so a value holding one differs even from an identical copy. A
    // comparison of raw bytes would wrongly call the two equal.
    const float nan = std::nanf("");
    struct Case {
        ParamValue a, b;
        bool equal;
    } cases[] = {
        {ParamValue::checkbox(true), ParamValue::checkbox(true), true},
        {ParamValue::checkbox(true), ParamValue::flagInt(1), false}, // types differ
        {ParamValue::integer(3), ParamValue::integer(4), false},
        {ParamValue::floating(0.5f), ParamValue::floating(0.5f), true},
        {ParamValue::floating(nan), ParamValue::floating(nan), false},
        {ParamValue::point(0.1f, 0.2f), ParamValue::point(0.1f, 0.2f), true},
        {ParamValue::point(0.1f, nan), ParamValue::point(0.1f, nan), false},
        // A colour keeps only its first three bytes.
        {ParamValue::colour(0x11223344), ParamValue::colour(0x7F223344), true},
        {ParamValue::colour(0x223344), ParamValue::colour(0x223345), false},
        {ParamValue::otherInt(9), ParamValue::otherInt(9), true},
        {ParamValue(), ParamValue(), true},
        {ParamValue::empty(), ParamValue::empty(), true},
        {ParamValue(), ParamValue::empty(), false},
        // Modes 0 and 1 hold no text, whatever was given.
        {ParamValue::text(0, "a"), ParamValue::text(0, "b"), true},
        {ParamValue::text(0, ""), ParamValue::text(1, ""), false},
        {ParamValue::text(2, "abc"), ParamValue::text(2, "abc"), true},
        {ParamValue::text(2, "abc"), ParamValue::text(2, "abd"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a == c.b, c.equal) << "types " << c.a.type() << " and " << c.b.type();
}

TEST(ParamValue, ColourBytesAreTheLowestThreeInOrder) {
    const ParamValue value = ParamValue::colour(0x00AABBCC);
    EXPECT_EQ(value.type(), ParamValue::kColour);
    // The lowest byte comes first: 0x00AABBCC splits into 0xCC, 0xBB and 0xAA, and the top byte is
    // dropped.
    EXPECT_EQ(value.colourBytes(), (std::array<std::uint8_t, 3>{0xCC, 0xBB, 0xAA}));
}

} // namespace
} // namespace me
