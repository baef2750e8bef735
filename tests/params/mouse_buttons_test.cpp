/*
 * Checks that the right button counts as primary once the buttons are swapped and the left one
 * then stops counting, and that the system source answers with no swap and no press when there is
 * no window.
 */
#include "params/mouse_buttons.h"

#include <gtest/gtest.h>

namespace me {
namespace {

TEST(MouseButtons, ThePrimaryButtonFollowsTheSwap) {
    SettableMouseButtons buttons;
    buttons.setRight(true);
    EXPECT_FALSE(isPrimaryMouseButtonDown(buttons));
    buttons.setSwapped(true);
    EXPECT_TRUE(isPrimaryMouseButtonDown(buttons));
    buttons.setRight(false);
    buttons.setLeft(true);
    EXPECT_FALSE(isPrimaryMouseButtonDown(buttons));
}

TEST(MouseButtons, TheSystemSourceAnswersWithoutAWindow) {
    EXPECT_FALSE(systemMouseButtons().buttonsSwapped());
    EXPECT_FALSE(isPrimaryMouseButtonDown(systemMouseButtons()));
}

} // namespace
} // namespace me
