// The editor's X windows as the X server sees them: what a window leaves
// behind in the server when it closes, and what the editor asks of the
// server while it runs. Counted through the X-Resource extension and the
// request serial of JUCE's own display connection, under Xvfb.

// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include "XServer.h"

#include "Gui/DropDowns.h"
#include "PluginProcessor.h"
#include "Presets/PresetManager.h"
#include "TestHelpers.h"

#include <cstdlib>
#include <memory>

namespace
{
using namespace XServer;
using TestHelpers::pumpMessagesFor;
using TestHelpers::pumpMessagesUntil;

// An editor in a desktop window, as the Standalone and the plug-in hosts
// have it, open until it goes.
struct OpenEditor
{
    explicit OpenEditor (SnarlixAudioProcessor& processor)
        : editor (processor.createEditor())
    {
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        pumpMessagesUntil ([this]
                           { return editor->getPeer() != nullptr && editor->isShowing(); });
    }
    ~OpenEditor()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessagesFor (20);
        window.clearContentComponent();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::DocumentWindow window { "Snarlix", juce::Colours::black, juce::DocumentWindow::closeButton };
};

bool haveDisplay()
{
    return std::getenv ("DISPLAY") != nullptr;
}
} // namespace

TEST (XWindow, OpeningAndClosingTheEditorLeavesNoColormapBehind)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (scripts/test.sh runs the suite under Xvfb)";
    const ForgivingXErrors forgiving;
    ServerResources server;
    ASSERT_TRUE (server.usable) << "the X server has no X-Resource extension 1.2";

    // One instance whose editor the host opens and closes again and again.
    SnarlixAudioProcessor processor;
    const auto cycle = [&]
    {
        OpenEditor open (processor);
        // The count sees the open window's colormap.
        EXPECT_GT (server.count ("COLORMAP"), 0);
    };

    cycle();
    pumpMessagesFor (20);
    const int afterOne = server.count ("COLORMAP");
    ASSERT_GE (afterOne, 0);

    for (int k = 0; k < 4; ++k)
        cycle();
    pumpMessagesFor (20);
    EXPECT_EQ (server.count ("COLORMAP"), afterOne) << "colormaps after 5 open/close cycles against after 1";
}

TEST (XWindow, MinimisedStateFollowsTheWindowManagerWithoutAskingEachTime)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (scripts/test.sh runs the suite under Xvfb)";

    // A stand-in for the window manager, on a connection of its own. JUCE
    // knows WM_STATE only if the atom exists when it connects, as it does
    // wherever a window manager runs.
    auto* wm = XOpenDisplay (nullptr);
    ASSERT_NE (wm, nullptr);
    const Atom wmState = XInternAtom (wm, "WM_STATE", False);
    XSync (wm, False);
    const ForgivingXErrors forgiving;
    if (juce::XWindowSystem::getInstance()->getAtoms().state == None)
    {
        XCloseDisplay (wm);
        GTEST_SKIP() << "JUCE connected before WM_STATE existed (run this test in a process of its own, as ctest does)";
    }

    SnarlixAudioProcessor processor;
    OpenEditor open (processor);
    auto* peer = open.window.getPeer();
    ASSERT_NE (peer, nullptr);
    ASSERT_TRUE (open.editor->isShowing());

    // Asking again and again sends nothing to the server.
    syncJuce();
    const auto before = XNextRequest (juceDisplay());
    for (int k = 0; k < 1000; ++k)
        ASSERT_TRUE (open.editor->isShowing());
    EXPECT_EQ (XNextRequest (juceDisplay()), before);

    // WM_STATE set as a window manager sets it: the editor follows it
    // both ways.
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    const auto setState = [&] (long state)
    {
        long value[2] = { state, 0 };
        XChangeProperty (wm, window, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*> (value), 2);
        XSync (wm, False);
    };

    setState (IconicState);
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return peer->isMinimised(); }));
    EXPECT_FALSE (open.editor->isShowing());

    setState (NormalState);
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return ! peer->isMinimised(); }));
    EXPECT_TRUE (open.editor->isShowing());
    XCloseDisplay (wm);
}

TEST (XWindow, WheelNotchInALongPresetListAsksTheServerAlmostNothing)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (scripts/test.sh runs the suite under Xvfb)";
    const ForgivingXErrors forgiving;

    SnarlixAudioProcessor processor;
    constexpr int presets = 2000;
    processor.getPresetManager().savePreset ("Preset 0001");
    const auto text = Service::PresetManager::fileForPreset ("Preset 0001").loadFileAsString();
    for (int i = 2; i <= presets; ++i)
    {
        const auto name = "Preset " + juce::String (i).paddedLeft ('0', 4);
        ASSERT_TRUE (Service::PresetManager::fileForPreset (name).replaceWithText (text.replace ("Preset 0001", name)));
    }

    OpenEditor open (processor);
    PresetCB* box = nullptr;
    std::function<void (juce::Component&)> find = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* found = dynamic_cast<PresetCB*> (child))
                box = found;
            find (*child);
        }
    };
    find (*open.editor);
    ASSERT_NE (box, nullptr);
    ASSERT_GE (box->getNumItems(), presets);

    const int before = open.window.getNumChildComponents();
    box->showPopup();
    juce::Component::SafePointer<juce::Component> list;
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    {
                                        if (open.window.getNumChildComponents() > before)
                                            list = open.window.getChildComponent (open.window.getNumChildComponents() - 1);
                                        return list != nullptr; }));
    ASSERT_GE (list->getNumChildComponents(), presets);

    // Notches over the list's middle, delivered as the window's peer gets
    // them from the server; the list moves, and the server hears of it only
    // when the window repaints, not once per row. No message is delivered
    // from here on: a list closes itself when the window loses the focus,
    // which another test's window on the same display may take.
    auto* peer = open.window.getPeer();
    const auto where = peer->globalToLocal (list->getScreenBounds().getCentre().toFloat());
    const int topBefore = list->getChildComponent (0)->getY();
    syncJuce();
    const auto requestsBefore = XNextRequest (juceDisplay());
    constexpr int notches = 5;
    for (int k = 0; k < notches; ++k)
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = -0.25f;
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, where, juce::Time::currentTimeMillis(), wheel);
    }
    const auto requests = XNextRequest (juceDisplay()) - requestsBefore;
    ASSERT_NE (list, nullptr);
    EXPECT_LT (list->getChildComponent (0)->getY(), topBefore) << "the wheel did not scroll the list";
    EXPECT_LT (requests, (unsigned long) notches * 10) << requests << " requests to the server for " << notches << " notches";
}
