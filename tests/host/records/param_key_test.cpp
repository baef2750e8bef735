/*
 * Pins down how parameter keys are hashed, compared, written as text and matched against id pairs.
 * A key joins a signed index with a name; the name has one hash as spelt and one with ASCII
 * letters folded, and the index has its own. Equality and order rest on the folded hash, while the
 * consistency and listing checks compare pairs of hash and kind.
 */
#include "host/records/param_key.h"

#include <climits>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace me {
namespace {

TEST(ParamKeyHash, IsTheLow30BitsOfTheStandardCrc32) {
    // The mask drops the top two bits of the CRC: 0xCBF43926 becomes 0x0BF43926.
    EXPECT_EQ(parameterNameCrc("123456789", true), 0xCBF43926u & kParamHashMask);
    EXPECT_EQ(crc32OfIntBytes(8022), 0x18586b2fu);
    EXPECT_EQ(parameterNameCrc("", true), 0u);
    EXPECT_EQ(parameterNameCrc(static_cast<const char*>(nullptr), false), 0u);
}

TEST(ParamKeyHash, FoldsOnlyAsciiLetters) {
    EXPECT_EQ(parameterNameCrc("Blur Radius", false), parameterNameCrc("blur radius", false));
    EXPECT_NE(parameterNameCrc("Blur Radius", true), parameterNameCrc("blur radius", true));
    // In UTF-8 these are the capital and the small e-acute; folding leaves bytes above 0x7F alone,
    // so the names stay different.
    EXPECT_NE(parameterNameCrc("\xC3\x89t\xC3\xA9", false),
              parameterNameCrc("\xC3\xA9t\xC3\xA9", false));
}

TEST(ParamKey, EqualityAndOrderUseIndexThenFoldedHash) {
    const ParamKey upper(3, "Amount", 15);
    const ParamKey lower(3, "amount", 13);
    EXPECT_EQ(upper, lower); // kind and case take no part
    EXPECT_FALSE(upper < lower || lower < upper);

    const ParamKey a(5, "a", 0), b(5, "b", 0);
    EXPECT_EQ(a < b, a.foldedHash() < b.foldedHash());
    EXPECT_LT(ParamKey(-1, "z", 0), ParamKey(0, "a", 0));
    EXPECT_NE(ParamKey(4, "x", 0), ParamKey(5, "x", 0));
}

TEST(ParamKey, NullNameHashesLikeTheEmptyName) {
    const ParamKey null(7, nullptr, 0);
    EXPECT_EQ(null, ParamKey(7, "", 0));
    EXPECT_EQ(null.caseHash(), 0u);
    EXPECT_EQ(null.toText(), "7/");
}

TEST(ParamKey, TextFormRoundTrips) {
    struct Case {
        const char* text;
        std::int32_t index;
        std::string name;
    };
    // The first slash ends the index, and later ones belong to the name. An index that is not a
    // number reads as 0, and one out of range is clamped to the nearest 32-bit limit.
    const std::vector<Case> cases = {
        {"12/a/b", 12, "a/b"},
        {"x/y", 0, "y"},
        {"", 0, ""},
        {"42", 42, ""},
        {"-3/Neg", -3, "Neg"},
        {"99999999999/big", INT32_MAX, "big"},
        {"-99999999999/s", INT32_MIN, "s"},
    };
    for (const Case& c : cases) {
        const ParamKey key = ParamKey::fromText(c.text);
        EXPECT_EQ(key.index(), c.index) << c.text;
        EXPECT_EQ(std::string(key.name()), c.name) << c.text;
        const std::string text = key.toText();
        const ParamKey again = ParamKey::fromText(text.c_str());
        EXPECT_EQ(again, key);
        EXPECT_EQ(again.caseHash(), key.caseHash());
        EXPECT_EQ(again.indexHash(), key.indexHash());
    }
    EXPECT_EQ(ParamKey::fromText(nullptr).index(), 0);
}

TEST(ParamKeyId6, DecodesHashAndKindBits) {
    EXPECT_EQ(pairFromId6("AAAAAA"), (ParamIdPair{0, 0}));
    EXPECT_EQ(pairFromId6("BAAAAA"), (ParamIdPair{1, 0}));
    EXPECT_EQ(pairFromId6("gAAAAA"), (ParamIdPair{0, 1}));
    EXPECT_EQ(pairFromId6("$$$$$$"), (ParamIdPair{0x3FFFFFFF, 63}));
    // The length of 6 is passed explicitly: it keeps the bytes after the embedded zero, and it
    // makes the five-letter text include its terminator as a sixth, invalid character.
    for (const char* bad : {"AAA+AA", "AAAAA/", " AAAAA", "AAAAA", "AA\0AAA"})
        EXPECT_THROW(pairFromId6(std::string_view(bad, 6)), std::invalid_argument) << bad;
}

TEST(ParamKey, ConsistencyChecksTheDeclaredHashAndKind) {
    const ParamKey probe(3, "Speed", 15);
    // The declared hash is the name's case-sensitive hash XORed with the index hash; flipping one
    // bit or changing the kind breaks the match.
    const ParamIdPair good{probe.caseHash() ^ probe.indexHash(), 15};
    EXPECT_TRUE(ParamKey(good, 3, "Speed").isConsistent());
    EXPECT_FALSE(ParamKey(ParamIdPair{good.hash ^ 1, 15}, 3, "Speed").isConsistent());
    EXPECT_FALSE(ParamKey(3, "Speed", 15).isConsistent()); // nothing declared
    EXPECT_FALSE(ParamKey(good, 3, "Speed").withKind(16).isConsistent());
}

TEST(ParamKey, ListedNeedsBothHashesUnderItsOwnKind) {
    const ParamKey key(9, "Gain", 15);
    const ParamIdPair index = key.indexHashPair();
    const ParamIdPair name = key.foldedHashPair();
    EXPECT_TRUE(key.isListed(std::vector<ParamIdPair>{name, index}));
    EXPECT_FALSE(key.isListed(std::vector<ParamIdPair>{index}));
    // The name's hash is present here, but under kind 0 and then 14, while the key has 15.
    EXPECT_FALSE(key.isListed(std::vector<ParamIdPair>{index, {name.hash, 0}}));
    EXPECT_FALSE(key.isListed(std::vector<ParamIdPair>{index, {name.hash, 14}}));
}

} // namespace
} // namespace me
