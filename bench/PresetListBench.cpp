// The preset list at scale, in a real window on an X display: with N presets
// in the folder, the time to build the editor, to open the preset list, and
// per wheel notch in the open list. A notch is timed as a user waits for
// it: the wheel event through the window's peer, the repaint it causes
// painted and sent, and the X server done with it (a round trip), so the
// server's share counts too.
//
//   snarlix-bench-presets [--notches K] [N ...]
//   defaults: 40 notches; 1000 and 10000 presets
//
// Needs DISPLAY (scripts/bench.sh runs it under Xvfb) and a scratch HOME:
// it fills the preset folder with N presets.

// JUCE's X11 declarations, for a round trip on its own display connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "Gui/DropDowns.h"
#include "PluginProcessor.h"
#include "Presets/PresetManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

template <typename Condition>
bool pumpUntil (Condition&& done, int timeoutMilliseconds = 20000)
{
    const auto end = Clock::now() + std::chrono::milliseconds (timeoutMilliseconds);
    while (! done())
    {
        if (Clock::now() >= end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

void pumpFor (int milliseconds)
{
    const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);
    pumpUntil ([&]
               { return Clock::now() >= end; });
}

// Everything asked of the X server so far is done.
void syncWithServer()
{
    if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
        juce::X11Symbols::getInstance()->xSync (display, False);
}

// Paints what is waiting to be painted in every window, now, and waits for
// the server to have drawn it.
void paintNow()
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        juce::ComponentPeer::getPeer (i)->performAnyPendingRepaintsNow();
    syncWithServer();
}

// The folder holds exactly `count` presets named "Preset 00001" and on.
void fillPresetFolder (int count)
{
    // The first processor makes the folder, with the factory presets.
    SnarlixAudioProcessor processor;
    const auto folder = Service::PresetManager::defaultDirectory();
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*." + Service::PresetManager::extension))
        file.deleteFile();

    processor.getPresetManager().savePreset ("Preset 00001");
    const auto first = Service::PresetManager::fileForPreset ("Preset 00001");
    const auto text = first.loadFileAsString();
    for (int i = 2; i <= count; ++i)
    {
        const auto name = "Preset " + juce::String (i).paddedLeft ('0', 5);
        Service::PresetManager::fileForPreset (name).replaceWithText (text.replace ("Preset 00001", name));
    }
}

template <typename Control>
Control* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* control = dynamic_cast<Control*> (child))
            return control;
        if (auto* inner = findChild<Control> (*child))
            return inner;
    }
    return nullptr;
}

juce::MouseEvent mouseEventOn (juce::Component& c, juce::ModifierKeys mods)
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    return { juce::Desktop::getInstance().getMainMouseSource(), centre, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 1, false };
}

struct Figures
{
    double median, worst;
};

Figures summary (std::vector<double> times)
{
    std::sort (times.begin(), times.end());
    return { times[times.size() / 2], times.back() };
}

bool measure (int count, int notches)
{
    fillPresetFolder (count);

    SnarlixAudioProcessor processor;

    // Building the editor: its controls and its preset list, filled.
    std::vector<double> builds;
    for (int round = 0; round < 5; ++round)
    {
        const auto start = Clock::now();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        builds.push_back (millisecondsSince (start));
    }

    // Opening it in a window, as a host does, up to its first frame shown.
    std::vector<double> opens;
    for (int round = 0; round < 5; ++round)
    {
        const auto start = Clock::now();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        juce::DocumentWindow window ("Snarlix", juce::Colours::black, 0);
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        pumpUntil ([&]
                   { return editor->getPeer() != nullptr && editor->isShowing(); });
        paintNow();
        opens.push_back (millisecondsSince (start));
        window.clearContentComponent();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    juce::DocumentWindow window ("Snarlix", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (false);
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);
    if (! pumpUntil ([&]
                     { return editor->getPeer() != nullptr && editor->isShowing(); }))
    {
        std::fprintf (stderr, "bench: the window did not show\n");
        return false;
    }
    pumpFor (100);
    paintNow();

    auto* box = findChild<PresetCB> (*editor);
    if (box == nullptr || box->getNumItems() != count)
    {
        std::fprintf (stderr, "bench: the preset list does not hold %d presets\n", count);
        return false;
    }

    // Opening the list by a click, up to its first frame shown.
    const auto before = window.getNumChildComponents();
    const auto openStart = Clock::now();
    box->mouseDown (mouseEventOn (*box, juce::ModifierKeys::leftButtonModifier));
    box->mouseUp (mouseEventOn (*box, juce::ModifierKeys::leftButtonModifier));
    // A list closes itself when its window loses the focus.
    juce::Component::SafePointer<juce::Component> list;
    pumpUntil ([&]
               {
                   if (window.getNumChildComponents() > before)
                       list = window.getChildComponent (window.getNumChildComponents() - 1);
                   return list != nullptr; });
    if (list == nullptr)
    {
        std::fprintf (stderr, "bench: the list did not open\n");
        return false;
    }
    paintNow();
    const auto openTime = millisecondsSince (openStart);
    pumpFor (100);
    paintNow();

    // Wheel notches over the list's middle, as the X server delivers them
    // to the window: half of them down, then back up.
    auto* peer = window.getPeer();
    if (list == nullptr)
    {
        std::fprintf (stderr, "bench: the list closed (its window lost the focus)\n");
        return false;
    }
    const auto where = peer->globalToLocal (list->getScreenBounds().getCentre().toFloat());
    const auto firstRowAt = [&list]
    { return list != nullptr && list->getNumChildComponents() > 0 ? list->getChildComponent (0)->getY() : 0; };
    const int topBefore = firstRowAt();
    int deepest = topBefore;
    std::vector<double> times;
    for (int k = 0; k < notches && list != nullptr; ++k)
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = k < notches / 2 ? -0.25f : 0.25f;
        const auto start = Clock::now();
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, where,
                                juce::Time::currentTimeMillis(), wheel);
        paintNow();
        times.push_back (millisecondsSince (start));
        deepest = std::min (deepest, firstRowAt());
        // Lets timers (the list's own, the scope's) have their turn.
        pumpFor (5);
    }

    if (list == nullptr)
    {
        std::fprintf (stderr, "bench: the list closed (its window lost the focus)\n");
        return false;
    }
    if (deepest >= topBefore)
    {
        std::fprintf (stderr, "bench: the wheel did not scroll the list\n");
        return false;
    }

    const auto build = summary (builds);
    const auto open = summary (opens);
    const auto notch = summary (times);
    std::printf ("| %d | %.1f | %.1f | %.1f | %.1f | %.1f |\n", count, build.median, open.median, openTime,
                 notch.median, notch.worst);
    std::fflush (stdout);

    juce::PopupMenu::dismissAllActiveMenus();
    pumpFor (50);
    window.clearContentComponent();
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    int notches = 40;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--notches") == 0 && i + 1 < argc)
            notches = std::max (2, std::atoi (argv[++i]));
        else if (std::atoi (argv[i]) > 0)
            counts.push_back (std::atoi (argv[i]));
        else
        {
            std::fprintf (stderr, "usage: snarlix-bench-presets [--notches K] [N ...]\n");
            return 2;
        }
    }
    if (counts.empty())
        counts = { 1000, 10000 };

    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::fprintf (stderr, "bench: needs an X display (run it under xvfb-run)\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    // JUCE leaves X errors to the host, and Xvfb has no atom for some of
    // the window manager's properties JUCE sets: they are not fatal here.
    juce::XWindowSystem::getInstance();
    juce::X11Symbols::getInstance()->xSetErrorHandler ([] (::Display*, XErrorEvent*)
                                                       { return 0; });
    std::printf ("| presets | editor built ms | editor shown ms | list opened ms | wheel notch ms (median) | wheel notch ms (worst) |\n");
    std::printf ("|---|---|---|---|---|---|\n");
    bool ok = true;
    for (const int count : counts)
        ok = measure (count, notches) && ok;
    return ok ? 0 : 1;
}
