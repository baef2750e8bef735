/*
 * Checks the byte format that holds one message in several languages. Records follow one another,
 * each with a six-byte header and a scrambled payload that may be compressed. A lookup walks them
 * in order until it meets the wanted language or language 0, which serves as the fallback and so
 * stands last in these tables. Cut or damaged data gives an empty or shortened text rather than an
 * error.
 */
#include "runtime/text/stored_message.h"

#include <gtest/gtest.h>

namespace {

using me::StoredCompression;

std::vector<std::uint8_t> records(std::initializer_list<std::pair<int, std::string>> list,
                                  StoredCompression compression = StoredCompression::kWhenSmaller) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t salt = 0;
    for (const auto& [language, text] : list)
        me::appendStoredRecord(bytes, static_cast<std::uint8_t>(language), text, salt++,
                               compression);
    return bytes;
}

// Shows only the first bytes of a table, to imitate a cut one; the default size is clamped to the
// whole. The view does not own the bytes, so the vector must outlive it.
me::StoredMessage view(const std::vector<std::uint8_t>& bytes, std::size_t size = SIZE_MAX) {
    return {bytes.data(), std::min(size, bytes.size())};
}

TEST(StoredMessage, PicksTheLanguageRecordOrFallsBackToLanguageZero) {
    const auto bytes = records({{3, "drei"}, {7, "sieben"}, {0, "any"}});
    EXPECT_EQ(me::loadStoredMessage(view(bytes), 3), "drei");
    EXPECT_EQ(me::loadStoredMessage(view(bytes), 7), "sieben");
    EXPECT_EQ(me::loadStoredMessage(view(bytes), 5), "any");
    EXPECT_EQ(me::loadStoredMessage(view(bytes), 0), "any");
}

TEST(StoredMessage, RecordPositionsAndFlags) {
    const std::string longText(300, 'x');
    const auto bytes = records({{3, "abc"}, {0, longText}});
    const auto first = me::findStoredMessageRecord(view(bytes), 3);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->offset, 0u);
    // Six header bytes and three of payload put the next record at offset 9.
    EXPECT_EQ(first->payloadOffset, 6u);
    EXPECT_EQ(first->length, 3u);
    EXPECT_FALSE(first->compressed);
    // Language 4 has no record, so this finds the language-0 one. Its 300 equal characters are
    // worth compressing.
    const auto second = me::findStoredMessageRecord(view(bytes), 4);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->offset, 9u);
    EXPECT_TRUE(second->compressed);
    EXPECT_EQ(second->payloadOffset + second->length, bytes.size());
    // The compression flag is kept in the first byte of the record.
    EXPECT_EQ(bytes[9] & me::kStoredCompressedFlag, me::kStoredCompressedFlag);
    EXPECT_EQ(me::loadStoredMessage(view(bytes), 4), longText);
}

TEST(StoredMessage, ShortTextsStayPlain) {
    const auto bytes = records({{0, "ok"}});
    EXPECT_FALSE(me::findStoredMessageRecord(view(bytes), 0)->compressed);
    // Six header bytes and two characters: compression is used only where it makes the payload
    // smaller.
    EXPECT_EQ(bytes.size(), 8u);
}

TEST(StoredMessage, EqualTextsScrambleDifferentlyPerRecord) {
    // With compression off, both payloads have nine bytes, at 6 to 14 and 21 to 29, and only the
    // scrambling can make them differ.
    const auto bytes = records({{1, "same text"}, {0, "same text"}}, StoredCompression::kNever);
    const std::vector<std::uint8_t> a(bytes.begin() + 6, bytes.begin() + 15);
    const std::vector<std::uint8_t> b(bytes.begin() + 21, bytes.end());
    EXPECT_NE(a, b);
    EXPECT_EQ(std::string(a.begin(), a.end()).find("same"), std::string::npos);
}

// A catalogue without its language-0 record, or cut short, ends the walk at the table's end.
TEST(StoredMessage, WalkStopsAtTheEndOfTheTable) {
    const auto noFallback = records({{3, "drei"}, {4, "vier"}});
    EXPECT_FALSE(me::findStoredMessageRecord(view(noFallback), 5));
    EXPECT_EQ(me::loadStoredMessage(view(noFallback), 5), "");

    const auto bytes = records({{3, "drei"}, {0, "fallback"}});
    // Tries each cut, inside a header as well as inside a payload: an incomplete fallback record
    // gives no text, not a part of it.
    for (std::size_t size = 0; size < bytes.size(); ++size)
        EXPECT_EQ(me::loadStoredMessage(view(bytes, size), 5), "") << size;
    // Ten bytes hold exactly the first record, six of header and four of text, so it is still
    // readable.
    EXPECT_EQ(me::loadStoredMessage(view(bytes, 10), 3), "drei");
    EXPECT_EQ(me::loadStoredMessage({}, 0), "");
}

TEST(StoredMessage, DamagedStreamGivesWhatInflates) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += char('a' + i % 7);
    const std::string stream = me::deflateStoredPayload(text);
    EXPECT_EQ(me::inflateStoredPayload(stream), text);
    // How much half a stream yields is not fixed, so the checks ask only for a shorter text that
    // matches the start of the original.
    const std::string prefix = me::inflateStoredPayload(stream.substr(0, stream.size() / 2));
    EXPECT_LT(prefix.size(), text.size());
    EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0);
    EXPECT_EQ(me::inflateStoredPayload("not a zlib stream"), "");
    EXPECT_EQ(me::inflateStoredPayload(""), "");
}

TEST(StoredMessage, DeflateWritesAZlibStream) {
    const std::string stream = me::deflateStoredPayload("hello hello hello hello");
    ASSERT_GE(stream.size(), 2u);
    // RFC 1950 header: deflate with a 32 KiB window, maximum compression level.
    EXPECT_EQ(static_cast<unsigned char>(stream[0]), 0x78);
    // The top two bits hold the level, and the low five make the header a multiple of 31: 0x78DA
    // is 30938, or 998 times 31.
    EXPECT_EQ(static_cast<unsigned char>(stream[1]), 0xDA);
}

} // namespace
