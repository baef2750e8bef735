#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace me {

// The host window a plug-in window runs over, and what to centre it on. Either may be null.
struct OwnerInfo {
    void* nativeHandle = nullptr;
    juce::Component* centreOn = nullptr;
};

// What the windowing system lets a modal window do to the host's window.
class OwnerWindows {
public:
    virtual ~OwnerWindows() = default;
    virtual void setEnabled(void* owner, bool enabled) = 0;
    // Makes the frame a window of the owner's (on top of it, minimised with it).
    virtual void setOwner(juce::Component& frame, void* owner) = 0;
    virtual void bringToForeground(void* owner) = 0;
};

// The process's implementation; tests put their own in its place (null restores the system's).
OwnerWindows& ownerWindows();
void setOwnerWindows(OwnerWindows* windows);

} // namespace me
