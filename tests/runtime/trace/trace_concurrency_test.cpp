#include "platform/spin_mutex.h"
#include "runtime/threads/signal.h"
#include "runtime/threads/worker_thread.h"
#include "runtime/trace/snapshot_registry.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/trace_scope.h"
#include "runtime/trace/traced_call.h"
#include "trace_inspect.h"
#include "wait_until.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace me {
namespace {

// What a reporter or stall monitor does: walk every registered buffer under the registry's
// lock and read entries, events and fields while the owners keep appending.
std::size_t walkRegistry() {
    std::size_t seen = 0;
    ScopedLock held;
    for (const ThreadTraceBuffer* buffer : ThreadTraceRegistry::instance().snapshot(held)) {
        (void)buffer->lastActivity();
        int texts = 0;
        buffer->forEachEntry([&](const TraceEntry& entry) {
            // The text of the newest steps, as a report has; the kinds of all of them.
            if (++texts <= 64) {
                std::string text;
                entry.event().writeText(text, true);
            }
            seen += entry.kind() == TraceEntryKind::kEnter ? 1 : 0;
            return true;
        });
        (void)buffer->innermostOpenScope();
    }
    return seen;
}

TEST(TraceConcurrency, WalkingTheRegistryWhileAThreadAppends100000Entries) {
    std::atomic<bool> done{false};
    std::atomic<bool> registered{false};
    std::thread writer([&] {
        runTraced(nullptr, [&] {
            registered = true;
            for (int i = 0; i < 50000; ++i) {
                TraceScope scope("CcA1");
                scope.addInt("Nr", i).addText("Tx", "some text");
            }
            // A crash report retags an entry that readers may be looking at.
            try {
                TraceScope scope("CcA2");
                throw 1;
            } catch (...) {
            }
            currentErrorContext().reportCrash(CrashKind::kException, ErrorCode{11001}, "x");
            currentErrorContext().clear();
            // Set before the buffer is released: that takes the registry lock, which the
            // walker below would otherwise take back again and again ahead of this thread.
            done = true;
        });
    });
    ASSERT_TRUE(test::waitUntil([&] { return registered.load(); }));
    std::size_t walks = 0;
    ASSERT_TRUE(test::waitUntil([&] {
        if (done)
            return true;
        walkRegistry();
        ++walks;
        return false;
    }));
    writer.join();
    EXPECT_GT(walks, 0u);
}

struct CountingListener : SnapshotListener {
    void onSnapshot(const TraceEvent& event, bool) override {
        std::string text;
        event.writeText(text, true);
        ++calls;
    }
    std::atomic<int> calls{0};
};

TEST(TraceConcurrency, ListenersConnectWhileOtherThreadsUpdateSnapshots) {
    SnapshotRegistry registry;
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    std::vector<std::thread> updaters;
    for (int t = 0; t < 3; ++t) {
        updaters.emplace_back([&, t] {
            const std::uint32_t tag = traceTag("CcB0") + static_cast<std::uint32_t>(t << 24);
            for (std::int32_t seq = 1; !stop; ++seq) {
                registry.update(tag, seq).addInt("St", seq);
                if (seq == 1)
                    ++started;
            }
        });
    }
    // Every tag has a snapshot before the first listener connects.
    ASSERT_TRUE(test::waitUntil([&] { return started >= 3; }));
    std::vector<std::unique_ptr<CountingListener>> listeners;
    for (int i = 0; i < 200; ++i) {
        listeners.push_back(std::make_unique<CountingListener>());
        registry.connect(*listeners.back());
        (void)registry.dump(";", true);
    }
    stop = true;
    for (std::thread& t : updaters)
        t.join();
    for (const auto& listener : listeners)
        EXPECT_GE(listener->calls.load(), 3); // at least the replay of the three tags
}

struct Noop : SignalConnection {
    void poke() { ++pokes; }
    std::atomic<int> pokes{0};
};

TEST(TraceConcurrency, SignalNotifiesWhileObserversConnectAndDisconnect) {
    // Observers outlive every notification (a notifier may still call one from its copy of
    // the list after it was disconnected), so the pool lives as long as the notifier.
    Signal signal;
    std::vector<Noop> pool(8);
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread notifier([&] {
        while (!stop || rounds == 0) {
            signal.notify<Noop>([](Noop& o) { o.poke(); });
            ++rounds;
        }
    });
    for (int i = 0; i < 20000; ++i) {
        Noop& o = pool[static_cast<std::size_t>(i) % pool.size()];
        if (o.signal() == nullptr)
            signal.connect(o, i % 3);
        else
            signal.disconnect(o);
    }
    stop = true;
    notifier.join();
    EXPECT_GT(rounds.load(), 0);
}

TEST(TraceConcurrency, LateTimedWorkerAndItsCallerWriteTracesOfTheirOwn) {
    std::atomic<bool> release{false};
    std::future<std::int32_t> future;
    runTraced(nullptr, [&] {
        TraceScope scope("CcC1");
        const bool finished = WorkerThread::runWithTimeout(
            "late",
            [&] {
                ASSERT_TRUE(test::waitUntil([&] { return release.load(); }));
                for (int i = 0; i < 1000; ++i) {
                    TraceScope inner("CcC2");
                    inner.addInt("Nr", i);
                }
            },
            5, future);
        EXPECT_FALSE(finished);
        release = true;
        for (int i = 0; i < 1000; ++i) {
            TraceScope mine("CcC3");
            walkRegistry();
        }
    });
    ASSERT_TRUE(test::waitUntilReady(future));
    EXPECT_EQ(future.get(), 0);
}

TEST(SpinMutexConcurrency, ExcludesOtherThreads) {
    SpinMutex mutex;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                ScopedLock held = mutex.lock();
                ++counter;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
}

} // namespace
} // namespace me
