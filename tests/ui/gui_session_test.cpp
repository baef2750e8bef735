/*
 * Checks the counted shares that keep the JUCE framework running. The first GuiSession starts it,
 * the last one to end shuts it down, and a BusyCursorScope holds a share of its own. The count,
 * the default look and feel and the busy state are process-wide, so a test has to give back its
 * shares before the next one begins.
 */
#include "ui/gui_session.h"
#include "ui/plugin_look_and_feel.h"

#include <gtest/gtest.h>
#include <thread>

#include <juce_gui_basics/juce_gui_basics.h>

namespace me {
namespace {

// getInstance() would create the manager and so change the answer; this call only looks.
bool guiIsUp() {
    return juce::MessageManager::getInstanceWithoutCreating() != nullptr;
}

juce::LookAndFeel* defaultLookAndFeel() {
    return &juce::LookAndFeel::getDefaultLookAndFeel();
}

TEST(GuiSession, TheFirstShareStartsAndTheLastEndsTheFramework) {
    ASSERT_FALSE(guiIsUp());
    {
        GuiSession outer;
        EXPECT_TRUE(guiIsUp());
        auto inner = std::make_unique<GuiSession>();
        EXPECT_EQ(GuiSession::activeCount(), 2);
        outer.release();
        outer.release(); // ends once
        EXPECT_EQ(GuiSession::activeCount(), 1);
        EXPECT_TRUE(guiIsUp());
        shutdownGuiWhenUnused(); // a share is alive: nothing happens
        EXPECT_TRUE(guiIsUp());
        inner.reset();
        EXPECT_FALSE(guiIsUp());
    }
    EXPECT_EQ(GuiSession::activeCount(), 0);
}

TEST(GuiSession, ALookAndFeelStaysTheDefaultUntilTheLastShareEnds) {
    PluginLookAndFeel lookAndFeel(1);
    GuiSession plain;
    auto styled = std::make_unique<GuiSession>(&lookAndFeel);
    EXPECT_EQ(defaultLookAndFeel(), &lookAndFeel);
    styled.reset();
    EXPECT_EQ(defaultLookAndFeel(), &lookAndFeel);
    plain.release();
    // A restarted framework must not bring back the look and feel of the ended run.
    GuiSession next;
    EXPECT_NE(defaultLookAndFeel(), &lookAndFeel);
}

TEST(GuiSession, AShareOnAnotherThreadPostsTheChangeInsteadOfWaitingForTheMessageThread) {
    PluginLookAndFeel lookAndFeel(1);
    GuiSession here; // this thread is the message thread, and does not dispatch while it waits
    std::unique_ptr<GuiSession> there;
    // join() blocks the thread that would dispatch, so a constructor waiting for it would hang
    // here.
    std::thread([&] { there = std::make_unique<GuiSession>(&lookAndFeel); }).join();
    EXPECT_NE(defaultLookAndFeel(), &lookAndFeel);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(defaultLookAndFeel(), &lookAndFeel);
    std::thread([&] { there.reset(); }).join();
}

TEST(BusyCursorScope, CountsOnlyBusyScopes) {
    {
        BusyCursorScope idle(false);
        EXPECT_FALSE(BusyCursorScope::isBusy());
        auto first = std::make_unique<BusyCursorScope>(true);
        BusyCursorScope second(true);
        EXPECT_TRUE(BusyCursorScope::isBusy());
        first.reset(); // in whichever order they end
        EXPECT_TRUE(BusyCursorScope::isBusy());
        second.endBusy();
        EXPECT_FALSE(BusyCursorScope::isBusy());
        // idle was never busy and second has stopped being busy, yet each keeps its share until it
        // is destroyed.
        EXPECT_EQ(GuiSession::activeCount(), 2);
    }
    EXPECT_EQ(GuiSession::activeCount(), 0);
}

} // namespace
} // namespace me
