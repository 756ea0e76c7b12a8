/*
 * Drives the audio processor through the calls a host makes and checks what comes back:
 * parameters, bus layouts, programs and saved state. Most checks run from tables of cases, with a
 * new processor for each case that changes state. The state tests first move the processor away
 * from its defaults, so that a value kept, a value restored and a value reset can be told apart.
 * They build blobs either with the framework's own wrapper or byte by byte, when the header has to
 * disagree with the text. The last test feeds the oscilloscope trace and a simple reference model
 * the same samples and compares them after each block.
 */
#include <gtest/gtest.h>

#include "StateSnapshot.h"
#include "TestHelpers.h"

#include <array>
#include <limits>
#include <vector>

using namespace TestHelpers;

TEST (Parameters, HostSeesSixParametersWithTheirNamesRangesAndDefaults)
{
    // Rows stand in the order of the processor's parameter list, since the loop pairs them by
    // index. The normalised default is (default - min) / (max - min): In Gain gives (1 - 0) / 5 =
    // 0.2, Tone (1 - 1) / 1 = 0.
    struct Row
    {
        const char* id;
        const char* name;
        float min, max, defaultRaw, defaultNormalised;
    };
    const std::vector<Row> table {
        { ParamIDs::tone, "Tone", 1.0f, 2.0f, 1.0f, 0.0f },
        { ParamIDs::power, "Power", 1.0f, 2.0f, 1.0f, 0.0f },
        { ParamIDs::inGain, "In Gain", 0.0f, 5.0f, 1.0f, 0.2f },
        { ParamIDs::outGain, "Out Gain", 0.0f, 5.0f, 1.0f, 0.2f },
        { ParamIDs::bypass, "Bypass", 0.0f, 1.0f, 0.0f, 0.0f },
        { ParamIDs::mode, "Mode", 0.0f, 2.0f, 0.0f, 0.0f },
    };

    SnarlixAudioProcessor p;
    const auto& params = p.getParameters();
    // The loop and the casts further down index up to 5, so a different count has to stop the test
    // here.
    ASSERT_EQ (params.size(), 6);

    for (int i = 0; i < 6; ++i)
    {
        const auto& row = table[(size_t) i];
        SCOPED_TRACE (row.id);
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), row.id);
        EXPECT_EQ (param->getName (100), row.name);
        EXPECT_EQ (param->getLabel(), "");
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_FALSE (param->isMetaParameter());
        EXPECT_EQ (param->getNormalisableRange().start, row.min);
        EXPECT_EQ (param->getNormalisableRange().end, row.max);
        // A skew of 1 makes the range linear, which the normalised defaults in the table rely on.
        EXPECT_EQ (param->getNormalisableRange().skew, 1.0f);
        EXPECT_FLOAT_EQ (param->getDefaultValue(), row.defaultNormalised);
        EXPECT_FLOAT_EQ (param->getValue(), row.defaultNormalised);
        EXPECT_EQ (raw (p, row.id), row.defaultRaw);
    }

    // The concrete types matter as well as the ranges: index 5 is a choice with named entries and
    // index 4 a bool, while the first four are continuous and snap to steps of 0.01.
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (params[5]);
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->choices, (juce::StringArray { "Crunch", "Potato", "Hiss" }));
    EXPECT_EQ (mode->getCurrentValueAsText(), "Crunch");
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[4]), nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params[i])->getNormalisableRange().interval, 0.01f);
}

TEST (Parameters, NormalisedHostValuesMapToSnappedRawValues)
{
    struct Case
    {
        const char* id;
        float normalised;
        float expectedRaw;
    };
    // Each value is scaled to the range and then snapped. Tone at 0.123456 becomes 1.123456 and
    // snaps to 1.12; Out Gain at 0.50101 becomes 2.50505 and snaps up to 2.51. Mode scales by 2
    // and rounds to a whole index, so 0.74 gives 1.48 and index 1, while 0.76 gives 1.52 and index
    // 2. Bypass switches at the halfway point.
    const std::vector<Case> cases {
        { ParamIDs::tone, 0.5f, 1.5f },
        { ParamIDs::tone, 1.0f, 2.0f },
        { ParamIDs::tone, 0.123456f, 1.12f },
        { ParamIDs::power, 0.0f, 1.0f },
        { ParamIDs::power, 0.996f, 2.0f },
        { ParamIDs::inGain, 1.0f, 5.0f },
        { ParamIDs::inGain, 0.2f, 1.0f },
        { ParamIDs::outGain, 0.0f, 0.0f },
        { ParamIDs::outGain, 0.50101f, 2.51f },
        { ParamIDs::bypass, 0.7f, 1.0f },
        { ParamIDs::bypass, 0.3f, 0.0f },
        { ParamIDs::mode, 0.0f, 0.0f },
        { ParamIDs::mode, 0.3f, 1.0f },
        { ParamIDs::mode, 0.5f, 1.0f },
        { ParamIDs::mode, 0.74f, 1.0f },
        { ParamIDs::mode, 0.76f, 2.0f },
        { ParamIDs::mode, 1.0f, 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.normalised));
        SnarlixAudioProcessor p;
        auto* param = p.getValueTreeState().getParameter (c.id);
        param->setValueNotifyingHost (c.normalised);
        EXPECT_NEAR (raw (p, c.id), c.expectedRaw, 1.0e-6f);
        // The tree mirrors the raw value.
        const auto child = p.getValueTreeState().copyState().getChildWithProperty ("id", c.id);
        // copyState first writes pending parameter values into the tree, so the child is current
        // without waiting for the framework's timer.
        EXPECT_NEAR ((float) child["value"], c.expectedRaw, 1.0e-6f);
    }
}

TEST (Processor, FreshTreeHasItsTypeRootPropertiesAndOneChildPerParameter)
{
    SnarlixAudioProcessor p;
    const auto& tree = p.getValueTreeState().state;
    EXPECT_EQ (tree.getType().toString(), "Parameters");
    ASSERT_EQ (tree.getNumProperties(), 2);
    // Reading the names by index fixes their order too, not just their presence.
    EXPECT_EQ (tree.getPropertyName (0).toString(), "presetName");
    EXPECT_EQ (tree.getPropertyName (1).toString(), "version");
    EXPECT_EQ (tree["presetName"].toString(), "");
    // A missing property would also convert to an empty string; isString shows that an empty
    // string is really stored.
    EXPECT_TRUE (tree["presetName"].isString());
    EXPECT_EQ (tree["version"].toString(), SNARLIX_VERSION_STRING);
    EXPECT_EQ (p.getPresetManager().getCurrentPreset(), "");

    EXPECT_EQ (tree.getNumChildren(), 6);
    for (const char* id : ParamIDs::all)
        EXPECT_TRUE (tree.getChildWithProperty ("id", id).hasType ("PARAM")) << id;
}

TEST (Processor, AnswersTheHostsQuestions)
{
    SnarlixAudioProcessor p;
    EXPECT_EQ (p.getName(), "Snarlix");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getLatencySamples(), 0);
    // Bypass is an ordinary parameter in the list and is not announced to the host as its
    // dedicated bypass control.
    EXPECT_EQ (p.getBypassParameter(), nullptr);

    // One program, which selecting or renaming never changes.
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    // Index 3 lies outside the single program, and the current index must still read 0 afterwards.
    p.setCurrentProgram (3);
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");

    const auto* input = p.getBus (true, 0);
    const auto* output = p.getBus (false, 0);
    ASSERT_NE (input, nullptr);
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (input->getName(), "Input");
    EXPECT_EQ (output->getName(), "Output");
    EXPECT_EQ (input->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (output->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);

    // The factory hands over ownership of a raw pointer, so the unique_ptr deletes the processor
    // when the test ends.
    std::unique_ptr<juce::AudioProcessor> fromFactory (createPluginFilter());
    EXPECT_NE (dynamic_cast<SnarlixAudioProcessor*> (fromFactory.get()), nullptr);
}

TEST (Processor, AcceptsOnlyMonoToMonoAndStereoToStereo)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    // Matching channel counts are not enough: three or six channels on both sides are refused, and
    // so is a disabled bus on either side.
    const std::vector<Case> cases {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    // One processor serves all cases because asking whether a layout is supported does not apply
    // it.
    SnarlixAudioProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

namespace
{
// Wraps the text with the framework's own writer, so the header is right. The text must be
// well-formed XML, because the parsed result is dereferenced directly.
juce::MemoryBlock blobFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    const auto xml = juce::parseXML (xmlText);
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}

// Builds the wrapper by hand: 4 bytes of magic, a 4-byte little-endian length, the text and a
// closing zero. The length is the caller's to choose and need not match the text; -5 is stored as
// its two's complement, FB FF FF FF.
juce::MemoryBlock rawBlob (const char* magic, int32_t length, const juce::String& text)
{
    juce::MemoryBlock blob;
    blob.append (magic, 4);
    const auto le = juce::ByteOrder::swapIfBigEndian ((uint32_t) length);
    blob.append (&le, 4);
    blob.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    // One byte of an empty literal is its terminator, which supplies the closing zero.
    blob.append ("", 1);
    return blob;
}

using StateSnapshot::Snapshot;
} // namespace

TEST (State, BlobHasTheWrapperLayoutAndRoundTrips)
{
    SnarlixAudioProcessor source;
    setAwayFromDefaults (source);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    // Nine bytes are the wrapper alone, 8 of header and 1 closing zero. Anything larger has text,
    // and the reads at fixed offsets below stay inside the blob.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::memcmp (blob.getData(), "VC2!", 4), 0);
    const auto length = (int32_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (blob.getData(), 4));
    // The stored length counts the text only, neither the header nor the closing zero.
    EXPECT_EQ ((size_t) length, blob.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (blob.getData())[blob.getSize() - 1], 0);
    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (blob.getData()) + 8), (size_t) length);
    // The declaration and the root are separated by a space, not a line break, since the whole
    // text is written on one line.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    SnarlixAudioProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_TRUE (Snapshot::of (restored) == Snapshot::of (source));
    EXPECT_EQ (restored.getPresetManager().getCurrentPreset(), "Marked");
    EXPECT_EQ (raw (restored, ParamIDs::tone), raw (source, ParamIDs::tone));

    juce::MemoryBlock again;
    restored.getStateInformation (again);
    // A second save must match byte for byte, so restoring may not add, drop or reorder anything.
    EXPECT_EQ (again, blob);
}

TEST (State, BlobsThatAreNotOursChangeNothing)
{
    // Its tone of 2.0 differs from the 1.37 that setAwayFromDefaults leaves, so a blob accepted by
    // mistake would show up in the snapshot.
    const juce::String valid = "<Parameters presetName=\"X\" version=\"1.1\"><PARAM id=\"TONE\" value=\"2.0\"/></Parameters>";
    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
    };
    const auto good = rawBlob ("VC2!", valid.getNumBytesAsUTF8(), valid);
    // Several cases carry the valid text behind a bad header, so it is the header that must get
    // them refused. A length of 30 cuts the valid text inside the root tag, right after "ver", and
    // "eight bytes" is a full header with no text behind it.
    const std::vector<Case> cases {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (good.getData(), 8) },
        { "wrong magic", rawBlob ("VC3!", valid.getNumBytesAsUTF8(), valid) },
        { "zero length", rawBlob ("VC2!", 0, valid) },
        { "negative length", rawBlob ("VC2!", -5, valid) },
        { "not xml", rawBlob ("VC2!", 20, "this is not xml at all") },
        { "cut off xml", rawBlob ("VC2!", 30, valid) },
        { "foreign root", blobFromXml ("<Other presetName=\"X\"><PARAM id=\"TONE\" value=\"2.0\"/></Other>") },
        { "random bytes", juce::MemoryBlock ("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b", 11) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SnarlixAudioProcessor p;
        // Starting from the defaults would hide a refusal that resets the parameters instead of
        // leaving them alone.
        setAwayFromDefaults (p);
        const auto before = Snapshot::of (p);
        p.setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        EXPECT_TRUE (Snapshot::of (p) == before);
        EXPECT_EQ (p.getValueTreeState().state.getType().toString(), "Parameters");
    }
    SnarlixAudioProcessor p;
    // A null pointer must be refused even though the size claims 100 bytes; tone stays at its
    // default of 1.0.
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (raw (p, ParamIDs::tone), 1.0f);
}

TEST (State, RestoreTakesTheTreeAsItStands)
{
    struct Case
    {
        const char* what;
        juce::String xml;
        float expectedTone, expectedPower;
        const char* expectedPresetName;
        bool expectVersion;
    };
    // Expected values that the XML does not mention, 1.37 for tone and 1.5 for power, are those
    // setAwayFromDefaults put there. The preset name behaves differently: leaving it out clears it
    // instead of keeping the old one.
    const std::vector<Case> cases {
        { "other letter case of the root", "<parameters presetName=\"Warm\" version=\"1.1\"><PARAM id=\"TONE\" value=\"1.5\"/><PARAM id=\"POWER\" value=\"1.25\"/></parameters>", 1.5f, 1.25f, "Warm", true },
        { "missing PARAM keeps the old value", "<Parameters presetName=\"A\" version=\"1.1\"><PARAM id=\"TONE\" value=\"1.75\"/></Parameters>", 1.75f, 1.5f, "A", true },
        { "no version stays without one", "<Parameters presetName=\"B\"><PARAM id=\"POWER\" value=\"1.1\"/></Parameters>", 1.37f, 1.1f, "B", false },
        { "no presetName clears the name", "<Parameters version=\"1.1\"/>", 1.37f, 1.5f, "", true },
        { "text is left out at every level", "<Parameters presetName=\"T\" version=\"1.1\">a<PARAM id=\"TONE\" value=\"1.5\">b</PARAM>c<PARAM id=\"POWER\" value=\"1.25\"/></Parameters>", 1.5f, 1.25f, "T", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SnarlixAudioProcessor p;
        setAwayFromDefaults (p);
        const auto blob = blobFromXml (c.xml);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FLOAT_EQ (raw (p, ParamIDs::tone), c.expectedTone);
        EXPECT_FLOAT_EQ (raw (p, ParamIDs::power), c.expectedPower);
        EXPECT_EQ (p.getPresetManager().getCurrentPreset(), c.expectedPresetName);
        // A missing version is not filled in on restore, and the check on the saved XML below
        // shows that saving does not add one either.
        EXPECT_EQ (p.getValueTreeState().state.hasProperty ("version"), c.expectVersion);
        // The tree keeps its type whatever the root's letter case was.
        EXPECT_EQ (p.getValueTreeState().state.getType().toString(), "Parameters");

        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "Parameters");
        EXPECT_EQ (xml->hasAttribute ("version"), c.expectVersion);
        // Saving writes all six parameters even when the restored XML held one or none. Text kept
        // from the last case would raise this count.
        EXPECT_EQ (xml->getNumChildElements(), 6);
        for (const auto* child : xml->getChildIterator())
            EXPECT_FALSE (child->isTextElement());
    }
}

TEST (State, LengthPastTheEndIsCutToTheBytesPresentAndUnknownItemsSurvive)
{
    const juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters presetName=\"Keep\" version=\"1.1\" extra=\"yes\">"
                              "<PARAM id=\"OUT\" value=\"2.5\"/><Future kind=\"x\"/></Parameters>";
    // The header claims 1048576 bytes, far more than follow it, yet the state must still load from
    // what is there.
    const auto blob = rawBlob ("VC2!", 1 << 20, text);

    SnarlixAudioProcessor p;
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (raw (p, ParamIDs::outGain), 2.5f);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    // An attribute and a child the processor has no use for must come through a load and save, so
    // that state holding unknown items is not stripped.
    EXPECT_EQ (xml->getStringAttribute ("extra"), "yes");
    EXPECT_NE (xml->getChildByName ("Future"), nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Keep");
}

// The oscilloscope's trace folds runs of samples at a time; it must hold
// exactly what the framework's visualiser keeps, a sample at a time (the
// smallest and largest of every 256, in 512 entries), whatever the block
// sizes, down to NaN and the sign of a zero.
TEST (Oscilloscope, TraceHoldsWhatTheFrameworksStepsKeep)
{
    // The reference takes one sample per call and defines the expected result. Here next is the
    // entry written last, value the range still being gathered, and sub the countdown to the next
    // store.
    struct SampleAtATime
    {
        std::array<juce::Range<float>, ScopeTrace::numEntries> entries {};
        juce::Range<float> value;
        int next = 0, sub = 0;

        void push (float sample)
        {
            // With sub starting at 0, the very first sample already stores the initial zero range,
            // in entry 1. The next 255 samples widen the range, and sample 257 stores the range of
            // samples 1 to 256 in entry 2.
            if (--sub <= 0)
            {
                if (++next == ScopeTrace::numEntries)
                    next = 0;
                entries[(size_t) next] = value;
                sub = ScopeTrace::samplesPerEntry;
                // The new range starts at the sample itself; starting from an empty range at zero
                // would pull zero into every entry.
                value = juce::Range<float> (sample, sample);
            }
            else
            {
                value = value.getUnionWith (sample);
            }
        }
    };

    ScopeTrace trace;
    SampleAtATime reference;
    // The fixed seed gives the same samples on each run, so a failure can be repeated.
    juce::Random random (7);
    const float specials[] = { 0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f, -1.0f };

    // The sizes place block ends on and around the 256-sample boundary. 1 and 255 together fill
    // one entry, 256 fills the next, 257 runs one sample over, 0 must change nothing, and 4096
    // spans many entries in one call.
    for (const int blockSize : { 1, 255, 256, 257, 0, 64, 1000, 4096, 511, 3 })
    {
        juce::AudioBuffer<float> block (2, blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            // Five picks out of 40, one sample in eight on average, give a special value; the rest
            // are spread from -1 up to 1.
            const auto pick = random.nextInt (40);
            const float sample = pick < 5 ? specials[pick] : random.nextFloat() * 2.0f - 1.0f;
            block.setSample (0, i, sample);
            // 9.0 lies outside anything the first channel holds, so reading the wrong channel
            // would show in the maximum.
            block.setSample (1, i, 9.0f); // only the first channel is traced
            reference.push (sample);
        }
        trace.push (block);

        SCOPED_TRACE (blockSize);
        // Comparing after each block, and not just at the end, ties a mismatch to the block size
        // that caused it.
        ASSERT_EQ (trace.next(), reference.next);
        for (size_t e = 0; e < reference.entries.size(); ++e)
        {
            // Ordinary float comparison would fail on two equal NaNs and accept -0.0 for 0.0, so
            // both ends go through bits() first.
            ASSERT_EQ (bits (trace.levels()[e].getStart()), bits (reference.entries[e].getStart())) << e;
            ASSERT_EQ (bits (trace.levels()[e].getEnd()), bits (reference.entries[e].getEnd())) << e;
        }
    }
}
