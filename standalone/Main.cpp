// The Standalone application on Linux: JUCE's Standalone window, started
// the way a command on a Debian system is. --help and --version answer on
// the terminal before JUCE starts, so they open no window and no audio
// device; without a display the program says so and stops instead of
// running the audio device behind no window; and the window tells the
// window manager that its size is fixed, as the editor's is, and keeps the
// editor at that size should the window be resized all the same. The rest
// is JUCE's own Standalone application as it stands.

// XWindowSystem, through which the window's size hints are set, is declared
// only with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

namespace
{
const char* const usage =
    "Usage: snarlix [--help | --version]\n"
    "\n"
    "Opens the Snarlix fuzz and distortion effect in a window of its own and plays\n"
    "the sound card's input through it to the output. The Options button in the\n"
    "window chooses the audio and MIDI devices. Presets are shared with the\n"
    "plug-ins, in ~/Documents/Quorvella/Snarlix.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

// The exit status when the command line asks for no window, or is wrong;
// nothing when the window is to open.
std::optional<int> answerCommandLine (int argc, char* argv[])
{
    if (argc < 2)
    {
        // JUCE would try ":0" in place of a missing DISPLAY, and so open its
        // window on whichever display that is; an X program does not.
        const auto* display = std::getenv ("DISPLAY");
        if (display == nullptr || *display == 0)
        {
            std::cerr << "snarlix: no X display to open the window on (DISPLAY is not set)\n";
            return 1;
        }
        return std::nullopt;
    }

    const std::string argument (argv[1]);
    if (argc == 2 && (argument == "--help" || argument == "-h"))
    {
        std::cout << usage;
        return 0;
    }
    if (argc == 2 && argument == "--version")
    {
        std::cout << "snarlix " SNARLIX_VERSION_STRING "\n";
        return 0;
    }
    const bool known = argument == "--help" || argument == "-h" || argument == "--version";
    if (known)
        std::cerr << "snarlix: " << argument << " takes nothing after it (see --help)\n";
    else if (argument.rfind ("-", 0) == 0)
        std::cerr << "snarlix: unknown option '" << argument << "' (see --help)\n";
    else
        std::cerr << "snarlix: takes no file or other argument: '" << argument << "' (see --help)\n";
    return 2;
}

// JUCE gives a window that is not resizable a minimum and a maximum size
// equal to its size, and then overwrites them with the bare position and
// size each time it places the window: on every move or resize, and once
// more just before a new window's first paint. A window manager saw no
// limits, and a tiling one stretched the window. They are set again after
// each of those.
class FixedSizeWindow final : public juce::StandaloneFilterWindow
{
public:
    FixedSizeWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings)
        : StandaloneFilterWindow (title, background, settings, false)
    {
        // The base class placed the window while it was being built, when
        // this class's overrides did not run yet.
        keepEditorSize();
        holdSize();
    }

    void resized() override
    {
        keepEditorSize();
        StandaloneFilterWindow::resized();
        holdSize();
    }

    void moved() override
    {
        StandaloneFilterWindow::moved();
        holdSize();
    }

    void paint (juce::Graphics& g) override
    {
        StandaloneFilterWindow::paint (g);
        if (auto* peer = getPeer(); peer != nullptr && peer->getNativeHandle() != firstPaintedWindow)
        {
            firstPaintedWindow = peer->getNativeHandle();
            holdSize();
        }
    }

private:
    // Should a window manager resize the window all the same (a tiling one
    // may, when told to tile it), the editor keeps its size at the top of
    // the window rather than stretching its background under controls that
    // stay where they are. The Standalone pins it; in a host the editor is
    // as it is.
    void keepEditorSize()
    {
        auto* processor = getAudioProcessor();
        auto* editor = processor != nullptr ? processor->getActiveEditor() : nullptr;
        if (editor == nullptr)
            return;
        // JUCE gives every editor a constrainer without limits; a fixed one
        // has its minimum and maximum alike.
        const auto* limits = editor->getConstrainer();
        if (limits == nullptr || limits->getMinimumWidth() != limits->getMaximumWidth() || limits->getMinimumHeight() != limits->getMaximumHeight())
            editor->setResizeLimits (editor->getWidth(), editor->getHeight(), editor->getWidth(), editor->getHeight());
    }

    void holdSize()
    {
        if (auto* peer = getPeer())
            juce::XWindowSystem::getInstance()->updateConstraints ((::Window) peer->getNativeHandle());
    }

    void* firstPaintedWindow = nullptr;
};

// JUCE's own Standalone application, with the window above and a check for
// the display before anything opens.
class StandaloneApp final : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        if (! juce::XWindowSystem::getInstance()->isX11Available())
        {
            std::cerr << "snarlix: cannot open the X display '" << std::getenv ("DISPLAY") << "'\n";
            setApplicationReturnValue (1);
            quit();
            return;
        }

        mainWindow = std::make_unique<FixedSizeWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings());
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
                                         {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit(); });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<FixedSizeWindow> mainWindow;
};
} // namespace

START_JUCE_APPLICATION (StandaloneApp)

int main (int argc, char* argv[])
{
    if (const auto status = answerCommandLine (argc, argv))
        return *status;

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
