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
        presetManager.deletePreset (presetToDelete());
        loadPresetList();
    }
}

void PresetPanel::launchSaveDialog()
{
    // A dialog stored by an earlier click goes first, whichever kind it was.
    fileChooser.reset();
    saveDialog.reset();

    if (! juce::FileChooser::isPlatformDialogAvailable())
    {
        // The framework's stand-in for a missing native dialog fills its
        // list on a background thread that sorts the whole list again for
        // every file it adds, holding the list against the message thread,
        // and closing it while it fills has taken hosts down. The panel's
        // own dialog lists the presets at once and has no thread.
        juce::StringArray fileNames;
        for (const auto& name : presetManager.getAllPresets())
            fileNames.add (name + "." + Service::PresetManager::extension);

        saveDialog = std::make_unique<SaveDialog> (saveDialogTitle, Service::PresetManager::defaultDirectory(), fileNames,
                                                   [this] (const juce::File& chosenFile)
                                                   {
            // The dialog is closed and done with when it calls back.
            const auto closed = std::move (saveDialog);
            saveChosenFile (chosenFile); });
        saveDialog->launch();
        return;
    }

    fileChooser = std::make_unique<juce::FileChooser> (saveDialogTitle,
                                                       Service::PresetManager::defaultDirectory(),
                                                       "*." + Service::PresetManager::extension,
                                                       true, false, nullptr);

    // canSelectFiles lists the presets in the platform's dialog too, so the
    // one to replace can be seen and picked. The chooser lives in this
    // panel, so its handler cannot outlive it.
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting,
                              [this] (const juce::FileChooser& chooser)
                              { saveChosenFile (chooser.getResult()); });
}

void PresetPanel::saveChosenFile (const juce::File& chosenFile)
{
    // Only the name counts: the preset always goes into the preset folder,
    // and a cancelled dialog gives an empty name, which saves nothing. The
    // dialog warns only about the path it returns, and a name typed without
    // ".fxp" (or a file picked in another folder) is not the preset's path.
    const auto name = chosenFile.getFileNameWithoutExtension();
    const auto target = Service::PresetManager::fileForPreset (name);
    if (target != juce::File() && target.existsAsFile() && chosenFile != target)
        askBeforeReplacing (name);
    else
        save (name);
}

juce::String PresetPanel::presetToDelete() const
{
    // The entry the drop-down shows: the current preset, or one the user
    // picked that did not load (a file that is not a preset), which would
    // otherwise stay in the list for good. Nothing shown, nothing deleted.
    const int selected = presetList.getSelectedItemIndex();
    return selected >= 0 ? presetList.getItemText (selected) : juce::String();
}

void PresetPanel::save (const juce::String& presetName)
{
    // A cancelled dialog gives no name: nothing to save, nothing to say.
    const auto saved = presetName.isEmpty() ? juce::Result::ok() : presetManager.trySavePreset (presetName);
    loadPresetList();
    if (saved.failed())
        showNotice (saveFailedTitle, presetName.quoted() + " was not saved: " + saved.getErrorMessage() + ".");
}

void PresetPanel::showNotice (const juce::String& title, const juce::String& message)
{
    // Shown inside the window the panel is in, so it is seen where the
    // user is looking (a host may keep a plug-in's own windows behind its
    // own), and answered there; without a window it stands alone.
    juce::Component* window = findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (window == nullptr)
        window = getParentComponent() != nullptr ? getTopLevelComponent() : nullptr;

    notice = std::make_unique<juce::AlertWindow> (title, juce::String(), juce::MessageBoxIconType::NoIcon, window);
    // A child before its text and button are added: the alert lays
    // itself out for the width of its parent then, not of the screen. No
    // icon: in a window this narrow JUCE lays the text out as if the icon
    // took no room, and the text runs past the alert's edge.
    if (window != nullptr)
        window->addAndMakeVisible (*notice);
    notice->setMessage (message);
    notice->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    // What a screen reader reads out (and a test finds).
    notice->setDescription (message);
    if (window != nullptr)
    {
        notice->setCentrePosition (window->getLocalBounds().getCentre());
    }
    else
    {
        notice->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        notice->centreAroundComponent (nullptr, notice->getWidth(), notice->getHeight());
    }

    juce::Component::SafePointer<PresetPanel> panel (this);
    notice->enterModalState (notice->isShowing(), juce::ModalCallbackFunction::create ([panel] (int)
                                                                                       {
        if (panel != nullptr)
            panel->notice.reset(); }),
                             false);
    // The keyboard once it is on the screen (JUCE asserts otherwise).
    keyboard.keep (*notice);
}

void PresetPanel::askBeforeReplacing (const juce::String& presetName)
{
    // Asked without a modal loop: the answer arrives through the callback.
    // The question belongs to the panel and goes away with it.
    replaceQuestion = std::make_unique<juce::AlertWindow> (replaceQuestionTitle,
                                                           "A preset named " + presetName.quoted() + " already exists. Replace it?",
                                                           juce::MessageBoxIconType::QuestionIcon, this);
    replaceQuestion->addButton ("Replace", 1, juce::KeyPress (juce::KeyPress::returnKey));
    replaceQuestion->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<PresetPanel> panel (this);
    replaceQuestion->enterModalState (true, juce::ModalCallbackFunction::create ([panel, presetName] (int answer)
                                                                                 {
        if (panel == nullptr)
            return;
        // The framework is done with the window once it calls back.
        const auto answered = std::move (panel->replaceQuestion);
        if (answer == 1)
            panel->save (presetName);
        else
            panel->loadPresetList(); }),
                                      false);
    keyboard.keep (*replaceQuestion);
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
