/*
 * Tests the shared memory channel from three sides: two channel objects in one process, a channel
 * and a helper process, and a channel whose header has been damaged on purpose. The fixture opens
 * an owner under a fresh name stem; tests then join it with a second channel or start a peer on
 * the same stem, write blocks on one side and read them on the other. Some tests bypass the
 * channel and read or overwrite the header section directly. A recurring expectation is that a
 * channel which meets a bad header, a held lock or a missing owner turns to the failed state and
 * answers later calls at once.
 */
#include "channel_test_options.h"
#include "error_capture.h"
#include "gpu/backends/sharing/channel_layout.h"
#include "gpu/backends/sharing/shared_memory_channel.h"
#include "helper_process.h"
#include "platform/object_file.h"
#include "platform/process.h"
#include "runtime/trace/trace_tag.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace me {
namespace {

using Clock = std::chrono::steady_clock;

// The process id keeps parallel test processes apart and the counter keeps calls within one
// process apart: process 4242 gets 4242-1, then 4242-2.
std::string uniqueStem() {
    static int counter = 0;
    return std::to_string(platform::processId()) + "-" + std::to_string(++counter);
}

// Two modules of one process, or this process and a peer: a stem of names, the owner channel
// opened with both test participants, and the header section to look at.
class ChannelTest : public ::testing::Test {
protected:
    // Tests that loop over cases call this again by hand: each call takes a new stem and replaces
    // the owner, so a failed channel or damaged header does not reach the next case. The stem must
    // be set before makeChannel, which builds the names from it.
    void SetUp() override {
        test::clearPendingError();
        stem_ = uniqueStem();
        owner_ = makeChannel(2);
        ASSERT_TRUE(owner_->open());
    }
    void TearDown() override { test::clearPendingError(); }

    // Custom options replace the defaults completely, stem included, and status is then ignored.
    // Both specs are registered before the caller opens the channel, and the counts in
    // sharedHeader have to match them.
    std::unique_ptr<SharedMemoryChannel> makeChannel(std::int32_t status,
                                                     ChannelOptions* custom = nullptr) {
        auto channel = std::make_unique<SharedMemoryChannel>(
            custom ? *custom : test::channelTestOptions(stem_, status));
        channel->registerSpec(kDeviceListSession);
        channel->registerSpec(test::kTestSession);
        return channel;
    }
    // Status 3 joins what a channel of status 2 has set up. Without such an owner it still opens,
    // but its first access fails, as the handshake test below shows.
    std::unique_ptr<SharedMemoryChannel> openOther() {
        auto channel = makeChannel(3);
        EXPECT_TRUE(channel->open());
        return channel;
    }
    // Puts the helper program and the stem in front of the command, so that the peer works on the
    // same named objects as owner_.
    test::HelperProcess peer(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {ME_CHANNEL_PEER, stem_});
        return test::HelperProcess(arguments);
    }
    std::string name(char a, char b) const { return "ch-" + stem_ + "-" + a + b; }
    // The header as it is now, with the counts both participants make.
    channel::Header sharedHeader() {
        SharedSection section;
        EXPECT_TRUE(section.openExisting(name('X', 'H') + "0"));
        // Copies the bytes out, so the result is a snapshot: edits to it reach the other channels
        // only through storeSharedHeader, and later writes by others do not show in it.
        std::vector<std::byte> bytes(section.view(), section.view() + section.size());
        return channel::Header(std::move(bytes), 2, 3);
    }
    // Writes the whole header back without taking the channel's lock here, so no other participant
    // may be in the middle of an operation. A failing ASSERT leaves only this helper; the calling
    // test runs on.
    void storeSharedHeader(const channel::Header& header) {
        SharedSection section;
        ASSERT_TRUE(section.openExisting(name('X', 'H') + "0"));
        ASSERT_TRUE(section.write(0, header.bytes().data(), header.bytes().size()));
    }

    std::string stem_;
    std::unique_ptr<SharedMemoryChannel> owner_;
};

TEST_F(ChannelTest, SecondModuleReadsWhatTheFirstWroteOnce) {
    const auto other = openOther();
    std::vector<unsigned char> bytes;
    // Starts as true so that the first expected false has to come from readBlock itself.
    bool changed = true;
    EXPECT_FALSE(other->hasSeen(kDeviceListBlockId));
    // The last argument is false, which marks the block as seen by its writer; the write further
    // down passes true and leaves it unseen.
    ASSERT_TRUE(owner_->writeBlock(kDeviceListBlockId, test::blockBytes(100, 1), false));
    EXPECT_TRUE(owner_->hasSeen(kDeviceListBlockId));
    ASSERT_TRUE(owner_->readBlock(kDeviceListBlockId, bytes, changed));
    EXPECT_FALSE(changed) << "a module does not read its own write back";

    ASSERT_TRUE(other->readBlock(kDeviceListBlockId, bytes, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(bytes, test::blockBytes(100, 1));
    ASSERT_TRUE(other->readBlock(kDeviceListBlockId, bytes, changed));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(other->hasSeen(kDeviceListBlockId));

    // Kept unseen: the writer reads its own block back like everybody else.
    ASSERT_TRUE(other->writeBlock(kDeviceListBlockId, test::blockBytes(60, 2), true));
    ASSERT_TRUE(other->readBlock(kDeviceListBlockId, bytes, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(bytes, test::blockBytes(60, 2));
    // The second write was the smaller one: 60 bytes fit the 100 already reserved, so the block
    // stays where it is and keeps its capacity. The free count goes by the bytes in use, hence
    // 5242880 - 60 and not 5242880 - 100.
    const channel::BlockEntry entry = sharedHeader().block(0);
    EXPECT_EQ(entry.version, 2);
    EXPECT_EQ(entry.capacity, 100u);
    EXPECT_EQ(sharedHeader().fields().free, 5242880u - 60u);
}

TEST_F(ChannelTest, GrowthAndCompactionKeepEveryBlockForOtherModules) {
    const auto other = openOther();
    ASSERT_TRUE(owner_->writeBlock(test::kBlockA, test::blockBytes(1000, 3), false));
    ASSERT_TRUE(owner_->writeBlock(test::kBlockB, test::blockBytes(2000, 4), false));
    // 6 << 20 is 6291456 bytes, more than the 5242880 a new section holds, so the data must move
    // to a larger section, which raises the generation to 2.
    ASSERT_TRUE(owner_->writeBlock(kDeviceListBlockId, test::blockBytes(6 << 20, 5), false));
    EXPECT_EQ(sharedHeader().fields().generation, 2);
    // Block A had 1000 bytes reserved and now needs 3000, so it has to move as well. The other
    // channel has read nothing up to here and must find all three blocks at their new places.
    ASSERT_TRUE(owner_->writeBlock(test::kBlockA, test::blockBytes(3000, 6), false));
    for (const auto& [id, size, seed] :
         {std::tuple{kDeviceListBlockId, 6 << 20, 5}, std::tuple{test::kBlockA, 3000, 6},
          std::tuple{test::kBlockB, 2000, 4}}) {
        std::vector<unsigned char> bytes;
        bool changed = false;
        ASSERT_TRUE(other->readBlock(id, bytes, changed)) << id;
        EXPECT_TRUE(changed);
        EXPECT_EQ(bytes, test::blockBytes(size, seed)) << id;
    }
}

// The header section is opened by name to see its real size. A spec counted twice would ask for
// more room than the 96 bytes expected, and the write at the end shows that the channel still
// works.
TEST_F(ChannelTest, RegisteringTwiceSizesTheHeaderOnce) {
    ChannelOptions options = test::channelTestOptions(uniqueStem(), 2);
    SharedMemoryChannel channel(options);
    channel.registerSpec(kDeviceListSession);
    channel.registerSpec(kDeviceListSession);
    ASSERT_TRUE(channel.open());
    SharedSection header;
    ASSERT_TRUE(header.openExisting(options.objectName('X', 'H', kPerModule) + "0"));
    EXPECT_EQ(header.size(), 96u);
    EXPECT_TRUE(channel.writeBlock(kDeviceListBlockId, test::blockBytes(8, 0), false));
}

TEST_F(ChannelTest, UnwrittenBlockIsNoNewsOnceDataExistsAndFailsBefore) {
    const auto other = openOther();
    std::vector<unsigned char> bytes{1, 2, 3};
    bool changed = true;
    ASSERT_TRUE(owner_->writeBlock(test::kBlockA, test::blockBytes(10, 0), false));
    // Asked twice, to show that the first answer does not change the second. Success with changed
    // left false also promises that the caller's bytes are untouched, hence the three old
    // elements.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(other->readBlock(test::kBlockB, bytes, changed));
        EXPECT_FALSE(changed);
        EXPECT_EQ(bytes.size(), 3u);
    }
    // Needs a stem of its own; under the fixture's stem it would meet block A, already written,
    // and the read would succeed.
    ChannelOptions fresh = test::channelTestOptions(uniqueStem(), 2);
    auto first = makeChannel(2, &fresh);
    ASSERT_TRUE(first->open());
    EXPECT_FALSE(first->readBlock(test::kBlockB, bytes, changed));
    EXPECT_EQ(first->state(), SharedMemoryChannel::kFailed);
}

TEST_F(ChannelTest, HandshakeWithoutAnOwnerFailsOnceThenEverythingFailsAtOnce) {
    ChannelOptions options = test::channelTestOptions(uniqueStem(), 3);
    // Short, as the first read below has to sit out the whole timeout. Opening alone does not wait
    // for the owner, which is why open still succeeds.
    options.handshakeTimeoutMs = 30;
    auto lonely = makeChannel(3, &options);
    ASSERT_TRUE(lonely->open());
    std::vector<unsigned char> bytes;
    bool changed = false;
    EXPECT_FALSE(lonely->readBlock(kDeviceListBlockId, bytes, changed));
    // A reference into the error context, so its fields are checked before clearPendingError runs.
    const ErrorRecord& error = currentErrorContext().top();
    EXPECT_EQ(error.code, 10017u);
    EXPECT_EQ(error.module, module::kRuntime);
    EXPECT_EQ(error.line, 311u);
    EXPECT_EQ(error.tag, traceTag("ShHS"));
    test::clearPendingError();
    // The bound of 20 ms lies below the 30 ms timeout, so passing proves that neither call tried
    // the handshake again. The pending code of 0 proves that they reported no second error either.
    const auto start = Clock::now();
    EXPECT_FALSE(lonely->writeBlock(kDeviceListBlockId, test::blockBytes(4, 0), false));
    std::int32_t ms = -1;
    EXPECT_FALSE(lonely->estimateWait('G', ms));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_EQ(test::pendingErrorCode(), 0u);
}

TEST_F(ChannelTest, EstimatedWaitFollowsTheParticipantStates) {
    const auto other = openOther();
    std::int32_t ms = 0;
    ASSERT_TRUE(other->estimateWait('G', ms));
    // The estimates are checked against windows 5 s wide, which leaves room for time that has
    // passed: up to 145000 ms before the participant runs, up to 55000 ms while it runs, and 0
    // once it is done.
    EXPECT_GT(ms, 140000);
    EXPECT_LE(ms, 145000);
    owner_->setRunning('G');
    ASSERT_TRUE(other->estimateWait('G', ms));
    EXPECT_LE(ms, 55000);
    EXPECT_GT(ms, 50000);
    owner_->setDone('G');
    ASSERT_TRUE(other->estimateWait('G', ms));
    EXPECT_EQ(ms, 0);
    // An id that the channel refuses does more than return false, it fails the channel for good,
    // so this check has to come last.
    EXPECT_FALSE(other->estimateWait('Q', ms));
    EXPECT_EQ(other->state(), SharedMemoryChannel::kFailed);
}

// Each broken check found at a lock take fails the channel instead of being trusted.
TEST_F(ChannelTest, CorruptHeaderFailsTheChannel) {
    // Each case changes one aspect of a decoded header copy. The lambdas capture nothing, which
    // lets them convert to plain function pointers.
    struct Case {
        const char* what;
        void (*corrupt)(channel::Header&);
    };
    const Case cases[] = {
        {"mark",
         [](channel::Header& h) {
             auto f = h.fields();
             f.mark = 1;
             h.setFields(f);
         }},
        {"generation",
         [](channel::Header& h) {
             auto f = h.fields();
             f.generation = 7;
             h.setFields(f);
         }},
        {"capacity",
         [](channel::Header& h) {
             auto f = h.fields();
             // Tail and free are recomputed to agree with the fourfold capacity, so the sums
             // inside the header still add up. What remains to be noticed is that the section
             // itself is not that large.
             f.capacity *= 4;
             f.tail = f.capacity - f.used;
             f.free = f.tail;
             h.setFields(f);
         }},
        {"free",
         [](channel::Header& h) {
             auto f = h.fields();
             f.free += 1;
             h.setFields(f);
         }},
        {"offset",
         [](channel::Header& h) {
             auto b = h.block(0);
             // Lies 9 below 2 to the power of 64, so adding a size of 9 or more wraps round to a
             // small number. A bounds check that simply adds offset and size would let it pass.
             b.offset = ~0ull - 8;
             h.setBlock(0, b);
         }},
        {"size",
         [](channel::Header& h) {
             auto b = h.block(0);
             b.size = b.capacity + 1;
             h.setBlock(0, b);
         }},
        {"version",
         [](channel::Header& h) {
             auto b = h.block(0);
             b.version = -1;
             h.setBlock(0, b);
         }},
        {"entry",
         [](channel::Header& h) {
             auto p = h.participant(1);
             p.id = 'Z';
             h.setParticipant(1, p);
         }},
    };
    for (const Case& c : cases) {
        SetUp();
        // Opened while the header is still good, so the refusal expected below comes from the read
        // and not from opening.
        const auto other = openOther();
        ASSERT_TRUE(owner_->writeBlock(test::kBlockA, test::blockBytes(100, 1), false));
        channel::Header header = sharedHeader();
        c.corrupt(header);
        storeSharedHeader(header);
        std::vector<unsigned char> bytes;
        bool changed = false;
        EXPECT_FALSE(other->readBlock(test::kBlockA, bytes, changed)) << c.what;
        EXPECT_EQ(other->state(), SharedMemoryChannel::kFailed) << c.what;
    }
}

TEST_F(ChannelTest, PeerWritesTestReads) {
    test::HelperProcess writer = peer({"write", std::to_string(test::kBlockB), "5000", "9"});
    // Waiting for this line orders the two processes: the read below cannot start before the peer
    // has finished its write. The peer fills its block from the same size and seed as
    // blockBytes(5000, 9).
    ASSERT_EQ(writer.readLine(), "written");
    std::vector<unsigned char> bytes;
    bool changed = false;
    ASSERT_TRUE(owner_->readBlock(test::kBlockB, bytes, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(bytes, test::blockBytes(5000, 9));
    ASSERT_TRUE(owner_->readBlock(test::kBlockB, bytes, changed));
    EXPECT_FALSE(changed);
}

TEST_F(ChannelTest, PeerHoldsLock) {
    test::HelperProcess holder = peer({"hold"});
    ASSERT_EQ(holder.readLine(), "held");
    std::vector<unsigned char> bytes;
    bool changed = false;
    // The peer lives on and keeps the lock, so this write has to give up with error 10009. From
    // then on the channel counts as failed, and the two calls below must return within 20 ms
    // instead of waiting for the lock again.
    EXPECT_FALSE(owner_->writeBlock(test::kBlockA, test::blockBytes(10, 0), false));
    const ErrorRecord& error = currentErrorContext().top();
    EXPECT_EQ(error.code, 10009u);
    EXPECT_EQ(error.module, module::kRuntime);
    EXPECT_EQ(error.line, 234u);
    EXPECT_EQ(error.tag, traceTag("ShLo"));
    const auto start = Clock::now();
    EXPECT_FALSE(owner_->readBlock(test::kBlockA, bytes, changed));
    EXPECT_FALSE(owner_->hasSeen(test::kBlockA));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(20));
}

TEST_F(ChannelTest, PeerKilledHoldingLock) {
    test::HelperProcess holder = peer({"hold"});
    ASSERT_EQ(holder.readLine(), "held");
    holder.kill(SIGKILL);
    // Reaps the killed peer before the clock starts, so the measured time covers only taking over
    // the lock. A living holder makes the write fail, as in the test above; a dead one must not.
    holder.wait();
    const auto start = Clock::now();
    EXPECT_TRUE(owner_->writeBlock(test::kBlockA, test::blockBytes(10, 0), false));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));
}

// A writer that dies at a step leaves either the old version whole or a header that every
// later taker refuses; never torn bytes.
TEST_F(ChannelTest, PeerKilledMidWrite) {
    // Tells the peer at which step of its write to die, and whether the 1000 bytes written before
    // must survive that.
    struct Case {
        const char* step;
        std::uint64_t size; // of the peer's write over the 1000-byte block A
        bool oldVersionKept;
    };
    // The size chooses the path. 6 MiB exceeds the whole section, 4000 exceeds the 1000 bytes
    // reserved for A, and both leave the old copy alone until the header changes. 800 fits, so the
    // only copy is overwritten and cannot be kept.
    const Case cases[] = {
        {"copied", 6 << 20, true}, // growth: a new section, header not yet stored
        {"copied", 4000, true},    // moved to the free tail
        {"inplace", 800, false},   // rewritten where it is
    };
    for (const Case& c : cases) {
        SetUp();
        const auto reader = openOther();
        ASSERT_TRUE(owner_->writeBlock(test::kBlockA, test::blockBytes(1000, 1), false));
        test::HelperProcess writer =
            peer({"stop", c.step, std::to_string(test::kBlockA), std::to_string(c.size), "2"});
        const int status = writer.wait();
        // A peer that ended normally would have completed its write, and the expectations below
        // would then test nothing.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "died at the step";
        std::vector<unsigned char> bytes;
        bool changed = false;
        const bool read = reader->readBlock(test::kBlockA, bytes, changed);
        EXPECT_EQ(read, c.oldVersionKept) << c.step << " " << c.size;
        if (read) {
            EXPECT_EQ(bytes, test::blockBytes(1000, 1)) << c.step << " " << c.size;
        } else {
            EXPECT_EQ(reader->state(), SharedMemoryChannel::kFailed);
        }
        // A later writer replaces what the dead one left.
        if (c.oldVersionKept) {
            // Goes through the owner, so it also shows that the lock and the space left by the
            // dead writer can be used again. The in-place case is left out, as its header is
            // refused from now on.
            ASSERT_TRUE(owner_->writeBlock(test::kBlockA, test::blockBytes(c.size, 3), false));
            ASSERT_TRUE(reader->readBlock(test::kBlockA, bytes, changed));
            EXPECT_EQ(bytes, test::blockBytes(c.size, 3));
        }
    }
}

TEST_F(ChannelTest, PeerWritesGarbage) {
    // The seed goes to the peer and into the failure messages, so a failing round can be repeated
    // alone.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SetUp();
        const auto other = openOther();
        ASSERT_TRUE(owner_->writeBlock(test::kBlockA, test::blockBytes(300, 1), false));
        ASSERT_TRUE(owner_->writeBlock(kDeviceListBlockId, test::blockBytes(200, 2), false));
        test::HelperProcess vandal = peer({"garbage", std::to_string(seed)});
        ASSERT_EQ(vandal.readLine(), "done") << seed;
        const auto start = Clock::now();
        std::vector<unsigned char> bytes;
        bool changed = false;
        std::int32_t ms = 0;
        // Damage may or may not hit what this read needs, so both outcomes are accepted. Only a
        // read that claims new data is held to a limit, the 5 MiB of the section.
        if (other->readBlock(test::kBlockA, bytes, changed) && changed) {
            EXPECT_LE(bytes.size(), 5u << 20);
        }
        // The results of these calls are ignored on purpose. What counts is that they return
        // without a crash, leave no negative wait and together stay below one second; ms starts at
        // 0, so an estimate that fails without setting it passes.
        other->writeBlock(test::kBlockB, test::blockBytes(5000, 3), false);
        other->readBlock(kDeviceListBlockId, bytes, changed);
        other->estimateWait('G', ms);
        EXPECT_GE(ms, 0);
        other->setDone('T');
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000)) << seed;
        test::clearPendingError();
    }
}

} // namespace
} // namespace me
