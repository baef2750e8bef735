#pragma once

#include "ui/owner_windows.h"

#include <juce_core/juce_core.h>

namespace me {

class CallContext;
class PluginLookAndFeel;

// The effect instance as its windows see it.
class WindowEffect {
public:
    virtual ~WindowEffect() = default;
    // Called with the caller's context before a problem report is taken.
    virtual void prepareProblemReport(CallContext& context) = 0;
    // The host window the effect's dialogs run over in this call.
    virtual OwnerInfo ownerInfo(CallContext& context) = 0;
    virtual juce::String effectName() const = 0;
    virtual juce::String supportBaseAddress() const = 0;
    virtual PluginLookAndFeel& lookAndFeel() = 0;
};

} // namespace me
