/*
 * Completes an incoming tree with safe values and the parameters it lacks, then makes it the
 * state.
 */
#include "StateRestore.h"

#include "StateSanitiser.h"

namespace Service
{
void restoreParameterTree (juce::AudioProcessorValueTreeState& state, juce::ValueTree newTree)
{
    // A ValueTree copy shares its data, so the caller's own tree changes too.
    newTree = withSafeParameterValues (newTree, state);

    static const juce::Identifier paramType ("PARAM"), idProperty ("id"), valueProperty ("value");

    for (auto* parameter : state.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto& id = ranged->getParameterID();
        if (newTree.getChildWithProperty (idProperty, id).isValid())
            continue;

        juce::ValueTree child (paramType);
        child.setProperty (idProperty, id, nullptr);
        // The tree holds real units, not the normalised value: 0.5 on a linear 0 to 10 range is
        // stored as 5.
        child.setProperty (valueProperty, ranged->convertFrom0to1 (ranged->getValue()), nullptr);
        newTree.appendChild (child, nullptr);
    }

    state.replaceState (newTree);
}
} // namespace Service
