#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "DropDowns.h"
#include "KeyboardKeeper.h"
#include "PresetButton.h"
#include "Presets/PresetManager.h"
#include "SaveDialog.h"

namespace Gui
{
// The preset bar across the top of the editor: Save, previous, the preset
// drop-down, next and Delete, driving the processor's preset manager.
class PresetPanel : public juce::Component,
                    private juce::Button::Listener,
                    private juce::ComboBox::Listener
{
public:
    explicit PresetPanel (Service::PresetManager&);
    ~PresetPanel() override;

    void resized() override;

    // Refills the drop-down from the preset folder and selects the current
    // preset, without notifying anyone.
    void loadPresetList();

    // What closing the save dialog does with the file it returns (an empty
    // File when cancelled). The dialog's handler calls this; tests call it
    // directly. A name that would replace an existing preset is saved only
    // after the user confirms, unless the dialog itself just asked about
    // that very file.
    void saveChosenFile (const juce::File& chosenFile);

    static constexpr const char* saveDialogTitle = "Please enter the name of the preset to save";
    static constexpr const char* replaceQuestionTitle = "Replace preset?";
    static constexpr const char* saveFailedTitle = "Preset not saved";

private:
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    void configureButton (juce::Button&, const juce::String& text);
    void launchSaveDialog();
    void askBeforeReplacing (const juce::String& presetName);
    void save (const juce::String& presetName);
    juce::String presetToDelete() const;
    // A short message with an OK button, inside the window.
    void showNotice (const juce::String& title, const juce::String& message);

    Service::PresetManager& presetManager;
    PresetButton saveButton;
    PresetButton deleteButton;
    PresetButton previousPresetButton;
    PresetButton nextPresetButton;
    PresetCB presetList;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<SaveDialog> saveDialog;
    std::unique_ptr<juce::AlertWindow> replaceQuestion;
    std::unique_ptr<juce::AlertWindow> notice;
    KeyboardKeeper keyboard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPanel)
};
} // namespace Gui
