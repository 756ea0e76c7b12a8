// The Standalone application on Linux: JUCE's Standalone window, started
// the way a command on a Debian system is. --help and --version answer on
// the terminal before JUCE starts, so they open no window and no audio
// device; without a display the program says so and stops instead of
// running the audio device behind no window; and the window tells the
// window manager that its size is fixed, as the editor's is, and keeps the
// editor at that size should the window be resized all the same. It keeps
// its settings (preset, parameters, audio settings) as they change and
// however it is ended short of SIGKILL (Lifetime.h), and opens an audio
// device that works when the saved one does not (AudioSetup.h). The rest
// is JUCE's own Standalone application as it stands.

// XWindowSystem, through which the window's size hints are set, is declared
// only with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "AudioSetup.h"
#include "Gui/KeyboardKeeper.h"
#include "Lifetime.h"
#include "SnarlixIcon.h"

#include <cstdlib>
#include <dlfcn.h>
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
// each of those, from the window's own fixed size: taken from its current
// size, they would hold a window that was tiled once at the tiled size.
//
// The window also writes the settings as they change (twice a second, the
// file only when something differs), and shows, inside itself, what the
// user must know about the audio device.
class SnarlixWindow final : public juce::StandaloneFilterWindow,
                            private juce::ChangeListener,
                            private juce::Timer
{
public:
    SnarlixWindow (const juce::String& title, juce::Colour background, juce::PropertiesFile& settingsFile)
        : StandaloneFilterWindow (title, background, &settingsFile, false),
          settings (settingsFile)
    {
        // The base class placed the window while it was being built, when
        // this class's overrides did not run yet.
        keepEditorSize();
        holdSize();

        auto& devices = getDeviceManager();
        const auto saved = settings.getXmlValue ("audioSetup");
        audioNotice = Standalone::openAnotherIfTheSavedOneFailed (devices, saved.get());
        // Defaults were picked where nothing names an input.
        if (saved == nullptr || ! saved->hasAttribute ("audioInputDeviceName") || audioNotice.isNotEmpty())
            if (const auto mended = Standalone::mendTheDefaults (devices, false); mended.isNotEmpty())
                audioNotice = audioNotice.isNotEmpty() ? audioNotice + "\n\n" + mended : mended;
        deviceType = devices.getCurrentAudioDeviceType();
        devices.addChangeListener (this);
        startTimer (500);
    }

    ~SnarlixWindow() override
    {
        stopTimer();
        getDeviceManager().removeChangeListener (this);
        notice.reset();
    }

    // Everything the next start reads, written now: the plug-in's state,
    // the audio settings the user chose, the window's place.
    void keepSettings()
    {
        pluginHolder->savePluginState();
        pluginHolder->saveAudioDeviceState();
        settings.setValue ("windowX", getX());
        settings.setValue ("windowY", getY());
        (void) settings.saveIfNeeded();
    }

    // Shows what the first start found about the audio device, once the
    // window is on the screen.
    void showAudioNotice()
    {
        if (audioNotice.isNotEmpty())
            showNotice ("Audio device", std::exchange (audioNotice, {}));
    }

    void resized() override
    {
        keepEditorSize();
        StandaloneFilterWindow::resized();
        holdSize();
        if (notice != nullptr)
            notice->setCentrePosition (getLocalBounds().getCentre());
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
            // The icon taskbars and window switchers show (_NET_WM_ICON),
            // given to each new native window.
            peer->setIcon (Standalone::icon());
        }
    }

private:
    void timerCallback() override { keepSettings(); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        // A change of device type (in the audio settings dialog) picks its
        // devices by default; JACK must say why it offers none.
        auto& devices = getDeviceManager();
        const auto type = devices.getCurrentAudioDeviceType();
        if (type == deviceType)
            return;
        deviceType = type;
        if (type == "JACK" && devices.getCurrentAudioDevice() == nullptr)
        {
            if (const auto why = Standalone::whyJackIsUnreachable(); why.isNotEmpty())
                showNotice ("JACK", "JACK offers no audio device: " + why + ".");
        }
        else if (const auto mended = Standalone::mendTheDefaults (devices, true); mended.isNotEmpty())
        {
            showNotice ("Audio device", mended);
        }
    }

    void showNotice (const juce::String& title, const juce::String& message)
    {
        // Said on the terminal too, for whoever started it from one.
        std::cerr << "snarlix: " << message.replace ("\n\n", " ") << "\n";
        notice = std::make_unique<juce::AlertWindow> (title, juce::String(), juce::MessageBoxIconType::NoIcon, this);
        // A child before its text and button are added: the alert lays
        // itself out for the width of its parent then, not of the screen. No
        // icon: in a window this narrow JUCE lays the text out as if the
        // icon took no room, and the text runs past the alert's edge.
        Component::addAndMakeVisible (*notice);
        notice->setMessage (message);
        notice->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
        notice->setDescription (message);
        notice->setCentrePosition (getLocalBounds().getCentre());
        juce::Component::SafePointer<SnarlixWindow> window (this);
        notice->enterModalState (notice->isShowing(), juce::ModalCallbackFunction::create ([window] (int)
                                                                                           {
            if (window != nullptr)
                window->notice.reset(); }),
                                 false);
        keyboard.keep (*notice);
    }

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

    // The size the window is made for: the editor, JUCE's notice that the
    // input is muted while it shows, the title bar and the border.
    juce::Rectangle<int> fixedSize()
    {
        auto* processor = getAudioProcessor();
        auto* editor = processor != nullptr ? processor->getActiveEditor() : nullptr;
        if (editor == nullptr)
            return {};
        const bool muteNotice = pluginHolder->getProcessorHasPotentialFeedbackLoop() && (bool) pluginHolder->getMuteInputValue().getValue();
        const auto border = getContentComponentBorder();
        return { editor->getWidth() + border.getLeftAndRight(),
                 editor->getHeight() + (muteNotice ? muteNoticeHeight : 0) + border.getTopAndBottom() };
    }

    void holdSize()
    {
        auto* peer = getPeer();
        if (peer == nullptr)
            return;
        auto* x = juce::XWindowSystem::getInstance();
        x->updateConstraints ((::Window) peer->getNativeHandle());
        const auto size = fixedSize();
        if (size.isEmpty() || isResizable())
            return;
        // JUCE wrote the current size; the fixed one goes over it.
        using AllocSizeHints = XSizeHints* (*) ();
        using SetNormalHints = void (*) (::Display*, ::Window, XSizeHints*);
        using Free = int (*) (void*);
        static auto* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        static auto* allocSizeHints = x11 != nullptr ? reinterpret_cast<AllocSizeHints> (::dlsym (x11, "XAllocSizeHints")) : nullptr;
        static auto* setNormalHints = x11 != nullptr ? reinterpret_cast<SetNormalHints> (::dlsym (x11, "XSetWMNormalHints")) : nullptr;
        static auto* xFree = x11 != nullptr ? reinterpret_cast<Free> (::dlsym (x11, "XFree")) : nullptr;
        if (allocSizeHints == nullptr || setNormalHints == nullptr || xFree == nullptr || x->getDisplay() == nullptr)
            return;
        if (auto* hints = allocSizeHints())
        {
            hints->min_width = hints->max_width = size.getWidth();
            hints->min_height = hints->max_height = size.getHeight();
            hints->flags = PMinSize | PMaxSize;
            setNormalHints (x->getDisplay(), (::Window) peer->getNativeHandle(), hints);
            xFree (hints);
        }
    }

    // JUCE's NotificationArea::height.
    static constexpr int muteNoticeHeight = 30;

    juce::PropertiesFile& settings;
    juce::String audioNotice;
    juce::String deviceType;
    std::unique_ptr<juce::AlertWindow> notice;
    Gui::KeyboardKeeper keyboard;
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
        // Where the desktop keeps settings: XDG_CONFIG_HOME when it is set
        // to a full path, else ~/.config.
        const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        options.folderName = juce::File::isAbsolutePath (configHome) ? configHome : juce::String ("~/.config");
        // The window writes the file itself, as the settings change.
        options.millisecondsBeforeSaving = -1;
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

        // Before JUCE first looks for JACK.
        Standalone::quietJack();
        mainWindow = std::make_unique<SnarlixWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            *appProperties.getUserSettings());
        mainWindow->setVisible (true);
        mainWindow->showAudioNotice();

        Standalone::quitOnSignals ([this]
                                   { systemRequestedQuit(); });
        Standalone::beforeTheDisplayGoes ([this]
                                          {
            if (mainWindow != nullptr)
                mainWindow->keepSettings(); });
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->keepSettings();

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
    std::unique_ptr<SnarlixWindow> mainWindow;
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
