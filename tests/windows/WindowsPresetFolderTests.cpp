// Presets on Windows: the machine-wide Public Documents folder, and deletion
// into the Recycle Bin (under Wine, the desktop trash of its Unix account).

#include "PresetTestSupport.h"

using namespace PresetTest;

namespace
{
using WindowsPresets = PresetFixture;
} // namespace

TEST_F (WindowsPresets, LiveInQuorvellaSnarlixInsidePublicDocuments)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory);
    EXPECT_EQ (documents.getFullPathName().toLowerCase(), "c:\\users\\public\\documents");
    EXPECT_EQ (presetFolder(), documents.getChildFile ("Quorvella").getChildFile ("Snarlix"));

    // A new instance creates the folder, parents included, and puts the
    // factory presets into it.
    ASSERT_TRUE (documents.getChildFile ("Quorvella").deleteRecursively());
    SnarlixAudioProcessor fresh;
    EXPECT_TRUE (presetFolder().isDirectory());
    const auto factory = fresh.getPresetManager().getAllPresets();
    EXPECT_FALSE (factory.isEmpty());

    fresh.getPresetManager().savePreset ("Public Lead");
    const auto file = presetFolder().getChildFile ("Public Lead.fxp");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Parameters ")) << text;
    auto withSaved = factory;
    withSaved.add ("Public Lead");
    EXPECT_EQ (sorted (fresh.getPresetManager().getAllPresets()), sorted (withSaved));
}

TEST_F (WindowsPresets, DeleteMovesTheFileToTheRecycleBinAndClearsTheName)
{
    writePreset ("Doomed", 1.7f);
    writePreset ("Kept", 1.2f);
    const auto content = presetFile ("Doomed").loadFileAsString();
    manager.loadPreset ("Doomed");
    ASSERT_EQ (manager.getCurrentPreset(), "Doomed");

    manager.deletePreset ("Doomed");

    EXPECT_FALSE (presetFile ("Doomed").exists());
    EXPECT_EQ (manager.getAllPresets(), juce::StringArray ("Kept"));
    EXPECT_EQ (manager.getCurrentPreset(), "");
    // Not erased: the Recycle Bin holds it, content and all.
    const auto binned = trashFolder().getChildFile ("files").findChildFiles (juce::File::findFiles, false, "Doomed*");
    ASSERT_EQ (binned.size(), 1);
    EXPECT_EQ (binned[0].loadFileAsString(), content);
}
