// The built VST3's editor opened and closed by a host again and again, as a
// user does over a session: JUCE's own VST3 hosting embeds the plug-in's
// window in a window of the host's, and the X server must hold no more for
// the process after the fifth close than after the first.

// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include "XServer.h"

#include "PluginHostHarness.h"
#include "Vst3UnderTest.h"

using namespace PluginHost;

TEST (Vst3Binary, EditorOpenedAndClosedAgainLeavesNoColormapBehind)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (scripts/test.sh runs the suite under Xvfb)";
    const XServer::ForgivingXErrors forgiving;
    XServer::ServerResources server;
    ASSERT_TRUE (server.usable) << "the X server has no X-Resource extension 1.2";

    Host host ({ []
                 { return std::make_unique<juce::VST3PluginFormat>(); },
                 Vst3UnderTest::bundle(), nullptr, true });
    auto instance = host.create();
    ASSERT_NE (instance, nullptr);

    const auto cycle = [&]
    {
        const int closed = server.count ("COLORMAP");
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
        ASSERT_NE (editor, nullptr);
        juce::DocumentWindow window ("Host", juce::Colours::black, juce::DocumentWindow::closeButton);
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        TestHelpers::pumpMessagesFor (50);
        // The count sees the windows of the host and of the plug-in.
        EXPECT_GE (server.count ("COLORMAP"), closed + 2);
        window.clearContentComponent();
        editor.reset();
    };

    cycle();
    TestHelpers::pumpMessagesFor (50);
    const int afterOne = server.count ("COLORMAP");
    for (int k = 0; k < 4; ++k)
        cycle();
    TestHelpers::pumpMessagesFor (50);
    EXPECT_EQ (server.count ("COLORMAP"), afterOne) << "colormaps after 5 open/close cycles against after 1";

#if SNARLIX_FATAL_ASSERTIONS
    // Once its last view closes, JUCE's VST3 wrapper hands the plug-in's
    // messages back to a thread of its own, and unloading it while its image
    // cache still holds the editor's pictures (for 5 s after their last use,
    // looked at every 2 s) trips an assertion in the cache's timer on the
    // host's thread. The Debug legs wait for the cache to let them go.
    TestHelpers::pumpMessagesFor (8000);
#endif
}
