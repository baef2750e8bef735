/*
 * Builds a message window from an icon, a text and a limited row of buttons, each with a result
 * code. The add methods fill button slots in order, and aboutToShow then sizes and places
 * everything, so buttons must be added before the window is shown. A click, or a shortcut key that
 * triggers one, passes the button's result to close(); closing the window by other means passes
 * closeResult().
 */
#include "ui/message_box.h"

#include "messages/windows.h"
#include "runtime/text/localized_text.h"
#include "ui/plugin_look_and_feel.h"
#include "ui/ui_values.h"

#include <cmath>

namespace me {
namespace {

constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 24;
// A button's width plus a gap of 8. The row has no gap after its last button, so three buttons
// take 3 * 96 - 8 = 280.
constexpr int kButtonStep = 96;

juce::String caption(StoredMessage message) {
    return juce::String::fromUTF8(LocalizedText(message).text().c_str());
}

} // namespace

const int MessageBox::kConfirmKey = juce::KeyPress::returnKey;
const int MessageBox::kCancelKey = juce::KeyPress::escapeKey;
const int MessageBox::kPreviousKey = juce::KeyPress::leftKey;
const int MessageBox::kNextKey = juce::KeyPress::rightKey;

MessageBox::MessageBox(PluginLookAndFeel& lookAndFeel, const juce::String& title,
                       const juce::String& text, int closeResult)
    : Window(kMessageBox, lookAndFeel, title, nullptr), textView_(lookAndFeel), text_(text) {
    setCloseResult(closeResult);
    // Reads the result when the window closes, so a later setCloseResult still takes effect.
    setCloseHandler([this] { close(this->closeResult()); });
    addChildComponent(icon_);
    addChildComponent(textView_);
    for (juce::TextButton& b : buttons_)
        addChildComponent(b);
}

MessageBox::~MessageBox() {
    // The buttons hold a plain pointer to this listener, so it is taken out before the box goes
    // away.
    for (juce::TextButton& b : buttons_)
        b.removeKeyListener(this);
}

// Fills the next free slot; calls beyond kMaxButtons are ignored. The keys are registered with the
// button and also stored for keyPressed. If several buttons are marked as default, the last one
// wins.
void MessageBox::addButton(const juce::String& text, int result, bool isDefault, int key1,
                           int key2) {
    if (buttonCount_ >= kMaxButtons)
        return;
    const int index = buttonCount_;
    juce::TextButton& b = buttons_[std::size_t(index)];
    b.setButtonText(text);
    buttonKeys_[std::size_t(index)] = {key1, key2};
    for (int key : {key1, key2})
        if (key != kNoKey)
            b.addShortcut(juce::KeyPress(key));
    if (isDefault)
        defaultButton_ = index;
    b.onClick = [this, result] { close(result); };
    buttonResults_[std::size_t(index)] = result;
    ++buttonCount_;
}

// Here and in the methods below, d is the result code of the button to make the default, so one
// value can be handed to a whole group.
void MessageBox::addAcknowledgeButton(int d, int key) {
    addButton(caption(msg::kButtonAcknowledge), kAcknowledge, d == kAcknowledge, key);
}

void MessageBox::addAffirmativeButton(int d, int key) {
    addButton(caption(msg::kButtonAffirmative), kAffirmative, d == kAffirmative, key);
}

void MessageBox::addNegativeButton(int d, int key) {
    addButton(caption(msg::kButtonNegative), kNegative, d == kNegative, key);
}

void MessageBox::addCancelButton(int d, int key) {
    addButton(caption(msg::kButtonCancel), kCancel, d == kCancel, key);
}

void MessageBox::addAcknowledgeCancelButtons(int d) {
    addAcknowledgeButton(d);
    addCancelButton(d, kCancelKey);
}

void MessageBox::addAffirmativeNegativeButtons(int d) {
    addAffirmativeButton(d);
    addNegativeButton(d, kCancelKey);
}

// Escape goes to cancel here, whereas the two-button form without cancel gives it to the negative
// button.
void MessageBox::addThreeButtons(int d) {
    addAffirmativeButton(d);
    addNegativeButton(d);
    addCancelButton(d, kCancelKey);
}

void MessageBox::addDefaultButton() {
    // Adds a button only to an empty box, so a repeated layout does not add another. Return and
    // Escape both acknowledge.
    if (buttonCount_ == 0)
        addButton(caption(msg::kButtonAcknowledge), kAcknowledge, true, kConfirmKey, kCancelKey);
}

int MessageBox::buttonIndex(const juce::Component* component) const {
    for (int i = 0; i < buttonCount_; ++i)
        if (component == &buttons_[std::size_t(i)])
            return i;
    return -2;
}

void MessageBox::aboutToShow() {
    layout();
}

void MessageBox::layout() {
    // Must come first: without a button the row width would be -8 and the focus target a hidden
    // button.
    addDefaultButton();
    setFocusTarget(&buttons_[std::size_t(defaultButton_)]);
    const int buttonsWidth = buttonCount_ * kButtonStep - 8;

    icon_.setImage(windowIcon());
    icon_.setBounds(24, 24, 48, 48);
    icon_.setVisible(true);

    const juce::Rectangle<int> area =
        getParentComponent() != nullptr
            ? getParentComponent()->getLocalBounds()
            : juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const int maxWidth = int(std::floor(float(area.getWidth()) * ui::kScreenFraction));
    const int maxHeight = int(std::floor(float(area.getHeight()) * ui::kScreenFraction));
    textView_.label().setText(text_, juce::dontSendNotification);
    textView_.layoutText(buttonsWidth, maxWidth, maxHeight, ui::kMaxTextRatio);
    // The icon ends at 72, and a gap of 16 puts the text at 88.
    textView_.setTopLeftPosition(88, 24);
    textView_.setVisible(true);

    // Buttons align with the right edge of the text and sit below both text and icon. With two
    // buttons and a text ending at 300, 60, right is 300 and bottom 72; the buttons start at x 116
    // and 212, y 88, and the window is 324 by 136.
    const int right = std::max(textView_.getRight(), buttonsWidth);
    const int bottom = std::max(textView_.getBottom(), 72);
    for (int i = 0; i < buttonCount_; ++i) {
        juce::TextButton& b = buttons_[std::size_t(i)];
        b.setBounds(right - buttonsWidth + i * kButtonStep, bottom + 16, kButtonWidth,
                    kButtonHeight);
        b.addKeyListener(this);
        b.setVisible(true);
    }
    centreWithSize(right + 24, bottom + 64);
}

// Handles keys that arrive through one of the box's buttons: shortcuts first, then moving the
// focus. Returning false lets the key travel on.
bool MessageBox::keyPressed(const juce::KeyPress& key, juce::Component* origin) {
    const int index = buttonIndex(origin);
    if (index < 0)
        return false;
    // Synthetic and real key presses alike reach a button's shortcut here.
    for (int i = 0; i < buttonCount_; ++i)
        for (int code : buttonKeys_[std::size_t(i)])
            if (code != kNoKey && key.isKeyCode(code)) {
                // triggerClick delivers the click later through the message loop, so the box isn't
                // closed from inside its own key handler. If two buttons share a key, the one
                // added first gets it.
                buttons_[std::size_t(i)].triggerClick();
                return true;
            }
    if (buttonCount_ < 2)
        return false;
    int next = index;
    if (key.isKeyCode(kPreviousKey))
        next = (index + buttonCount_ - 1) % buttonCount_;
    else if (key.isKeyCode(kNextKey))
        next = (index + 1) % buttonCount_;
    else
        return false;
    buttons_[std::size_t(next)].grabKeyboardFocus();
    return true;
}

} // namespace me
