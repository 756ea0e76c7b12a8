#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
// Gives a window that has just been shown the keyboard, and keeps asking
// until it holds it. The window system refuses the keyboard to a window it
// has not mapped yet, and the framework asks only once, as the window is
// shown; without a window manager to hand it over, a question could then
// sit on screen while Return and Escape went to the window behind it.
// Stops once the window has held the keyboard for a few checks in a row
// (the click that opened it can hand the keyboard back to the window it
// came from a little later) or after a few seconds of trying.
class KeyboardKeeper : private juce::Timer
{
public:
    // Starts over for `window`, with the keyboard in `target` (a component
    // inside it), or anywhere in the window when `target` is null.
    void keep (juce::Component& window, juce::Component* target = nullptr);
    void stop();

private:
    void timerCallback() override;

    juce::Component::SafePointer<juce::Component> window;
    juce::Component::SafePointer<juce::Component> target;
    int attemptsLeft = 0;
    int heldChecks = 0;
};
} // namespace Gui
