#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "Vst3UnderTest.h"

#include <cstdio>
#include <cstdlib>

// The suite writes presets into the machine-wide documents folder and
// deletes them into the Recycle Bin, so it runs only inside the scratch
// Wine prefix that tests/windows/wine-run.sh prepares and marks.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    if (testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    // --vst3-bundle=PATH: the tests of the VST3 module load this copy of
    // the bundle (an installed one) in place of the build's.
    if (! Vst3UnderTest::takeFromCommandLine (argc, argv))
    {
        std::fprintf (stderr, "SnarlixWindowsTests: no VST3 bundle at %s\n", Vst3UnderTest::bundle());
        return 2;
    }
    std::printf ("SnarlixWindowsTests: VST3 module under test: %s\n", Vst3UnderTest::binary());

    if (! juce::File ("C:\\snarlix-test-prefix").existsAsFile())
    {
        std::fprintf (stderr, "SnarlixWindowsTests: not in the test suite's own Wine prefix; run it through ctest\n");
        return 2;
    }

    // The account folder the shared preset tests check their files against.
    const auto publicFolder = juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory).getParentDirectory();
    _putenv_s ("SNARLIX_TEST_HOME", publicFolder.getFullPathName().toRawUTF8());

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
