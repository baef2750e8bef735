#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace me {

class PluginLookAndFeel;

// Shows one component, inside a viewport with scroll bars when it is larger than the view.
class ScrollingTextView : public juce::Component {
public:
    struct ScrollNeeds {
        juce::Rectangle<int> contentBounds;
        int unused = 0;
        int viewWidth = 0;
        int viewHeight = 0;
        bool narrower = false;
        bool lower = false;
    };

    static constexpr int kFrameThickness = 2;
    static constexpr int kMargin = 3;

    ScrollingTextView(PluginLookAndFeel& lookAndFeel, bool framed, bool focusable);
    ~ScrollingTextView() override;

    void setContent(juce::Component& content);
    void clearContent();
    void scrollToShow(juce::Rectangle<int> area);
    ScrollNeeds scrollBarNeeds(const juce::Component& content) const;
    void paint(juce::Graphics& g) override;

    bool isScrolling() const { return scrolling_; }
    bool isFramed() const { return framed_; }
    juce::Viewport& viewport() { return viewport_; }
    // 2 x (frame + margin) when framed, else 0.
    int border() const;
    // What the view needs beside its content: the border (or the margin) and a scroll bar.
    int sideAllowance() const;

private:
    class Viewport : public juce::Viewport {
    public:
        explicit Viewport(ScrollingTextView& owner) : owner_(owner) {}
        void visibleAreaChanged(const juce::Rectangle<int>&) override { owner_.repaint(); }

    private:
        ScrollingTextView& owner_;
    };

    PluginLookAndFeel& lookAndFeel_;
    bool framed_;
    bool focusable_;
    juce::Component* content_ = nullptr;
    bool scrolling_ = false;
    Viewport viewport_{*this};
    juce::Component inner_;
};

// A framed, focusable view of a label holding a message.
class MessageTextView : public ScrollingTextView {
public:
    explicit MessageTextView(PluginLookAndFeel& lookAndFeel);

    juce::Label& label() { return label_; }
    void layoutText(int minimumWidth, int maximumWidth, int maximumHeight, float maximumRatio);
    void fitWidth(int width, int maximumHeight);

private:
    PluginLookAndFeel& lookAndFeel_;
    juce::Label label_;
};

} // namespace me
