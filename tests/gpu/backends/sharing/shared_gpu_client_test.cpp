/*
 * Checks what a SharedGpuClient hands out from the shared device list and how a SharedChannelUser
 * reads the blocks of a session. For the device tests, ownerOptions replaces the enumeration by
 * one that fills the cache with chosen OpenCL and CUDA devices; starting a client and picking from
 * it then takes these through the channel. The block tests use a small task that publishes block A
 * or nothing. Errors raised on the way stay pending until a test takes them, so tests that expect
 * none check for that as well.
 */
#include "channel_test_options.h"
#include "devices/fake_backend.h"
#include "error_capture.h"
#include "gpu/backends/devices/gpu_device.h"
#include "gpu/backends/opencl/opencl_device.h"
#include "gpu/backends/opencl/opencl_device_record.h"
#include "gpu/backends/sharing/shared_channel_user.h"
#include "gpu/backends/sharing/shared_gpu_client.h"
#include "host/call_context.h"
#include "host/host_abi.h"
#include "platform/process.h"

#include <array>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace me {
namespace {

// The counter gives each call a channel of its own, so a case in a loop does not meet the blocks
// and states that the case before it left under the same names.
std::string uniqueStem() {
    static int counter = 0;
    return "c" + std::to_string(platform::processId()) + "-" + std::to_string(++counter);
}

struct Error {
    std::uint32_t code, detail, line;
    friend bool operator==(const Error&, const Error&) = default;
};

// Copies the fields before clearing, because top is a reference into the error context that is
// about to be reset. The tag is compared only when an error is really pending.
Error takeError() {
    const ErrorRecord& top = currentErrorContext().top();
    const Error error{top.code, top.detail, top.line};
    if (!top.clear) {
        EXPECT_EQ(top.tag, traceTag("GPES"));
    }
    test::clearPendingError();
    return error;
}

// Returns a copy, which outlives the temporary pointer of a call such as
// statusOf(client.pickDevice()).
PackedStatus statusOf(const std::shared_ptr<GpuDevice>& device) {
    return device->status;
}

// What the owner's enumeration finds: an OpenCL and a CUDA device with the given statuses
// (ok: usable), each with a record under its key.
struct FoundDevices {
    // An empty optional means that no device of that framework is found, which differs from a
    // device found with a bad status.
    std::optional<PackedStatus> openCl, cuda;

    void fill(DeviceCache& cache) const {
        if (openCl) {
            const DeviceKey key{0, kFrameworkOpenCl, 1};
            cache.openClRecords.add(makeOpenClRecord(key));
            auto device = std::make_shared<OpenClDevice>(*openCl);
            device->key = key;
            cache.openClDevices.push_back(device);
        }
        if (cuda) {
            auto record = test::fakeRecord(3, 1);
            cache.cudaRecords.add(record);
            auto device = std::make_shared<test::FakeDevice>(*cuda);
            // Takes the key from the record itself, so that device and record are sure to match.
            device->key = record->key;
            cache.cudaDevices.push_back(device);
        }
    }
};

// The lambda keeps its own copy of found: the enumeration runs later, when the caller's temporary
// is gone.
ChannelOptions ownerOptions(const std::string& stem, FoundDevices found) {
    ChannelOptions options = test::channelTestOptions(stem, 2);
    options.enumerate = [found](DeviceCache& cache) { found.fill(cache); };
    return options;
}

// CUDA comes before OpenCL, but a usable device of either beats an unusable one. With nothing
// usable the same order decides: in the third case the caller gets the CUDA device with
// {kNotOpenable, 4}, not the OpenCL one with kNotOpened. With no device at all the result is still
// an object, of framework kFrameworkNone, that carries the reason as its status.
TEST(SharedGpuClient, PicksTheFirstUsableDeviceCudaFirstThenTheFirstUnusable) {
    const test::FakeCudaRow cudaRow;
    const PackedStatus unusable{device_status::kNotOpenable, 4};
    struct Case {
        const char* what;
        FoundDevices found;
        std::int32_t framework;
        PackedStatus status;
    };
    const Case cases[] = {
        {"both usable", {PackedStatus{}, PackedStatus{}}, kFrameworkCuda, {}},
        {"only OpenCL usable", {PackedStatus{}, unusable}, kFrameworkOpenCl, {}},
        {"only unusable",
         {PackedStatus{device_status::kNotOpened, 0}, unusable},
         kFrameworkCuda,
         unusable},
        {"none", {}, kFrameworkNone, {device_status::kNoSharedDevice, 0}},
    };
    for (const Case& c : cases) {
        SharedMemoryChannel channel(ownerOptions(uniqueStem(), c.found));
        SharedGpuClient client(channel);
        client.start();
        const std::shared_ptr<GpuDevice> device = client.pickDevice();
        EXPECT_EQ(device->framework, c.framework) << c.what;
        EXPECT_EQ(statusOf(device), c.status) << c.what;
        EXPECT_EQ(test::pendingErrorCode(), 0u) << c.what;
        if (c.framework != kFrameworkNone) {
            // Compares pointers, not contents: an unchanged list must not be built anew.
            EXPECT_EQ(client.pickDevice(), device) << c.what << ": nothing new, the same list";
        }
        // This choice admits only OpenCL. It passes over the usable CUDA device of the first case,
        // and in the third it returns the OpenCL device although that is unusable.
        EXPECT_EQ(client.pickDeviceWith({1, 0, 0})->framework,
                  c.found.openCl ? kFrameworkOpenCl : kFrameworkNone)
            << c.what;
    }
}

// Each client keeps the versions it read: of two clients of one module, built before either
// refreshes, both read the list.
TEST(SharedGpuClient, EveryClientOfAModuleReadsTheList) {
    SharedMemoryChannel channel(ownerOptions(uniqueStem(), {PackedStatus{}, std::nullopt}));
    // If the versions read were kept per channel, the second client would find nothing new and
    // stay without a list.
    SharedGpuClient first(channel), second(channel);
    first.start();
    second.start();
    EXPECT_TRUE(first.pickDevice()->usable());
    EXPECT_TRUE(second.pickDevice()->usable());
    EXPECT_EQ(first.pickDevice(), first.pickDevice());
}

TEST(SharedGpuClient, AListThatIsLateAndThenNeverCameLeavesOnePairPerReason) {
    const std::string stem = uniqueStem();
    SharedMemoryChannel owner(test::channelTestOptions(stem, 2));
    // Registered by hand, because no client is made on the owner's channel here.
    owner.registerSpec(kDeviceListSession);
    ASSERT_TRUE(owner.open());
    // Announces an enumeration that nobody carries out: the other module sees work in progress,
    // and the list does not come.
    owner.setRunning('G');
    ChannelOptions options = test::channelTestOptions(stem, 3);
    // 54950 ms of the 55000 ms budget have passed: the estimate is 50 ms.
    options.wallClockMs = [clock = options.wallClockMs] { return clock() + 54950; };
    SharedMemoryChannel channel(options);
    SharedGpuClient client(channel);
    client.start();

    // The first pick waits out the 50 ms and answers with kSharedListLate; the picks after it find
    // the time used up and report a different error.
    EXPECT_EQ(statusOf(client.pickDevice()), (PackedStatus{device_status::kSharedListLate, 0}));
    EXPECT_EQ(takeError(), (Error{10002, kNoDetail, 50}));
    // Three more failing picks raise an error each time, yet together they add just one more
    // device to each list, as the expected codes below show.
    for (int i = 0; i < 3; ++i) {
        client.pickDevice();
        EXPECT_EQ(takeError(), (Error{10005, 101, 46}));
    }
    // Keeps the order of the list, so the comparison also checks that the late entry comes before
    // the unavailable one.
    const auto codes = [](const DeviceList& devices) {
        std::vector<std::int32_t> found;
        for (const auto& device : devices)
            found.push_back(device->status.code);
        return found;
    };
    const std::vector<std::int32_t> expected{device_status::kSharedListLate,
                                             device_status::kSharedListUnavailable};
    EXPECT_EQ(codes(client.cache().openClDevices), expected);
    EXPECT_EQ(codes(client.cache().cudaDevices), expected);
    EXPECT_EQ(client.query(SharedChannelUser::kAllBlocks, true, nullptr),
              (QueryResult{QueryResult::kFailed, 0, 101}));
}

TEST(SharedGpuClient, DeviceForHostReadsTheIndexOnlyFromACallback) {
    const test::FakeCudaRow cudaRow;
    // The owner finds no devices, so the CUDA device bound below cannot come from the shared list.
    SharedMemoryChannel channel(ownerOptions(uniqueStem(), {}));
    SharedGpuClient client(channel);
    client.start();
    // Zeroed memory in the host's layout; only the field that the call needs is filled in, here
    // and in effectRef.
    std::array<unsigned char, abi::gpu_device::kSize> hostDevice{};
    abi::store<std::int32_t>(hostDevice.data(), abi::gpu_device::kFramework,
                             abi::gpu_device::kHostCuda);
    std::array<unsigned char, abi::effect_ref::kSize> effectRef{};
    abi::store<std::uint32_t>(effectRef.data(), abi::effect_ref::kDeviceIndex, 5);

    // With the effect reference at hand, the index 5 stored there becomes the index in the
    // device's key.
    CallContext callback(CallContext::kCallback, effectRef.data());
    const std::shared_ptr<GpuDevice> bound = client.deviceForHost(callback, hostDevice.data());
    EXPECT_EQ(bound->framework, kFrameworkCuda);
    EXPECT_EQ(bound->key.index, 5);

    // The same host device without an effect reference: there is no index to read, so the answer
    // is an unusable device whose detail names the host's framework.
    CallContext command(0, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(statusOf(client.deviceForHost(command, hostDevice.data())),
              (PackedStatus{device_status::kHostFrameworkUnknown, abi::gpu_device::kHostCuda}));
    EXPECT_EQ(test::pendingErrorCode(), 0u);
}

// Publishes block A and closes, or closes having written nothing.
class BlockTask final : public ChannelTask {
public:
    explicit BlockTask(bool publish) : ChannelTask("TsBl"), publish_(publish) {}
    // Closes in both cases, so without publishing the session still ends as done and a later
    // failure must come from reading the block.
    void run(ChannelSession& session) override {
        if (publish_) {
            BlobWriter writer(test::kBlockA);
            writer.writeValue64(7);
            session.request(writer);
        }
        session.close();
    }

private:
    bool publish_;
};

// Notes the id of each block reported as changed, so a test can tell a block that was merely
// looked at from one whose new content was delivered.
class RecordingUser final : public SharedChannelUser {
public:
    RecordingUser(SharedMemoryChannel& channel, bool publish)
        : SharedChannelUser(channel, std::make_shared<BlockTask>(publish), test::kTestSession) {}
    std::vector<std::int32_t> changedBlocks;

private:
    void onBlockChanged(BlobReader& reader, ChangeSet*) override {
        changedBlocks.push_back(reader.blockId());
    }
};

// Repeats a pending query up to 5000 times with 1 ms between tries, then returns whatever came
// last, so a result that stays pending fails the caller's comparison. All tries add to the same
// change set; as its ids form a set, repeats leave no duplicates.
QueryResult queryUntilDone(SharedChannelUser& user, std::int32_t blockId, ChangeSet* changes) {
    QueryResult result = user.query(blockId, true, changes);
    for (int i = 0; i < 5000 && result.result == QueryResult::kPending; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        result = user.query(blockId, true, changes);
    }
    return result;
}

TEST(SharedChannelUser, ReadsTheAskedBlockOrAllUpToTheFirstUnreadable) {
    SharedMemoryChannel channel(test::channelTestOptions(uniqueStem(), 2));
    RecordingUser user(channel, true);
    user.start();
    ChangeSet changes;
    EXPECT_EQ(queryUntilDone(user, test::kBlockA, &changes),
              (QueryResult{QueryResult::kReady, 1, 0}));
    EXPECT_TRUE(changes.changed);
    EXPECT_EQ(changes.ids, (std::set<std::int32_t>{test::kBlockA}));
    EXPECT_TRUE(user.hasSeen(test::kBlockA));
    // Then nothing changed; block B was never written.
    ChangeSet again;
    EXPECT_EQ(user.query(SharedChannelUser::kAllBlocks, false, &again),
              (QueryResult{QueryResult::kReady, 1, 0}));
    EXPECT_FALSE(again.changed);
    // The ids tell which blocks were looked at, not which changed: A is unchanged and B was tried
    // without success. The query is still ready, as A could be read.
    EXPECT_EQ(again.ids, (std::set<std::int32_t>{test::kBlockA, test::kBlockB}));
    // Two queries looked at A, but its content was delivered once.
    EXPECT_EQ(user.changedBlocks, (std::vector<std::int32_t>{test::kBlockA}));

    // Nothing was ever written: the first block cannot be read and the second is not tried.
    SharedMemoryChannel empty(test::channelTestOptions(uniqueStem(), 2));
    RecordingUser nothing(empty, false);
    nothing.start();
    ChangeSet looked;
    EXPECT_EQ(queryUntilDone(nothing, SharedChannelUser::kAllBlocks, &looked),
              (QueryResult{QueryResult::kFailed, 0, SharedChannelUser::kBlockUnreadable}));
    // B is missing here, unlike above, because the round stopped at A.
    EXPECT_EQ(looked.ids, (std::set<std::int32_t>{test::kBlockA}));
}

TEST(SharedChannelUser, TheFirstFailureStays) {
    // The owner semaphore could not be made: the session closes with 202 and the channel
    // cannot open, which would say 100.
    SharedMemoryChannel channel(test::channelTestOptions(uniqueStem(), 1));
    RecordingUser user(channel, true);
    // The code is there right after construction, before start() is called.
    EXPECT_EQ(user.statusCode(), ChannelSession::kOwnerUnavailable);
    user.start();
    // A later failure with another code, which must not replace the first.
    user.setFailed(SharedChannelUser::kBlockUnreadable);
    EXPECT_EQ(user.query(test::kBlockA, false, nullptr),
              (QueryResult{QueryResult::kFailed, 0, ChannelSession::kOwnerUnavailable}));
}

} // namespace
} // namespace me
