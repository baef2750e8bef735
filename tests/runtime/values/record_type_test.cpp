/*
 * Checks the ids derived from value type names and the descriptors that describe records and their
 * fields. A field refers back to its record type and builds its full name from that type's tag and
 * its own key.
 */
#include "runtime/text/string_helpers.h"
#include "runtime/values/record_type.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordType, ValueTypeIds) {
    static_assert(me::valueTypeId("float") == 97526364u);
    EXPECT_EQ(me::valueTypeId("half"), 3194931u);
    // The ids match a base-31 sum over the characters: for "int", (105 * 31 + 110) * 31 + 116 =
    // 104431.
    EXPECT_EQ(me::valueTypeId("int"), 104431u);
    EXPECT_EQ(me::valueTypeId("uint"), 3589978u);
    EXPECT_EQ(me::valueTypeId(""), 0u);
    // Wraps modulo 2^32.
    EXPECT_EQ(me::valueTypeId("a much longer type name"), 0xc04489aeu);
}

TEST(RecordType, DescriptorsAndFullFieldNames) {
    const me::RecordType type(me::makeTag("K7RB"), "module record", 0, {{50, "fifty"}}, 0, {}, 0,
                              0);
    EXPECT_EQ(type.tagText(), "K7RB");
    EXPECT_STREQ(type.name(), "module record");
    ASSERT_EQ(type.options().size(), 1u);
    EXPECT_EQ(type.options()[0].code, 50);
    EXPECT_TRUE(type.items().empty());

    const me::RecordField field(type, "size", "Size", 1, -1, 7, 0, me::valueTypeId("float"));
    EXPECT_EQ(field.fullName(), "K7RB.size");
    // The addresses are compared, so the field refers to the type itself and not to a copy; the
    // type has to outlive it.
    EXPECT_EQ(&field.owner(), &type);
    EXPECT_EQ(field.index(), -1);
    EXPECT_EQ(field.valueTypeId(), 97526364u);

    const me::RecordType layer(me::makeTag("LDiv"), "layer", 1, {{50, "a"}, {75, "b"}}, 2, {9}, 3,
                               4);
    EXPECT_EQ(layer.tagText(), "LDiv");
    EXPECT_EQ(layer.fourthWord(), 4u);
    EXPECT_EQ(layer.items(), std::vector<std::uint64_t>{9});
}

} // namespace
