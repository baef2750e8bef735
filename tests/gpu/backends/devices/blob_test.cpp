/*
 * Checks the byte layout that BlobWriter produces and how BlobReader takes it apart again. A
 * record is an 8-byte little-endian length followed by that many bytes; nothing in it names its
 * type, so reads must follow the order of the writes. The failure tests fix how far the cursor
 * moves when a read is refused, because that decides where the next read starts.
 */
#include "gpu/backends/devices/blob.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

namespace me {
namespace {

using Bytes = std::vector<unsigned char>;

TEST(Blob, RecordsHoldTheirLengthAndBytes) {
    BlobWriter text;
    // Text counts its closing zero, so three letters give length 4. The wide string below has no
    // terminator and counts bytes rather than characters, so two characters give 4 as well.
    text.writeText(juce::String("abc"));
    EXPECT_EQ(text.bytes(), (Bytes{4, 0, 0, 0, 0, 0, 0, 0, 0x61, 0x62, 0x63, 0}));

    BlobWriter wide;
    wide.writeWideString(u"ab");
    EXPECT_EQ(wide.bytes(), (Bytes{4, 0, 0, 0, 0, 0, 0, 0, 0x61, 0, 0x62, 0}));

    BlobWriter fields;
    fields.writeRaw(std::int32_t(7));
    fields.writeValue64(2);
    // 8 + 4 bytes for the 32-bit value and 8 + 8 for the 64-bit one.
    EXPECT_EQ(fields.size(), 28u);
}

TEST(Blob, ValuesRoundTrip) {
    BlobWriter writer(19783);
    writer.writeString("");
    writer.writeString("narrow");
    writer.writeWideString(u"wide");
    writer.writeText(juce::String::fromUTF8("t\xc3\xa9xt"));
    writer.writeValue64(0x1122334455667788ull);
    writer.writeRaw(std::uint8_t(9));

    BlobReader reader(writer.blockId());
    reader.load(writer.bytes());
    // Starts as "x" so that the check proves an empty record overwrites old content.
    std::string empty = "x", narrow;
    std::u16string wide;
    juce::String text;
    std::uint64_t value = 0;
    std::uint8_t flag = 0;
    EXPECT_TRUE(reader.readString(empty));
    EXPECT_EQ(empty, "");
    EXPECT_TRUE(reader.readString(narrow));
    EXPECT_EQ(narrow, "narrow");
    EXPECT_TRUE(reader.readWideString(wide));
    EXPECT_EQ(wide, u"wide");
    EXPECT_TRUE(reader.readText(text));
    EXPECT_EQ(text, juce::String::fromUTF8("t\xc3\xa9xt"));
    EXPECT_TRUE(reader.readValue64(value));
    EXPECT_EQ(value, 0x1122334455667788ull);
    EXPECT_TRUE(reader.readRaw(flag));
    EXPECT_EQ(flag, 9);
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_EQ(reader.blockId(), 19783);
}

TEST(Blob, ShortBlobsFailWithoutMovingOrWithOnlyTheLengthTaken) {
    BlobReader empty;
    std::string text = "keep";
    // A failed string read still clears its output, while the cursor stays at 0.
    EXPECT_FALSE(empty.readString(text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(empty.cursor(), 0u);

    // One byte short of both a length and a bare value, so neither read takes anything.
    const Bytes seven(7, 1);
    BlobReader short7;
    short7.load(seven);
    std::uint64_t value = 0;
    EXPECT_FALSE(short7.readValue64(value));
    EXPECT_FALSE(short7.readBareValue64(value));
    EXPECT_EQ(short7.remaining(), 7u);

    // A length of 100 over 4 bytes: the length is consumed, the bytes are not.
    Bytes overlong{100, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    BlobReader reader;
    reader.load(overlong);
    EXPECT_FALSE(reader.readString(text));
    EXPECT_EQ(reader.remaining(), 4u);
}

TEST(Blob, RecordsOfTheWrongLengthAreConsumedAndRefused) {
    BlobWriter writer;
    writer.writeRaw(std::uint16_t(0xABCD)); // 2 bytes where 4 are read
    writer.write("abc", 3);                 // an odd wide string
    writer.writeRaw(std::int32_t(5));

    BlobReader reader;
    reader.load(writer.bytes());
    std::int32_t value = -1;
    std::u16string wide = u"x";
    // The 2-byte record is skipped whole, 8 + 2 bytes, so the next read starts at a proper length.
    // The number keeps its old value on refusal, whereas the wide string below is cleared.
    EXPECT_FALSE(reader.readRaw(value));
    EXPECT_EQ(value, -1);
    EXPECT_FALSE(reader.readWideString(wide));
    EXPECT_EQ(wide, u"");
    EXPECT_TRUE(reader.readRaw(value));
    EXPECT_EQ(value, 5);
}

TEST(Blob, BareValuesTakeEightBytesWithoutALength) {
    const Bytes bytes{1, 0, 0, 0, 0, 0, 0, 0, 9};
    BlobReader reader;
    reader.load(bytes);
    std::uint64_t value = 0;
    EXPECT_TRUE(reader.readBareValue64(value));
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(reader.remaining(), 1u);
}

TEST(Blob, TextThatIsNotUtf8IsRefused) {
    BlobWriter writer;
    // The byte 0xff cannot occur in UTF-8. The explicit size leaves out the literal's closing
    // zero.
    writer.write("\xff\xfe", 2);
    BlobReader reader;
    reader.load(writer.bytes());
    juce::String text;
    EXPECT_FALSE(reader.readText(text));
    EXPECT_TRUE(text.isEmpty());
}

} // namespace
} // namespace me
