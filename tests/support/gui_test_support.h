#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

namespace me::test {

// Interns every X atom the framework looks up only if it exists, so windows can be made on a
// display without a window manager (Xvfb run with -noreset keeps them).
class GuiTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
};

// Scripted steps that run inside the next modal loop of the calling thread: each is posted to
// the message queue before runModal, and acts on the modal component of its moment.
namespace scripted {

// Runs fn inside the loop, once a modal component is up.
void schedule(std::function<void(juce::Component& modal)> fn);
// Runs fn once the modal component is one that ready accepts (a box over a dialog, say).
void scheduleWhen(std::function<bool(juce::Component& modal)> ready,
                  std::function<void(juce::Component& modal)> fn);
// The content of a modal frame, when it is of type T.
template <typename T>
T* contentOf(juce::Component& modal) {
    auto* frame = dynamic_cast<juce::ResizableWindow*>(&modal);
    return frame != nullptr ? dynamic_cast<T*>(frame->getContentComponent()) : nullptr;
}
// Clicks the n-th visible button of the modal component (in child order, depth first).
void clickButton(int index);
// Types text into the focused text editor of the modal component.
void typeText(const juce::String& text);
// Sends a key press to the focused component of the modal component, or to the frame.
void pressKey(int keyCode);
// Presses the frame's close button.
void closeFrame();

// Every visible button under a component, depth first.
std::vector<juce::Button*> buttonsOf(juce::Component& root);
// The key to a component: through its peer, as a real key press goes.
void sendKey(juce::Component& window, const juce::KeyPress& key);

} // namespace scripted

// Writes a snapshot of the component as build/screenshots/<name>.png; returns the path.
std::string writeScreenshot(juce::Component& component, const std::string& name);
// A snapshot of the component, for pixel probes.
juce::Image snapshotOf(juce::Component& component);

} // namespace me::test
