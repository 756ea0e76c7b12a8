// The presets that come with the plug-in: written into a preset folder
// that an instance creates, never into one that exists and never over a
// file; each one an ordinary preset that loads and plays, under a name the
// closed preset bar shows whole.
// (Their loudness against bypass at playing levels, and the lead's
// aliasing, are held by scripts/preset-loudness.py.)

#include "PresetTestSupport.h"
#include "Presets/FactoryPresets.h"
#include "TestHelpers.h"

#include "Dsp/FuzzEngine.h"
#include "Gui/DropDowns.h"

#include <cmath>
#include <functional>

using namespace PresetTest;
using TestHelpers::findChild;

namespace
{
using FactoryPresets = PresetFixture;

// What a first start shows, in the order the list shows it.
const juce::StringArray factoryNames {
    "Crunch Bass Drive", "Crunch Drive", "Crunch Edge", "Crunch Fuzz",
    "Hiss Clean +6 dB", "Hiss Drive", "Hiss Edge", "Hiss Smooth Lead",
    "Potato Fold Fuzz"
};

using Contents = std::map<juce::String, juce::String>;

// The entries directly in a folder, by name, with their text. The preset
// files are UTF-8 text, so equal text is equal bytes.
Contents folderContents (const juce::File& folder)
{
    Contents contents;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        contents[f.getFileName()] = f.isDirectory() ? juce::String ("<dir>") : f.loadFileAsString();
    return contents;
}

Contents factoryContents()
{
    Contents contents;
    for (const auto& preset : Service::factoryPresets())
        contents[preset.fileName] = juce::String::fromUTF8 (preset.data, preset.size);
    return contents;
}

const juce::String userContent = presetXml ("Mine", 1.23f, 2);
} // namespace

TEST_F (FactoryPresets, ANewFolderStartsWithThemInNameOrder)
{
    // No Quorvella folder at all, as on a machine that never ran the
    // plug-in: the instance makes both levels and fills the new one.
    ASSERT_TRUE (presetFolder().getParentDirectory().deleteRecursively());

    SnarlixAudioProcessor fresh;

    EXPECT_EQ (fresh.getPresetManager().getAllPresets(), factoryNames);
    EXPECT_EQ (folderContents (presetFolder()), factoryContents());
    EXPECT_EQ (fresh.getPresetManager().getCurrentPreset(), "");
#ifdef SNARLIX_SOURCE_DIR
    // What is compiled in is what the packages ship from Resources/presets.
    EXPECT_EQ (folderContents (juce::File (SNARLIX_SOURCE_DIR "/Resources/presets")), factoryContents());
#endif
}

TEST_F (FactoryPresets, AFolderThatExistsIsNeverFilledAgain)
{
    struct Case
    {
        const char* label;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        { "an empty folder", [] {} },
        { "a user's file under a factory preset's name",
          []
          { ASSERT_TRUE (presetFile ("Crunch Drive").replaceWithText (userContent)); } },
        { "a folder that was filled once, then changed by the user",
          []
          {
              ASSERT_TRUE (presetFolder().deleteRecursively());
              {
                  SnarlixAudioProcessor first;
              }
              ASSERT_EQ (folderContents (presetFolder()).size(), factoryContents().size());
              ASSERT_TRUE (presetFile ("Crunch Drive").deleteFile());
              ASSERT_TRUE (presetFile ("Potato Fold Fuzz").replaceWithText (userContent));
              ASSERT_TRUE (presetFile ("My Own").replaceWithText (userContent));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ASSERT_TRUE (presetFolder().deleteRecursively());
        ASSERT_TRUE (presetFolder().createDirectory());
        c.prepare();
        const auto before = snapshotHome();

        SnarlixAudioProcessor another;

        EXPECT_TRUE (snapshotHome() == before);
    }
}

TEST_F (FactoryPresets, WritingThemNeverReplacesWhatIsThere)
{
    // Two instances can start at once and both see no folder; whatever
    // either finds in place is left as it is.
    ASSERT_TRUE (presetFile ("Crunch Drive").replaceWithText (userContent));
    ASSERT_TRUE (presetFolder().getChildFile ("Potato Fold Fuzz.fxp").createDirectory());
    auto expected = factoryContents();
    for (const auto& [name, content] : folderContents (presetFolder()))
        expected[name] = content;
    ASSERT_NE (expected["Crunch Drive.fxp"], factoryContents()["Crunch Drive.fxp"]);

    Service::writeFactoryPresets (presetFolder());

    EXPECT_EQ (folderContents (presetFolder()), expected);
}

TEST_F (FactoryPresets, EachLoadsEveryParameterAndPlaysBoundedByItsOut)
{
    Service::writeFactoryPresets (presetFolder());
    ASSERT_EQ (manager.getAllPresets(), factoryNames);

    for (const auto& name : factoryNames)
    {
        SCOPED_TRACE (name);
        const auto xml = juce::parseXML (presetFile (name));
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName (Snarlix::treeType));
        EXPECT_EQ (xml->getStringAttribute (Service::PresetManager::presetNameProperty), name);
        EXPECT_EQ (xml->getStringAttribute (Snarlix::versionProperty), SNARLIX_VERSION_STRING);

        // Start far from every value, so a parameter the file leaves out
        // (and the restore then keeps) shows.
        setParameter (ParamIDs::tone, 1.99f);
        setParameter (ParamIDs::power, 1.99f);
        setParameter (ParamIDs::inGain, 4.99f);
        setParameter (ParamIDs::outGain, 4.99f);
        setParameter (ParamIDs::bypass, 1.0f);
        setParameter (ParamIDs::mode, name.startsWith ("Hiss") ? 0.0f : 2.0f);

        ASSERT_TRUE (manager.tryLoadPreset (name));
        EXPECT_EQ (manager.getCurrentPreset(), name);
        for (auto* p : processor.getParameters())
        {
            const auto& param = dynamic_cast<juce::RangedAudioParameter&> (*p);
            const auto* stored = xml->getChildByAttribute ("id", param.getParameterID());
            ASSERT_NE (stored, nullptr) << param.getParameterID();
            EXPECT_NEAR (parameter (param.getParameterID().toRawUTF8()), stored->getDoubleAttribute ("value"), 1e-6)
                << param.getParameterID();
        }
        EXPECT_EQ (parameter (ParamIDs::bypass), 0.0f);

        // The name says the mode.
        const int mode = (int) parameter (ParamIDs::mode);
        ASSERT_TRUE (mode >= 0 && mode < FuzzEngine::numModes);
        EXPECT_TRUE (name.startsWith (juce::String (FuzzEngine::modeNames[mode]) + " "));

        // A chord's worth of decaying partials at DI level: every sample
        // comes out finite, shaped and within the preset's OUT.
        constexpr int length = 48000;
        juce::AudioBuffer<float> audio (2, length), dry (2, length);
        for (int i = 0; i < length; ++i)
        {
            const float t = (float) i / 48000.0f;
            const float v = 0.25f * std::exp (-3.0f * t) * (std::sin (2.0f * FuzzEngine::Constants::pi * 82.4f * t) + 0.7f * std::sin (2.0f * FuzzEngine::Constants::pi * 123.5f * t) + 0.5f * std::sin (2.0f * FuzzEngine::Constants::pi * 659.3f * t));
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, i, v);
        }
        dry.makeCopyOf (audio);
        processor.prepareToPlay (48000.0, 512);
        juce::MidiBuffer midi;
        TestHelpers::forEachBlock (audio, 512, [&] (juce::AudioBuffer<float>& block)
                                   { processor.processBlock (block, midi); });

        const float out = parameter (ParamIDs::outGain);
        float peak = 0.0f;
        bool shaped = false;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
            {
                const float y = audio.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (y)) << "sample " << i;
                peak = std::max (peak, std::abs (y));
                shaped = shaped || y != dry.getSample (ch, i);
            }
        EXPECT_TRUE (shaped);
        EXPECT_GT (peak, 0.1f * out);
        EXPECT_LE (peak, out);
    }
}

namespace
{
// What the closed drop-down shows of its text: the glyphs its label's look
// lays out, on the lines and with the squeeze the label allows, as the
// label draws them. A name too long for the box comes back shortened,
// ending in dots.
juce::String shownText (juce::Label& label, float& widthNeeded, int& widthThere)
{
    auto& look = label.getLookAndFeel();
    const auto font = look.getLabelFont (label);
    const auto area = look.getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    widthNeeded = font.getStringWidthFloat (label.getText());
    widthThere = area.getWidth();

    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, label.getText(), (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                          (float) area.getHeight(), label.getJustificationType(),
                          juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
    juce::String shown;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        shown += juce::String::charToString (glyphs.getGlyph (i).getCharacter());
    return shown.trimEnd();
}
} // namespace

TEST_F (FactoryPresets, EachNameShowsWholeInTheClosedPresetBar)
{
    Service::writeFactoryPresets (presetFolder());
    ASSERT_EQ (manager.getAllPresets(), factoryNames);

    for (const auto& name : factoryNames)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (manager.tryLoadPreset (name));

        // The editor as a host opens it, showing the loaded preset.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto* box = findChild<PresetCB> (*editor);
        ASSERT_NE (box, nullptr);
        auto* label = findChild<juce::Label> (*box);
        ASSERT_NE (label, nullptr);
        ASSERT_EQ (label->getText(), name);

        float needed = 0.0f;
        int there = 0;
        EXPECT_EQ (shownText (*label, needed, there), name) << needed << " px of text in " << there << " px";
    }

    // The measurement tells a name that does not fit: the box shortens it.
    const juce::String tooLong ("Potato Hollow Fold With Sustain");
    manager.savePreset (tooLong);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* label = findChild<juce::Label> (*findChild<PresetCB> (*editor));
    ASSERT_EQ (label->getText(), tooLong);
    float needed = 0.0f;
    int there = 0;
    const auto shown = shownText (*label, needed, there);
    EXPECT_TRUE (shown.endsWith ("...")) << shown;
    EXPECT_LT (shown.length(), tooLong.length());
}

// The LV2 bundle's presets are made from these states: each must leave an
// instance exactly as loading the preset of its name from the folder does,
// the current preset's name included.
TEST_F (FactoryPresets, AsPluginStatesTheyRestoreWhatLoadingThemGives)
{
    Service::writeFactoryPresets (presetFolder());
    const auto states = Service::factoryPresetStates();
    juce::StringArray names;
    for (const auto& s : states)
        names.add (s.name);
    EXPECT_EQ (names, factoryNames);

    for (const auto& s : states)
    {
        SCOPED_TRACE (s.name);
        ASSERT_TRUE (manager.tryLoadPreset (s.name));
        SnarlixAudioProcessor restored;
        restored.setStateInformation (s.state.getData(), (int) s.state.getSize());
        // (The trees may write a value as its text or as the float it
        // became, depending on what changed; the values are what count.)
        for (const auto* id : ParamIDs::all)
            EXPECT_EQ (TestHelpers::bits (TestHelpers::raw (restored, id)), TestHelpers::bits (parameter (id))) << id;
        EXPECT_EQ (restored.getValueTreeState().state[Service::PresetManager::presetNameProperty].toString(), s.name);
    }
}
