/*
 * Checks in which order a signal calls its connected observers and what happens when connections
 * change, also in the middle of a notification. Each observer appends its name to a list that
 * notifyAll returns, so one comparison covers both who was called and in what order. Signal and
 * observer know each other, and whichever is destroyed first has to remove itself from the other.
 */
#include "runtime/threads/signal.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace me {
namespace {

struct Observer : SignalConnection {
    explicit Observer(std::string n) : name(std::move(n)) {}
    // Virtual, so that the derived observers below can change the connections while a notification
    // is running.
    virtual void onChange(std::vector<std::string>& calls) { calls.push_back(name); }
    std::string name;
};

std::vector<std::string> notifyAll(const Signal& signal) {
    std::vector<std::string> calls;
    signal.notify<Observer>([&](Observer& o) { o.onChange(calls); });
    return calls;
}

TEST(Signal, OrdersByPriorityThenNewestFirst) {
    Signal signal;
    Observer a("a2"), b("b0"), c("c2"), d("d0");
    signal.connect(a, 2);
    b.connectTo(signal, 0);
    signal.connect(c, 2);
    signal.connect(d, 0);
    // Lower priorities come first, and among equals the one connected last: d before b at 0, c
    // before a at 2.
    EXPECT_EQ(notifyAll(signal), (std::vector<std::string>{"d0", "b0", "c2", "a2"}));
    EXPECT_EQ(a.signal(), &signal);
}

TEST(Signal, ReconnectingKeepsOneEntryAtTheNewPriority) {
    Signal signal;
    Observer a("a"), b("b");
    signal.connect(a, 0);
    signal.connect(b, 1);
    // The entry moves from priority 0 to 5, so a now comes after b and is still called only once.
    signal.connect(a, 5);
    EXPECT_EQ(notifyAll(signal), (std::vector<std::string>{"b", "a"}));
}

TEST(Signal, DestroyingTheSignalFirstLeavesObserversUnconnected) {
    // Declared outside the block so that it outlives the signal.
    Observer a("a");
    {
        Signal signal;
        signal.connect(a, 0);
    }
    EXPECT_EQ(a.signal(), nullptr);
    // Destroying `a` afterwards touches no signal (checked by the sanitizers).
}

TEST(Signal, DestroyedObserverIsNoLongerCalled) {
    Signal signal;
    Observer a("a");
    signal.connect(a, 0);
    {
        Observer b("b");
        signal.connect(b, 0);
        EXPECT_EQ(signal.connections().size(), 2u);
    }
    EXPECT_EQ(notifyAll(signal), (std::vector<std::string>{"a"}));
    signal.disconnect(a);
    EXPECT_EQ(a.signal(), nullptr);
    EXPECT_TRUE(notifyAll(signal).empty());
}

// Removes another observer during its own call, when the notification has already begun but the
// victim's turn has not come.
struct Disconnector : Observer {
    Disconnector(Signal& s, Observer& v) : Observer("x"), signal(s), victim(v) {}
    void onChange(std::vector<std::string>& calls) override {
        calls.push_back(name);
        signal.disconnect(victim);
    }
    Signal& signal;
    Observer& victim;
};

TEST(Signal, AnObserverDisconnectedByAnEarlierOneIsSkipped) {
    Signal signal;
    Observer victim("v");
    Disconnector first(signal, victim);
    signal.connect(victim, 1);
    signal.connect(first, 0);
    EXPECT_EQ(notifyAll(signal), (std::vector<std::string>{"x"}));
    // The victim is connected again to show that a second notification skips it in the same way.
    signal.connect(victim, 1);
    EXPECT_EQ(notifyAll(signal), (std::vector<std::string>{"x"}));
}

// The victim's memory is gone when its turn on the copy comes (the sanitizers see any touch);
// an observer connected during the notification is not on the copy.
struct Destroyer : Observer {
    Destroyer(Signal& s, std::unique_ptr<Observer>& v, Observer& late)
        : Observer("d"), signal(s), victim(v), late(late) {}
    void onChange(std::vector<std::string>& calls) override {
        calls.push_back(name);
        victim.reset();
        signal.connect(late, 3);
    }
    Signal& signal;
    std::unique_ptr<Observer>& victim;
    Observer& late;
};

TEST(Signal, AnObserverDestroyedByAnEarlierOneIsNotCalled) {
    Signal signal;
    auto victim = std::make_unique<Observer>("v");
    Observer after("a"), late("l");
    Destroyer first(signal, victim, late);
    signal.connect(first, 0);
    signal.connect(*victim, 1);
    signal.connect(after, 2);
    // The victim at priority 1 is gone before its turn, and the late observer at 3 joined too late
    // for this round.
    EXPECT_EQ(notifyAll(signal), (std::vector<std::string>{"d", "a"}));
    // In this round the victim is already null and resetting it does nothing. The late observer is
    // connected once more while the notification runs, yet it is called exactly once.
    EXPECT_EQ(notifyAll(signal), (std::vector<std::string>{"d", "a", "l"}));
}

struct HookedSignal : Signal {
    // Connecting the extra observer runs this hook again with that observer as the argument. The
    // comparison ends the chain there; without it the calls would never stop.
    void onConnect(SignalConnection& connection) override {
        hooked.push_back(&connection);
        // The signal's lock is not held here: connecting another observer is fine.
        if (extra != nullptr && &connection != extra)
            connect(*extra, 9);
    }
    std::vector<SignalConnection*> hooked;
    SignalConnection* extra = nullptr;
};

TEST(Signal, OnConnectRunsAfterTheConnectionIsInserted) {
    HookedSignal signal;
    Observer a("a"), extra("e");
    signal.extra = &extra;
    signal.connect(a, 0);
    // The hook records its argument before it connects the extra one, so a stands first.
    EXPECT_EQ(signal.hooked, (std::vector<SignalConnection*>{&a, &extra}));
    EXPECT_EQ(notifyAll(signal), (std::vector<std::string>{"a", "e"}));
}

} // namespace
} // namespace me
