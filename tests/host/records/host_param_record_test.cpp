/*
 * Pins the byte layout and the name handling of a parameter record that is held as raw bytes.
 */
#include "host/records/host_param_record.h"

#include <gtest/gtest.h>
#include <string>

namespace me {
namespace {

TEST(HostParamRecord, TemplateIsZeroWithTypeMinusOne) {
    const HostParamRecord& t = HostParamRecord::templateRecord();
    EXPECT_EQ(t.type(), -1);
    EXPECT_FALSE(t.isValid());
    for (std::size_t i = 0; i < HostParamRecord::kSize; ++i) {
        // Bytes 12 to 15 hold the type, and -1 sets all four of them to 0xFF.
        if (i < 12 || i >= 16) {
            EXPECT_EQ(t.data()[i], 0) << i;
        }
    }
}

TEST(HostParamRecord, NameIsCutTo31BytesOnACharacterBoundary) {
    HostParamRecord r;
    r.setName(std::string(40, 'n'));
    EXPECT_EQ(r.name(), std::string(31, 'n'));
    // The byte after the longest name, 31 bytes, is kept for the terminator.
    EXPECT_EQ(r.data()[abi::param::kName + 31], 0);

    // 30 ASCII bytes and a two-byte character would end at byte 32: the character is left out.
    r.setName(std::string(30, 'a') + "\xC3\xA9");
    EXPECT_EQ(r.name(), std::string(30, 'a'));
    // A name ends at its first zero byte, so the part after it is dropped.
    r.setName(std::string("ab\0cd", 5));
    EXPECT_EQ(r.name(), "ab");
}

TEST(HostParamRecord, FieldsAreLittleEndianAtTheirOffsets) {
    HostParamRecord r;
    r.set<double>(abi::param::kValue, 2.5);
    r.set<std::uint32_t>(abi::param::kFlags, 0x80);
    EXPECT_EQ(r.data()[abi::param::kFlags], 0x80);
    // The offset is written out as 56 to pin the value of kValue.
    EXPECT_EQ(r.get<double>(56), 2.5);
}

} // namespace
} // namespace me
