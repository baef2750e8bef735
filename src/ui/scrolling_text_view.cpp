/*
 * Shows a caller's component either as a plain child or, when it is larger than the view, inside a
 * viewport with scroll bars. setContent makes that choice once, from the sizes the view and the
 * content have at that moment, so both must be sized first and a later resize needs another
 * setContent. MessageTextView applies this to its own label: it measures the text with StyledText,
 * sizes the label, then hands it over. The frame is painted and scrollToShow acts only while the
 * viewport is in use.
 */
#include "ui/scrolling_text_view.h"

#include "ui/plugin_look_and_feel.h"
#include "ui/styled_text.h"

namespace me {

ScrollingTextView::ScrollingTextView(PluginLookAndFeel& lookAndFeel, bool framed, bool focusable)
    : lookAndFeel_(lookAndFeel), framed_(framed), focusable_(focusable) {
    // The false leaves ownership of inner_, a member, with this object instead of the viewport.
    viewport_.setViewedComponent(&inner_, false);
    viewport_.setWantsKeyboardFocus(focusable_);
    addChildComponent(viewport_);
}

ScrollingTextView::~ScrollingTextView() {
    clearContent();
}

int ScrollingTextView::border() const {
    return framed_ ? 2 * (kFrameThickness + kMargin) : 0;
}

// Leaves content that exactly fits beside a vertical bar: in a framed view W wide it gets W - 10 -
// bar, inner_ adds 6 for the margins, and the viewport, inset by 2 on each side, has the same W -
// 4 - bar left.
int ScrollingTextView::sideAllowance() const {
    return (framed_ ? border() : kMargin) + viewport_.getScrollBarThickness();
}

ScrollingTextView::ScrollNeeds
ScrollingTextView::scrollBarNeeds(const juce::Component& content) const {
    return {content.getBounds(),
            0,
            getWidth(),
            getHeight(),
            getWidth() < content.getWidth(),
            getHeight() < content.getHeight()};
}

void ScrollingTextView::clearContent() {
    // The content may sit in inner_ or directly in this view, so it is removed from both; it is
    // detached, not deleted.
    if (content_ != nullptr) {
        inner_.removeChildComponent(content_);
        removeChildComponent(content_);
    }
    content_ = nullptr;
    scrolling_ = false;
    viewport_.setVisible(false);
}

void ScrollingTextView::setContent(juce::Component& content) {
    clearContent();
    const ScrollNeeds needs = scrollBarNeeds(content);
    scrolling_ = needs.narrower || needs.lower;
    if (scrolling_) {
        viewport_.setScrollBarsShown(needs.lower, needs.narrower);
        viewport_.setBounds(getLocalBounds().reduced(framed_ ? kFrameThickness : 0));
        inner_.setSize(content.getWidth() + (framed_ ? 2 * kMargin : kMargin),
                       content.getHeight() + (framed_ ? 2 * kMargin : 0));
        inner_.addAndMakeVisible(content);
        content.setTopLeftPosition(framed_ ? kMargin : 0, framed_ ? kMargin : 0);
    } else {
        addAndMakeVisible(content);
        content.setTopLeftPosition(0, 0);
    }
    viewport_.setVisible(scrolling_);
    content_ = &content;
    repaint();
}

void ScrollingTextView::paint(juce::Graphics& g) {
    if (!scrolling_ || !framed_)
        return;
    const bool focused = focusable_ && viewport_.hasKeyboardFocus(true);
    g.setColour(lookAndFeel_.outlineColour(focused));
    g.drawRect(getLocalBounds(), focused ? 2 : 1);
}

void ScrollingTextView::scrollToShow(juce::Rectangle<int> r) {
    if (!scrolling_)
        return;
    // Framed content sits at (3, 3) in inner_, so growing the size by 6 without moving the origin
    // gives the area plus its margins: y 0 to 20 becomes 0 to 26, around the 3 to 23 it really
    // covers.
    r = framed_ ? r.withSize(r.getWidth() + 2 * kMargin, r.getHeight() + 2 * kMargin)
                : r.expanded(kMargin);
    const juce::Rectangle<int> visible = viewport_.getViewArea();
    const juce::Rectangle<int> shown = r.getIntersection(visible);
    if (!shown.isEmpty() && shown.getHeight() == r.getHeight())
        return;
    int top = visible.getY();
    if (r.getY() < visible.getY())
        top = r.getY();
    else if (r.getBottom() > visible.getBottom())
        top = r.getBottom() - visible.getHeight();
    top = std::clamp(top, 0, std::max(0, inner_.getHeight() - visible.getHeight()));
    viewport_.setViewPosition(visible.getX(), top);
}

MessageTextView::MessageTextView(PluginLookAndFeel& lookAndFeel)
    : ScrollingTextView(lookAndFeel, true, true), lookAndFeel_(lookAndFeel) {
    label_.setJustificationType(juce::Justification::topLeft);
    label_.setBorderSize({}); // the label is sized to the measured text itself
}

void MessageTextView::layoutText(int minimumWidth, int maximumWidth, int maximumHeight,
                                 float maximumRatio) {
    StyledText text(lookAndFeel_);
    text.setFont(label_.getFont());
    text.append(label_.getText(), false, false, 1.0f);
    const StyledText::Size size = text.measureBalanced(minimumWidth, maximumWidth, maximumRatio);
    // Label and view both get their sizes before setContent, which compares the two.
    label_.setSize(size.width, size.height);
    if (size.height > maximumHeight)
        setSize(size.width + sideAllowance(), maximumHeight + border());
    else
        setSize(size.width, size.height);
    setContent(label_);
}

void MessageTextView::fitWidth(int width, int maximumHeight) {
    StyledText text(lookAndFeel_);
    text.setFont(label_.getFont());
    text.append(label_.getText(), false, false, 1.0f);
    StyledText::Size size = text.measure(width);
    const bool taller = size.height > maximumHeight;
    // The scroll bar and border take width, so the text is wrapped again in what remains. The view
    // keeps its own size here.
    if (taller)
        size = text.measure(width - sideAllowance());
    label_.setSize(taller ? width - sideAllowance() : width, std::max(size.height, maximumHeight));
    setContent(label_);
}

} // namespace me
