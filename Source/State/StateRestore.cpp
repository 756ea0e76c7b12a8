#include "StateRestore.h"

#include "OutsideXml.h"
#include "SafeParameterValues.h"

namespace Service
{
void restoreParameterTree (juce::AudioProcessorValueTreeState& state, juce::ValueTree newTree)
{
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
        child.setProperty (valueProperty, ranged->convertFrom0to1 (ranged->getValue()), nullptr);
        newTree.appendChild (child, nullptr);
    }

    state.replaceState (newTree);
}

namespace
{
// A value tree has nothing like XML's text: the framework turns a text
// element into no tree at all. Our own documents hold none; text in one
// from outside is left out, at every level.
void removeTextElements (juce::XmlElement& element)
{
    element.deleteAllTextElements();
    for (auto* child : element.getChildIterator())
        removeTextElements (*child);
}

bool restoreFromXml (juce::AudioProcessorValueTreeState& state, const std::unique_ptr<juce::XmlElement>& xml)
{
    // A foreign root would give the tree another type, and the host's next
    // project save would then be refused on reopening. The root's name is
    // taken in any letter case, but the tree keeps its own type: a root
    // named "parameters" would otherwise rename the tree for good, and every
    // later save would carry that name.
    const auto type = state.state.getType().toString();
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (type))
        return false;

    xml->setTagName (type);
    removeTextElements (*xml);
    restoreParameterTree (state, juce::ValueTree::fromXml (*xml));
    return true;
}
} // namespace

bool restoreFromStateBlob (juce::AudioProcessorValueTreeState& state, const void* data, int sizeInBytes)
{
    return restoreFromXml (state, xmlFromStateBlob (data, sizeInBytes));
}

bool restoreFromPresetFile (juce::AudioProcessorValueTreeState& state, const juce::File& file)
{
    return restoreFromXml (state, xmlFromPresetFile (file));
}
} // namespace Service
