/*
 * Checks pixel by pixel what the looks of the two drop-downs and of the preset button paint. The
 * tests build the real controls and, without opening a window, either call the drawing methods of
 * their look or take a snapshot. The off-screen images that render makes start fully transparent,
 * so alpha 0 means that nothing was drawn there. Some expectations name exact colours; others
 * render twice and demand identical images, for the two looks or for two states of one control.
 */
#include <gtest/gtest.h>

#include "Gui/DropDowns.h"
#include "Gui/PresetButton.h"

#include <functional>

namespace
{
constexpr juce::uint32 base = 0xff2a2a2a;
constexpr juce::uint32 highlightFill = 0xff3d3d3d;
constexpr juce::uint32 highlightOutline = 0xff4d4d4d;

// Renders with the drawing area scaled, so that half-pixel geometry lands on
// whole pixels and can be read back exactly.
juce::Image render (int width, int height, float scale, const std::function<void (juce::Graphics&)>& draw)
{
    // The last argument clears the image to transparent. The checks for alpha 0 depend on it,
    // because they take an untouched pixel to mean "not drawn".
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale),
                       juce::roundToInt ((float) height * scale), true);
    juce::Graphics g (image);
    // The callback keeps working in unscaled coordinates. At scale 2 an edge at y 9.5 lands on
    // image row 19 exactly, where at scale 1 it would be blended over two pixels.
    g.addTransform (juce::AffineTransform::scale (scale));
    draw (g);
    return image;
}

juce::uint32 pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    // Reading b with a's coordinates needs no check beforehand, since getPixelAt returns
    // transparent black outside an image. A larger b whose overlapping part matches is caught by
    // the comparison of bounds at the end.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (pixel (a, x, y) != pixel (b, x, y))
                return false;
    return a.getBounds() == b.getBounds();
}

// The tests fill this by position, as in { false, true, false, false, {} }, so a new field belongs
// at the end; one put among the bools would silently shift the meaning of those lists. The icon is
// not owned and has to outlive the rendering.
struct ItemFlags
{
    bool separator = false;
    bool highlighted = false;
    bool ticked = false;
    bool subMenu = false;
    juce::String text {};
    const juce::Drawable* icon = nullptr;
};

// The rounded shapes are flattened to polygons, which may leave an edge
// pixel a shade off the exact colour.
bool nearly (juce::uint32 actual, juce::uint32 expected)
{
    // Alpha must match exactly and each colour channel within 2, so 0x4d accepts 0x4b to 0x4f. The
    // channels are unsigned bytes, but they are promoted to int before the subtraction, so a
    // negative difference does not wrap.
    const juce::Colour a (actual), e (expected);
    return a.getAlpha() == e.getAlpha() && std::abs (a.getRed() - e.getRed()) <= 2 && std::abs (a.getGreen() - e.getGreen()) <= 2 && std::abs (a.getBlue() - e.getBlue()) <= 2;
}

juce::Image renderItem (juce::LookAndFeel& look, int width, int height, const ItemFlags& item, float scale = 1.0f)
{
    // The item covers the whole image and is drawn as active, with no shortcut text and no text
    // colour of its own, so differences between renderings come from the flags, text, icon, size
    // or scale.
    return render (width, height, scale, [&] (juce::Graphics& g)
                   { look.drawPopupMenuItem (g, { 0, 0, width, height }, item.separator, true, item.highlighted,
                                             item.ticked, item.subMenu, item.text, {}, item.icon, nullptr); });
}

// Both drop-down looks, built through their controls as the editor has them.
struct Looks
{
    // The looks are reached by reference through these controls, so a Looks object has to stay
    // alive for as long as a test draws with them.
    ModeCB mode;
    PresetCB preset;
};
} // namespace

TEST (DropDownLook, SeparatorDrawsTwoThinLinesAtTheCentre)
{
    Looks looks;
    constexpr float scale = 2.0f;

    for (auto* box : { static_cast<juce::ComboBox*> (&looks.mode), static_cast<juce::ComboBox*> (&looks.preset) })
    {
        auto& look = box->getLookAndFeel();
        for (const int height : { 20, 10 })
        {
            SCOPED_TRACE (juce::String (box == &looks.mode ? "ModeCB " : "PresetCB ") + juce::String (height));
            // Only the separator flag is set. At scale 2 the image is 80 pixels wide and has 40 or
            // 20 rows.
            const auto image = renderItem (look, 40, height, { true, false, false, false, {} }, scale);

            // Height 20: base at y 9.5 to 10.5, gradient at 10.5 to 11.5.
            // Height 10: base at y 6.5 to 7.0; the second strip is empty.
            const int baseFrom = height == 20 ? 19 : 13;
            const int baseTo = height == 20 ? 21 : 14;
            // These are image rows, twice the item's y, with the upper end excluded. For height 20
            // the base fills rows 19 and 20 and the gradient rows 21 and 22. For height 10 the
            // base fills row 13 alone, and since gradientTo equals baseTo the gradient branch is
            // not entered.
            const int gradientTo = height == 20 ? 23 : 14;

            for (int y = 0; y < image.getHeight(); ++y)
            {
                SCOPED_TRACE (y);
                const auto c = image.getPixelAt (20, y);
                if (y >= baseFrom && y < baseTo)
                    EXPECT_EQ (c.getARGB(), base);
                else if (y >= baseTo && y < gradientTo)
                {
                    // Between the base colour and its 0.1 brightening.
                    EXPECT_EQ (c.getAlpha(), 0xff);
                    EXPECT_GT (c.getRed(), 0x2a);
                    // Brightening 0x2a by 0.1 gives 255 - 213 / 1.1, about 61, which is 0x3d. Both
                    // bounds are strict, so a strip filled with either end colour alone would
                    // fail.
                    EXPECT_LT (c.getRed(), 0x3d);
                }
                else
                    EXPECT_EQ (c.getAlpha(), 0);
            }

            // A separator shows neither highlight, tick nor text.
            ItemFlags everything { true, true, true, true, "Text", nullptr };
            EXPECT_TRUE (sameImage (renderItem (look, 40, height, everything, scale), image));
        }
    }
}

TEST (DropDownLook, HighlightIsRoundedForModeAndSquareForPresets)
{
    Looks looks;
    const ItemFlags highlighted { false, true, false, false, {} };

    const auto mode = renderItem (looks.mode.getLookAndFeel(), 100, 24, highlighted);
    const auto preset = renderItem (looks.preset.getLookAndFeel(), 100, 24, highlighted);

    for (const auto* image : { &mode, &preset })
    {
        EXPECT_EQ (pixel (*image, 50, 12), highlightFill);
        // The midpoints of the four sides, away from the corners, where the two looks are meant to
        // agree. The rounded outline only has to be near the colour, while the square one must hit
        // it exactly.
        for (const auto& edge : { juce::Point<int> (50, 0), { 50, 23 }, { 0, 12 }, { 99, 12 } })
        {
            EXPECT_TRUE (nearly (pixel (*image, edge.x, edge.y), highlightOutline)) << edge.toString();
            if (image == &preset)
            {
                EXPECT_EQ (pixel (*image, edge.x, edge.y), highlightOutline) << edge.toString();
            }
        }
    }

    for (const auto& corner : { juce::Point<int> (0, 0), { 99, 0 }, { 0, 23 }, { 99, 23 } })
    {
        // Under 0x40 means that less than about a quarter of the corner pixel is covered, which
        // allows for the smoothing of a rounded corner but not for a square one.
        EXPECT_LT (mode.getPixelAt (corner.x, corner.y).getAlpha(), 0x40);
        EXPECT_EQ (pixel (preset, corner.x, corner.y), highlightOutline);
    }

    // Without the highlight an empty item leaves the list background alone.
    const auto plain = renderItem (looks.preset.getLookAndFeel(), 100, 24, {});
    EXPECT_EQ (plain.getPixelAt (50, 12).getAlpha(), 0);
}

// One control draws both drop-downs: apart from the highlight's corners and
// the body's, they draw the same pixels for every kind of item.
TEST (DropDownLook, ModeAndPresetListsDifferOnlyInTheHighlight)
{
    Looks looks;
    auto& mode = looks.mode.getLookAndFeel();
    auto& preset = looks.preset.getLookAndFeel();

    juce::DrawableRectangle icon;
    icon.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f)));
    icon.setFill (juce::Colours::red);

    for (const auto& size : { juce::Point<int> (100, 24), { 40, 10 }, { 10, 30 } })
        for (int flags = 0; flags < 8; ++flags)
        {
            // The bits of flags stand for separator, ticked and sub-menu, so 5 is a separator with
            // a sub-menu. The highlight stays off because that is where the two looks differ.
            const ItemFlags item { (flags & 1) != 0, false, (flags & 2) != 0, (flags & 4) != 0, "Fat Lead" };
            SCOPED_TRACE (size.toString() + " flags " + juce::String (flags));
            EXPECT_TRUE (sameImage (renderItem (mode, size.x, size.y, item, 1.5f), renderItem (preset, size.x, size.y, item, 1.5f)));
            auto withIcon = item;
            withIcon.icon = &icon;
            EXPECT_TRUE (sameImage (renderItem (mode, size.x, size.y, withIcon), renderItem (preset, size.x, size.y, withIcon)));
        }

    const auto background = [] (juce::LookAndFeel& look)
    { return render (60, 90, 1.0f, [&look] (juce::Graphics& g)
                     { look.drawPopupMenuBackground (g, 60, 90); }); };
    EXPECT_TRUE (sameImage (background (mode), background (preset)));
    // An opaque corner pixel shows that the list's background is square. Together with the
    // equality above, this holds for both looks.
    EXPECT_EQ (pixel (background (mode), 0, 0), base);
}

TEST (DropDownLook, ClosedBodyIgnoresThePressedState)
{
    Looks looks;
    for (auto* box : { static_cast<juce::ComboBox*> (&looks.mode), static_cast<juce::ComboBox*> (&looks.preset) })
    {
        const bool rounded = box == &looks.mode;
        SCOPED_TRACE (rounded ? "ModeCB" : "PresetCB");

        const auto body = [box] (bool down)
        {
            return render (120, 30, 1.0f, [box, down] (juce::Graphics& g)
                           { box->getLookAndFeel().drawComboBox (g, 120, 30, down, 90, 0, 30, 30, *box); });
        };
        const auto released = body (false);

        // Only the down argument differs between the two renderings, so any pressed effect in the
        // body or the arrow would show up here.
        EXPECT_TRUE (sameImage (body (true), released));
        EXPECT_EQ (pixel (released, 60, 15), base);
        if (rounded)
            EXPECT_LT (released.getPixelAt (0, 0).getAlpha(), 0x40);
        else
            EXPECT_EQ (pixel (released, 0, 0), base);

        // The white arrow: 8 wide, its right edge 4 px in, centred in height
        // (rows 11 to 19).
        for (const auto& p : { juce::Point<int> (109, 11), { 112, 11 }, { 114, 12 }, { 111, 16 } })
            EXPECT_EQ (pixel (released, p.x, p.y), 0xffffffff) << p.toString();
        // These points lie just outside the arrow on each side. Its right edge is at 120 - 4 = 116
        // and its left at 116 - 8 = 108, so columns 107 and 116 are background, as are rows 10 and
        // 19.
        for (const auto& p : { juce::Point<int> (112, 10), { 112, 19 }, { 107, 12 }, { 116, 12 } })
            EXPECT_EQ (pixel (released, p.x, p.y), base) << p.toString();
    }
}

TEST (DropDownLook, IconWinsOverTickAndArrowFollowsTheTick)
{
    Looks looks;
    auto& look = looks.mode.getLookAndFeel();

    juce::DrawableRectangle icon;
    icon.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f)));
    icon.setFill (juce::Colours::red);

    // The pixels of the icon column, and of the arrow column at the right.
    const auto colours = [] (const juce::Image& image, int fromX, int toX)
    {
        // Only fully opaque pixels count. Smoothed edges on the transparent background have a
        // lower alpha and would otherwise add colours to the list.
        juce::Array<juce::uint32> found;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = fromX; x < toX; ++x)
                if (image.getPixelAt (x, y).getAlpha() == 0xff)
                    found.addIfNotAlreadyThere (pixel (image, x, y));
        return found;
    };

    ItemFlags ticked { false, false, true, false, {} };
    // The column ends at 25, which is 5/4 of the item height of 20, the place where the text area
    // begins.
    EXPECT_TRUE (colours (renderItem (look, 200, 20, ticked), 0, 25).contains (0xffffffff));

    ticked.icon = &icon;
    const auto withIcon = colours (renderItem (look, 200, 20, ticked), 0, 25);
    EXPECT_TRUE (withIcon.contains (0xffff0000));
    EXPECT_FALSE (withIcon.contains (0xffffffff));

    // The text area starts at 5/4 of the height; the arrow takes its last
    // 10 px (0.6 of the 17 px menu font).
    ItemFlags subMenu { false, false, false, true, {} };
    // Comparing the whole array demands that this is the only opaque colour in the last 15
    // columns, not just one of them. The arrow is grey here, and white once the item is ticked.
    EXPECT_EQ (colours (renderItem (look, 200, 20, subMenu), 185, 200), juce::Array<juce::uint32> (base));
    subMenu.ticked = true;
    EXPECT_EQ (colours (renderItem (look, 200, 20, subMenu), 185, 200), juce::Array<juce::uint32> (0xffffffff));
}

TEST (PresetButtonLook, BackgroundStaysOnHoverAndPress)
{
    PresetButton button;
    button.setButtonText ("Save");
    button.setSize (80, 30);

    const auto snapshot = [&button] (juce::Button::ButtonState state)
    {
        // Sets the state directly, without a mouse. The snapshot includes the text, so the
        // comparisons below also cover a label that changes on hover or press.
        button.setState (state);
        return button.createComponentSnapshot (button.getLocalBounds());
    };
    const auto normal = snapshot (juce::Button::buttonNormal);

    EXPECT_EQ (pixel (normal, 0, 0), base);
    EXPECT_EQ (pixel (normal, 79, 29), base);
    EXPECT_TRUE (sameImage (snapshot (juce::Button::buttonOver), normal));
    EXPECT_TRUE (sameImage (snapshot (juce::Button::buttonDown), normal));

    // The colour the framework passes in is ignored as well.
    const auto direct = render (80, 30, 1.0f, [&button] (juce::Graphics& g)
                                { button.getLookAndFeel().drawButtonBackground (g, button, juce::Colours::red, true, true); });
    for (const auto& p : { juce::Point<int> (0, 0), { 40, 15 }, { 79, 29 } })
        EXPECT_EQ (pixel (direct, p.x, p.y), base);
}
