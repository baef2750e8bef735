/*
 * Checks how hostColourScheme turns the panel colour a host reports into a ColourScheme. Each test
 * programs or refuses the appearance service on its own Host and reads the scheme through a
 * command context. The pending error is cleared first because both tests end by asserting that it
 * is zero.
 */
#include "call_contexts.h"
#include "error_capture.h"
#include "host/colour_scheme.h"

#include <gtest/gtest.h>

namespace me {
namespace {

using namespace me::standin;
using test::clearPendingError;
using test::pendingErrorCode;

TEST(HostColourScheme, FollowsThePanelBrightness) {
    clearPendingError();
    Host host;
    const auto ctx = test::commandContext(host, abi::command::kUpdateParamUi);
    struct Case {
        std::uint16_t grey;
        bool dark;
    };
    for (const Case c : {Case{0x1000, true}, Case{0x8000, true}, Case{0xF0FF, false}}) {
        host.program<abi::slot::PanelColour>([&](std::uint16_t* rgb) {
            rgb[0] = rgb[1] = rgb[2] = c.grey;
            return 0;
        });
        const ColourScheme scheme = hostColourScheme(*ctx);
        EXPECT_EQ(scheme.dark, c.dark) << c.grey;
        // Channels go from 16 to 8 bits by dropping the low byte, not by rounding: 0xF0FF gives
        // 0xF0.
        EXPECT_EQ(scheme.background,
                  juce::Colour(std::uint8_t(c.grey >> 8), std::uint8_t(c.grey >> 8),
                               std::uint8_t(c.grey >> 8)));
    }
    // The service is there but its call fails, so the background must fall back to the fixed 50,
    // 50, 50.
    host.program<abi::slot::PanelColour>([](std::uint16_t*) { return -5; });
    EXPECT_EQ(hostColourScheme(*ctx).background, juce::Colour(50, 50, 50));
    EXPECT_EQ(pendingErrorCode(), 0u); // dropped
}

TEST(HostColourScheme, WithoutTheServiceIsTheMediumScheme) {
    clearPendingError();
    Host host;
    host.refuse(abi::service::kAppearance.id);
    const auto ctx = test::commandContext(host, abi::command::kUpdateParamUi);
    const ColourScheme scheme = hostColourScheme(*ctx);
    EXPECT_TRUE(scheme.dark);
    EXPECT_EQ(scheme.background, juce::Colour(50, 50, 50));
    EXPECT_EQ(scheme.accentDark, juce::Colour(84, 163, 246).darker(kAccentDarkenAmount));
    EXPECT_EQ(pendingErrorCode(), 0u);
}

} // namespace
} // namespace me
