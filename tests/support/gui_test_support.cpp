/*
 * Drives JUCE dialogs from tests. Scripted steps are posted to the message queue before a modal
 * loop starts, then poll from inside that loop until a suitable modal component is up and act on
 * it. Clicks, typing, keys and frame closing go through schedule, while scheduleWhen lets a test
 * choose which component to wait for. The snapshot functions render a component directly and need
 * no modal loop.
 */
#include "gui_test_support.h"

namespace me::test {

bool internOnlyIfExistsAtoms(); // x_atoms.cpp: X's headers stay out of the framework's way

void GuiTestEnvironment::SetUp() {
    ASSERT_TRUE(internOnlyIfExistsAtoms())
        << "GUI tests need a display: run them under xvfb-run -s \"-noreset\"";
}

namespace scripted {
namespace {

void collectButtons(juce::Component& root, std::vector<juce::Button*>& out) {
    for (juce::Component* child : root.getChildren()) {
        // A hidden child hides its whole subtree, so buttons inside it take no index. With button
        // A, a panel holding B, then button C, the indices are 0, 1 and 2.
        if (!child->isVisible())
            continue;
        if (auto* button = dynamic_cast<juce::Button*>(child))
            out.push_back(button);
        collectButtons(*child, out);
    }
}

juce::Component* focusedIn(juce::Component& modal) {
    juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr && (focused == &modal || modal.isParentOf(focused)) ? focused
                                                                                  : nullptr;
}

// Runs fn once a modal component that ready accepts is up, retrying on later turns of the
// loop until then.
void runWhenModal(std::function<bool(juce::Component&)> ready,
                  std::function<void(juce::Component&)> fn) {
    // Posting instead of calling lets a step be queued before the modal loop exists. Each miss
    // waits 2 ms and posts again, which leaves the loop free for other messages.
    juce::MessageManager::callAsync([ready = std::move(ready), fn = std::move(fn)]() mutable {
        juce::Component* modal = juce::Component::getCurrentlyModalComponent();
        if (modal != nullptr && ready(*modal))
            fn(*modal);
        else
            juce::Timer::callAfterDelay(2,
                                        [ready = std::move(ready), fn = std::move(fn)]() mutable {
                                            runWhenModal(std::move(ready), std::move(fn));
                                        });
    });
}

} // namespace

void schedule(std::function<void(juce::Component&)> fn) {
    runWhenModal([](juce::Component&) { return true; }, std::move(fn));
}

void scheduleWhen(std::function<bool(juce::Component&)> ready,
                  std::function<void(juce::Component&)> fn) {
    runWhenModal(std::move(ready), std::move(fn));
}

std::vector<juce::Button*> buttonsOf(juce::Component& root) {
    std::vector<juce::Button*> buttons;
    collectButtons(root, buttons);
    return buttons;
}

void clickButton(int index) {
    schedule([index](juce::Component& modal) {
        const std::vector<juce::Button*> buttons = buttonsOf(modal);
        // A negative index turns into a huge size_t and fails this check too.
        ASSERT_LT(std::size_t(index), buttons.size());
        // triggerClick posts the click, so the handler runs after this step has returned.
        buttons[std::size_t(index)]->triggerClick();
    });
}

void typeText(const juce::String& text) {
    schedule([text](juce::Component& modal) {
        auto* editor = dynamic_cast<juce::TextEditor*>(focusedIn(modal));
        ASSERT_NE(editor, nullptr) << "no text editor has the focus";
        editor->insertTextAtCaret(text);
    });
}

void sendKey(juce::Component& window, const juce::KeyPress& key) {
    // A component that is in no window has no peer, and the key is dropped.
    if (auto* peer = window.getPeer())
        peer->handleKeyPress(key);
}

void pressKey(int keyCode) {
    schedule([keyCode](juce::Component& modal) { sendKey(modal, juce::KeyPress(keyCode)); });
}

void closeFrame() {
    schedule([](juce::Component& modal) {
        if (auto* frame = dynamic_cast<juce::DocumentWindow*>(&modal))
            frame->closeButtonPressed();
    });
}

} // namespace scripted

juce::Image snapshotOf(juce::Component& component) {
    // Scale 1.0 keeps one image pixel per component unit, so probes can use component coordinates.
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

std::string writeScreenshot(juce::Component& component, const std::string& name) {
    const juce::File folder = juce::File(ME_SCREENSHOT_DIR);
    folder.createDirectory();
    const juce::File file = folder.getChildFile(juce::String(name) + ".png");
    // FileOutputStream appends to an existing file, so an old screenshot has to go first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(snapshotOf(component), out);
    return file.getFullPathName().toStdString();
}

} // namespace me::test
