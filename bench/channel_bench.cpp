// The channel's costs against a futex round trip to a peer process (two waits, two wakes),
// measured in the same run: the render lock passed to the peer and back, a 4 KiB device list
// written and read by a second module, and a read of a 1 MiB block with nothing new.
#include "channel_test_options.h"
#include "gpu/backends/sharing/channel_server.h"
#include "gpu/backends/sharing/shared_memory_channel.h"
#include "helper_process.h"
#include "platform/object_file.h"
#include "platform/process.h"
#include "recycled_trace.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace me {
namespace {

using Clock = std::chrono::steady_clock;

std::string stem(const char* what) {
    return "b" + std::to_string(platform::processId()) + "-" + what;
}

// The word this process and the ping-pong peer hand back and forth: odd is the peer's turn.
class PingPong {
public:
    explicit PingPong(const std::string& name) : peer_({ME_CHANNEL_PEER, name, "pingpong"}) {
        peer_.readLine();
        section_.create("ch-" + name + "-PP", 4);
    }
    ~PingPong() {
        value().store(0xFFFFFFFFu);
        platform::wakeSharedWord(word());
    }
    // Hands the turn to the peer and waits until it hands it back.
    void roundTrip() {
        const std::uint32_t mine = value().load() + 1;
        value().store(mine);
        platform::wakeSharedWord(word());
        waitWhile(mine);
    }
    // Hands the turn over without waiting; waitForReturn() waits for it.
    std::uint32_t handOver() {
        const std::uint32_t mine = value().load() + 1;
        value().store(mine);
        platform::wakeSharedWord(word());
        return mine;
    }
    void waitWhile(std::uint32_t seen) {
        while (value().load() == seen)
            platform::waitOnSharedWord(word(), seen, 1000);
    }

private:
    std::uint32_t* word() { return reinterpret_cast<std::uint32_t*>(section_.view()); }
    std::atomic_ref<std::uint32_t> value() { return std::atomic_ref<std::uint32_t>(*word()); }

    test::HelperProcess peer_;
    SharedSection section_;
};

// The floor: the median of many round trips, in ns, measured once per run.
double floorNs() {
    static const double floor = [] {
        PingPong pingPong(stem("floor"));
        for (int i = 0; i < 1000; ++i) // the peer's start and cold caches do not count
            pingPong.roundTrip();
        std::vector<double> samples;
        for (int i = 0; i < 10000; ++i) {
            const auto start = Clock::now();
            pingPong.roundTrip();
            samples.push_back(
                std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        }
        std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
        return samples[samples.size() / 2];
    }();
    return floor;
}

void reportAgainstFloor(benchmark::State& state, double goal) {
    const double perIteration = state.counters["ns"].value;
    state.counters["floor_ns"] = floorNs();
    state.counters["ratio"] = perIteration / floorNs();
    state.counters["goal"] = goal;
}

// Times each iteration; the counter "ns" is the median, which a shared machine's scheduling
// hiccups do not move, and the floor is taken the same way.
template <typename Body>
void timed(benchmark::State& state, Body body) {
    std::vector<double> samples;
    samples.reserve(1 << 16);
    for (auto _ : state) {
        const auto start = Clock::now();
        body();
        samples.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    state.counters["ns"] = samples.empty() ? 0 : samples[samples.size() / 2];
}

void BM_FutexRoundTrip(benchmark::State& state) {
    PingPong pingPong(stem("futex"));
    timed(state, [&] { pingPong.roundTrip(); });
    reportAgainstFloor(state, 1);
}
BENCHMARK(BM_FutexRoundTrip)->UseRealTime();

// Release, the peer takes and releases, take again. The peer waits for its turn on the word,
// then for the lock; it hands the turn back while it holds the lock.
void BM_RenderLockAcrossProcesses(benchmark::State& state) {
    const std::string name = stem("render");
    const ChannelOptions options = test::channelTestOptions(name, 2);
    test::HelperProcess peer({ME_CHANNEL_PEER, name, "renderturns"});
    peer.readLine();
    SharedSection section;
    section.create("ch-" + name + "-PP", 4);
    auto* word = reinterpret_cast<std::uint32_t*>(section.view());
    const std::atomic_ref<std::uint32_t> value(*word);
    ChannelServer server(options);
    RecycledTrace trace(state, 256);
    ScopedLock held;
    server.requestLoop(held);
    timed(state, [&] {
        const std::uint32_t mine = value.load() + 1;
        value.store(mine);
        platform::wakeSharedWord(word);
        held.release();
        while (value.load() == mine)
            platform::waitOnSharedWord(word, mine, 1000);
        server.requestLoop(held);
        trace.step();
    });
    held.release();
    value.store(0xFFFFFFFFu);
    platform::wakeSharedWord(word);
    reportAgainstFloor(state, 4);
}
BENCHMARK(BM_RenderLockAcrossProcesses)->UseRealTime();

struct TwoModules {
    explicit TwoModules(const std::string& name)
        : writer(test::channelTestOptions(name, 2)), reader(test::channelTestOptions(name, 3)) {
        for (SharedMemoryChannel* channel : {&writer, &reader}) {
            channel->registerSpec(kDeviceListSession);
            channel->open();
        }
    }
    SharedMemoryChannel writer, reader;
};

void BM_WriteAndChangedRead4KiB(benchmark::State& state) {
    TwoModules modules(stem("write"));
    const std::vector<unsigned char> list = test::blockBytes(4096, 1);
    std::vector<unsigned char> bytes;
    bool changed = false;
    RecycledTrace trace(state, 256);
    timed(state, [&] {
        modules.writer.writeBlock(kDeviceListBlockId, list, false);
        modules.reader.readBlock(kDeviceListBlockId, bytes, changed);
        trace.step();
    });
    if (!changed || bytes != list)
        state.SkipWithError("the reader did not get the block");
    reportAgainstFloor(state, 2);
}
BENCHMARK(BM_WriteAndChangedRead4KiB)->UseRealTime();

void BM_UnchangedRead1MiB(benchmark::State& state) {
    TwoModules modules(stem("read"));
    modules.writer.writeBlock(kDeviceListBlockId, test::blockBytes(1 << 20, 2), false);
    std::vector<unsigned char> bytes;
    bool changed = false;
    modules.reader.readBlock(kDeviceListBlockId, bytes, changed);
    RecycledTrace trace(state, 256);
    timed(state, [&] {
        modules.reader.readBlock(kDeviceListBlockId, bytes, changed);
        trace.step();
    });
    if (changed)
        state.SkipWithError("nothing was new");
    reportAgainstFloor(state, 0.5);
}
BENCHMARK(BM_UnchangedRead1MiB)->UseRealTime();

} // namespace
} // namespace me
