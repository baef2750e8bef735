/*
 * Exercises the shared channel's header and space accounting on plain byte vectors, without shared
 * memory or a second process. A write is planned first; the plan then either updates the block's
 * entry directly or, after the other blocks were packed to the front, places the block behind
 * them, and checkHeader confirms that the result is consistent. In the space fields, used and tail
 * follow block capacities while free follows the sizes in use, so a block that shrinks raises free
 * but not tail. Further tests cover the wait estimate and the fault reported for each kind of
 * damaged header.
 */
#include "gpu/backends/sharing/channel_layout.h"

#include <gtest/gtest.h>
#include <numeric>

namespace me::channel {
namespace {

using Specs = std::map<std::uint8_t, ChannelSessionSpec>;

// A header laid out for the specs and a data section of `capacity` bytes, with the space
// fields of an empty generation 1.
struct Fixture {
    explicit Fixture(Specs s, std::uint64_t capacity = 1000)
        : specs(std::move(s)), header(Header::laidOut(specs, 0)), data(capacity) {
        HeaderFields f;
        f.generation = 1;
        // With no block placed, the whole section is both unused tail and free space, so used +
        // tail equals capacity from the start.
        f.capacity = f.free = f.tail = capacity;
        header.setFields(f);
    }
    // Writes n bytes of `fill` as the block of table index i the way the channel does.
    void write(std::size_t i, std::uint64_t n, std::byte fill) {
        // The fixture never enlarges its data, so a plan to grow is a failure here. A fatal
        // assertion leaves only this helper; the calling test still runs on.
        const ResizePlan plan = planResize(header, i, n);
        ASSERT_NE(plan.placement, Placement::kGrow);
        if (plan.placement == Placement::kCompactHere) {
            // Source and target are the same buffer. Block i is left out of the packing because
            // its old bytes are about to be replaced, and the returned end of the packed blocks
            // becomes its new offset.
            const std::uint64_t end = compact(header, data, data, i);
            placeAfterCompaction(header, i, end, n, header.fields().capacity);
        } else {
            applySimplePlacement(header, i, plan.placement, n);
        }
        // Read only after the placement, which may have changed the block's offset.
        const BlockEntry b = header.block(i);
        std::fill_n(data.begin() + static_cast<std::ptrdiff_t>(b.offset), n, fill);
        ASSERT_EQ(checkHeader(header, specs, data.size()), HeaderFault::kOk);
    }
    // Copies size bytes, not capacity, so slack left by a shrink is not included.
    std::vector<std::byte> bytesOf(std::size_t i) const {
        const BlockEntry b = header.block(i);
        const auto begin = data.begin() + static_cast<std::ptrdiff_t>(b.offset);
        return {begin, begin + static_cast<std::ptrdiff_t>(b.size)};
    }

    // Must stay declared before header: members are initialized in this order, and the header is
    // laid out from specs after s has been moved from.
    Specs specs;
    Header header;
    std::vector<std::byte> data;
};

// The map sorts by id, so A, B and C own the blocks at table indexes 0, 1 and 2, whatever order
// they are written in.
Specs abcSpecs() {
    return {{'A', {'A', 1000, {}, {1}}}, {'B', {'B', 1000, {}, {2}}}, {'C', {'C', 1000, {}, {3}}}};
}

TEST(ChannelLayout, OneParticipantWithOneBlockMakesA96ByteHeader) {
    Specs specs{{'G', kDeviceListSession}};
    specs['G'] = kDeviceListSession; // registered twice, counted once
    const Header header = Header::laidOut(specs, 1234);
    ASSERT_EQ(header.bytes().size(), 96u);
    EXPECT_EQ(header.participant(0).id, 'G');
    EXPECT_EQ(header.participant(0).timeMs, 1234);
    EXPECT_EQ(header.block(0).blockId, 19783);
    // 19783 is 0x4D47, and its low byte 0x47 is stored first.
    EXPECT_EQ(std::to_integer<int>(header.bytes()[56]), 0x47); // the block entry starts at 56
    EXPECT_EQ(std::to_integer<int>(header.bytes()[57]), 0x4D);
    EXPECT_EQ(checkHeader(header, specs, std::nullopt), HeaderFault::kOk);
}

TEST(ChannelLayout, FirstWriteGrowsToTheSmallestSectionAndRewritesStayInPlace) {
    const Specs specs{{'G', kDeviceListSession}};
    Header header = Header::laidOut(specs, 0);
    const ResizePlan plan = planResize(header, 0, 100);
    ASSERT_EQ(plan.placement, Placement::kGrow);
    EXPECT_EQ(plan.newDataSize, 5242880u);
    // There are no other blocks to pack, so the block starts at 0.
    placeAfterCompaction(header, 0, 0, 100, plan.newDataSize);
    HeaderFields f = header.fields();
    BlockEntry b = header.block(0);
    EXPECT_EQ(b.offset, 0u);
    EXPECT_EQ(b.capacity, 100u);
    EXPECT_EQ(b.size, 100u);
    EXPECT_EQ(f.used, 100u);
    EXPECT_EQ(f.tail, 5242780u);
    EXPECT_EQ(f.free, 5242780u);

    EXPECT_EQ(planResize(header, 0, 100).placement, Placement::kSame);
    ASSERT_EQ(planResize(header, 0, 60).placement, Placement::kInPlace);
    applySimplePlacement(header, 0, Placement::kInPlace, 60);
    f = header.fields();
    b = header.block(0);
    EXPECT_EQ(b.offset, 0u);
    EXPECT_EQ(b.capacity, 100u);
    EXPECT_EQ(b.size, 60u);
    // Free is 5242880 - 60, while the block keeps its capacity of 100 for later rewrites.
    EXPECT_EQ(f.free, 5242820u);
}

TEST(ChannelLayout, GrowthMovesTheOthersToTheFrontInTableOrder) {
    Fixture fx(abcSpecs(), 300);
    fx.write(2, 50, std::byte{'c'});
    fx.write(0, 40, std::byte{'a'});
    fx.write(1, 30, std::byte{'b'});
    // The blocks hold 50 + 40 + 30 bytes of 300, so 400 cannot fit even after compaction.
    const ResizePlan plan = planResize(fx.header, 2, 400);
    ASSERT_EQ(plan.placement, Placement::kGrow);
    EXPECT_EQ(plan.newDataSize, std::max<std::uint64_t>(2 * (40 + 30 + 400), kMinDataSize));
    std::vector<std::byte> grown(plan.newDataSize);
    // Packs A and B into the new buffer and returns 70. The old data must stay alive until this is
    // done, so it is replaced only afterwards.
    const std::uint64_t end = compact(fx.header, fx.data, grown, 2);
    placeAfterCompaction(fx.header, 2, end, 400, plan.newDataSize);
    fx.data = std::move(grown);
    EXPECT_EQ(fx.header.block(0).offset, 0u);
    EXPECT_EQ(fx.header.block(1).offset, 40u);
    EXPECT_EQ(fx.header.block(2).offset, 70u);
    EXPECT_EQ(fx.bytesOf(0), std::vector<std::byte>(40, std::byte{'a'}));
    EXPECT_EQ(fx.bytesOf(1), std::vector<std::byte>(30, std::byte{'b'}));
    EXPECT_EQ(checkHeader(fx.header, fx.specs, fx.data.size()), HeaderFault::kOk);
}

// A at 300 and B at 100 of a 600-byte section: moving A to 0 first would overwrite B.
TEST(ChannelLayout, CompactionInPlaceKeepsEveryByteWhateverTheOrder) {
    Fixture fx(abcSpecs(), 600);
    fx.write(2, 100, std::byte{'x'}); // C: 0..100
    fx.write(1, 150, std::byte{0});   // B: 100..250
    fx.write(0, 200, std::byte{0});   // A: 250..450
    // Every byte of a block gets its own value, so a shifted or overwritten range cannot go
    // unnoticed.
    for (std::size_t i = 0; i < 150; ++i)
        fx.data[100 + i] = static_cast<std::byte>(i);
    for (std::size_t i = 0; i < 200; ++i)
        fx.data[250 + i] = static_cast<std::byte>(255 - i);
    // A must go to 0..200, over the start of B, and B to 200..350, over the start of A. Neither
    // can be moved directly first without destroying part of the other. C needs 220 bytes: the
    // tail has 150, but free 150 plus its own 100 suffices.
    const auto a = fx.bytesOf(0), b = fx.bytesOf(1);
    // C grows past the tail but fits once the others move up: A goes to 0, B to 200.
    fx.write(2, 220, std::byte{'c'});
    EXPECT_EQ(fx.header.block(0).offset, 0u);
    EXPECT_EQ(fx.header.block(1).offset, 200u);
    EXPECT_EQ(fx.header.block(2).offset, 350u);
    EXPECT_EQ(fx.bytesOf(0), a);
    EXPECT_EQ(fx.bytesOf(1), b);
    EXPECT_EQ(fx.header.fields().used, 570u);
    EXPECT_EQ(fx.header.fields().free, 30u);
}

TEST(ChannelLayout, CompactionLeavesABlockAlreadyAtTheFront) {
    Fixture fx(abcSpecs(), 300);
    fx.write(0, 100, std::byte{'a'});
    fx.write(2, 50, std::byte{'c'});
    fx.write(1, 100, std::byte{'b'});
    fx.write(2, 10, std::byte{'c'});  // C shrinks in place: 40 bytes free inside its capacity
    fx.write(1, 150, std::byte{'B'}); // tail 50 is too small; free 90 + 100 suffices
    EXPECT_EQ(fx.header.block(0).offset, 0u);
    EXPECT_EQ(fx.header.block(2).offset, 100u);
    // Packing also trims the capacity to the size, which is how the 40 slack bytes become usable
    // for B.
    EXPECT_EQ(fx.header.block(2).capacity, 10u);
    EXPECT_EQ(fx.header.block(1).offset, 110u);
    EXPECT_EQ(fx.bytesOf(0), std::vector<std::byte>(100, std::byte{'a'}));
    EXPECT_EQ(fx.bytesOf(2), std::vector<std::byte>(10, std::byte{'c'}));
}

TEST(ChannelLayout, EstimatedWaitIsClampedToTheBudgetAndTheStartAllowance) {
    Specs specs{{'G', kDeviceListSession}, {'D', {'D', 1000, {'G'}, {}}}};
    const std::int64_t now = 1'700'000'000'000;
    Header header = Header::laidOut(specs, now - 10000);
    // D sorts before G in the table, so the index of G is looked up instead of taken as 0.
    const std::size_t g = *header.findParticipant('G');
    // The numbers fit a budget of 55000 and a start allowance of 90000: 145000 less the 10000
    // already waited. D adds 1000 + 90000 - 10000 = 81000 to the wait for G, on which it depends.
    EXPECT_EQ(estimateWait(header, specs, 'G', now), 135000);
    EXPECT_EQ(estimateWait(header, specs, 'D', now), 135000 + 81000);
    // Stored times may be far in the future or the past; subtracting the extremes from now would
    // overflow 64 bits, yet the estimate must stay within 0..145000.
    const std::int64_t times[] = {std::numeric_limits<std::int64_t>::max(), now + 1'000'000'000,
                                  std::numeric_limits<std::int64_t>::min(), 0};
    for (const std::int64_t t : times) {
        header.setParticipant(g, {'G', kWaiting, t});
        const auto wait = estimateWait(header, specs, 'G', now);
        ASSERT_TRUE(wait);
        EXPECT_GE(*wait, 0) << t;
        EXPECT_LE(*wait, 145000) << t;
    }
    header.setParticipant(g, {'G', kRunning, now - 5000});
    // A running participant no longer gets the start allowance: 55000 - 5000.
    EXPECT_EQ(estimateWait(header, specs, 'G', now), 50000);
    header.setParticipant(g, {'G', kDone, now});
    EXPECT_EQ(estimateWait(header, specs, 'G', now), 0);
    // An unknown id gives no estimate at all, which differs from a wait of 0.
    EXPECT_EQ(estimateWait(header, specs, 'Z', now), std::nullopt);
}

// Each check refuses one corruption of a valid header with three written blocks.
TEST(ChannelLayout, HeaderChecksRefuseEachCorruption) {
    struct Case {
        const char* what;
        void (*corrupt)(Header&);
        HeaderFault fault;
    };
    const Case cases[] = {
        {"mark",
         [](Header& h) {
             auto f = h.fields();
             f.mark = 1;
             h.setFields(f);
         },
         HeaderFault::kInterruptedWrite},
        {"negative generation",
         [](Header& h) {
             auto f = h.fields();
             f.generation = -1;
             h.setFields(f);
         },
         HeaderFault::kGeneration},
        {"capacity beyond the data",
         [](Header& h) {
             // All three fields grow together, so their sums still agree and only the comparison
             // with the 300 real bytes can fail.
             auto f = h.fields();
             f.capacity += 1;
             f.tail += 1;
             f.free += 1;
             h.setFields(f);
         },
         HeaderFault::kGeneration},
        {"used + tail",
         [](Header& h) {
             // Used 90 plus tail 209 no longer makes 300.
             auto f = h.fields();
             f.tail -= 1;
             h.setFields(f);
         },
         HeaderFault::kSpace},
        {"used past capacity",
         [](Header& h) {
             auto f = h.fields();
             f.used = f.capacity + 1;
             h.setFields(f);
         },
         HeaderFault::kSpace},
        {"free",
         [](Header& h) {
             auto f = h.fields();
             f.free -= 1;
             h.setFields(f);
         },
         HeaderFault::kSpace},
        {"size over capacity",
         [](Header& h) {
             // Size 41 in a capacity of 40. The sizes no longer match free either, but the bounds
             // fault is the one expected.
             auto b = h.block(0);
             b.size = b.capacity + 1;
             h.setBlock(0, b);
         },
         HeaderFault::kBlockBounds},
        {"offset overflow",
         [](Header& h) {
             // The offset is 2^64 - 6, so adding the capacity of 30 wraps to 24, which would pass
             // a plain comparison with used.
             auto b = h.block(1);
             b.offset = ~std::uint64_t{0} - 5;
             h.setBlock(1, b);
         },
         HeaderFault::kBlockBounds},
        {"capacity past used",
         [](Header& h) {
             // Offset 70 plus capacity 90 ends at 160, past the 90 bytes used.
             auto b = h.block(2);
             b.capacity = h.fields().used;
             h.setBlock(2, b);
         },
         HeaderFault::kBlockBounds},
        {"overlap",
         [](Header& h) {
             // B now starts at 39 while A ends at 40, still inside the used range.
             auto b = h.block(1);
             b.offset -= 1;
             h.setBlock(1, b);
         },
         HeaderFault::kOverlap},
        {"negative version",
         [](Header& h) {
             auto b = h.block(0);
             b.version = -3;
             h.setBlock(0, b);
         },
         HeaderFault::kVersion},
        {"missing block",
         [](Header& h) {
             auto b = h.block(2);
             b.blockId = 99;
             h.setBlock(2, b);
         },
         HeaderFault::kMissingEntry},
        {"missing participant",
         [](Header& h) {
             auto p = h.participant(0);
             p.id = 'Q';
             h.setParticipant(0, p);
         },
         HeaderFault::kMissingEntry},
    };
    for (const Case& c : cases) {
        // A fresh header for each case, so that corruptions do not add up: A at 0..40, B at
        // 40..70, C at 70..90.
        Fixture fx(abcSpecs(), 300);
        fx.write(0, 40, std::byte{1});
        fx.write(1, 30, std::byte{2});
        fx.write(2, 20, std::byte{3});
        c.corrupt(fx.header);
        EXPECT_EQ(checkHeader(fx.header, fx.specs, fx.data.size()), c.fault) << c.what;
    }
    const Specs specs = abcSpecs();
    const Header laid = Header::laidOut(specs, 0);
    std::vector<std::byte> longer = laid.bytes();
    // 16 extra bytes with the counts still at 3 and 3: the length must match exactly, not merely
    // suffice.
    longer.resize(longer.size() + 16);
    EXPECT_EQ(checkHeader(Header(longer, 3, 3), specs, std::nullopt), HeaderFault::kSize);
    EXPECT_EQ(checkHeader(Header({}, 3, 3), specs, std::nullopt), HeaderFault::kSize);
    EXPECT_EQ(checkHeader(Header(laid.bytes(), 3, 3), specs, std::nullopt), HeaderFault::kOk);
    Header written = laid;
    auto f = written.fields();
    f.generation = 1;
    written.setFields(f);
    EXPECT_EQ(checkHeader(written, specs, std::nullopt), HeaderFault::kGeneration)
        << "a generation needs its data section";
}

} // namespace
} // namespace me::channel
