/*
 * Lays out probe blocks word by word and checks the properties that reportProbeValues makes of
 * them. A test fills in the header, counters or entries it needs, calls report(), and reads the
 * keys and values from the bag in order. The block's count and capacity decide whether entries are
 * listed, capped, replaced by an overflow report or left out altogether.
 */
#include "effects/probe_values.h"
#include "gpu/backends/programs/shader_registry.h"
#include "runtime/values/property_bag.h"

#include <cstring>
#include <gtest/gtest.h>

namespace me {
namespace {

using namespace probe_block;

class ProbeBlockTest : public ::testing::Test {
protected:
    // Copies bytes because the block is a plain byte array with no promise of alignment for 32-bit
    // words.
    void put(std::size_t offset, std::int32_t value) {
        std::memcpy(block.data() + offset, &value, sizeof value);
    }
    // Writes five consecutive words from the start of record i: program, the entry's own index,
    // order, type and value.
    void entry(std::size_t i, std::int32_t program, std::int32_t order, std::int32_t type,
               std::int32_t word) {
        const std::size_t at = kEntries + i * kRecordBytes;
        put(at, program);
        put(at + 4, std::int32_t(i));
        put(at + 8, order);
        put(at + 12, type);
        put(at + 16, word);
    }
    void report() { reportProbeValues(block, programs, bag); }

    // Starts zeroed, so a test sets only the words it cares about.
    std::array<std::uint8_t, kBytes> block{};
    std::vector<const ShaderDescriptor*> programs{&ShaderRegistry::instance().moduleEffectShader()};
    PropertyBag bag;
};

TEST_F(ProbeBlockTest, TheInitialRecordAllowsSevenEntriesAndMarksItsCountersUnused) {
    const auto record = initialProbeRecord();
    std::int32_t words[4];
    std::memcpy(words, record.data(), sizeof words);
    EXPECT_EQ(words[0], 7);
    EXPECT_EQ(words[1], 0);
    // Counter 5 stands for an unused one: its first and third words are -1, because 0 would be a
    // valid program index.
    std::memcpy(words, record.data() + kCounters + 5 * kRecordBytes, sizeof words);
    EXPECT_EQ(words[0], -1);
    EXPECT_EQ(words[1], 0);
    EXPECT_EQ(words[2], -1);
    EXPECT_EQ(words[3], 0);
}

TEST_F(ProbeBlockTest, WithoutEntriesOnlyTheHeaderAndCountersAreReported) {
    put(kHeader, 9);
    put(kCounters + 4, 3); // counter 0: program 0, value 3
    // Five bytes take in the terminating zero after the four letters.
    std::memcpy(block.data() + kCounters + kCounterName, "hits", 5);
    report();
    // One property for the header and one for counter 0; the counters left at zero add none.
    ASSERT_EQ(bag.attributes().size(), 2u);
    EXPECT_EQ(bag.attributes()[0].key.size(), 17u);
    EXPECT_EQ(bag.attributes()[0].value, "9");
    EXPECT_EQ(bag.attributes()[1].key, programs[0]->path + ":hits:0:0:0:0");
    EXPECT_EQ(bag.attributes()[1].value, "3");
}

TEST_F(ProbeBlockTest, EntriesAreCappedAtWhatTheBlockHoldsAndSortedByOrder) {
    // Both words claim 500, far beyond the block, so the reader must bound them by the 121 records
    // that fit. With the header's property that makes 122.
    put(kCapacity, 500);
    put(kCount, 500);
    for (std::size_t i = 0; i < std::size_t(kMaxEntries); ++i)
        entry(i, 0, std::int32_t(i), probe_type::kInt, std::int32_t(i));
    report();
    EXPECT_EQ(kMaxEntries, 121);
    ASSERT_EQ(bag.attributes().size(), 122u);
    EXPECT_EQ(bag.attributes()[0].value, "121");
    EXPECT_EQ(bag.attributes()[1].value, "120"); // the highest order first
    EXPECT_EQ(bag.attributes()[121].value, "0");
}

TEST_F(ProbeBlockTest, TypesNegativeWordsUnknownProgramsAndOverflow) {
    put(kCapacity, 2);
    put(kCount, 1);
    entry(0, 0, 0, probe_type::kBool, 5);
    report();
    ASSERT_EQ(bag.attributes().size(), 2u);
    EXPECT_EQ(bag.attributes()[1].value, "true");

    // Only the bag starts afresh. The block keeps its words, so the capacity of 2 and the count of
    // 1 still apply to the next case.
    bag = PropertyBag();
    entry(0, 7, 0, probe_type::kInt, 5); // a program index that was never launched
    report();
    EXPECT_EQ(bag.attributes()[1].key.substr(0, 2), "?#");

    bag = PropertyBag();
    put(kCount, -4); // nothing written
    report();
    EXPECT_TRUE(bag.attributes().empty());

    bag = PropertyBag();
    put(kCount, 3); // more than the capacity: two properties only
    report();
    ASSERT_EQ(bag.attributes().size(), 2u);
    EXPECT_EQ(bag.attributes()[0].key.size(), 23u);
    // The first property gives the count that was asked for, the second the capacity.
    EXPECT_EQ(bag.attributes()[0].value, "3");
    EXPECT_EQ(bag.attributes()[1].key.size(), 22u);
    EXPECT_EQ(bag.attributes()[1].value, "2");
}

} // namespace
} // namespace me
