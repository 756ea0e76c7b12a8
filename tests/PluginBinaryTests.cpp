// The built LV2, loaded the way hosts load it: through JUCE's own LV2
// hosting and lilv's tools, compared with the processor compiled into this
// test.

#include "PluginHostHarness.h"

using namespace PluginHost;

namespace
{
// The LV2 host finds bundles in ~/.lv2; HOME is this test process's own
// scratch folder, so the bundle is copied there before the format is made.
juce::File lv2Folder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".lv2");
}

void installLv2Bundle()
{
    const juce::File bundle (SNARLIX_LV2_PATH);
    const auto target = lv2Folder().getChildFile (bundle.getFileName());
    if (! target.isDirectory())
    {
        ASSERT_TRUE (bundle.copyDirectoryTo (target)) << target.getFullPathName();
    }
    setenv ("LV2_PATH", lv2Folder().getFullPathName().toRawUTF8(), 1);
}
// LV2 hosts see them as properties named by the plug-in's URI and the ID.
juce::AudioProcessorParameter* lv2Parameter (juce::AudioProcessor& processor, const char* id)
{
    const auto wanted = juce::String ("des:") + SNARLIX_LV2_URI + ":" + id;
    for (auto* p : processor.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == wanted)
                return p;
    return nullptr;
}
// The LV2 wrapper publishes one fixed set of ports, the default stereo
// layout, so an LV2 host cannot play the plug-in in mono.
const HostedFormat lv2Format { []
                               {
                                   installLv2Bundle();
                                   return std::make_unique<juce::LV2PluginFormat>();
                               },
                               SNARLIX_LV2_URI, lv2Parameter, false };
struct CommandResult
{
    int exitCode = -1;
    juce::String output;
};

// Runs one of lilv's command-line tools; LV2_PATH already points at the
// scratch bundle folder only.
CommandResult runLilvTool (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return {};
    CommandResult result;
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (30000);
    result.exitCode = (int) process.getExitCode();
    return result;
}

// The value of a "Key:   value" line of lv2info's report.
juce::String reportField (const juce::String& report, const juce::String& key)
{
    for (const auto& line : juce::StringArray::fromLines (report))
        if (line.trimStart().startsWith (key + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim();
    return {};
}
} // namespace

TEST (Lv2Binary, ListedByLilvUnderItsHttpsUri)
{
    const juce::String uri (SNARLIX_LV2_URI);
    ASSERT_TRUE (uri.startsWith ("https://")) << uri;
    installLv2Bundle();

    const auto listed = runLilvTool ({ "lv2ls" });
    EXPECT_EQ (listed.exitCode, 0);
    EXPECT_EQ (juce::StringArray::fromLines (listed.output.trim()), juce::StringArray (uri));

    const auto info = runLilvTool ({ "lv2info", uri });
    EXPECT_EQ (info.exitCode, 0);
    EXPECT_EQ (juce::StringArray::fromLines (info.output.trim())[0], uri);
    EXPECT_EQ (reportField (info.output, "Name"), "Snarlix");
    EXPECT_EQ (reportField (info.output, "Author"), "Quorvella");
}

TEST (Lv2Binary, DescribesItselfToTheHost)
{
    Host host (lv2Format);
    const auto* d = host.description();
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->name, "Snarlix");
    EXPECT_EQ (d->manufacturerName, "Quorvella");
    EXPECT_EQ (d->fileOrIdentifier, SNARLIX_LV2_URI);
    EXPECT_FALSE (d->isInstrument);
    EXPECT_EQ (d->numInputChannels, 2);
    EXPECT_EQ (d->numOutputChannels, 2);

    auto instance = host.create();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Snarlix");
    EXPECT_EQ (instance->getLatencySamples(), 0);

    // The six parameters and the host's "enabled" port, inverted into a
    // bypass switch by the host.
    EXPECT_EQ (instance->getParameters().size(), (int) std::size (expectedParameters) + 1);
    expectParameters (lv2Format, *instance);
}

TEST (Lv2Binary, StateRestoresIntoAFreshInstance)
{
    expectStateRestoresIntoAFreshInstance (lv2Format);
}

TEST (Lv2Binary, AudioMatchesTheProcessorBitForBit)
{
    expectSameAudioAsInProcess (lv2Format);
}
