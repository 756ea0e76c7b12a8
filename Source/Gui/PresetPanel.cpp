#include "PresetPanel.h"

namespace Gui
{
PresetPanel::PresetPanel (Service::PresetManager& manager)
    : presetManager (manager)
{
    configureButton (saveButton, "Save");
    configureButton (deleteButton, "Delete");
    configureButton (previousPresetButton, "< ");
    configureButton (nextPresetButton, " >");

    presetList.setTextWhenNothingSelected ("No Preset Selected");
    presetList.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (presetList);
    presetList.addListener (this);

    loadPresetList();
}

PresetPanel::~PresetPanel()
{
    saveButton.removeListener (this);
    deleteButton.removeListener (this);
    previousPresetButton.removeListener (this);
    nextPresetButton.removeListener (this);
    presetList.removeListener (this);
}

void PresetPanel::configureButton (juce::Button& button, const juce::String& text)
{
    button.setButtonText (text);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (button);
    button.addListener (this);
}

void PresetPanel::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    // Single-precision fractions of the width, truncated; the last button
    // takes whatever is left so the row always spans the full width.
    const auto part = [width] (float fraction)
    { return (int) (fraction * (float) width); };

    const int save = juce::jmin (width, part (0.2f));
    const int previous = juce::jmin (width - save, part (0.1f));
    const int list = juce::jmin (width - save - previous, part (0.4f));
    const int next = juce::jmin (width - save - previous - list, part (0.1f));

    int x = 0;
    saveButton.setBounds (x, 0, save, height);
    x += save;
    previousPresetButton.setBounds (x, 0, previous, height);
    x += previous;
    presetList.setBounds (x, 0, list, height);
    x += list;
    nextPresetButton.setBounds (x, 0, next, height);
    x += next;
    deleteButton.setBounds (x, 0, width - x, height);
}

void PresetPanel::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
    {
        launchSaveDialog();
    }
    else if (button == &previousPresetButton)
    {
        presetList.setSelectedItemIndex (presetManager.loadPreviousPreset(), juce::dontSendNotification);
    }
    else if (button == &nextPresetButton)
    {
        presetList.setSelectedItemIndex (presetManager.loadNextPreset(), juce::dontSendNotification);
    }
    else if (button == &deleteButton)
    {
        presetManager.deletePreset (presetManager.getCurrentPreset());
        loadPresetList();
    }
}

void PresetPanel::launchSaveDialog()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Please enter the name of the preset to save",
                                                       Service::PresetManager::defaultDirectory,
                                                       "*." + Service::PresetManager::extension,
                                                       true, false, nullptr);

    // Picking an existing preset in the dialog asks before replacing it.
    // The chooser lives in this panel, so its handler cannot outlive it.
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting,
                              [this] (const juce::FileChooser& chooser)
                              { saveChosenFile (chooser.getResult()); });
}

void PresetPanel::saveChosenFile (const juce::File& chosenFile)
{
    // Only the name counts: the preset always goes into the preset folder,
    // and a cancelled dialog gives an empty name, which saves nothing.
    presetManager.savePreset (chosenFile.getFileNameWithoutExtension());
    loadPresetList();
}

void PresetPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &presetList)
        presetManager.loadPreset (presetList.getItemText (presetList.getSelectedItemIndex()));
}

void PresetPanel::loadPresetList()
{
    presetList.clear (juce::dontSendNotification);

    const auto names = presetManager.getAllPresets();
    const auto current = presetManager.getCurrentPreset();

    presetList.addItemList (names, 1);
    presetList.setSelectedItemIndex (names.indexOf (current), juce::dontSendNotification);
}
} // namespace Gui
