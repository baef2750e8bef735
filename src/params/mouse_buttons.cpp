#include "params/mouse_buttons.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace me {

namespace {

class FrameworkMouseButtons final : public MouseButtonSource {
public:
    bool buttonsSwapped() const override { return false; }
    // Without a window of ours the framework answers the last state it tracked, and asks the
    // X server once one exists.
    bool isLeftDown() const override {
        return juce::ComponentPeer::getCurrentModifiersRealtime().isLeftButtonDown();
    }
    bool isRightDown() const override {
        return juce::ComponentPeer::getCurrentModifiersRealtime().isRightButtonDown();
    }
};

} // namespace

bool isPrimaryMouseButtonDown(const MouseButtonSource& source) {
    return source.buttonsSwapped() ? source.isRightDown() : source.isLeftDown();
}

MouseButtonSource& systemMouseButtons() {
    static FrameworkMouseButtons buttons;
    return buttons;
}

} // namespace me
