#include "StateRestore.h"

#include "OutsideXml.h"
#include "Presets/PresetManager.h"
#include "SafeParameterValues.h"

#include <optional>

namespace Service
{
namespace
{
// The tree a restore hands to replaceState: values made safe, and a
// "PARAM" child added for every parameter the tree does not mention.
juce::ValueTree completedTree (const juce::AudioProcessorValueTreeState& state, juce::ValueTree newTree)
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

    return newTree;
}

// The longest preset name a save can give: 255 bytes is the longest file
// name, and '"', which a save writes as "&quot;", is the character that
// grows most when written.
const juce::String& longestWrittenName()
{
    static const auto name = juce::String::repeatedString ("\"", 255);
    return name;
}

// Whether every save of ours of the tree can be read back by our own
// reader: the host's state (the framework's single-line text in its blob)
// and a preset file (the framework's indented text), each with a preset
// name longer than both the one it has and the longest a save can set,
// and every parameter at its longest number. The reader's bounds hold for what is read, and the written form
// of a document is not the form that was read (escapes, the declaration,
// UTF-8 for UTF-16, added "PARAM" children and "presetName"); a tree whose
// save would be refused is not taken, so what is taken always comes back.
bool savesReadBack (const juce::ValueTree& tree)
{
    auto longest = tree.createCopy();
    longest.setProperty (PresetManager::presetNameProperty,
                         tree.getProperty (PresetManager::presetNameProperty).toString() + longestWrittenName(), nullptr);

    static const juce::Identifier idProperty ("id"), valueProperty ("value");
    for (auto child : longest)
        if (child.hasProperty (valueProperty) || child.hasProperty (idProperty))
            child.setProperty (valueProperty, static_cast<double> (0.1f) - 1.0e-9, nullptr);

    const auto xml = longest.createXml();
    if (xml == nullptr)
        return false;

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    if (xmlFromStateBlob (blob.getData(), static_cast<int> (blob.getSize())) == nullptr)
        return false;

    juce::MemoryOutputStream presetText;
    xml->writeTo (presetText);
    return parseOutsideXml (presetText.getData(), presetText.getDataSize()) != nullptr;
}

// A value tree has nothing like XML's text: the framework turns a text
// element into no tree at all. Our own documents hold none; text in one
// from outside is left out, at every level.
void removeTextElements (juce::XmlElement& element)
{
    element.deleteAllTextElements();
    for (auto* child : element.getChildIterator())
        removeTextElements (*child);
}

std::optional<juce::ValueTree> treeToRestore (const juce::AudioProcessorValueTreeState& state, juce::XmlElement& xml)
{
    // A foreign root would give the tree another type, and the host's next
    // project save would then be refused on reopening. The root's name is
    // taken in any letter case, but the tree keeps its own type: a root
    // named "parameters" would otherwise rename the tree for good, and every
    // later save would carry that name.
    const auto type = state.state.getType().toString();
    if (! xml.getTagName().equalsIgnoreCase (type))
        return std::nullopt;

    xml.setTagName (type);
    removeTextElements (xml);
    auto tree = completedTree (state, juce::ValueTree::fromXml (xml));
    if (! savesReadBack (tree))
        return std::nullopt;
    return tree;
}

bool restoreFromXml (juce::AudioProcessorValueTreeState& state, const std::unique_ptr<juce::XmlElement>& xml)
{
    if (xml == nullptr)
        return false;

    const auto tree = treeToRestore (state, *xml);
    if (! tree.has_value())
        return false;

    state.replaceState (*tree);
    return true;
}
} // namespace

void restoreParameterTree (juce::AudioProcessorValueTreeState& state, juce::ValueTree newTree)
{
    state.replaceState (completedTree (state, newTree));
}

bool isRestorable (const juce::AudioProcessorValueTreeState& state, const juce::XmlElement& xml)
{
    auto copy = xml;
    return treeToRestore (state, copy).has_value();
}

bool restoreFromStateBlob (juce::AudioProcessorValueTreeState& state, const void* data, int sizeInBytes)
{
    return restoreFromXml (state, xmlFromStateBlob (data, sizeInBytes));
}

bool restoreFromPresetFile (juce::AudioProcessorValueTreeState& state, const juce::File& file)
{
    return restoreFromXml (state, xmlFromPresetFile (file));
}
} // namespace Service
