#include "ui/gui_session.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

namespace me {
namespace {

bool guiIsUp() {
    return juce::MessageManager::getInstanceWithoutCreating() != nullptr;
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
        EXPECT_EQ(GuiSession::activeCount(), 2);
    }
    EXPECT_EQ(GuiSession::activeCount(), 0);
}

} // namespace
} // namespace me
