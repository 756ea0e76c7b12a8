#include <gtest/gtest.h>

#include "StateSnapshot.h"
#include "TestHelpers.h"
#include "ToolRun.h"
#include "Vst3Direct.h"
#include "Watchdog.h"

#include "Parameters.h"
#include "PluginProcessor.h"

#if ! JUCE_WINDOWS
#include "Lv2Metadata.h"

#include <sys/stat.h>
#endif

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// Host projects and preset files are outside input. Whatever they hold,
// nothing may crash, a refused input changes nothing, an accepted one loses
// nothing valid, and no parameter ever ends up outside its range or NaN
// (a NaN raw value would be played as NaN audio).
namespace
{
using StateSnapshot::allIds;
using StateSnapshot::Snapshot;

using TestHelpers::setAwayFromDefaults;
using TestHelpers::setRaw;

void expectAllInRange (SnarlixAudioProcessor& p, const std::string& context)
{
    for (const auto* id : allIds)
    {
        const auto v = TestHelpers::raw (p, id);
        const auto range = p.getValueTreeState().getParameter (id)->getNormalisableRange();
        EXPECT_TRUE (std::isfinite (v)) << context << ": " << id << " is " << v;
        EXPECT_GE (v, range.start) << context << ": " << id;
        EXPECT_LE (v, range.end) << context << ": " << id;
    }
}

juce::MemoryBlock blob (const std::string& text, std::optional<int> lengthField = std::nullopt)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356); // "VC2!"
    const auto n = static_cast<int> (text.size());
    out.writeInt (lengthField.value_or (n));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock blob (const juce::String& xmlText, std::optional<int> lengthField = std::nullopt)
{
    return blob (xmlText.toStdString(), lengthField);
}

// Raw bytes in place of each "@" of the text, so that it can hold what no
// well-formed string would.
std::string withBytes (const juce::String& text, const std::string& bytes)
{
    std::string result;
    for (const char c : text.toStdString())
        result += c == '@' ? bytes : std::string (1, c);
    return result;
}

// The single-line XML of a tree like the processor's own, with TONE 1.8,
// POWER 1.2, IN 3, OUT 4, BYPASS off, MODE 1 and the name "FromOutside".
// The edit hook changes it before it is written.
juce::String stateXml (const std::function<void (juce::XmlElement&)>& edit = {}, const juce::String& rootName = "Parameters")
{
    juce::XmlElement root (rootName);
    root.setAttribute ("presetName", "FromOutside");
    root.setAttribute ("version", "1.1");
    const std::array<const char*, 6> values { "1.8", "1.2", "3.0", "4.0", "0.0", "1.0" };
    for (size_t i = 0; i < allIds.size(); ++i)
    {
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", allIds[i]);
        param->setAttribute ("value", values[i]);
    }
    if (edit)
        edit (root);
    return root.toString (juce::XmlElement::TextFormat().singleLine());
}

const std::array<float, 6> outsideValues { 1.8f, 1.2f, 3.0f, 4.0f, 0.0f, 1.0f };

juce::XmlElement* paramElement (juce::XmlElement& root, const char* id)
{
    return root.getChildByAttribute ("id", id);
}

// Every way in from outside: the host's blob, a preset file loaded from
// the preset folder, and the renderer's two preset options.
enum class Way
{
    state,
    preset,
    renderPreset,
    renderPresetFile
};

const std::array<Way, 2> inProcessWays { Way::state, Way::preset };

const char* name (Way way)
{
    switch (way)
    {
        case Way::state:
            return "state";
        case Way::preset:
            return "preset";
        case Way::renderPreset:
            return "render --preset";
        case Way::renderPresetFile:
            return "render --preset-file";
    }
    return "?";
}

enum class Encoding
{
    utf8,
    utf8WithMark,
    utf16LittleEndian,
    utf16BigEndian
};

const std::array<Encoding, 4> allEncodings { Encoding::utf8, Encoding::utf8WithMark, Encoding::utf16LittleEndian, Encoding::utf16BigEndian };

const char* name (Encoding encoding)
{
    switch (encoding)
    {
        case Encoding::utf8:
            return "UTF-8";
        case Encoding::utf8WithMark:
            return "UTF-8 with BOM";
        case Encoding::utf16LittleEndian:
            return "UTF-16 LE";
        case Encoding::utf16BigEndian:
            return "UTF-16 BE";
    }
    return "?";
}

// The text as a file in that encoding would hold it, byte-order mark first.
std::string encode (const juce::String& text, Encoding encoding)
{
    if (encoding == Encoding::utf8)
        return text.toStdString();
    if (encoding == Encoding::utf8WithMark)
        return "\xef\xbb\xbf" + text.toStdString();

    const bool big = encoding == Encoding::utf16BigEndian;
    std::string bytes = big ? "\xfe\xff" : "\xff\xfe";
    const auto* units = text.toUTF16().getAddress();
    for (size_t i = 0; units[i] != 0; ++i)
    {
        const auto high = static_cast<char> (units[i] >> 8), low = static_cast<char> (units[i] & 0xff);
        bytes += big ? high : low;
        bytes += big ? low : high;
    }
    return bytes;
}

std::string context (Way way, Encoding encoding, const std::string& what)
{
    return std::string (name (way)) + ", " + name (encoding) + ": " + what;
}

// Written as they stand: the framework's own replaceWithData deletes the
// file instead of leaving it empty.
bool writeFile (const juce::File& file, const std::string& bytes)
{
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
    return out.good();
}

void restoreBytes (SnarlixAudioProcessor& p, Way way, const std::string& bytes)
{
    ASSERT_TRUE (way == Way::state || way == Way::preset);
    if (way == Way::state)
    {
        const auto data = blob (bytes);
        p.setStateInformation (data.getData(), static_cast<int> (data.getSize()));
        return;
    }
    const auto file = Service::PresetManager::fileForPreset ("Outside");
    ASSERT_TRUE (writeFile (file, bytes));
    p.getPresetManager().loadPreset ("Outside");
}

void restore (SnarlixAudioProcessor& p, Way way, const juce::String& xmlText, Encoding encoding = Encoding::utf8)
{
    restoreBytes (p, way, encode (xmlText, encoding));
}

juce::MemoryBlock savedState (SnarlixAudioProcessor& p)
{
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    return saved;
}

// Take, save, take back: whatever an instance took, its saved state is
// taken whole by a fresh instance, which saves the very same bytes, and a
// preset saved from it loads to the same tree. (The preset is saved last:
// it names the preset current.)
void expectTakenBack (SnarlixAudioProcessor& taken, const std::string& where)
{
    const auto saved = savedState (taken);
    SnarlixAudioProcessor again;
    setAwayFromDefaults (again);
    again.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (Snapshot::of (again), Snapshot::of (taken)) << where << ": the state saved";
    EXPECT_TRUE (savedState (again) == saved) << where << ": the state saved";

    taken.getPresetManager().savePreset ("TakenBack");
    SnarlixAudioProcessor fromPreset;
    setAwayFromDefaults (fromPreset);
    fromPreset.getPresetManager().loadPreset ("TakenBack");
    EXPECT_EQ (Snapshot::of (fromPreset), Snapshot::of (taken)) << where << ": the preset saved";
    EXPECT_TRUE (savedState (fromPreset) == savedState (taken)) << where << ": the preset saved";
}

// The renderer, given the bytes as a preset in the preset folder or as a
// file elsewhere, renders a short clip; what it made is compared with the
// processor driven in this process.
namespace Render
{
namespace fs = std::filesystem;

constexpr int clipLength = 1500;

fs::path folder()
{
    return ToolRun::home() / "render";
}

juce::AudioBuffer<float> clip()
{
    juce::AudioBuffer<float> buffer (2, clipLength);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < clipLength; ++i)
            buffer.setSample (ch, i, 1.2f * std::sin (0.01f * static_cast<float> (i * (ch + 1))));
    return buffer;
}

fs::path input()
{
    const auto path = folder() / "in.wav";
    if (! fs::exists (path))
    {
        fs::create_directories (folder());
        auto stream = std::make_unique<juce::FileOutputStream> (juce::File (path.string()));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 2, 32, {}, 0));
        if (writer != nullptr)
        {
            (void) stream.release();
            const auto audio = clip();
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
    }
    return path;
}

struct Outcome
{
    ToolRun::Result run;
    std::optional<juce::AudioBuffer<float>> audio; // when an output was written
};

// The renderer run on the preset the arguments name; addressSpaceLimit
// caps its memory (ToolRun::runProgram).
Outcome runOn (std::vector<std::string> args, size_t addressSpaceLimit = 0)
{
    const auto in = input();
    const auto out = folder() / "out.wav";
    fs::remove (out);

    args.push_back (in.string());
    args.push_back (out.string());

    Outcome outcome { ToolRun::runProgram (SNARLIX_RENDER_PATH, args, std::chrono::seconds (60), addressSpaceLimit), std::nullopt };
    if (fs::exists (out))
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (out.string())));
        if (reader != nullptr)
        {
            juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
            outcome.audio = audio;
        }
    }
    return outcome;
}

Outcome run (Way way, const std::string& bytes)
{
    if (way == Way::renderPreset)
    {
        EXPECT_TRUE (writeFile (Service::PresetManager::fileForPreset ("Outside"), bytes));
        return runOn ({ "--preset", "Outside" });
    }
    fs::create_directories (folder());
    const auto file = folder() / "outside.fxp";
    EXPECT_TRUE (writeFile (juce::File (file.string()), bytes));
    return runOn ({ "--preset-file", file.string() });
}

// What the renderer must make of a document: a fresh processor, the
// document restored through the host's way in, the clip played through it
// in the renderer's blocks.
juce::AudioBuffer<float> expected (const juce::String& xmlText)
{
    SnarlixAudioProcessor p;
    restore (p, Way::state, xmlText);
    p.prepareToPlay (48000.0, 512);
    p.getNoiseGenerator().reset();
    auto audio = clip();
    TestHelpers::forEachBlock (audio, 512, [&] (juce::AudioBuffer<float>& block)
                               { TestHelpers::process (p, block); });
    return audio;
}

// A refused preset stops the tool with one line, status 1, and no output.
void expectRefused (const Outcome& outcome, const std::string& where)
{
    EXPECT_FALSE (outcome.run.hung) << where;
    EXPECT_EQ (outcome.run.exitCode, 1) << where << ": " << outcome.run.err;
    EXPECT_NE (outcome.run.err.find ("is not a readable Snarlix preset"), std::string::npos) << where << ": " << outcome.run.err;
    EXPECT_EQ (std::count (outcome.run.err.begin(), outcome.run.err.end(), '\n'), 1) << where;
    EXPECT_FALSE (outcome.audio.has_value()) << where;
}

void expectRendered (const Outcome& outcome, const juce::String& xmlText, const std::string& where)
{
    EXPECT_FALSE (outcome.run.hung) << where;
    ASSERT_EQ (outcome.run.exitCode, 0) << where << ": " << outcome.run.err;
    ASSERT_TRUE (outcome.audio.has_value()) << where;
    EXPECT_TRUE (TestHelpers::bitIdentical (expected (xmlText), *outcome.audio)) << where;
}
} // namespace Render
} // namespace

TEST (BadInput, RefusedStateBlobsChangeNothing)
{
    const auto valid = blob (stateXml());
    const auto xml = stateXml();

    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
    };
    std::vector<Case> cases;
    auto bytes = [] (const void* d, size_t n)
    { return juce::MemoryBlock (d, n); };
    cases.push_back ({ "8 bytes", bytes (valid.getData(), 8) });
    cases.push_back ({ "1 byte", bytes (valid.getData(), 1) });
    {
        auto d = valid;
        static_cast<char*> (d.getData())[0] = 'X';
        cases.push_back ({ "wrong magic", d });
    }
    cases.push_back ({ "length 0", blob (xml, 0) });
    cases.push_back ({ "length -1", blob (xml, -1) });
    cases.push_back ({ "length INT_MIN", blob (xml, INT_MIN) });
    cases.push_back ({ "cut inside the first attribute", bytes (valid.getData(), 8 + 60) });
    cases.push_back ({ "cut before the closing tag", bytes (valid.getData(), valid.getSize() - 14) });
    cases.push_back ({ "wrong root", blob (stateXml ({}, "Settings")) });
    cases.push_back ({ "not XML", blob (std::string ("\x01\x02 hello \xff\xfe")) });
    cases.push_back ({ "declaration only", blob (std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) });
    cases.push_back ({ "unclosed root", blob (std::string ("<Parameters presetName=\"x\"><PARAM id=\"TONE\" value=\"2.0\"/>")) });
    // Malformed UTF-8 made the framework's parser read past its buffer.
    cases.push_back ({ "malformed UTF-8 in a value", blob (withBytes (stateXml ([] (juce::XmlElement& root)
                                                                                { paramElement (root, ParamIDs::mode)->setAttribute ("value", "@2.0"); }),
                                                                      std::string (40, '\xff'))) });
    // Overlong forms passed the framework's check, and the tag they sat in
    // was written back as text that no reader takes: the state was lost at
    // the next restore.
    for (const auto* overlong : { "\xc1\xb2", "\xc0\xaf", "\xe0\x80\xaf", "\xf0\x80\x80\xaf", "\xf4\x90\x80\x80", "\xed\xa0\x80" })
        cases.push_back ({ "overlong, too large or surrogate UTF-8 in a tag", blob (withBytes (stateXml().replace ("<PARAM id=\"MODE\"", "<PAR@ id=\"MODE\""), overlong)) });
    cases.push_back ({ "malformed UTF-8 in the name", blob (withBytes (stateXml ([] (juce::XmlElement& root)
                                                                                 { root.setAttribute ("presetName", "@"); }),
                                                                       "\xe2\x28\xa1")) });
    {
        // A three-byte sequence cut after its first byte.
        const auto text = stateXml().toStdString() + "\xe2";
        cases.push_back ({ "a sequence cut by the length", blob (text) });
    }
    {
        juce::MemoryBlock noise (4096);
        juce::Random rng (42);
        rng.fillBitsRandomly (noise.getData(), noise.getSize());
        std::memcpy (noise.getData(), valid.getData(), 8);
        cases.push_back ({ "header then noise", noise });
    }

    for (const auto& c : cases)
    {
        SnarlixAudioProcessor p;
        setAwayFromDefaults (p);
        const auto before = Snapshot::of (p);
        p.setStateInformation (c.data.getData(), static_cast<int> (c.data.getSize()));
        EXPECT_EQ (Snapshot::of (p), before) << c.what;
    }

    SnarlixAudioProcessor p;
    setAwayFromDefaults (p);
    const auto before = Snapshot::of (p);
    p.setStateInformation (nullptr, 0);
    p.setStateInformation (valid.getData(), -5);
    EXPECT_EQ (Snapshot::of (p), before) << "null or negative size";
}

TEST (BadInput, OddButReadableStateBlobsAreTaken)
{
    const auto xml = stateXml();
    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
    };
    std::vector<Case> cases;
    cases.push_back ({ "length past the end", blob (xml, INT_MAX) });
    cases.push_back ({ "root in other letter case", blob (stateXml ({}, "parameters")) });
    {
        // A longer blob than the length field says: the rest is never read.
        auto d = blob (xml);
        juce::MemoryBlock tail (1 << 20);
        juce::Random (7).fillBitsRandomly (tail.getData(), tail.getSize());
        d.append (tail.getData(), tail.getSize());
        cases.push_back ({ "1 MiB of noise after the text", d });
    }

    for (const auto& c : cases)
    {
        SnarlixAudioProcessor p;
        setAwayFromDefaults (p);
        p.setStateInformation (c.data.getData(), static_cast<int> (c.data.getSize()));
        const auto after = Snapshot::of (p);
        EXPECT_EQ (after.values, outsideValues) << c.what;
        EXPECT_EQ (after.presetName, "FromOutside") << c.what;
        expectTakenBack (p, c.what);
    }
}

// Whatever a restore takes, the state saved afterwards restores again to
// the same values and name: nothing taken in is lost at the next reopening.
TEST (BadInput, TakenStatesSaveAndRestoreAgain)
{
    const std::vector<std::pair<const char*, juce::String>> cases {
        { "character references", stateXml().replace ("FromOutside", "&#x41;&#x1F3B8;&#xE9;") },
        { "a reference to a surrogate", stateXml().replace ("FromOutside", "a&#xD800;b") },
        { "a reference to NUL", stateXml().replace ("FromOutside", "a&#0;b") },
        { "a reference past U+10FFFF", stateXml().replace ("FromOutside", "a&#x110000;b") },
        { "four-byte UTF-8", stateXml().replace ("FromOutside", juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb8"))) },
        { "CDATA and text", stateXml ([] (juce::XmlElement& root)
                                      { root.addTextElement ("x"); })
                                .replace (">x<", "><![CDATA[<&>]]>x<") },
    };

    for (const auto encoding : allEncodings)
        for (const auto& [what, text] : cases)
        {
            const auto where = context (Way::state, encoding, what);
            SnarlixAudioProcessor first;
            restore (first, Way::state, text, encoding);
            const auto taken = Snapshot::of (first);
            EXPECT_EQ (taken.values, outsideValues) << where;

            juce::MemoryBlock saved;
            first.getStateInformation (saved);
            SnarlixAudioProcessor second;
            setAwayFromDefaults (second);
            second.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
            EXPECT_EQ (Snapshot::of (second), taken) << where;
            expectTakenBack (first, where);
        }
}

TEST (BadInput, UnknownPropertiesAndChildrenAreKeptAndWrittenBack)
{
    const auto xml = stateXml ([] (juce::XmlElement& root)
                               {
        root.setAttribute ("colour", "red");
        paramElement (root, ParamIDs::tone)->setAttribute ("note", "keep me");
        auto* extra = root.createNewChildElement ("Extra");
        extra->setAttribute ("foo", "bar");
        extra->createNewChildElement ("Nested")->setAttribute ("depth", 2);
        root.setAttribute ("huge", juce::String::repeatedString ("x", 1 << 20)); });

    auto expectKept = [] (const juce::XmlElement& root, const std::string& context)
    {
        EXPECT_EQ (root.getStringAttribute ("colour"), "red") << context;
        EXPECT_EQ (root.getStringAttribute ("huge").length(), 1 << 20) << context;
        const auto* tone = root.getChildByAttribute ("id", ParamIDs::tone);
        ASSERT_NE (tone, nullptr) << context;
        EXPECT_EQ (tone->getStringAttribute ("note"), "keep me") << context;
        const auto* extra = root.getChildByName ("Extra");
        ASSERT_NE (extra, nullptr) << context;
        EXPECT_EQ (extra->getStringAttribute ("foo"), "bar") << context;
        ASSERT_NE (extra->getChildByName ("Nested"), nullptr) << context;
        EXPECT_EQ (extra->getChildByName ("Nested")->getIntAttribute ("depth"), 2) << context;
    };

    {
        SnarlixAudioProcessor p;
        restore (p, Way::state, xml);
        EXPECT_EQ (Snapshot::of (p).values, outsideValues);
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        const auto back = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
        ASSERT_NE (back, nullptr);
        expectKept (*back, "state written back");
        expectTakenBack (p, "unknown content");
    }
    {
        SnarlixAudioProcessor p;
        restore (p, Way::preset, xml);
        EXPECT_EQ (Snapshot::of (p).values, outsideValues);
        p.getPresetManager().savePreset ("Again");
        const auto back = juce::parseXML (Service::PresetManager::fileForPreset ("Again"));
        ASSERT_NE (back, nullptr);
        expectKept (*back, "preset written back");
    }
}

// What the framework would make of each "value" text if nothing stood in
// between: "nan" and "inf" parse as such, a NaN passes the range snapping
// untouched and reaches the audio thread; "abc" reads as 0.
TEST (BadInput, StrangeValuesNeverLeaveTheRangeNorLoseTheRest)
{
    enum class Expect
    {
        keeps, // the parameter keeps the value it had
        min,
        max,
        exactly
    };
    struct Case
    {
        juce::String text;
        Expect expect;
        float value = 0.0f; // for Expect::exactly, on TONE
    };
    const std::vector<Case> cases {
        { "nan", Expect::keeps },
        { "NaN", Expect::keeps },
        { "-nan", Expect::keeps },
        { "inf", Expect::keeps },
        { "-inf", Expect::keeps },
        { "Infinity", Expect::keeps },
        { "1e400", Expect::keeps },
        { "-1e400", Expect::keeps },
        { "abc", Expect::keeps },
        { "", Expect::keeps },
        { "1.5abc", Expect::keeps },
        { "0x10", Expect::keeps },
        { "base64:AAAA", Expect::keeps },
        { "1e99999999999", Expect::keeps }, // the exponent overflows an int
        { "1e40", Expect::max },
        { "-1e40", Expect::min },
        { "1" + juce::String::repeatedString ("0", 100000), Expect::keeps }, // overflows a double
        { "  1.5  ", Expect::exactly, 1.5f },
        { "1.99", Expect::exactly, 1.99f },
        { "+1.25", Expect::exactly, 1.25f },
        { "1e-50", Expect::min },
    };

    for (const auto way : inProcessWays)
        for (const auto encoding : allEncodings)
            for (const auto& c : cases)
                for (size_t odd = 0; odd < allIds.size(); ++odd)
                {
                    const auto* oddId = allIds[odd];
                    const auto context = ::context (way, encoding, std::string (oddId) + " = \"" + c.text.substring (0, 20).toStdString() + "\"");

                    SnarlixAudioProcessor p;
                    setAwayFromDefaults (p);
                    const auto before = Snapshot::of (p);
                    restore (p, way, stateXml ([&] (juce::XmlElement& root)
                                               { paramElement (root, oddId)->setAttribute ("value", c.text); }),
                             encoding);

                    expectAllInRange (p, context);
                    const auto after = Snapshot::of (p);
                    for (size_t i = 0; i < allIds.size(); ++i)
                    {
                        if (i != odd)
                        {
                            EXPECT_EQ (after.values[i], outsideValues[i]) << context << ": lost " << allIds[i];
                        }
                    }

                    const auto range = p.getValueTreeState().getParameter (oddId)->getNormalisableRange();
                    const auto v = after.values[odd];
                    switch (c.expect)
                    {
                        case Expect::keeps:
                            EXPECT_EQ (v, before.values[odd]) << context;
                            break;
                        case Expect::min:
                            EXPECT_EQ (v, range.start) << context;
                            break;
                        case Expect::max:
                            EXPECT_EQ (v, range.end) << context;
                            break;
                        case Expect::exactly:
                            if (odd == 0)
                            {
                                EXPECT_FLOAT_EQ (v, c.value) << context;
                            }
                            break;
                    }

                    // The tree and the parameter agree after the restore.
                    const auto tree = p.getValueTreeState().copyState();
                    const auto child = tree.getChildWithProperty ("id", oddId);
                    EXPECT_EQ (static_cast<float> (child.getProperty ("value")), v) << context;
                    if (odd == 0)
                        expectTakenBack (p, context);
                }

    // The renderer takes the same values: what it plays is what the
    // processor plays after the same document, and never NaN.
    for (const auto* text : { "nan", "-inf", "1e40", "abc", "1e99999999999" })
    {
        const auto xml = stateXml ([&] (juce::XmlElement& root)
                                   { paramElement (root, ParamIDs::outGain)->setAttribute ("value", text); });
        for (const auto way : { Way::renderPreset, Way::renderPresetFile })
            for (const auto encoding : allEncodings)
            {
                const auto where = context (way, encoding, std::string ("OUT = ") + text);
                const auto outcome = Render::run (way, encode (xml, encoding));
                Render::expectRendered (outcome, xml, where);
                if (outcome.audio)
                {
                    for (int ch = 0; ch < outcome.audio->getNumChannels(); ++ch)
                        for (int i = 0; i < outcome.audio->getNumSamples(); ++i)
                            ASSERT_TRUE (std::isfinite (outcome.audio->getSample (ch, i))) << where << ": sample " << i;
                }
            }
    }
}

TEST (BadInput, BrokenPresetFilesChangeNothing)
{
    const auto valid = stateXml().toStdString();
    const auto utf16 = encode (stateXml(), Encoding::utf16LittleEndian);
    std::string noise (2048, '\0');
    juce::Random (3).fillBitsRandomly (noise.data(), noise.size());

    const auto withUnit = [&] (const std::string& unit)
    {
        // A name made of the given UTF-16 code unit(s).
        const auto at = utf16.find (encode ("FromOutside", Encoding::utf16LittleEndian).substr (2));
        return utf16.substr (0, at) + unit + utf16.substr (at + 22);
    };

    const std::vector<std::pair<const char*, std::string>> cases {
        { "empty", {} },
        { "binary", noise },
        { "a state blob", [&]
          {
              const auto b = blob (valid);
              return std::string (static_cast<const char*> (b.getData()), b.getSize());
          }() },
        { "cut off in the middle", valid.substr (0, valid.size() / 2) },
        { "cut off before the closing tag", valid.substr (0, valid.rfind ("</Parameters>")) },
        { "declaration only", "<?xml version=\"1.0\"?>" },
        { "a lone NUL", std::string (1, '\0') },
        { "malformed UTF-8", withBytes (juce::String (valid).replace ("FromOutside", "@"), std::string (9, '\xfe')) },
        { "UTF-16 byte-order mark only", "\xff\xfe" },
        { "UTF-16 cut inside a code unit", utf16.substr (0, utf16.size() - 1) },
        { "UTF-16 cut before the closing tag", utf16.substr (0, utf16.size() - 26) },
        { "UTF-16 lone high surrogate", withUnit (std::string ("\x3d\xd8", 2)) },
        { "UTF-16 lone low surrogate", withUnit (std::string ("\x00\xdc", 2)) },
        { "UTF-16 reversed surrogate pair", withUnit (std::string ("\x00\xdc\x3d\xd8", 4)) },
    };

    for (const auto& [what, bytes] : cases)
    {
        for (const auto way : inProcessWays)
        {
            SnarlixAudioProcessor p;
            setAwayFromDefaults (p);
            const auto before = Snapshot::of (p);
            {
                const Watchdog watchdog (std::string (name (way)) + ": " + what);
                restoreBytes (p, way, bytes);
            }
            EXPECT_EQ (Snapshot::of (p), before) << name (way) << ": " << what;
            EXPECT_EQ (p.getPresetManager().getCurrentPreset(), "Marked") << name (way) << ": " << what;
        }
        for (const auto way : { Way::renderPreset, Way::renderPresetFile })
            Render::expectRefused (Render::run (way, bytes), std::string (name (way)) + ": " + what);
    }

    // A folder that merely carries a preset's name is no preset.
    SnarlixAudioProcessor p;
    setAwayFromDefaults (p);
    const auto before = Snapshot::of (p);
    ASSERT_TRUE (Service::PresetManager::fileForPreset ("Folder").createDirectory());
    p.getPresetManager().loadPreset ("Folder");
    EXPECT_EQ (Snapshot::of (p), before);
}

// The framework attaches a parameter to any child of the root that carries
// its "id", not only to "PARAM" children; such a child's "value" is checked
// like any other.
TEST (BadInput, ParameterIdOnAnotherChildTypeStaysInRange)
{
    for (const auto way : { Way::state, Way::preset })
    {
        SnarlixAudioProcessor p;
        setAwayFromDefaults (p);
        const auto before = Snapshot::of (p);
        restore (p, way, stateXml ([] (juce::XmlElement& root)
                                   {
                     auto* tone = paramElement (root, ParamIDs::tone);
                     tone->setTagName ("PARA");
                     tone->setAttribute ("value", "nan"); }));
        expectAllInRange (p, name (way));
        const auto after = Snapshot::of (p);
        EXPECT_EQ (after.values[0], before.values[0]) << name (way);
        EXPECT_EQ (after.values[1], outsideValues[1]) << name (way);
        expectTakenBack (p, name (way));
    }
}

TEST (BadInput, EveryWayInReadsEveryEncoding)
{
    const auto text = stateXml().replace ("FromOutside", juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f \xf0\x9f\x8e\xb8")));

    for (const auto encoding : allEncodings)
    {
        for (const auto way : inProcessWays)
        {
            SnarlixAudioProcessor p;
            setAwayFromDefaults (p);
            restore (p, way, text, encoding);
            const auto after = Snapshot::of (p);
            EXPECT_EQ (after.values, outsideValues) << context (way, encoding, "");
            expectTakenBack (p, context (way, encoding, ""));
            if (way == Way::state)
            {
                EXPECT_EQ (after.presetName, juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f \xf0\x9f\x8e\xb8"))) << name (encoding);
            }
        }
        for (const auto way : { Way::renderPreset, Way::renderPresetFile })
            Render::expectRendered (Render::run (way, encode (text, encoding)), text, context (way, encoding, ""));
    }
}

// Documents on which the framework's XML parser never returns: a processing
// instruction inside an element that text follows, and a document type
// whose entity refers to another. Such documents are refused before
// parsing, whichever way they come in, and so is any document type.
TEST (BadInput, DocumentsThatWouldHangTheParserAreRefused)
{
    const std::vector<std::pair<const char*, juce::String>> cases {
        { "processing instruction then text", stateXml ([] (juce::XmlElement& root)
                                                        { root.addTextElement ("@"); })
                                                  .replace ("@", "<?pi?>x") },
        { "nested entities", "<?xml version=\"1.0\"?><!DOCTYPE Parameters [<!ENTITY c \"xyxyxyxyxy\"> "
                             "<!ENTITY b \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"> <!ENTITY a \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>" +
                                 stateXml().fromFirstOccurrenceOf ("?>", false, false).replace ("FromOutside", "&a;") },
        { "document type without entities", "<!DOCTYPE Parameters>" + stateXml().fromFirstOccurrenceOf ("?>", false, false) },
        { "processing instruction then text, no declaration", "<Parameters><PARAM id=\"TONE\" value=\"1.5\"/><?pi?>x</Parameters>" },
        // The parser ends a tag name at a character beyond ASCII that its
        // locale calls no letter, and reads the rest of the tag as text.
        { "processing instruction then text inside a tag the parser cannot read",
          juce::String (juce::CharPointer_UTF8 ("<Parameters><PARAM\xc2\xbf id=\"<?pi?>x\"/></Parameters>")) },
    };

    for (const auto encoding : allEncodings)
        for (const auto& [what, text] : cases)
        {
            for (const auto way : inProcessWays)
            {
                SnarlixAudioProcessor p;
                setAwayFromDefaults (p);
                const auto before = Snapshot::of (p);
                {
                    const Watchdog watchdog (context (way, encoding, what));
                    restore (p, way, text, encoding);
                }
                EXPECT_EQ (Snapshot::of (p), before) << context (way, encoding, what);
            }
            for (const auto way : { Way::renderPreset, Way::renderPresetFile })
                Render::expectRefused (Render::run (way, encode (text, encoding)), context (way, encoding, what));
        }

    // A processing instruction or comment before the root is ordinary.
    SnarlixAudioProcessor p;
    restore (p, Way::state, "<?xml version=\"1.0\"?><!-- saved --><?app x?>" + stateXml().fromFirstOccurrenceOf ("?>", false, false));
    EXPECT_EQ (Snapshot::of (p).values, outsideValues);
}

// Inputs as an attacker would write them, each through every way in that
// applies. Every way runs in a process of its own with its address space
// capped and a watchdog, so a crash, a hang or a blow-up of memory fails
// the case instead of the suite; a refused input leaves the whole state as
// it was, byte for byte, and the renderer says so in one line.
namespace Hostile
{
namespace fs = std::filesystem;

enum Ways : unsigned
{
    vst3 = 1,        // the built VST3's setState, through JUCE's hosting
    vst3Pieces = 2,  // the same from a sized stream that hands over 128 bytes per read
    lv2 = 4,         // the built LV2's state restore, through JUCE's hosting
    presetClick = 8, // the preset folder, one click of " >" (loadNextPreset)
    renderPreset = 16,
    renderPresetFile = 32
};
#if JUCE_WINDOWS
constexpr unsigned documentWays = vst3 | presetClick | renderPreset | renderPresetFile;
#else
constexpr unsigned documentWays = vst3 | lv2 | presetClick | renderPreset | renderPresetFile;
#endif
constexpr unsigned fileWays = presetClick | renderPreset | renderPresetFile;

// How the input is made: a document (a state blob of it for the state
// ways), bytes that are a whole state, or a file of a kind.
enum class Made
{
    document,
    stateBytes,
    fifo,
    linkToZero,
    sparse
};

struct Case
{
    const char* what;
    unsigned ways;
    Made made;
    std::function<std::string()> bytes = {};
    bool taken = false; // a good input that must come through whole
};

constexpr size_t memoryCap = size_t (1) << 30;

std::string document (const juce::String& before, const juce::String& insideRoot, const juce::String& rootAttributes = {})
{
    auto text = stateXml().replace ("<Parameters ", "<Parameters " + rootAttributes);
    const auto body = text.fromFirstOccurrenceOf ("?>", false, false);
    return (text.upToFirstOccurrenceOf ("?>", true, false) + before + body.replace ("</Parameters>", insideRoot + "</Parameters>")).toStdString();
}

std::string repeated (const std::string& s, size_t n)
{
    std::string r;
    r.reserve (s.size() * n);
    for (size_t i = 0; i < n; ++i)
        r += s;
    return r;
}

std::string attributes (int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += "a" + std::to_string (i) + "=\"\" ";
    return r;
}

std::string asString (const juce::MemoryBlock& block)
{
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

std::vector<Case> cases()
{
    return
    {
        { "30,000 levels deep", documentWays, Made::document, []
          { return document ({}, repeated ("<a>", 30000) + repeated ("</a>", 30000)); } },
            { "100,000 attributes on the root", documentWays, Made::document, []
              { return document ({}, {}, attributes (100000)); } },
            { "100,000 elements", documentWays, Made::document, []
              { return document ({}, repeated ("<a/>", 100000)); } },
            { "100,000 comments before the root", documentWays, Made::document, []
              { return document (repeated ("<!---->", 100000), {}); } },
            { "100,000 processing instructions before the root", documentWays, Made::document, []
              { return document (repeated ("<?p?>", 100000), {}); } },
            { "an 8 MiB preset name", documentWays, Made::document, []
              { return stateXml().replace ("FromOutside", juce::String::repeatedString ("n", 8 << 20)).toStdString(); } },
            // At every bound at once: 32 levels, 64 attributes on the root and
            // 1,024 nodes (the declaration, the root, six PARAMs, 31 levels and
            // comments) is still a document of ours.
            { "at every bound", documentWays, Made::document, []
              { return document (repeated ("<!---->", 985), repeated ("<a>", 31) + repeated ("</a>", 31), attributes (62)); },
              true },
            // One past the bound of 64 attributes on the root (the root's
            // own two and 63 more): refused, through every way in.
            { "65 attributes on the root", documentWays, Made::document, []
              { return document ({}, {}, attributes (63)); } },
            { "a 9 GB sparse file", fileWays, Made::sparse },
#if ! JUCE_WINDOWS
            { "a FIFO", fileWays, Made::fifo },
            { "a link to /dev/zero", fileWays, Made::linkToZero },
#endif
            { "a private-data trailer claiming 0x7fffffff bytes", vst3 | vst3Pieces, Made::stateBytes, []
              {
                  juce::MemoryOutputStream out;
                  out.write (blob (stateXml()).getData(), blob (stateXml()).getSize());
                  out.writeInt64 (0);
                  out.writeInt64 (0x7fffffff);
                  out << "JUCEPrivateData";
                  return asString (out.getMemoryBlock());
              } },
            { "a good state read in pieces", vst3Pieces, Made::stateBytes, []
              { return asString (blob (stateXml())); },
              true },
            // Within the bounds as read, past them once written by our own
            // save (escapes, the declaration, the PARAMs and "presetName" a
            // save adds, UTF-8 for UTF-16): refused, or a reopened project
            // would come back at the defaults.
            { "0.7 MB of '\"' in an unknown attribute", documentWays, Made::document, []
              { return document ({}, {}, "q='" + juce::String::repeatedString ("\"", 700000) + "' "); } },
            { "1.2 MB of '>' in an unknown attribute", documentWays, Made::document, []
              { return document ({}, {}, "g=\"" + juce::String::repeatedString (">", 1200000) + "\" "); } },
            { "1 MB of line breaks in an unknown attribute", documentWays, Made::document, []
              { return document ({}, {}, "n=\"" + juce::String::repeatedString ("\n", 1000000) + "\" "); } },
            { "1,018 nodes and no PARAM", documentWays, Made::document, []
              { return "<Parameters presetName=\"x\" version=\"1.1\">" + repeated ("<a/>", 1017) + "</Parameters>"; } },
            { "64 root attributes and no presetName", documentWays, Made::document, []
              { return stateXml().replace ("presetName=\"FromOutside\" ", attributes (63)).toStdString(); } },
            { "1.9 million CJK characters in UTF-16", documentWays, Made::document, []
              { return encode (stateXml().replace ("FromOutside", juce::String::repeatedString (juce::String::charToString (0x4e00), 1900000)), Encoding::utf16LittleEndian); } },
            // The same within the bounds once written: taken, and taken back
            // as it was. (Each '"' is read back as an entity; JUCE's parser
            // reads a long run of them slowly under Windows, so the run is
            // shorter than the bound would allow.)
            { "100,000 '\"' in an unknown attribute", documentWays, Made::document, []
              { return document ({}, {}, "q='" + juce::String::repeatedString ("\"", 100000) + "' "); },
              true },
            { "1,024 nodes once written", documentWays, Made::document, []
              { return document ({}, repeated ("<a/>", 1016)); },
              true },
    };
}

const char* name (unsigned way)
{
    switch (way)
    {
        case vst3:
            return "VST3 setState";
        case vst3Pieces:
            return "VST3 setState in pieces";
        case lv2:
            return "LV2 state restore";
        case presetClick:
            return "preset folder, \" >\"";
        case renderPreset:
            return "render --preset";
        default:
            return "render --preset-file";
    }
}

// The input as a file at the path, of the kind the case makes.
void make (const Case& c, const fs::path& path, bool asState)
{
    fs::remove (path);
    switch (c.made)
    {
        case Made::document:
        case Made::stateBytes:
        {
            const auto bytes = c.bytes();
            ASSERT_TRUE (writeFile (juce::File (path.string()), asState && c.made == Made::document ? asString (blob (bytes)) : bytes));
            break;
        }
        case Made::sparse:
            ASSERT_TRUE (writeFile (juce::File (path.string()), stateXml().toStdString()));
            fs::resize_file (path, std::uintmax_t (9) << 30);
            break;
#if ! JUCE_WINDOWS
        case Made::fifo:
            ASSERT_EQ (::mkfifo (path.c_str(), 0644), 0);
            break;
        case Made::linkToZero:
            fs::create_symlink ("/dev/zero", path);
            break;
#else
        case Made::fifo:
        case Made::linkToZero:
            FAIL() << "no FIFO or device links on Windows";
#endif
    }
}

// Peak memory as the probe reports it, in MB; the cap is not set on Windows.
int reportedPeak (const ToolRun::Result& run)
{
    const auto text = run.out + run.err;
    const auto at = text.find ("peak memory ");
    return at == std::string::npos ? -1 : std::atoi (text.c_str() + at + 12);
}

void runThrough (const Case& c, unsigned way)
{
    const auto where = std::string (c.what) + ", " + name (way);
    SCOPED_TRACE (where);
    const auto home = ToolRun::home();
    ASSERT_TRUE (Service::PresetManager::defaultDirectory().createDirectory());
    for (const auto& f : Service::PresetManager::defaultDirectory().findChildFiles (juce::File::findFiles, false, "*"))
        (void) f.deleteFile();

    if (way == renderPreset || way == renderPresetFile)
    {
        const auto path = way == renderPreset ? fs::path (Service::PresetManager::fileForPreset ("X").getFullPathName().toStdString())
                                              : home / "X.fxp";
        make (c, path, false);
        const auto outcome = Render::runOn (way == renderPreset ? std::vector<std::string> { "--preset", "X" }
                                                                : std::vector<std::string> { "--preset-file", path.string() },
                                            memoryCap);
        fs::remove (path);
        EXPECT_EQ (outcome.run.signal, 0);
        if (c.taken)
            Render::expectRendered (outcome, c.bytes(), where);
        else
            Render::expectRefused (outcome, where);
        return;
    }

    const auto path = way == presetClick ? fs::path (Service::PresetManager::fileForPreset ("X").getFullPathName().toStdString())
                                         : home / "state.bin";
    make (c, path, way != presetClick);
    const char* wayName = way == vst3 ? "vst3" : way == vst3Pieces ? "vst3-pieces"
                                             : way == lv2          ? "lv2"
                                                                   : "preset";
    const auto run = ToolRun::runProgram (SNARLIX_INTAKE_PROBE_PATH, { c.taken ? "takes" : "refuses", wayName, path.string() },
                                          std::chrono::seconds (60), memoryCap);
    fs::remove (path);
    EXPECT_FALSE (run.hung);
    EXPECT_EQ (run.signal, 0);
    EXPECT_EQ (run.exitCode, 0) << run.out << run.err;
    // Under Wine the cap is not set; the probe's own peak shows a blow-up.
    const auto peak = reportedPeak (run);
    EXPECT_GE (peak, 0) << run.out << run.err;
#if JUCE_WINDOWS
    EXPECT_LT (peak, 512);
#else
    if (ToolRun::canCapAddressSpace)
    {
        EXPECT_LT (peak, 512);
    }
#endif
}
} // namespace Hostile

TEST (BadInput, HostileInputsEndWellThroughEveryWayIn)
{
#if ! JUCE_WINDOWS
    Lv2Metadata::installLv2Bundle();
#endif
    for (const auto& c : Hostile::cases())
        for (unsigned way = 1; way <= Hostile::renderPresetFile; way <<= 1)
            if ((c.ways & way) != 0)
                Hostile::runThrough (c, way);
}

// A value that is no number, from the host's parameter changes in a process
// call or from setParamNormalized on the controller (which JUCE's hosting
// calls when a parameter is set on the message thread), leaves the
// parameter as it was: the block plays as before and the next save holds
// the old value, never "nan" or "inf". TONE, BYPASS and MODE each stand
// for their kind of parameter.
TEST (BadInput, NonFiniteValuesFromAVst3HostLeaveTheParameterAsItWas)
{
    enum class From
    {
        processChanges,
        setParamNormalized
    };
    const PluginHost::Host host (Vst3Direct::format());
    const auto in = PluginHost::testSignal (2, PluginHost::Host::blockSize);
    const auto valueOf = [] (const juce::MemoryBlock& state, const char* id)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
        const auto* param = xml != nullptr ? xml->getChildByAttribute ("id", id) : nullptr;
        return param != nullptr ? param->getStringAttribute ("value") : juce::String ("(none)");
    };

    for (const auto from : { From::processChanges, From::setParamNormalized })
        for (const auto* id : { ParamIDs::tone, ParamIDs::bypass, ParamIDs::mode })
            for (const double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() })
            {
                const auto where = std::string (from == From::processChanges ? "process changes" : "setParamNormalized") + ", " + id + " = " + std::to_string (bad);
                Vst3Direct::Component c (host);
                ASSERT_TRUE (c.loaded()) << where;
                ASSERT_EQ (c.setUp (PluginHost::Host::blockSize), Steinberg::kResultTrue);
                c.start();

                // Potato, which keeps nothing from block to block, with every
                // parameter away from its default.
                Vst3Direct::ParameterChanges settings;
                settings.add (c.idOf (ParamIDs::mode), PluginHost::potatoMode);
                settings.add (c.idOf (ParamIDs::tone), 0.7);
                settings.add (c.idOf (ParamIDs::power), 0.4);
                settings.add (c.idOf (ParamIDs::outGain), 0.3);
                juce::AudioBuffer<float> first (2, in.getNumSamples()), second (2, in.getNumSamples());
                ASSERT_EQ (c.process (in, first, in.getNumSamples(), 0, &settings), Steinberg::kResultTrue);
                Vst3Direct::WriteStream before;
                ASSERT_EQ (c.component->getState (&before), Steinberg::kResultOk);

                Vst3Direct::ParameterChanges badChange;
                if (from == From::processChanges)
                {
                    badChange.add (c.idOf (id), bad);
                }
                else
                {
                    auto* parameter = c.hosted->getParameters()[static_cast<int> (std::find (std::begin (ParamIDs::all), std::end (ParamIDs::all), id) - std::begin (ParamIDs::all))];
                    parameter->setValue (static_cast<float> (bad));
                    TestHelpers::pumpMessagesFor (40);
                }
                ASSERT_EQ (c.process (in, second, in.getNumSamples(), 0, &badChange), Steinberg::kResultTrue);
                EXPECT_TRUE (TestHelpers::bitIdentical (first, second)) << where;

                Vst3Direct::WriteStream after;
                ASSERT_EQ (c.component->getState (&after), Steinberg::kResultOk);
                for (const auto* each : allIds)
                {
                    EXPECT_EQ (valueOf (after.bytes, each), valueOf (before.bytes, each)) << where << ": " << each;
                }
                const auto text = after.bytes.toString();
                EXPECT_FALSE (text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf")) << where;
            }
}
