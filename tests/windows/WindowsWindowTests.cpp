#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "TestHelpers.h"

// A window on the desktop, as the Standalone's and a host's editor windows
// are: it must come up and show every repaint whether or not the display
// reports its vertical blank. Wine without OpenGL gives no DXGI at all; the
// suite runs this test on such an X server too (without_opengl_test.sh).
TEST (WindowsWindow, ShowsEveryRepaintWithOrWithoutAVerticalBlank)
{
    struct Counting : juce::Component
    {
        int paints = 0;

        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.fillAll (juce::Colours::darkred);
        }
    };

    Counting window;
    window.setBounds (50, 50, 200, 120);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    ASSERT_TRUE (TestHelpers::pumpMessagesUntil ([&]
                                                 { return window.paints > 0; },
                                                 10000))
        << "the window was never painted";

    for (int i = 0; i < 3; ++i)
    {
        const auto before = window.paints;
        window.repaint();
        EXPECT_TRUE (TestHelpers::pumpMessagesUntil ([&]
                                                     { return window.paints > before; },
                                                     5000))
            << "repaint " << i << " never reached the window";
    }
    window.removeFromDesktop();
}
