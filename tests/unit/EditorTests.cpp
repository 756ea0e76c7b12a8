/*
 * Tests the plugin editor and its controls: layout, painted pixels, and the coupling between
 * controls and parameters in both directions. Tests of the whole editor create it from a real
 * processor, reach the controls by stacking index or by type, change a parameter or act as the
 * user, and then read back the other side. Most of this runs off-screen through snapshots. Tests
 * that need a real window are skipped without an X display and install a tolerant X error handler
 * first. The remaining tests drive single controls on their own, with a recording script taking
 * the place of the browser.
 */
#include <gtest/gtest.h>

#include <BinaryData.h>

#include "Gui/BypassButton.h"
#include "Gui/DropDowns.h"
#include "Gui/ExtLabel.h"
#include "Gui/GainSlider.h"
#include "Gui/PresetPanel.h"
#include "Gui/RasterKnob.h"
#include "Parameters.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <stdexcept>
#include <typeinfo>

namespace
{
using TestHelpers::findChild;
using TestHelpers::pumpMessagesFor;
using TestHelpers::pumpMessagesUntil;
using TestHelpers::raw;
using TestHelpers::setRaw;

template <typename Control>
Control& childAt (juce::Component& parent, int index)
{
    // getChildComponent gives null for an index out of range and the cast then gives null too, so
    // a wrong index and a wrong type both end in the exception. GoogleTest reports that as a
    // failure of the running test, or EXPECT_NO_THROW catches it.
    if (auto* control = dynamic_cast<Control*> (parent.getChildComponent (index)))
        return *control;

    throw std::runtime_error (std::string ("child ") + std::to_string (index) + " is not a " + typeid (Control).name());
}

// The slider's value box, where a user types.
juce::Label& valueBoxOf (juce::Slider& slider)
{
    // A slider creates its value box as a direct child Label, and the first one found is taken. A
    // slider with NoTextBox has none and ends in the exception.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return *label;

    throw std::runtime_error ("slider has no value box");
}

void typeInto (juce::Slider& slider, const juce::String& text)
{
    // The synchronous notification makes the slider parse the text before this call returns, so
    // callers can check the parameter on the next line without pumping messages.
    valueBoxOf (slider).setText (text, juce::sendNotificationSync);
}

// Builds an event at the component's centre to be handed straight to a mouse handler. The position
// is local to the component, which is both the event's target and its originator, and the event
// counts as not dragged. No real pointer moves, so the component does not have to be on screen.
juce::MouseEvent mouseEventOn (juce::Component& component, juce::ModifierKeys mods, int clicks = 1)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             centre,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             centre,
             now,
             clicks,
             false };
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // Sizes come first, so that the loop reads only coordinates that both images have.
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// What a picture looks like drawn by itself into an area of the given size.
juce::Image drawnAlone (const juce::Image& source, juce::Rectangle<int> sourceArea, int width, int height)
{
    // The reference starts transparent and is drawn with the default scaling quality. Comparing it
    // exactly with a control therefore also checks that the control scales its picture in the same
    // way and paints nothing else over or under it.
    juce::Image expected (juce::Image::ARGB, width, height, true);
    juce::Graphics g (expected);
    g.drawImage (source, 0, 0, width, height, sourceArea.getX(), sourceArea.getY(), sourceArea.getWidth(),
                 sourceArea.getHeight(), false);
    return expected;
}

// The editor's children in stacking order.
enum Child
{
    // The values are used as child indices, from 0 for presetPanel to 8 for oscilloscope. A child
    // added to the editor in between shifts those after it, so this list has to change along with
    // the order in the editor.
    presetPanel,
    toneKnob,
    powerKnob,
    inputFader,
    outputFader,
    bypassSwitch,
    modeSelector,
    versionLabel,
    oscilloscope
};

struct OpenEditor
{
    OpenEditor()
        : editor (processor.createEditor())
    {
    }

    template <typename Control>
    Control& child (Child index)
    {
        return childAt<Control> (*editor, index);
    }

    // The processor is declared first because the editor is created from it. Members are destroyed
    // in reverse order, so the editor is also gone before its processor.
    SnarlixAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

TEST (Editor, ControlsOccupyTheirRectanglesInAFixedWindow)
{
    OpenEditor open;
    auto& editor = *open.editor;

    EXPECT_NE (dynamic_cast<SnarlixAudioProcessorEditor*> (&editor), nullptr);
    EXPECT_TRUE (open.processor.hasEditor());
    EXPECT_EQ (editor.getWidth(), 400);
    EXPECT_EQ (editor.getHeight(), 650);
    EXPECT_FALSE (editor.isResizable());

    struct Case
    {
        Child index;
        juce::Rectangle<int> bounds;
    };
    const Case table[] = {
        { presetPanel, { 0, 0, 400, 65 } },
        { toneKnob, { 95, 385, 59, 79 } },
        { powerKnob, { 246, 385, 59, 79 } },
        { inputFader, { 5, 145, 60, 435 } },
        { outputFader, { 335, 145, 60, 435 } },
        { bypassSwitch, { 163, 450, 75, 75 } },
        { modeSelector, { 66, 75, 266, 25 } },
        { versionLabel, { 0, 630, 100, 20 } },
        { oscilloscope, { 66, 105, 266, 25 } },
    };
    // Has to stop the test on a mismatch: the loop below dereferences the child at each index
    // without a null check.
    ASSERT_EQ (editor.getNumChildComponents(), static_cast<int> (std::size (table)));
    for (const auto& c : table)
    {
        auto* child = editor.getChildComponent (c.index);
        EXPECT_EQ (child->getBounds(), c.bounds) << "child " << c.index;
        EXPECT_TRUE (child->isVisible()) << "child " << c.index;
    }

    // The types behind the places, in stacking order.
    EXPECT_NO_THROW (open.child<Gui::PresetPanel> (presetPanel));
    EXPECT_NO_THROW (open.child<RasterKnob> (toneKnob));
    EXPECT_NO_THROW (open.child<RasterKnob> (powerKnob));
    EXPECT_NO_THROW (open.child<GainSlider> (inputFader));
    EXPECT_NO_THROW (open.child<GainSlider> (outputFader));
    EXPECT_NO_THROW (open.child<BypassButton> (bypassSwitch));
    EXPECT_NO_THROW (open.child<ModeCB> (modeSelector));
    EXPECT_NO_THROW (open.child<ExtLabel> (versionLabel));
    // Compared by address, because the editor shows the processor's own oscilloscope and not one
    // it creates.
    EXPECT_EQ (editor.getChildComponent (oscilloscope), &open.processor.getOscilloscope());

    EXPECT_EQ (open.child<ExtLabel> (versionLabel).getText(), "Version 1.1");
    EXPECT_EQ (open.child<RasterKnob> (toneKnob).getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (open.child<GainSlider> (inputFader).getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (open.child<GainSlider> (inputFader).getTextBoxPosition(), juce::Slider::TextBoxAbove);
}

TEST (Editor, PaintsTheArtworkAndLeavesChildrenAloneWhenPainted)
{
    OpenEditor open;
    auto& editor = *open.editor;

    juce::Image own (juce::Image::ARGB, 400, 650, true);
    {
        // paint is called directly, so the image holds the editor's own drawing without its
        // children. The inner scope ends the Graphics context before the pixels are read.
        juce::Graphics g (own);
        editor.paint (g);
    }
    // The artwork stretched over the window: black band under the preset
    // bar, grey backdrop at the sides, the dark pedal in the middle.
    EXPECT_EQ (own.getPixelAt (200, 10), juce::Colour (0xff000000));
    EXPECT_EQ (own.getPixelAt (30, 100), juce::Colour (0xffcccccc));
    EXPECT_LT (own.getPixelAt (200, 560).getBrightness(), 0.2f);

    // Painting changes nothing about the children, so two frames match.
    const auto first = editor.createComponentSnapshot (editor.getLocalBounds());
    const auto second = editor.createComponentSnapshot (editor.getLocalBounds());
    EXPECT_TRUE (samePixels (first, second));
    EXPECT_EQ (editor.getNumChildComponents(), 9);
    // No child covers (200, 560): the bypass switch ends at y 525 and the faders at x 65 and from
    // x 335. The full snapshot must therefore show the same artwork there as the editor's own
    // painting.
    EXPECT_EQ (first.getPixelAt (200, 560), own.getPixelAt (200, 560));
}

TEST (Editor, ValueBoxesAndOscilloscopeHaveTheirSizesAndColours)
{
    OpenEditor open;

    // Feed the oscilloscope loud blocks so it has a trace to draw.
    juce::AudioBuffer<float> block (2, 1024);
    for (int i = 0; i < block.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            block.setSample (channel, i, std::sin ((float) i * 0.05f));
    juce::MidiBuffer midi;
    // 200 blocks of 1024 samples make 800 runs of 256, more than the oscilloscope's 512 entries,
    // so the whole trace comes from this signal. One cycle of the sine takes about 126 samples, so
    // each entry sees both a peak and a trough.
    open.processor.prepareToPlay (48000.0, block.getNumSamples());
    for (int i = 0; i < 200; ++i)
    {
        // processBlock works in place, so each round gets a fresh copy; otherwise the output of
        // one round would be the input of the next.
        auto copy = block;
        open.processor.processBlock (copy, midi);
    }
    auto& scope = open.processor.getOscilloscope();
    const auto trace = scope.createComponentSnapshot (scope.getLocalBounds());
    juce::Array<juce::uint32> scopeColours;
    for (int y = 0; y < trace.getHeight(); ++y)
        for (int x = 0; x < trace.getWidth(); ++x)
            scopeColours.addIfNotAlreadyThere (trace.getPixelAt (x, y).getARGB());

    struct Box
    {
        Child index;
        int width, height;
    };
    // Naming Box in the first element lets the compiler deduce the type of the braced list for the
    // rest.
    for (const auto& box : { Box { toneKnob, 40, 20 }, { powerKnob, 40, 20 }, { inputFader, 55, 20 }, { outputFader, 55, 20 } })
    {
        SCOPED_TRACE ("child " + std::to_string (box.index));
        auto& slider = open.child<juce::Slider> (box.index);
        EXPECT_EQ (slider.getTextBoxWidth(), box.width);
        EXPECT_EQ (slider.getTextBoxHeight(), box.height);
        EXPECT_TRUE (slider.isTextBoxEditable());
        // The two getters above return the size that was asked for. The label itself is measured
        // as well, because the slider's layout may give it less room.
        EXPECT_EQ (valueBoxOf (slider).getBounds().getWidth(), box.width);
        EXPECT_EQ (valueBoxOf (slider).getBounds().getHeight(), box.height);

        const std::pair<int, juce::uint32> colours[] = {
            { juce::Slider::textBoxTextColourId, 0xffffffff },
            { juce::Slider::textBoxBackgroundColourId, 0xff303030 },
            { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        };
        for (const auto& [id, colour] : colours)
            EXPECT_EQ (slider.findColour (id).getARGB(), colour) << "colour id " << std::hex << id;
    }

    // The oscilloscope: the backdrop's grey behind a dark trace, nothing else
    // but the shades between them.
    EXPECT_EQ (trace.getPixelAt (0, 0).getARGB(), 0xffcccccc);
    EXPECT_TRUE (scopeColours.contains (0xff2a2a2a));
    for (const auto colour : scopeColours)
    {
        const juce::Colour c (colour);
        // Equal channels mean a pure grey, and the range from 0x2a to 0xcc allows the blends that
        // smoothing makes between trace and backdrop, but no third colour.
        EXPECT_TRUE (c.getRed() == c.getGreen() && c.getGreen() == c.getBlue() && c.getRed() >= 0x2a && c.getRed() <= 0xcc)
            << std::hex << colour;
    }
}

TEST (Editor, ModeSelectorShowsTheCurrentModeOnOpening)
{
    SnarlixAudioProcessor processor;
    // The mode is set before the editor exists, so the selector has to pick it up when it is
    // created instead of following a later change.
    setRaw (processor, ParamIDs::mode, 2.0f);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& selector = childAt<ModeCB> (*editor, modeSelector);
    pumpMessagesUntil ([&]
                       { return selector.getText() == "Hiss"; }); // the selection arrives asynchronously
    EXPECT_EQ (selector.getText(), "Hiss");
    // Showing the mode must not write another value back into the parameter. The selection below
    // then goes the other way: item index 1 becomes mode 1.
    EXPECT_EQ (raw (processor, ParamIDs::mode), 2.0f);

    selector.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (raw (processor, ParamIDs::mode), 1.0f);
}

// The oscilloscope belongs to the processor: closing the window leaves it
// collecting, and a new window shows what it collected meanwhile. Its
// 512 entries each hold the smallest and largest of 256 samples, so after
// 1,024 entries' worth of full-scale samples and 256 of silence the older
// half of the trace is full height and the newer half flat; with other
// counts the edge would be elsewhere. It repaints every 22 ms while a
// window shows it, and its timer is stopped while none does, so no repaint
// can meet a host deleting the instance on another thread.
TEST (Editor, ReopeningShowsTheSameOscilloscope)
{
    SnarlixAudioProcessor processor;
    auto& scope = processor.getOscilloscope();
    EXPECT_FALSE (scope.repaintTimer().isTimerRunning());

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    EXPECT_EQ (scope.getParentComponent(), editor.get());
    EXPECT_TRUE (scope.repaintTimer().isTimerRunning());
    EXPECT_EQ (scope.repaintTimer().getTimerInterval(), 22);
    editor.reset();
    EXPECT_EQ (scope.getParentComponent(), nullptr);
    EXPECT_FALSE (scope.repaintTimer().isTimerRunning());

    // Fed while no window is open; bypassed, so the samples reach it as
    // they are.
    setRaw (processor, ParamIDs::bypass, 1.0f);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    for (int entry = 0; entry < 1024 + 256; ++entry)
    {
        // Each block of 256 samples fills one entry. Alternating between 1 and -1 makes every loud
        // entry span the full range, and the block is refilled each time because processBlock
        // works in place.
        for (int i = 0; i < block.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, entry < 1024 ? (i % 2 == 0 ? 1.0f : -1.0f) : 0.0f);
        processor.processBlock (block, midi);
    }

    editor.reset (processor.createEditor());
    EXPECT_EQ (editor->getChildComponent (oscilloscope), &scope);
    EXPECT_EQ (scope.getBounds(), juce::Rectangle<int> (66, 105, 266, 25));
    EXPECT_TRUE (scope.repaintTimer().isTimerRunning());
    EXPECT_EQ (scope.repaintTimer().getTimerInterval(), 22);

    const auto trace = scope.createComponentSnapshot (scope.getLocalBounds());
    const auto background = juce::Colour (0xffcccccc);
    // The trace is 266 wide, so half is 133 and the columns read are 4, 66 and 127 on the older
    // side and 139, 199 and 262 on the newer. Those nearest the middle stay 6 pixels away from the
    // edge between them. Row 1 lies near the top, where only a full-height trace reaches.
    const auto half = trace.getWidth() / 2;
    for (const int x : { 4, half / 2, half - 6 })
        EXPECT_NE (trace.getPixelAt (x, 1), background) << "x " << x << ": the older half is full height";
    for (const int x : { half + 6, half + half / 2, trace.getWidth() - 4 })
        EXPECT_EQ (trace.getPixelAt (x, 1), background) << "x " << x << ": the newer half is flat";
}

TEST (Editor, TypedValuesAndDoubleClicksReachTheParameters)
{
    OpenEditor open;
    auto& tone = open.child<RasterKnob> (toneKnob);
    auto& input = open.child<GainSlider> (inputFader);

    typeInto (tone, "1.7");
    EXPECT_FLOAT_EQ (raw (open.processor, ParamIDs::tone), 1.7f);
    // 6 dB is a linear gain of 10^(6/20), about 1.995. The expected 2.0 shows that the parameter
    // holds the value rounded to its own steps.
    typeInto (input, "+6 dB");
    EXPECT_FLOAT_EQ (raw (open.processor, ParamIDs::inGain), 2.0f);

    // Both parameters were just moved off their defaults, so a double-click that did nothing would
    // leave 1.7 and 2.0 behind.
    tone.mouseDoubleClick (mouseEventOn (tone, juce::ModifierKeys::leftButtonModifier, 2));
    input.mouseDoubleClick (mouseEventOn (input, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FLOAT_EQ (raw (open.processor, ParamIDs::tone), 1.0f);
    EXPECT_FLOAT_EQ (raw (open.processor, ParamIDs::inGain), 1.0f);

    // The parameter's own text stays linear for the host.
    auto* inParameter = open.processor.getValueTreeState().getParameter (ParamIDs::inGain);
    // getValue returns the normalised value, which getText turns into the host's text. It has to
    // read as the linear gain "1.00" although the slider shows the same setting in decibels.
    EXPECT_EQ (inParameter->getText (inParameter->getValue(), 0), "1.00");
}

TEST (Editor, KnobShowsTheFrameOfItsParameter)
{
    OpenEditor open;
    auto& tone = open.child<RasterKnob> (toneKnob);
    const auto strip = juce::ImageCache::getFromMemory (BinaryData::MiniBrute_png, BinaryData::MiniBrute_pngSize);
    ASSERT_EQ (strip.getWidth(), 100);
    // 10100 rows of 100-pixel frames are 101 frames stacked downwards, numbered 0 to 100.
    ASSERT_EQ (strip.getHeight(), 10100);

    for (const auto& [value, frame] : { std::pair { 1.0f, 0 }, { 1.5f, 50 }, { 2.0f, 100 } })
    {
        setRaw (open.processor, ParamIDs::tone, value);
        // The knob is 59 by 79 and its lowest 20 rows belong to the value box, so only the square
        // above is compared. For TONE 1.5 the expected picture is frame 50, which starts at row
        // 5000 of the strip.
        const auto shown = tone.createComponentSnapshot ({ 0, 0, 59, 59 }, false);
        EXPECT_TRUE (samePixels (shown, drawnAlone (strip, { 0, 100 * frame, 100, 100 }, 59, 59)))
            << "TONE " << value << " should show frame " << frame;
    }
}

namespace
{
// Xlib's default error handler ends the process. JUCE's Standalone wrapper
// installs a forgiving one, and hosts have their own; a test hosts the
// editor, so it does the same. (Without a window manager, some of the
// atoms JUCE only looks up do not exist, and a few requests fail.)
struct ForgivingXErrors
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    // Fetches XSetErrorHandler at run time, so the test needs neither the Xlib headers nor a link
    // to the library; the handler's pointer arguments are declared as void* for that reason. The
    // loader returns an already loaded libX11 under the same name, so the handler applies to the
    // copy in use. If the library or the symbol is not found, setHandler stays null, which the
    // window size test asserts against.
    ForgivingXErrors()
    {
        library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr)
            setHandler = reinterpret_cast<SetHandler> (dlsym (library, "XSetErrorHandler"));
        // The handler returns 0 and does nothing else, so the process goes on after a failed
        // request. The one it replaces is kept for the destructor.
        if (setHandler != nullptr)
            previous = setHandler ([] (void*, void*)
                                   { return 0; });
    }

    ~ForgivingXErrors()
    {
        // The old handler goes back in before the library is closed, because setHandler points
        // into that library.
        if (setHandler != nullptr)
            setHandler (previous);
        if (library != nullptr)
            dlclose (library);
    }

    void* library = nullptr;
    SetHandler setHandler = nullptr;
    Handler previous = nullptr;
};
} // namespace

TEST (Editor, OpensInARealWindowOfFixedSize)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (scripts/test.sh runs the suite under Xvfb)";

    // Declared before the window and the editor, so it is destroyed after them and still covers X
    // errors raised while they are torn down.
    const ForgivingXErrors forgiving;
    ASSERT_NE (forgiving.setHandler, nullptr);

    // Hosted the way the Standalone wrapper hosts it: in a desktop window
    // that takes its size from the editor.
    SnarlixAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    juce::DocumentWindow window ("Snarlix", juce::Colours::black, juce::DocumentWindow::closeButton);
    window.setUsingNativeTitleBar (false);
    // The window does not take ownership; the unique_ptr still deletes the editor. The second
    // argument makes the window resize itself to fit its content.
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);
    pumpMessagesUntil ([&]
                       { return editor->getPeer() != nullptr && editor->isShowing(); });

    ASSERT_NE (editor->getPeer(), nullptr);
    EXPECT_TRUE (editor->isShowing());
    EXPECT_EQ (editor->getScreenBounds().getWidth(), 400);
    EXPECT_EQ (editor->getScreenBounds().getHeight(), 650);
    EXPECT_FALSE (window.isResizable());
    // Detaches the editor while both it and the window still exist.
    window.clearContentComponent();
}

namespace
{
// The editor hosted in a real desktop window, as the Standalone has it.
struct EditorInAWindow
{
    // All members, the window included, are constructed before this body runs. It returns after
    // waiting for the editor to have a native peer and be showing, since screen positions and the
    // lists depend on both.
    EditorInAWindow()
        : editor (processor.createEditor())
    {
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        pumpMessagesUntil ([this]
                           { return editor->getPeer() != nullptr && editor->isShowing(); });
    }

    ~EditorInAWindow()
    {
        // Dismissing a menu finishes asynchronously. Pumping messages lets that happen while the
        // combo boxes and the editor still exist, and only then is the content detached.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessagesFor (50);
        window.clearContentComponent();
    }

    // Opens the box's list by a click, as a user does, and hands back the
    // list's window: the component that the click added, either inside the
    // desktop window or on the desktop itself.
    juce::Component* openList (juce::ComboBox& box)
    {
        // Taken before the click, since the new list is recognised only by not being in this set.
        // Another component appearing in the meantime would be mistaken for it. The result is null
        // when nothing opened.
        const auto before = openComponents();
        box.mouseDown (mouseEventOn (box, juce::ModifierKeys::leftButtonModifier));
        box.mouseUp (mouseEventOn (box, juce::ModifierKeys::leftButtonModifier));
        // The list opens asynchronously; a loaded machine may take a while.
        juce::Component* opened = nullptr;
        pumpMessagesUntil ([&]
                           {
                               for (auto* component : openComponents())
                                   if (! before.contains (component))
                                       opened = component;
                               return opened != nullptr; });
        return opened;
    }

    juce::Array<juce::Component*> openComponents()
    {
        // Copies the window's children and adds the desktop's components, because a popup can be
        // placed in either. The pointers are not owned and are compared, so they stay meaningful
        // only while those components live.
        juce::Array<juce::Component*> found (window.getChildren().data(), window.getNumChildComponents());
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            found.add (desktop.getComponent (i));
        return found;
    }

    SnarlixAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    // Declared last and so destroyed first, before the editor and the processor it shows.
    juce::DocumentWindow window { "Snarlix", juce::Colours::black, juce::DocumentWindow::closeButton };
};

const juce::String longPresetName = "A preset with a name far longer than the preset bar has room for";

// The rows of an image holding text-coloured (light) pixels.
juce::Range<int> rowsWithText (const juce::Image& image)
{
    // Builds one span from the first to the last row with a light pixel, counting the gaps
    // between. Text wrapped to several lines thus gives a tall range, which the closed-box test
    // relies on. An image without light pixels gives an empty range.
    juce::Range<int> rows;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth() - 20; ++x) // leave out the arrow
            if (image.getPixelAt (x, y).getBrightness() > 0.4f)
            {
                // The first row has to replace the empty range, because a union with one that sits
                // at 0 would stretch the span up to the top of the image. One light pixel is
                // enough for a row, hence the break.
                rows = rows.isEmpty() ? juce::Range<int> (y, y + 1) : rows.getUnionWith (juce::Range<int> (y, y + 1));
                break;
            }
    return rows;
}
} // namespace

TEST (Editor, ListsOpenInsideTheWindowWithRowsSizedForTheirText)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (scripts/test.sh runs the suite under Xvfb)";
    const ForgivingXErrors forgiving;

    const auto folder = Service::PresetManager::defaultDirectory();
    // Must come before anything touches the presets: the last case below deletes every preset in
    // this folder, so the test goes on only when the folder lies inside the test's own home.
    ASSERT_TRUE (folder.isAChildOf (juce::File (juce::SystemStats::getEnvironmentVariable ("SNARLIX_TEST_HOME", {}))));

    EditorInAWindow shown;
    auto& mode = childAt<ModeCB> (*shown.editor, modeSelector);
    auto* presets = findChild<PresetCB> (*shown.editor);
    ASSERT_NE (presets, nullptr);
    auto& panel = childAt<Gui::PresetPanel> (*shown.editor, presetPanel);

    // The factory presets of the new folder, and two of the user's.
    auto& manager = shown.processor.getPresetManager();
    // Counted before the two saves, so the expected number of rows follows the factory set without
    // being written down here.
    const int factoryPresets = manager.getAllPresets().size();
    ASSERT_GT (factoryPresets, 0);
    manager.savePreset ("Fat Lead");
    manager.savePreset (longPresetName);
    // The presets were saved through the manager directly, so the panel is told to read the list
    // again before the box is opened.
    panel.loadPresetList();

    const float fontHeight = mode.getLookAndFeel().getPopupMenuFont().getHeight();
    const auto windowArea = shown.window.getScreenBounds();

    struct Case
    {
        const char* label;
        juce::ComboBox* box;
        bool emptyFolder;
        int rows;
    };
    // The order matters. The last case empties the folder, so a case that needs presets has to
    // stand before it.
    const Case cases[] = {
        { "mode", &mode, false, 3 },
        { "presets", presets, false, factoryPresets + 2 },
        { "no presets", presets, true, 1 }, // the framework's "(no choices)"
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        if (c.emptyFolder)
        {
            for (const auto& name : manager.getAllPresets())
                manager.deletePreset (name);
            panel.loadPresetList();
        }

        auto* list = shown.openList (*c.box);
        ASSERT_NE (list, nullptr) << "no list opened";
        ASSERT_EQ (list->getNumChildComponents(), c.rows);

        // Inside the window, at least as wide as its box, below the box.
        EXPECT_TRUE (windowArea.contains (list->getScreenBounds())) << list->getScreenBounds().toString();
        EXPECT_GE (list->getWidth(), c.box->getWidth());
        EXPECT_GE (list->getScreenY(), c.box->getScreenBounds().getBottom());

        for (auto* row : list->getChildren())
        {
            // Sizes follow the menu font: at 17 px a row has to be from 21 to 27.2 px high, which
            // is room for one line and not for two.
            EXPECT_GE ((float) row->getHeight(), fontHeight + 4.0f);
            EXPECT_LE ((float) row->getHeight(), fontHeight * 1.6f);
            // Leaves 8 px for the list's borders when a row is compared with the width of its box.
            EXPECT_GE (row->getWidth(), c.box->getWidth() - 8);
            EXPECT_LE (row->getRight(), list->getWidth());
        }

        c.box->hidePopup();
        // Hiding the list is finished by later messages. Without the pause the old list could
        // still be open when openList records what is there for the next case.
        pumpMessagesFor (100);
    }
}

TEST (Editor, ClosedPresetBoxShowsItsTextOnOneCentredLine)
{
    SnarlixAudioProcessor processor;
    // Saved before the first editor is created, which then opens with this preset's name in the
    // box. The second pass deletes it first and creates a new editor, so it starts with nothing
    // selected.
    processor.getPresetManager().savePreset (longPresetName);

    // A long name, and the text for no preset at all.
    for (const bool selected : { true, false })
    {
        SCOPED_TRACE (selected ? "long name" : "nothing selected");
        if (! selected)
            processor.getPresetManager().deletePreset (longPresetName);

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto* presets = findChild<PresetCB> (*editor);
        ASSERT_NE (presets, nullptr);
        // With nothing selected the text is empty, yet the snapshot below must still contain light
        // rows. What is drawn in that case is the box's text for an empty choice.
        ASSERT_EQ (presets->getText(), selected ? longPresetName : juce::String());

        const auto closed = presets->createComponentSnapshot (presets->getLocalBounds());
        const auto rows = rowsWithText (closed);
        const float fontHeight = presets->getLookAndFeel().getComboBoxFont (*presets).getHeight();

        // One line of text, centred in the box's height, not three.
        EXPECT_FALSE (rows.isEmpty());
        // The factor of 1.3 leaves room for ascenders and descenders but not for a second line.
        EXPECT_LE ((float) rows.getLength(), fontHeight * 1.3f) << rows.getStart() << ".." << rows.getEnd();
        // The tolerance of 4 px is needed because the light rows depend on which letters the text
        // has; with few descenders the visible middle lies above the line's middle.
        EXPECT_NEAR ((rows.getStart() + rows.getEnd()) / 2, presets->getHeight() / 2, 4);
    }
}

// ---------------------------------------------------------------------------

namespace
{
// A strip of 101 frames, each one flat colour that names its index.
juce::Colour frameColour (int frame)
{
    // Red alone identifies the frame, running from 0 to 200 without overflowing a byte. Blue jumps
    // between 40 and 200, so that neighbouring frames are easy to tell apart. Frame 50 is (100,
    // 205, 40) and frame 51 is (102, 204, 200).
    return juce::Colour (static_cast<juce::uint8> (frame * 2), static_cast<juce::uint8> (255 - frame),
                         static_cast<juce::uint8> (frame % 2 == 0 ? 40 : 200));
}

juce::Image colouredStrip (int width, int height)
{
    juce::Image strip (juce::Image::ARGB, width, height, true);
    juce::Graphics g (strip);
    for (int k = 0; k < RasterKnob::RasterKnobLookAndFeel::numFrames; ++k)
    {
        // With 10100 rows a frame is 100 high and with 707 it is 7, so frame 50 starts at 5000 or
        // 350. Both heights are multiples of 101, which leaves no gaps between the frames. The
        // number has to agree with numFrames.
        const int top = (k * height) / 101;
        g.setColour (frameColour (k));
        g.fillRect (0, top, width, height / 101);
    }
    return strip;
}
} // namespace

TEST (RasterKnob, ChoosesTheFrameFromThePosition)
{
    struct Case
    {
        float position;
        int frame;
    };
    // The frame is the position times 100, rounded up: 0.001 gives 0.1 and so frame 1, and 0.995
    // gives 99.5 and so frame 100. Frame 0 is therefore left as soon as the knob moves at all, and
    // position 1 stays within the strip.
    const Case table[] = { { 0.0f, 0 }, { 0.001f, 1 }, { 0.01f, 1 }, { 0.5f, 50 }, { 0.995f, 100 }, { 1.0f, 100 } };

    // The embedded strip's height and one of another frame size.
    for (const auto stripHeight : { 10100, 707 })
    {
        // The strip is 24 wide, so its frames are not square and have to be stretched to the 59 by
        // 59 area. Flat colours keep the readback exact in spite of the scaling.
        RasterKnob::RasterKnobLookAndFeel look (colouredStrip (24, stripHeight));
        juce::Slider slider;

        for (const auto& c : table)
        {
            juce::Image knobArea (juce::Image::ARGB, 59, 59, true);
            {
                juce::Graphics g (knobArea);
                look.drawRotarySlider (g, 0, 0, 59, 59, c.position, 0.0f, 1.0f, slider);
            }
            EXPECT_EQ (knobArea.getPixelAt (29, 29), frameColour (c.frame))
                << "strip height " << stripHeight << ", position " << c.position;
            EXPECT_EQ (knobArea.getPixelAt (2, 2), frameColour (c.frame))
                << "the frame should fill the knob area";
        }
    }
}

TEST (RasterKnob, DrawsNothingWithoutAStrip)
{
    // A default-constructed Image is invalid and has no size. Drawing with it has to leave the
    // area transparent instead of computing a frame from it.
    RasterKnob::RasterKnobLookAndFeel look { juce::Image() };
    juce::Slider slider;
    juce::Image knobArea (juce::Image::ARGB, 59, 59, true);
    {
        juce::Graphics g (knobArea);
        look.drawRotarySlider (g, 0, 0, 59, 59, 0.5f, 0.0f, 1.0f, slider);
    }
    EXPECT_EQ (knobArea.getPixelAt (29, 29), juce::Colour (0x00000000));
}

TEST (GainSlider, UnattachedDefaults)
{
    GainSlider slider;
    EXPECT_EQ (slider.getMinimum(), -60.0);
    EXPECT_EQ (slider.getMaximum(), 12.0);
    // The step is stored from a float, and 0.1f widened to double is about 0.1000000015, so an
    // exact comparison with 0.1 would fail.
    EXPECT_EQ (slider.getInterval(), static_cast<double> (0.1f));
    // 0 on the grid of the single-precision step from -60.
    EXPECT_NEAR (slider.getValue(), 0.0, 1.0e-5);
    EXPECT_TRUE (slider.getTextFromValue (slider.getValue()).endsWith (" dB"));
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (slider.findColour (juce::Slider::thumbColourId), juce::Colours::white);
    EXPECT_EQ (slider.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xff2a2a2a));
}

TEST (GainSlider, ValueBoxReadsDecibelsOfTheLinearGain)
{
    OpenEditor open;
    auto& output = open.child<GainSlider> (outputFader);

    struct Case
    {
        float linear;
        const char* shown;
    };
    // The text is 20 times the base-10 logarithm of the gain, to one decimal. A gain of 5 gives
    // 13.98 and shows "+14.0 dB", 0.99 gives -0.087 and shows "-0.1 dB", and 0, which has no
    // logarithm, reads "-inf dB". Values above 0 dB carry a plus sign.
    const Case table[] = {
        { 0.0f, "-inf dB" },
        { 1.0f, "0.0 dB" },
        { 5.0f, "+14.0 dB" },
        { 0.5f, "-6.0 dB" },
        { 2.0f, "+6.0 dB" },
        { 0.01f, "-40.0 dB" },
        { 0.99f, "-0.1 dB" },
        { 1.01f, "+0.1 dB" },
    };
    for (const auto& c : table)
    {
        setRaw (open.processor, ParamIDs::outGain, c.linear);
        EXPECT_EQ (valueBoxOf (output).getText(), c.shown) << "gain " << c.linear;
    }
    // 0.9999 is about -0.0009 dB, which rounds to zero and must then lose its minus sign instead
    // of reading "-0.0". decibelText returns the number without the unit.
    EXPECT_EQ (GainSlider::decibelText (0.9999), "0.0");
}

TEST (GainSlider, TypedDecibelsSetTheLinearParameter)
{
    OpenEditor open;
    auto& input = open.child<GainSlider> (inputFader);

    struct Case
    {
        const char* typed;
        float linear;
    };
    // The reverse conversion is 10 to the power of dB / 20. "+3.5dB" gives 1.496, held as 1.5;
    // "+20" would give 10 and stops at 5; "-100 dB" gives 0.00001, held as 0. The sign, the unit,
    // its case and the spaces around the number are optional.
    const Case table[] = {
        { "-6", 0.5f },
        { "-6 dB", 0.5f },
        { "+3.5dB", 1.5f },
        { "-inf", 0.0f },
        { "0", 1.0f },
        { "  +6.0 dB", 2.0f },
        { "+20", 5.0f },
        { "-100 dB", 0.0f },
        { "14 DB", 5.0f },
        { "-inf dB", 0.0f },
    };
    for (const auto& c : table)
    {
        // No row expects 3.0, so an entry that was ignored cannot pass by accident.
        setRaw (open.processor, ParamIDs::inGain, 3.0f);
        typeInto (input, c.typed);
        EXPECT_FLOAT_EQ (raw (open.processor, ParamIDs::inGain), c.linear) << "typed \"" << c.typed << "\"";
    }

    // Text that is no number leaves the gain where it was.
    for (const auto* typo : { "loud", "", "dB", "6x" })
    {
        setRaw (open.processor, ParamIDs::inGain, 3.0f);
        // "6x" must not be read as its leading 6, and neither "" nor "dB" as 0 dB, which would set
        // the gain to 1.
        typeInto (input, typo);
        EXPECT_FLOAT_EQ (raw (open.processor, ParamIDs::inGain), 3.0f) << "typed \"" << typo << "\"";
    }
}

TEST (BypassButton, ShowsLeverByToggleStateOnly)
{
    BypassButton button;
    button.setSize (75, 75);

    const auto leverUp = juce::ImageCache::getFromMemory (BinaryData::Toggle_png, BinaryData::Toggle_pngSize);
    const auto leverDown = juce::ImageCache::getFromMemory (BinaryData::Toggle1_png, BinaryData::Toggle1_pngSize);
    const auto expectedUp = drawnAlone (leverUp, leverUp.getBounds(), 75, 75);
    const auto expectedDown = drawnAlone (leverDown, leverDown.getBounds(), 75, 75);
    // If the two pictures came out alike, the comparisons below could not tell the lever's
    // positions apart.
    ASSERT_FALSE (samePixels (expectedUp, expectedDown));

    for (const bool bypassed : { false, true })
    {
        // Sends no notification, so only the drawing is tested. A bypassed button shows the lever
        // down, and hovering or pressing must not alter the picture until the toggle state itself
        // changes.
        button.setToggleState (bypassed, juce::dontSendNotification);
        const auto& expected = bypassed ? expectedDown : expectedUp;

        for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
        {
            button.setState (state);
            EXPECT_TRUE (samePixels (button.createComponentSnapshot (button.getLocalBounds()), expected))
                << "bypassed " << bypassed << ", button state " << state;
        }
        button.setState (juce::Button::buttonNormal);
    }
}

TEST (BypassButton, FollowsTheBypassParameter)
{
    OpenEditor open;
    auto& button = open.child<BypassButton> (bypassSwitch);
    EXPECT_EQ (button.getButtonText(), "Bypass");
    EXPECT_FALSE (button.getToggleState());

    // Covers the way from parameter to button; the synchronous toggle below covers the way back,
    // where the parameter is written before the call returns.
    setRaw (open.processor, ParamIDs::bypass, 1.0f);
    EXPECT_TRUE (button.getToggleState());

    button.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (raw (open.processor, ParamIDs::bypass), 0.0f);
}

namespace
{
// Stands in for the desktop's URL opener: JUCE on Linux hands web
// addresses to xdg-open, found through PATH.
struct RecordingBrowser
{
    // Writes an executable shell script named xdg-open into a new temporary folder and puts that
    // folder first in PATH, so child processes find it before the real one. PATH belongs to the
    // whole process, so two of these must not overlap in time except nested.
    RecordingBrowser()
    {
        EXPECT_TRUE (folder.createDirectory().wasOk());
        auto script = folder.getChildFile ("xdg-open");
        // Each call appends its arguments as one line, so the number of lines is the number of
        // openings. The explicit "\n" matters: the default line ending is a carriage return and
        // line feed, and the return would become part of the interpreter's name in the first line.
        EXPECT_TRUE (script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + record.getFullPathName() + "'\n",
                                             false, false, "\n"));
        EXPECT_TRUE (script.setExecutePermission (true));
        oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
        setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~RecordingBrowser()
    {
        // PATH is restored before the folder it pointed to is deleted.
        setenv ("PATH", oldPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::StringArray opened() const
    {
        juce::StringArray lines;
        // Until the script has run once there is no record, and loadFileAsString then returns an
        // empty string, so the result is an empty list.
        lines.addLines (record.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    // The opener runs in a child process; give it time to write, and a
    // stray one time to show up.
    juce::StringArray waitForOpenings (int expected) const
    {
        // Polls for at most 250 times 20 ms, about 5 seconds, and stops as soon as the expected
        // count is reached. For a click that should open nothing the count is already there, so
        // the 300 ms that follow are the whole time in which an unwanted opening can be noticed.
        for (int i = 0; i < 250 && opened().size() < expected; ++i)
            juce::Thread::sleep (20);
        juce::Thread::sleep (300);
        return opened();
    }

    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("snarlix-browser", "", false) };
    // Built from folder, so it has to be declared after it.
    juce::File record { folder.getChildFile ("opened.txt") };
    juce::String oldPath;
};
} // namespace

TEST (ExtLabel, LeftClicksOpenTheMakersPage)
{
    // Created before any click, so that no press in this test reaches the real browser.
    RecordingBrowser browser;
    ExtLabel label;
    label.setSize (100, 20);
    const juce::String page = juce::String ("https://") + SNARLIX_COMPANY_WEBSITE;

    struct Case
    {
        const char* what;
        int mods;
        bool opens;
    };
    const Case table[] = {
        // Keys held down change nothing: which button it is decides.
        { "left", juce::ModifierKeys::leftButtonModifier, true },
        { "left with shift, ctrl and alt", juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier, true },
        { "right", juce::ModifierKeys::rightButtonModifier, false },
        { "right with shift", juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier, false },
        { "middle", juce::ModifierKeys::middleButtonModifier, false },
    };

    int expected = 0;
    for (const auto& c : table)
    {
        // Only a press is sent and no release, so the page has to open on mouse down.
        label.mouseDown (mouseEventOn (label, juce::ModifierKeys (c.mods)));
        // The record is never cleared, so the expected count adds up over the table: 1, 2, 2, 2,
        // 2. The newest opening is therefore at expected - 1, and the size is asserted before that
        // line is read.
        expected += c.opens ? 1 : 0;
        const auto opened = browser.waitForOpenings (expected);
        ASSERT_EQ (opened.size(), expected) << c.what;
        if (c.opens)
        {
            EXPECT_EQ (opened[expected - 1], page) << c.what;
        }
    }
}
