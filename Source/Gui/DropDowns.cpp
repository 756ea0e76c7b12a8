#include "DropDowns.h"

namespace
{
using Corners = DropDown::Corners;

constexpr float cornerSize = 5.0f;

// A list row: the list's font with 4 px above and below, as tall as the
// mode selector itself (25 px with the framework's 17 px menu font).
int listRowHeight (juce::LookAndFeel_V4& look)
{
    return juce::roundToInt (look.getPopupMenuFont().getHeight()) + 8;
}

void drawBody (juce::Graphics& g, int width, int height, juce::Colour base, Corners corners)
{
    g.setColour (base);
    if (corners == Corners::rounded)
        g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerSize);
    else
        g.fillAll();

    g.setColour (juce::Colours::white);
    juce::Path arrow;
    arrow.startNewSubPath (0.0f, 0.0f);
    arrow.lineTo (8.0f, 0.0f);
    arrow.lineTo (4.0f, 8.0f);
    arrow.closeSubPath();
    g.fillPath (arrow, juce::AffineTransform::translation ((float) width - 12.0f,
                                                           (float) (height - 8) * 0.5f));
}

void drawListBackground (juce::Graphics& g, juce::Colour base)
{
    g.setColour (base);
    g.fillAll();
}

void drawSeparator (juce::Graphics& g, const juce::Rectangle<int>& area, juce::Colour base)
{
    auto r = area.toFloat().reduced (0.0f, 7.0f);
    // May be negative on short items; the strip then starts above r.
    r.removeFromTop (r.getHeight() * 0.5f - 0.5f);

    g.setColour (base);
    g.fillRect (r.removeFromTop (juce::jmin (1.0f, r.getHeight())));

    g.setGradientFill (juce::ColourGradient (base, 0.0f, 0.0f,
                                             base.brighter (0.1f), 0.0f, (float) area.getHeight(),
                                             false));
    g.fillRect (r.removeFromTop (juce::jmin (1.0f, r.getHeight())));
}

void drawHighlight (juce::Graphics& g, const juce::Rectangle<int>& area, juce::Colour base, Corners corners)
{
    const auto fill = base.brighter (0.1f);
    const auto outline = base.brighter (0.2f);

    if (corners == Corners::rounded)
    {
        g.setColour (fill);
        g.fillRoundedRectangle (area.toFloat(), cornerSize);
        g.setColour (outline);
        g.drawRoundedRectangle (area.toFloat().reduced (0.5f), cornerSize, 1.0f);
    }
    else
    {
        g.setColour (fill);
        g.fillRect (area);
        g.setColour (outline);
        g.drawRect (area.toFloat(), 1.0f);
    }
}

void drawItem (juce::LookAndFeel_V4& look, juce::Graphics& g, const juce::Rectangle<int>& area,
               bool isSeparator, bool isHighlighted, bool isTicked, bool hasSubMenu,
               const juce::String& text, const juce::Drawable* icon, juce::Colour base, Corners corners)
{
    if (isSeparator)
    {
        drawSeparator (g, area, base);
        return;
    }

    if (isHighlighted)
        drawHighlight (g, area, base, corners);

    g.setColour (base);

    const int x = area.getX();
    const int y = area.getY();
    const int w = area.getWidth();
    const int h = area.getHeight();

    const int iconWidth = juce::jmin (w, (h * 5) / 4);
    const juce::Rectangle<float> iconArea ((float) (x + 3), (float) y, (float) h, (float) h);

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea,
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          1.0f);
    }
    else if (isTicked)
    {
        auto tick = look.getTickShape (1.0f);
        g.setColour (juce::Colours::white);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5.0f, 0.0f), true));
    }

    juce::Rectangle<int> textArea (x + iconWidth, y, w - iconWidth, h);

    if (hasSubMenu)
    {
        const float arrowSize = 0.6f * look.getPopupMenuFont().getHeight();
        const auto column = textArea.removeFromRight (juce::jmin ((int) arrowSize, textArea.getWidth()));
        const auto ax = (float) column.getX();
        const auto cy = (float) (textArea.getY() + textArea.getHeight() / 2);

        juce::Path arrow;
        arrow.startNewSubPath (ax, cy - arrowSize * 0.5f);
        arrow.lineTo (ax + arrowSize * 0.6f, cy);
        arrow.lineTo (ax, cy + arrowSize * 0.5f);

        // An icon's drawing may leave another colour behind; the arrow
        // is white next to a tick and list-coloured otherwise.
        g.setColour (icon == nullptr && isTicked ? juce::Colours::white : base);
        g.strokePath (arrow, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered,
                                                   juce::PathStrokeType::butt));
    }

    g.setFont (look.getPopupMenuFont());
    g.setColour (juce::Colours::white);
    g.drawText (text, textArea.toFloat(), juce::Justification::centredLeft, true);
}

// The closed drop-down shows its text on one line, centred in height, and
// shortens it with an ellipsis after at most a slight squeeze, rather than
// wrapping it: the preset box is as tall as the preset bar, which would
// otherwise give a long name three lines. The text runs up to 6 px before
// the arrow (which starts 12 px from the right edge).
void placeText (juce::LookAndFeel_V4& look, juce::ComboBox& box, juce::Label& label)
{
    const auto font = look.getComboBoxFont (box);
    const int lineHeight = juce::jmin (box.getHeight() - 2, juce::roundToInt (font.getHeight() * 1.5f));
    label.setBounds (1, (box.getHeight() - lineHeight) / 2, juce::jmax (0, box.getWidth() - 19), lineHeight);
    label.setFont (font);
    label.setMinimumHorizontalScale (0.9f);
}

// The framework draws the text for an empty selection into the label's
// size but at the box's origin, which puts it at the top once the label is
// one centred line; it is drawn where the label lies, on one line.
void drawNothingSelected (juce::LookAndFeel_V4& look, juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    g.setColour (box.findColour (juce::ComboBox::textColourId).withMultipliedAlpha (0.5f));
    g.setFont (look.getLabelFont (label));
    const auto area = look.getLabelBorderSize (label).subtractedFrom (label.getBounds());
    g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(), 1,
                      label.getMinimumHorizontalScale());
}

// The framework sizes a combo box's list rows to the box's text area, which
// for the 65 px preset box gives rows of 63 px. Rows sized for the list's
// font keep the tick, icon and text geometry of the items proportionate.
// The list opens inside the window that holds the box, so that it stays
// within the window's width and never spills past its edge.
juce::PopupMenu::Options listOptions (juce::LookAndFeel_V4& look, juce::ComboBox& box, juce::Label& label)
{
    auto options = look.LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label)
                       .withStandardItemHeight (listRowHeight (look));

    auto* window = box.getTopLevelComponent();
    if (window != &box && window->isOnDesktop())
        options = options.withParentComponent (window);

    return options;
}
} // namespace

//==============================================================================
void DropDown::Look::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    drawListBackground (g, baseColour);
}

void DropDown::Look::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                        bool isSeparator, bool, bool isHighlighted,
                                        bool isTicked, bool hasSubMenu, const juce::String& text,
                                        const juce::String&, const juce::Drawable* icon,
                                        const juce::Colour*)
{
    drawItem (*this, g, area, isSeparator, isHighlighted, isTicked, hasSubMenu, text, icon, baseColour, corners);
}

void DropDown::Look::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                   int, int, int, int, juce::ComboBox&)
{
    drawBody (g, width, height, baseColour, corners);
}

void DropDown::Look::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    placeText (*this, box, label);
}

void DropDown::Look::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    drawNothingSelected (*this, g, box, label);
}

juce::PopupMenu::Options DropDown::Look::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    return listOptions (*this, box, label);
}

DropDown::DropDown (Corners corners)
    : look (corners)
{
    setLookAndFeel (&look);
}

DropDown::~DropDown()
{
    setLookAndFeel (nullptr);
}
