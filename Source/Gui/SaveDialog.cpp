/*
 * Asks for a file name in a window of its own and hands the result to a handler once. The name box
 * is the single source of the answer: picking a row only copies its name there, and chosenFile
 * turns the text into a file. Save, Return and a double click go through confirm, which asks
 * before an existing file is replaced. Those paths and the cancelling ones end in close, which
 * reports an empty File for a cancel. The owner creates the dialog, calls launch and keeps it
 * alive until the handler runs.
 */
#include "SaveDialog.h"

namespace Gui
{
namespace
{
constexpr int rowHeight = 22;
constexpr int margin = 8;
} // namespace

SaveDialog::SaveDialog (const juce::String& title, const juce::File& presetFolder, juce::StringArray names,
                        std::function<void (const juce::File&)> handler)
    : juce::DialogWindow (title, juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::AlertWindow::backgroundColourId), true, true),
      folder (presetFolder),
      fileNames (std::move (names)),
      onClose (std::move (handler))
{
    setUsingNativeTitleBar (true);

    heading.setText (title, juce::dontSendNotification);
    heading.setFont (juce::Font (17.0f, juce::Font::bold));
    heading.setJustificationType (juce::Justification::centred);
    content.addAndMakeVisible (heading);

    folderLabel.setText (folder.getFullPathName(), juce::dontSendNotification);
    folderLabel.setColour (juce::Label::outlineColourId, findColour (juce::ComboBox::outlineColourId));
    content.addAndMakeVisible (folderLabel);

    list.setTitle ("Presets");
    list.setModel (this);
    list.setRowHeight (rowHeight);
    list.setOutlineThickness (1);
    content.addAndMakeVisible (list);

    nameLabel.setText ("file:", juce::dontSendNotification);
    nameLabel.attachToComponent (&nameBox, true);
    nameBox.setSelectAllWhenFocused (true);
    nameBox.onTextChange = [this]
    { nameChanged(); };
    nameBox.onReturnKey = [this]
    { confirm(); };
    // The box keeps Escape from the window, so it cancels here.
    nameBox.onEscapeKey = [this]
    { close ({}); };
    content.addAndMakeVisible (nameBox);

    cancelButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    cancelButton.onClick = [this]
    { close ({}); };
    saveButton.onClick = [this]
    { confirm(); };
    content.addAndMakeVisible (cancelButton);
    content.addAndMakeVisible (saveButton);
    // The box starts empty, so this leaves Save disabled until there is a usable name.
    nameChanged();

    // The content is a member, so the window must not delete it; false keeps the window from
    // sizing itself to the content.
    setContentNonOwned (&content, false);
    setResizable (true, true);
    setResizeLimits (300, 300, 1200, 1000);
}

SaveDialog::~SaveDialog()
{
    // The content is a member, gone before the window's own destructor.
    clearContentComponent();
    // The dialog is the list's model, so the list must drop that pointer before the dialog is
    // gone.
    list.setModel (nullptr);
}

void SaveDialog::launch()
{
    centreWithSize (600, 500);
    setVisible (true);
    // No modal callback and no deletion on dismissal: the result travels through onClose, and the
    // owner destroys the dialog.
    enterModalState (true, nullptr, false);
    keyboard.keep (*this, &nameBox);
}

void SaveDialog::resized()
{
    // The base class sizes the content first; the rows below are cut from those new bounds.
    juce::DialogWindow::resized();

    auto area = content.getLocalBounds().reduced (margin);
    heading.setBounds (area.removeFromTop (30));
    area.removeFromTop (6);
    folderLabel.setBounds (area.removeFromTop (26).withTrimmedLeft (margin));
    area.removeFromTop (6);

    auto buttons = area.removeFromBottom (26);
    area.removeFromBottom (12);
    auto nameRow = area.removeFromBottom (24);
    area.removeFromBottom (8);
    // The list gets what the fixed rows leave over. With content 500 high, margins take 16, the
    // top rows 68 and the bottom rows 70, so 346 remain.
    list.setBounds (area.withTrimmedLeft (margin));
    // The 40 pixels on the left are for the attached "file:" label, which follows the box.
    nameBox.setBounds (nameRow.withTrimmedLeft (40));

    saveButton.changeWidthToFitText (buttons.getHeight());
    saveButton.setBounds (buttons.removeFromRight (saveButton.getWidth() + 16));
    buttons.removeFromRight (16);
    cancelButton.changeWidthToFitText (buttons.getHeight());
    cancelButton.setBounds (buttons.removeFromRight (cancelButton.getWidth() + 16));
}

void SaveDialog::closeButtonPressed()
{
    close ({});
}

bool SaveDialog::escapeKeyPressed()
{
    close ({});
    return true;
}

int SaveDialog::getNumRows()
{
    return fileNames.size();
}

void SaveDialog::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A list box can also ask for rows past the last entry, to fill its empty space.
    if (! juce::isPositiveAndBelow (row, fileNames.size()))
        return;

    if (selected)
        g.fillAll (findColour (juce::DirectoryContentsDisplayComponent::highlightColourId));

    g.setColour (findColour (selected ? juce::DirectoryContentsDisplayComponent::highlightedTextColourId
                                      : juce::DirectoryContentsDisplayComponent::textColourId));
    g.setFont ((float) height * 0.7f);
    g.drawFittedText (fileNames[row], 8, 0, width - 12, height, juce::Justification::centredLeft, 1);
}

void SaveDialog::selectedRowsChanged (int lastRowSelected)
{
    // A cleared selection reports -1 and keeps the text in the box. Passing true sends the change
    // notification that leads to nameChanged, so Save follows the selection.
    if (juce::isPositiveAndBelow (lastRowSelected, fileNames.size()))
        nameBox.setText (fileNames[lastRowSelected], true);
}

void SaveDialog::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (juce::isPositiveAndBelow (row, fileNames.size()))
    {
        nameBox.setText (fileNames[row], true);
        // confirm reads the box itself, so it does not depend on the change notification having
        // arrived.
        confirm();
    }
}

void SaveDialog::returnKeyPressed (int)
{
    confirm();
}

// Gives an empty File when there is nothing to save to: blank text or the name of a folder.
// Trimming serves only the blank test; the name is used as typed. getChildFile also accepts an
// absolute path, which then takes the place of the folder.
juce::File SaveDialog::chosenFile() const
{
    const auto name = nameBox.getText();
    if (name.trim().isEmpty())
        return {};
    const auto file = folder.getChildFile (name);
    return file.isDirectory() ? juce::File() : file;
}

void SaveDialog::nameChanged()
{
    saveButton.setEnabled (chosenFile() != juce::File());
}

void SaveDialog::confirm()
{
    const auto file = chosenFile();
    // Return can arrive while Save is disabled, after the dialog has closed (onClose is then null)
    // or while the question is already up; none of these may start another save.
    if (file == juce::File() || onClose == nullptr || overwriteWarning != nullptr)
        return;

    if (! file.existsAsFile())
    {
        close (file);
        return;
    }

    overwriteWarning = std::make_unique<juce::AlertWindow> (overwriteTitle,
                                                            "There's already a file called: " + file.getFullPathName() + "\n\nAre you sure you want to overwrite it?",
                                                            juce::MessageBoxIconType::WarningIcon, this);
    overwriteWarning->addButton ("Overwrite", 1, juce::KeyPress (juce::KeyPress::returnKey));
    overwriteWarning->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The answer comes later, when the dialog may no longer exist; file is copied so that the
    // answer applies to the name that was asked about, whatever the box says by then.
    juce::Component::SafePointer<SaveDialog> dialog (this);
    overwriteWarning->enterModalState (true, juce::ModalCallbackFunction::create ([dialog, file] (int answer)
                                                                                  {
        if (dialog == nullptr)
            return;
        // The framework is done with the warning once it calls back.
        const auto answered = std::move (dialog->overwriteWarning);
        if (answer == 1)
            dialog->close (file);
        else
            dialog->keyboard.keep (*dialog, &dialog->nameBox); }),
                                       false);
    // The one keeper now serves the warning instead of the name box; the Cancel branch above
    // points it back.
    keyboard.keep (*overwriteWarning);
}

// Only the first call counts. It takes the handler and clears onClose before anything else, so a
// second close request returns at once and the result is delivered no more than once.
void SaveDialog::close (const juce::File& result)
{
    if (onClose == nullptr)
        return;

    auto handler = std::move (onClose);
    // A moved-from std::function has no guaranteed state, and confirm and close both test it for
    // null.
    onClose = nullptr;
    keyboard.stop();
    overwriteWarning.reset();
    exitModalState (0);
    setVisible (false);

    // Delivered from the message loop, outside the click or key handler
    // that closed the window, so the handler may destroy the dialog.
    juce::MessageManager::callAsync ([dialog = juce::Component::SafePointer<SaveDialog> (this), handler = std::move (handler), result]
                                     {
        // If the owner destroyed the dialog in the meantime, the handler is dropped, since what it
        // captured may be gone too. It lives in this message, not in the dialog, so it can delete
        // the dialog while running.
        if (dialog != nullptr)
            handler (result); });
}
} // namespace Gui
