// The drawing hooks of PluginLookAndFeel. The focused outline of a control is the thinner one.
#include "ui/plugin_look_and_feel.h"
#include "ui/text_fit_cache.h"
#include "ui/ui_values.h"

namespace me {
namespace {

using juce::Colour;

// The argument true also counts focus held by a child, such as the inline editor inside an
// editable combo box.
bool hasFocus(const juce::Component& component) {
    return component.hasKeyboardFocus(true);
}

// Shared by the tick box and the combo box, which pair it with outlineColour for the same focus
// state. The text editor outline uses whole-pixel widths of its own.
float outlineThickness(bool focused) {
    return focused ? 1.0f : 2.0f;
}

// One set of colours for a button state. The framework draws background and text through separate
// hooks, and both take their colours from here so that they agree.
struct ButtonColours {
    Colour face, border, text;
};

// Works out the colours by precedence: on or pressed beats focused, and focused beats idle. A
// disabled button never counts as active. An idle button has face 0 with border and text 6; focus
// swaps face and text, giving face 6 with text 0, so the text stays readable against its face.
ButtonColours buttonColours(const PluginLookAndFeel& lf, const juce::Button& button,
                            bool highlighted, bool down) {
    const bool enabled = button.isEnabled();
    const bool on = button.getToggleState();
    const bool focused = hasFocus(button);
    const bool active = (on || down) && enabled;
    ButtonColours c;
    c.face = active ? lf.schemeColour(7) : focused ? lf.schemeColour(6) : lf.schemeColour(0);
    c.border = active ? lf.schemeColour(7) : lf.schemeColour(6);
    if ((on || highlighted) && enabled)
        c.text = lf.schemeColour(0).contrasting(ui::kButtonTextContrast);
    else
        c.text = focused ? lf.schemeColour(0) : lf.schemeColour(6);
    // Dimming comes last and only scales the alpha, so a disabled button still shows which colours
    // its focus state chose.
    if (!enabled) {
        c.face = c.face.withMultipliedAlpha(0.5f);
        c.border = c.border.withMultipliedAlpha(0.5f);
        c.text = c.text.withMultipliedAlpha(0.5f);
    }
    return c;
}

} // namespace

// Fills and outlines the button as a pill, or as a segment of one when it is joined to neighbours.
// The button colour handed in by the framework is ignored in favour of buttonColours.
void PluginLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                             const juce::Colour&, bool highlighted, bool down) {
    const ButtonColours c = buttonColours(*this, button, highlighted, down);
    const auto bounds = button.getLocalBounds().toFloat();
    // A one-pixel stroke is centred on its path, so the shape is inset by half a pixel to keep the
    // stroke on whole pixels inside the bounds. An 88 by 24 button gives a shape of 87 by 23 at
    // 0.5, 0.5 with a corner of 11.5. The lower limit of 0 keeps tiny buttons from getting a
    // negative size.
    const juce::Rectangle<float> shape(bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                                       std::max(bounds.getWidth() - 1.0f, 0.0f),
                                       std::max(bounds.getHeight() - 1.0f, 0.0f));
    const float corner = shape.getHeight() * 0.5f;
    const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    if (!left && !right) {
        g.setColour(c.face);
        g.fillRoundedRectangle(shape, corner);
        g.setColour(c.border);
        g.drawRoundedRectangle(shape, corner, 1.0f);
        return;
    }
    juce::Path path;
    // The flags run top left, top right, bottom left, bottom right. A side joined to a neighbour
    // gets square corners, so adjoining buttons read as one bar.
    path.addRoundedRectangle(shape.getX(), shape.getY(), shape.getWidth(), shape.getHeight(),
                             corner, corner, !left, !right, !left, !right);
    g.setColour(c.face);
    g.fillPath(path);
    g.setColour(c.border);
    g.strokePath(path, juce::PathStrokeType(1.0f));
}

// The base class looks the text colour up by id and takes no colour argument, so the wanted colour
// is put into this look-and-feel for the length of the call. A text colour set on the button
// itself still wins, because a component's own colours are looked up first.
void PluginLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button,
                                       bool highlighted, bool down) {
    const Colour text = buttonColours(*this, button, highlighted, down).text;
    const Colour previousOn = findColour(juce::TextButton::textColourOnId);
    const Colour previousOff = findColour(juce::TextButton::textColourOffId);
    setColour(juce::TextButton::textColourOnId, text);
    setColour(juce::TextButton::textColourOffId, text);
    LookAndFeel_V4::drawButtonText(g, button, highlighted, down);
    // This colour table serves every component that uses the look-and-feel, so both entries must
    // be put back, or later lookups would get this button's colour.
    setColour(juce::TextButton::textColourOnId, previousOn);
    setColour(juce::TextButton::textColourOffId, previousOff);
}

// Draws the box of a toggle button, with a tick when it is on. A button in a radio group gets a
// round box and a dot instead; a component that isn't a button counts as not being in a group.
void PluginLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y,
                                    float w, float h, bool ticked, bool enabled, bool highlighted,
                                    bool) {
    const auto* button = dynamic_cast<juce::Button*>(&component);
    const bool round = button != nullptr && button->getRadioGroupId() != 0;
    const float grow = ui::kRadioGrowth;
    // The round box grows by the same share on each side, so it stays centred on the square one. A
    // growth of 0.1, for instance, would turn a box 20 wide at x 10 into one 24 wide at x 8.
    const juce::Rectangle<float> box =
        round
            ? juce::Rectangle<float>(x - w * grow, y - h * grow, w + 2 * w * grow, h + 2 * h * grow)
            : juce::Rectangle<float>(x, y, w, h);
    const float corner = round ? box.getWidth() * 0.5f : 4.0f;
    Colour fill = schemeColour(1);
    // Disabled is tested first, so a disabled box never shows the hover colour.
    if (!component.isEnabled())
        fill = fill.withMultipliedAlpha(0.5f);
    else if (highlighted)
        fill = fill.contrasting(ui::kButtonTextContrast);
    g.setColour(fill);
    g.fillRoundedRectangle(box, corner);
    const bool focused = hasFocus(component);
    g.setColour(outlineColour(focused));
    g.drawRoundedRectangle(box, corner, outlineThickness(focused));
    if (!ticked)
        return;
    g.setColour(enabled ? schemeColour(4) : schemeColour(4).withMultipliedAlpha(0.5f));
    const float H = box.getHeight();
    if (round) {
        // The margin scales with the box height, so the dot keeps its proportion at any size. The
        // corner is still that of the outer box, but the framework limits corners to half of the
        // rectangle drawn, so a smaller dot comes out fully round.
        g.fillRoundedRectangle(box.expanded(H * ui::kDotFactor), corner);
        return;
    }
    const juce::Path tick = getTickShape(ui::kTickHeight);
    const auto target = box.expanded(H * ui::kTickFactor);
    // The argument false stretches the tick to the target in both directions instead of keeping
    // its proportions.
    g.fillPath(tick, tick.getTransformToScaleToFit(target, false, juce::Justification::centred));
}

// Draws the field and its arrow only. The text belongs to the child label that
// positionComboBoxText places, and the button area passed in is ignored.
void PluginLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int,
                                     int, juce::ComboBox& box) {
    g.setColour(schemeColour(1));
    g.fillRoundedRectangle(0.0f, 0.0f, float(width), float(height), 3.0f);
    const bool focused = hasFocus(box);
    g.setColour(outlineColour(focused));
    g.drawRoundedRectangle(0.5f, 0.5f, float(width) - 1.0f, float(height) - 1.0f, 3.0f,
                           outlineThickness(focused));
    // The arrow sits in the strip at the right that the label leaves free. For a 120 by 24 box, m
    // is 108 and c is 12, so the V runs from 110, 10 down to 112, 15 and up to 114, 10. The
    // integer division keeps c on a whole pixel for odd heights.
    const float m = float(width - 12), c = float(height / 2);
    juce::Path arrow;
    arrow.startNewSubPath(m + 2.0f, c - 2.0f);
    arrow.lineTo(m + 4.0f, c + 3.0f);
    arrow.lineTo(m + 8.0f - 2.0f, c - 2.0f);
    // withAlpha replaces the alpha of the arrow colour and does not scale it, so a translucent
    // arrow colour loses its own alpha here.
    g.setColour(box.findColour(juce::ComboBox::arrowColourId)
                    .withAlpha(box.isEnabled() ? 0.9f : ui::kHeaderDarkening));
    g.strokePath(arrow, juce::PathStrokeType(ui::kArrowThickness));
}

// Keeps a pixel free at the left, top and bottom. In a box 120 wide the label ends at 109, just
// before the arrow that drawComboBox starts at 110, so a change to either number needs a matching
// one there.
void PluginLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label) {
    label.setBounds(1, 1, box.getWidth() - 12, box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
}

void PluginLookAndFeel::fillLabelBackground(juce::Graphics& g, juce::Component& component) {
    g.fillAll(component.findColour(juce::Label::backgroundColourId));
}

// Draws background, text and outline in that order. While the label is being edited its inline
// editor shows the text, so only the background and the outline are drawn; drawTextEditorOutline
// in turn leaves the outline to the label.
void PluginLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label) {
    fillLabelBackground(g, label);
    const bool editing = label.isBeingEdited();
    if (!editing) {
        const juce::Font font = getLabelFont(label);
        const auto area = label.getBorderSize().subtractedFrom(label.getLocalBounds());
        // Either condition is enough: an area low in pixels, or one no higher than a set multiple
        // of the font height. The second lets the limit grow with large fonts.
        const bool fit = area.getHeight() <= ui::kLabelOneLineLimit ||
                         float(area.getHeight()) <= font.getHeight() * ui::kLabelLineFactor;
        const Colour colour = label.findColour(juce::Label::textColourId)
                                  .withMultipliedAlpha(label.isEnabled() ? 1.0f : 0.5f);
        drawCachedText(labelTextCache(), g, label.getJustificationType(), font, label.getText(),
                       colour, area.getX(), area.getY(), area.getWidth(), area.getHeight(), fit);
    }
    // A label that is disabled while its editor is open keeps the full outline; otherwise a
    // disabled one is drawn at half strength, like its text.
    g.setColour(label.findColour(juce::Label::outlineColourId)
                    .withMultipliedAlpha(!label.isEnabled() && !editing ? 0.5f : 1.0f));
    g.drawRect(label.getLocalBounds());
}

// Paints the box from back to front: outline, face, icon, then message text. The buttons are
// components of their own and are not drawn here.
void PluginLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                                     const juce::Rectangle<int>& textArea,
                                     juce::TextLayout& layout) {
    g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle(alert.getLocalBounds().toFloat(), 4.0f, 2.0f);
    const auto bounds = alert.getLocalBounds().reduced(1);
    // The clip and the face are both one pixel smaller than the window, so the outline drawn
    // before stays visible at the edge and neither icon nor text can paint over it.
    g.reduceClipRegion(bounds);
    g.setColour(schemeColour(0));
    g.fillRoundedRectangle(bounds.toFloat(), 4.0f);

    // The icon is at most 90 and shrinks with low windows: an inner height of 58 gives 78. With
    // extra components or at least three buttons the text height limits it too, so a text 24 high
    // gives at most 74.
    int iconSize = std::min(90, bounds.getHeight() + 20);
    if (alert.containsAnyExtraComponents() || alert.getNumButtons() >= 3)
        iconSize = std::min(iconSize, textArea.getHeight() + 50);
    int iconSpace = 0;
    const auto type = alert.getAlertType();
    if (type != juce::MessageBoxIconType::NoIcon) {
        const float size = float(iconSize);
        juce::Path icon;
        juce::juce_wchar character = '?';
        if (type == juce::MessageBoxIconType::WarningIcon) {
            icon.addTriangle(size * 0.5f, 0.0f, size, size, 0.0f, size);
            // The corners are rounded before the character joins the path, so the glyph keeps its
            // own sharp outline.
            icon = icon.createPathWithRoundedCorners(5.0f);
            character = '!';
        } else {
            icon.addEllipse(0.0f, 0.0f, size, size);
            // Every type other than warning and info ends up with the question mark.
            character = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
        }
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText(juce::Font(size * 0.9f, juce::Font::bold),
                             juce::String::charToString(character), 0.0f, 0.0f, size, size,
                             juce::Justification::centred, 1);
        glyphs.createPath(icon);
        // With even-odd filling the character, which lies inside the shape, becomes a hole through
        // which the face shows. Non-zero winding could fill it in and hide the sign.
        icon.setUsingNonZeroWinding(false);
        g.setColour(schemeColour(11).withAlpha(0.5f));
        g.fillPath(icon);
        // The text moves right by only 40 while the icon can be 90 wide, so the two may overlap.
        // The icon is half transparent and drawn first, which keeps the text on top.
        iconSpace = 40;
    }
    g.setColour(schemeColour(4));
    layout.draw(g, juce::Rectangle<int>(bounds.getX() + iconSpace, ui::kAlertTextTop,
                                        bounds.getWidth(),
                                        bounds.getHeight() - getAlertWindowButtonHeight() - 20)
                       .toFloat());
}

// Lays a menu row out by cutting pieces off r: side margins, the icon column, then the submenu
// arrow. Text and shortcut share what is left, so the order of the cuts decides where each part
// lands.
void PluginLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area,
                                          bool separator, bool active, bool highlighted,
                                          bool ticked, bool hasSubMenu, const juce::String& text,
                                          const juce::String& shortcut, const juce::Drawable* icon,
                                          const juce::Colour* textColour) {
    if (separator) {
        // Picks the middle pixel row: a height of 9 gives row 4. The upper limit keeps the line
        // inside the area.
        const int row =
            std::min(juce::roundToInt(float(area.getHeight()) * 0.5f - 0.5f), area.getHeight() - 1);
        g.setColour(findColour(juce::PopupMenu::textColourId).withAlpha(0.3f));
        g.fillRect(area.getX() + 5, area.getY() + row, area.getWidth() - 10, 1);
        return;
    }
    Colour colour = textColour != nullptr ? *textColour : findColour(juce::PopupMenu::textColourId);
    auto r = area.reduced(1);
    if (highlighted && active) {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect(r);
    }
    // The margins are 5 pixels, or a twentieth of the width in menus narrower than 100: a row 60
    // wide gets 3. Both use the width of area, as r has already shrunk after the first cut.
    r.removeFromLeft(std::min(area.getWidth() / 20, 5));
    r.removeFromRight(std::min(area.getWidth() / 20, 5));
    juce::Font font = getPopupMenuFont();
    // The font only ever shrinks to suit a low row; a high row does not enlarge it. The same limit
    // sets the width of the icon column.
    const float limit = float(r.getHeight()) / ui::kPopupHeightDivisor;
    if (font.getHeight() > limit)
        font.setHeight(limit);
    // The column is cut off even without an icon or tick, so the texts of ticked and unticked
    // items line up.
    auto iconArea = r.removeFromLeft(juce::roundToInt(limit));
    if (icon != nullptr) {
        icon->drawWithin(
            g, iconArea.toFloat(),
            juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        r.removeFromLeft(juce::roundToInt(limit * 0.5f));
    } else if (ticked) {
        const juce::Path tick = getTickShape(1.0f);
        const float widen = float(iconArea.getWidth()) / ui::kPopupTickDivisor;
        // The target is widened equally on both sides and raised at the top. Its height grows by
        // the same offset, so the bottom edge stays where it was.
        const auto target = iconArea.toFloat()
                                .withX(float(iconArea.getX()) - widen)
                                .withWidth(float(iconArea.getWidth()) + 2 * widen)
                                .withY(float(iconArea.getY()) - ui::kPopupTickOffset)
                                .withHeight(float(iconArea.getHeight()) + ui::kPopupTickOffset);
        g.setColour(schemeColour(11));
        g.fillPath(tick, tick.getTransformToScaleToFit(target, true));
    }
    // Set after the tick, which has a colour of its own. A highlighted active item takes the
    // highlight text colour even when the item brought its own; the arrow, text and shortcut below
    // all use the colour chosen here.
    g.setColour(highlighted && active ? findColour(juce::PopupMenu::highlightedTextColourId)
                                      : colour.withMultipliedAlpha(active ? 1.0f : 0.5f));
    if (hasSubMenu) {
        const float h = font.getAscent() * 0.6f;
        // With an ascent of 10, h is 6: the arrow area starts 10 pixels from the right edge, and
        // the chevron is 3.6 wide and 6 high about the centre line.
        const auto arrowArea = area.withLeft(area.getRight() - juce::roundToInt(h) - 4);
        const float x = float(arrowArea.getX()), centre = float(arrowArea.getCentreY());
        juce::Path chevron;
        chevron.startNewSubPath(x, centre - h * 0.5f);
        chevron.lineTo(x + h * 0.6f, centre);
        chevron.lineTo(x, centre + h * 0.5f);
        g.strokePath(chevron, juce::PathStrokeType(2.0f));
        // The text must end before the arrow. The smaller value is taken so that this can only
        // narrow r, never widen it again.
        r.setRight(std::min(r.getRight(), arrowArea.getX()));
    }
    r.removeFromRight(3);
    g.setFont(font);
    g.drawFittedText(text, r, juce::Justification::centredLeft, 1);
    if (shortcut.isNotEmpty()) {
        juce::Font small = font;
        // Starts from the height already limited to the row, so the shortcut shrinks together with
        // the item's text.
        small.setHeight(font.getHeight() * ui::kShortcutHeightFactor);
        small.setHorizontalScale(ui::kShortcutHorizontalScale);
        g.setFont(small);
        g.drawText(shortcut, r, juce::Justification::centredRight, true);
    }
}

// Draws a section title. A name ending in the disabled suffix is shown faded, and the suffix,
// which only carries that state, is cut off first.
void PluginLookAndFeel::drawPopupMenuSectionHeader(juce::Graphics& g,
                                                   const juce::Rectangle<int>& area,
                                                   const juce::String& name) {
    g.setFont(getPopupMenuFont().boldened());
    g.setColour(findColour(juce::PopupMenu::headerTextColourId));
    juce::String shown = name;
    const juce::String& suffix = disabledSectionSuffix();
    if (suffix.isNotEmpty() && name.endsWith(suffix)) {
        shown = name.dropLastCharacters(suffix.length());
        // setOpacity changes the current colour, so it has to come after setColour, which would
        // otherwise undo it.
        g.setOpacity(0.3f);
    }
    g.drawFittedText(shown, area.getX() + 12, area.getY(), area.getWidth() - 16,
                     int(float(area.getHeight()) * ui::kSectionHeaderHeightFactor),
                     juce::Justification::bottomLeft, 1);
}

// Draws one column title with its optional sort arrow. The arrow takes its space from the text
// first, so the title is fitted into what remains.
void PluginLookAndFeel::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header,
                                              const juce::String& name, int, int width, int height,
                                              bool mouseOver, bool mouseDown, int flags) {
    const Colour highlight = header.findColour(juce::TableHeaderComponent::highlightColourId);
    if (mouseDown)
        g.fillAll(highlight);
    else if (mouseOver)
        g.fillAll(highlight.withMultipliedAlpha(ui::kTableHeaderHover));
    g.setColour(header.findColour(juce::TableHeaderComponent::textColourId));
    int textWidth = std::max(width - 8, 0);
    if ((flags & (juce::TableHeaderComponent::sortedForwards |
                  juce::TableHeaderComponent::sortedBackwards)) != 0) {
        // For a column 100 wide and 24 high, the text width of 92 gives 12 to the arrow and keeps
        // 80. The title then spans 4 to 84 and the arrow box 86 to 94.
        const int part = std::min(textWidth, height / 2);
        textWidth -= part;
        const bool forwards = (flags & juce::TableHeaderComponent::sortedForwards) != 0;
        juce::Path arrow;
        arrow.addTriangle(0.0f, 0.0f, 0.5f,
                          forwards ? ui::kSortArrowForwardTip : ui::kSortArrowBackwardTip, 1.0f,
                          0.0f);
        // An arrow side under 5 pixels becomes 0, which makes the box empty and skips the arrow.
        // At a height of 16 the part is 8, leaving 4, so no arrow is drawn.
        const auto zeroBelow5 = [](float v) { return v < 5.0f ? 0.0f : v; };
        const juce::Rectangle<float> box(float(textWidth + 6), 2.0f, zeroBelow5(float(part - 4)),
                                         zeroBelow5(float(height - 4)));
        if (!box.isEmpty())
            g.fillPath(arrow, arrow.getTransformToScaleToFit(box, true));
    }
    g.setFont(juce::Font(float(height) * 0.5f, juce::Font::bold));
    g.drawFittedText(name, 4, 0, textWidth, height, juce::Justification::centredLeft, 1);
}

void PluginLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height,
                                              juce::TextEditor& editor) {
    // A label's inline editor: the label draws the outline.
    if (dynamic_cast<juce::Label*>(editor.getParentComponent()) != nullptr)
        return;
    // A disabled editor never gets the focused outline, even if it still holds the focus.
    const bool focused = editor.isEnabled() && hasFocus(editor);
    g.setColour(editor.findColour(focused ? juce::TextEditor::focusedOutlineColourId
                                          : juce::TextEditor::outlineColourId));
    g.drawRect(0, 0, width, height, focused ? 1 : 2);
}

// Used both to measure the tooltip and to draw it, so the line breaks match the size of the
// window. The lines are balanced in length within the maximum width.
juce::TextLayout PluginLookAndFeel::tooltipLayout(const juce::String& text) const {
    juce::AttributedString attributed;
    attributed.setJustification(juce::Justification::left);
    attributed.setLineSpacing(4.0f);
    attributed.append(text, juce::Font(15.0f), schemeColour(4));
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(attributed, ui::kTooltipMaxWidth);
    return layout;
}

// Puts the tooltip on the side of the mouse that faces the centre of the area. In an area of 1000
// by 800 at the origin, with the mouse at 900, 100 and a tooltip of 200 by 40, it goes to x 688
// and y 106.
juce::Rectangle<int> PluginLookAndFeel::getTooltipBounds(const juce::String& text,
                                                         juce::Point<int> mouse,
                                                         juce::Rectangle<int> parentArea) {
    const juce::TextLayout layout = tooltipLayout(text);
    const int w = int(layout.getWidth()) + ui::kTooltipExtraWidth;
    const int h = int(layout.getHeight()) + ui::kTooltipExtraHeight;
    const int x = mouse.x > parentArea.getCentreX() ? mouse.x - w - 12 : mouse.x + 24;
    const int y = mouse.y > parentArea.getCentreY() ? mouse.y - h - 6 : mouse.y + 6;
    const auto limits = parentArea.reduced(1);
    // The size is cut to the limits first, so that the rectangle can then be moved fully inside
    // them.
    return juce::Rectangle<int>(x, y, std::min(w, limits.getWidth()),
                                std::min(h, limits.getHeight()))
        .constrainedWithin(limits);
}

void PluginLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width,
                                    int height) {
    g.fillAll(schemeColour(0).brighter(ui::kHeaderDarkening));
    g.setColour(schemeColour(4));
    g.drawRect(0, 0, width, height, 1);
    const juce::TextLayout layout = tooltipLayout(text);
    // Half of the spare space goes on each side, which turns the extra width and height added by
    // getTooltipBounds into even margins.
    layout.draw(g, juce::Rectangle<float>((float(width) - layout.getWidth()) * 0.5f,
                                          (float(height) - layout.getHeight()) * 0.5f, float(width),
                                          float(height)));
}

// Measures the trimmed title in a font of 0.6 of the tab depth and adds padding and the overlap at
// both ends. The result stays between two and eight depths: a depth of 30 allows 60 to 240.
int PluginLookAndFeel::getTabButtonBestWidth(juce::TabBarButton& button, int tabDepth) {
    int width = juce::Font(float(tabDepth) * 0.6f).getStringWidth(button.getButtonText().trim()) +
                16 + getTabButtonOverlap(tabDepth) * 2;
    if (auto* extra = button.getExtraComponent())
        width += button.getTabbedButtonBar().isVertical() ? extra->getHeight() : extra->getWidth();
    return std::clamp(width, tabDepth * 2, tabDepth * 8);
}

} // namespace me
