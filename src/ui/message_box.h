#pragma once

#include "ui/scrolling_text_view.h"
#include "ui/window.h"

#include <array>

namespace me {

// The plug-in's message box: the window icon, a message and up to three buttons, each of
// which closes the box with its own result. Closing it from the frame gives closeResult.
class MessageBox : public Window, private juce::KeyListener {
public:
    // Results of the preset buttons.
    static constexpr int kAcknowledge = 0;
    static constexpr int kAffirmative = 1;
    static constexpr int kNegative = 2;
    static constexpr int kCancel = 3;
    static constexpr int kMaxButtons = 3;
    static constexpr int kNoKey = -1;
    // Keys: a button's confirm and cancel keys; previous and next move between buttons.
    static const int kConfirmKey;
    static const int kCancelKey;
    static const int kPreviousKey;
    static const int kNextKey;

    MessageBox(PluginLookAndFeel& lookAndFeel, const juce::String& title, const juce::String& text,
               int closeResult);
    ~MessageBox() override;

    void addButton(const juce::String& caption, int result, bool isDefault, int key1 = kNoKey,
                   int key2 = kNoKey);
    void addAcknowledgeButton(int defaultResult, int key = kNoKey);
    void addAffirmativeButton(int defaultResult, int key = kNoKey);
    void addNegativeButton(int defaultResult, int key = kNoKey);
    void addCancelButton(int defaultResult, int key = kNoKey);
    void addAcknowledgeCancelButtons(int defaultResult);
    void addAffirmativeNegativeButtons(int defaultResult);
    void addThreeButtons(int defaultResult);
    // One acknowledge button on both keys, when there is none.
    void addDefaultButton();

    int buttonCount() const { return buttonCount_; }
    int defaultButton() const { return defaultButton_; }
    // The index of a button in use, or -2.
    int buttonIndex(const juce::Component* component) const;
    juce::TextButton& button(int index) { return buttons_[std::size_t(index)]; }
    MessageTextView& textView() { return textView_; }

private:
    void aboutToShow() override;
    void layout();
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;

    juce::ImageComponent icon_;
    MessageTextView textView_;
    std::array<juce::TextButton, kMaxButtons> buttons_;
    std::array<int, kMaxButtons> buttonResults_{};
    std::array<std::array<int, 2>, kMaxButtons> buttonKeys_{};
    int buttonCount_ = 0;
    int defaultButton_ = 0;
    juce::String text_;
};

} // namespace me
