#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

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
