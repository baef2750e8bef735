#include "gui_test_support.h"

// Every GUI test of this executable may make windows.
[[maybe_unused]] static auto* const kGuiEnvironment =
    ::testing::AddGlobalTestEnvironment(new me::test::GuiTestEnvironment);
