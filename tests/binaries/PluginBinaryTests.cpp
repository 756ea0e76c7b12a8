// The built LV2, loaded the way hosts load it: through JUCE's own LV2
// hosting and lilv's tools, compared with the processor compiled into this
// test.

#include "Lv2Hosting.h"

#include <algorithm>
#include <map>

using namespace PluginHost;

namespace
{
using Lv2Hosting::lv2Format;
using Lv2Hosting::lv2Parameter;
using Lv2Hosting::lv2PortFormat;
using Lv2Hosting::lv2PortParameter;
using Lv2Metadata::installLv2Bundle;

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
    // Absolute IRIs: without a scheme they would resolve into the bundle.
    EXPECT_EQ (reportField (info.output, "Author Homepage"), juce::String ("https://") + SNARLIX_COMPANY_WEBSITE);
    EXPECT_EQ (reportField (info.output, "Author Email"), juce::String ("mailto:") + SNARLIX_COMPANY_EMAIL);
}

// Hosts group their plug-in lists by the LV2 class, whose label lilv reads
// from LV2's own core bundle (lv2core): with it on the path (and with a
// locale that translates labels), the plug-in is a distortion, not the
// label of whichever other class its description also names. The path
// gets that core bundle alone, through a link in a folder of the
// test's own: the system's LV2 folder holds other plug-ins, and maybe an
// installed Snarlix that lilv would describe in place of the build's.
TEST (Lv2Binary, FiledAsADistortionPlugin)
{
    installLv2Bundle();
    const auto scratchPath = juce::String (getenv ("LV2_PATH"));
    const juce::File specification ("/usr/lib/lv2/core.lv2/lv2core.ttl");
    ASSERT_TRUE (specification.existsAsFile()) << "the LV2 specification (package lv2-dev) is missing";
    const auto specificationOnly = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("lv2-specification");
    ASSERT_TRUE (specificationOnly.createDirectory());
    ASSERT_TRUE (specification.getParentDirectory().createSymbolicLink (specificationOnly.getChildFile ("core.lv2"), true));

    for (const auto* language : { "C", "de_DE.UTF-8" })
    {
        SCOPED_TRACE (language);
        setenv ("LV2_PATH", (scratchPath + ":" + specificationOnly.getFullPathName()).toRawUTF8(), 1);
        setenv ("LANGUAGE", language, 1);
        setenv ("LC_ALL", language, 1);
        const auto info = runLilvTool ({ "lv2info", SNARLIX_LV2_URI });
        EXPECT_EQ (info.exitCode, 0);
        EXPECT_EQ (reportField (info.output, "Class"), "Distortion Plugin") << info.output;
    }
    unsetenv ("LANGUAGE");
    unsetenv ("LC_ALL");
    setenv ("LV2_PATH", scratchPath.toRawUTF8(), 1);
}

TEST (Lv2Binary, MetadataPassesTheLv2Validator)
{
    const juce::File bundle (SNARLIX_LV2_PATH);
    juce::StringArray command { "lv2_validate" };
    for (const auto* name : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
        command.add (bundle.getChildFile (name).getFullPathName());

    const auto result = runLilvTool (command);
    EXPECT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("Found 0 errors")) << result.output;
    // A file it cannot parse is reported as an error line, and left out
    // of the count.
    EXPECT_FALSE (result.output.contains ("error:")) << result.output;
}

// The build writes the bundle's turtle files by loading the built plug-in
// into JUCE's helper program, and the plug-in makes (and fills) the preset
// folder under HOME as it starts: run as the build runs it, with a home of
// its own, the helper writes the same files and leaves that home and the
// temporary folder as it found them.
TEST (Lv2Binary, ManifestHelperLeavesTheBuildersHomeAlone)
{
    const auto scratch = juce::File::createTempFile ("lv2-helper");
    const auto home = scratch.getChildFile ("home"), temporary = scratch.getChildFile ("tmp"), bundle = scratch.getChildFile ("Snarlix.lv2");
    for (const auto& folder : { home, temporary, bundle })
        ASSERT_TRUE (folder.createDirectory());
    const juce::File built (SNARLIX_LV2_PATH);
    const auto library = bundle.getChildFile ("libSnarlix.so");
    ASSERT_TRUE (built.getChildFile ("libSnarlix.so").copyFileTo (library));

    std::map<std::string, std::string> saved;
    for (const auto* name : { "HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        if (const auto* value = getenv (name))
            saved[name] = value;
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("TMPDIR", temporary.getFullPathName().toRawUTF8(), 1);
    for (const auto* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        unsetenv (name);
    const auto result = runLilvTool ({ SNARLIX_LV2_HELPER_PATH, library.getFullPathName() });
    for (const auto& [name, value] : saved)
        setenv (name.c_str(), value.c_str(), 1);

    EXPECT_EQ (result.exitCode, 0) << result.output;
    for (const auto* name : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
        EXPECT_TRUE (bundle.getChildFile (name).hasIdenticalContentTo (built.getChildFile (name))) << name;
    EXPECT_EQ (home.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0)
        << "the helper left files in the home it ran with";
    EXPECT_EQ (temporary.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0)
        << "the helper left its scratch home behind";
    scratch.deleteRecursively();
}

// A host builds its menu (or toggle) from the scale points and sends the
// value of the entry the user picks: each must select the choice whose
// name it carries, which the audio shows bit for bit.
TEST (Lv2Binary, EveryScalePointSelectsTheChoiceItNames)
{
    const auto discrete = Lv2Metadata::discreteParametersOf (juce::File (SNARLIX_LV2_PATH).getChildFile ("dsp.ttl"));

    // The BYPASS port is a toggle, which hosts show without its points.
    std::map<juce::String, size_t> pointCounts;
    for (const auto& p : discrete)
        pointCounts[(p.isPort() ? "port " : "property ") + p.id()] = p.points.size();
    EXPECT_EQ (pointCounts, (std::map<juce::String, size_t> { { juce::String ("property ") + ParamIDs::bypass, 2 }, { juce::String ("property ") + ParamIDs::mode, 3 }, { juce::String ("port ") + ParamIDs::mode, 3 } }));

    Host host (lv2Format);
    for (const auto& p : discrete)
    {
        const auto id = std::find_if (std::begin (parameterOrder), std::end (parameterOrder), [&] (const char* i)
                                      { return p.id() == i; });
        ASSERT_NE (id, std::end (parameterOrder)) << p.uri;

        for (const auto& point : p.points)
        {
            SCOPED_TRACE ((p.isPort() ? "port " : "property ") + p.id() + " " + point.label + " = " + juce::String (point.value));
            SnarlixAudioProcessor reference;
            auto* referenceParameter = inProcessParameter (reference, *id);
            const auto named = referenceParameter->getValueForText (point.label);
            ASSERT_EQ (referenceParameter->getText (named, 64), point.label);

            // The host's normalised value that makes its wrapper send the
            // scale point's value, from the range the bundle declares.
            const auto sent = (point.value - p.minimum) / (p.maximum - p.minimum);
            // The chosen property or port; the rest through the properties.
            const ParameterLookup viaPoint = [&] (juce::AudioProcessor& processor, const char* which)
            {
                return (p.isPort() && juce::String (which) == *id) ? lv2PortParameter (processor, which) : lv2Parameter (processor, which);
            };
            const AudioCase viaHost { "scale point", coloured ({ { *id, sent } }) };
            const AudioCase byName { "by name", coloured ({ { *id, named } }) };

            const auto expected = render (reference, inProcessParameter, byName);
            auto hosted = host.create();
            ASSERT_NE (hosted, nullptr);
            EXPECT_TRUE (bitIdentical (expected, render (*hosted, viaPoint, viaHost)));
        }
    }
}

TEST (Lv2Binary, DescribesItselfToTheHost)
{
    expectDescribesItself (lv2Format, { "LV2", SNARLIX_LV2_URI, {}, {} });

    // The six parameters twice, as properties and as control ports, and
    // the host's "enabled" port, inverted into a bypass switch by the host.
    Host host (lv2Format);
    auto instance = host.create();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getParameters().size(), 2 * (int) std::size (expectedParameters) + 1);
    expectParameters (lv2Format, *instance);
    expectParameters (lv2PortFormat, *instance);
}

TEST (Lv2Binary, StateRestoresIntoAFreshInstance)
{
    expectStateRestoresIntoAFreshInstance (lv2Format);
}

TEST (Lv2Binary, AudioMatchesTheProcessorBitForBit)
{
    expectSameAudioAsInProcess (lv2Format);
}
