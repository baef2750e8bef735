#pragma once

#include "ui/gui_session.h"
#include "ui/owner_windows.h"

#include <cstdint>
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace me {

class PluginLookAndFeel;
class WindowFrame;

// How often a frame checks whether it can give its focus target the focus, and how often it
// marks the thread's trace as alive while its modal loop holds a host call (below the stall
// monitor's limit).
struct WindowTimings {
    int focusCheckMs;
    int traceTouchMs;
};
WindowTimings windowTimings();
void setWindowTimings(WindowTimings timings);

// A plug-in window: this component is the content of a modal frame owned by the host's
// window. The modal loop runs on the thread that constructs the window, which becomes the
// framework's message thread; one thread at a time runs windows, and a window constructed on
// another thread while they run never shows: runModal gives its close result at once.
class Window : public juce::Component {
public:
    // Kinds: two letters, the first in the lowest byte.
    static constexpr std::int32_t kMessageBox = 25933;    // "Me"
    static constexpr std::int32_t kProblemReport = 29253; // "Er"

    Window(std::int32_t kind, PluginLookAndFeel& lookAndFeel, const juce::String& title,
           juce::Component* focusTarget);
    ~Window() override;

    void setCloseHandler(std::function<void()> handler);
    void setFocusTarget(juce::Component* target);
    // Ends the modal loop with this result.
    void close(int result);
    // Null once the framework has deleted the frame (after the loop) or when it never showed.
    WindowFrame* frame() const;

    int runModal(OwnerInfo owner);
    // Over another plug-in window (a message box over a dialog).
    int runModalOver(juce::Component& component);

    std::int32_t kind() const { return kind_; }
    PluginLookAndFeel& lookAndFeel() const { return lookAndFeel_; }
    const OwnerInfo& owner() const { return owner_; }
    // The result of a close from the frame when the window has no other, and of a window
    // that never showed.
    int closeResult() const { return closeResult_; }

protected:
    virtual void aboutToShow() {}
    virtual void modalFinished(int) {}
    void setCloseResult(int result) { closeResult_ = result; }

private:
    class ThreadClaim;

    PluginLookAndFeel& lookAndFeel_;
    OwnerInfo owner_;
    std::int32_t kind_;
    std::unique_ptr<ThreadClaim> claim_;
    GuiSession session_;
    juce::String title_;
    juce::Component::SafePointer<WindowFrame> frame_;
    std::function<void()> closeHandler_;
    int closeResult_ = 0;
};

// The framework window around a Window's content.
class WindowFrame : public juce::DialogWindow,
                    private juce::ComponentListener,
                    private juce::MultiTimer {
public:
    static constexpr int kFocusTimer = 0;
    static constexpr int kTraceTimer = 1;

    WindowFrame(const juce::String& title, juce::Colour background, juce::Component* focusTarget,
                juce::Component* window, std::function<void()>* closeHandler);
    ~WindowFrame() override;

    // Shows the content modally over the owner until it closes; the frame deletes itself.
    int runModal(juce::Component& content, OwnerInfo owner);
    void applyIcon();
    void setFocusTarget(juce::Component* target) { focusTarget_ = target; }
    juce::Component* focusTarget() const { return focusTarget_; }

    void closeButtonPressed() override;
    void userTriedToCloseWindow() override;
    bool escapeKeyPressed() override;
    int getDesktopWindowStyleFlags() const override;

private:
    void requestClose();
    void componentVisibilityChanged(juce::Component& component) override;
    void timerCallback(int timerId) override;

    juce::Component* focusTarget_;
    juce::Component* window_;
    std::function<void()>* closeHandler_;
};

// The plug-in's window icon, decoded once from the library's data.
const juce::Image& windowIcon();
// The top-level native window of a component, and the component to centre on.
OwnerInfo ownerInfoFor(juce::Component& component);
// Enables the owner again and brings it to the foreground.
void restoreOwnerWindow(void* nativeHandle);

} // namespace me
