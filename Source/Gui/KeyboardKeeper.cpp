#include "KeyboardKeeper.h"

namespace Gui
{
namespace
{
constexpr int checkIntervalMs = 20;
constexpr int attempts = 250; // five seconds
constexpr int checksToHold = 5;
} // namespace

void KeyboardKeeper::keep (juce::Component& windowToFocus, juce::Component* focusTarget)
{
    window = &windowToFocus;
    target = focusTarget != nullptr ? focusTarget : &windowToFocus;
    attemptsLeft = attempts;
    heldChecks = 0;
    startTimer (checkIntervalMs);
}

void KeyboardKeeper::stop()
{
    stopTimer();
    window = nullptr;
    target = nullptr;
}

void KeyboardKeeper::timerCallback()
{
    if (window == nullptr || target == nullptr)
    {
        stop();
        return;
    }

    if (auto* peer = window->getPeer(); peer != nullptr && window->isShowing())
    {
        // The window itself as the target takes the keyboard in any of its
        // children (an alert's buttons); a named component must have it.
        const auto anywhereInside = target.getComponent() == window.getComponent();
        if (target->hasKeyboardFocus (anywhereInside) && peer->isFocused())
        {
            if (++heldChecks >= checksToHold)
                stop();
            return;
        }
        heldChecks = 0;
        peer->grabFocus();
        target->grabKeyboardFocus();
    }

    if (--attemptsLeft <= 0)
        stop();
}
} // namespace Gui
