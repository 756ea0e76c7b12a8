#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "KeyboardKeeper.h"

#include <functional>

namespace Gui
{
// The save dialog shown where the platform has no native one. It lists the
// preset files it is given once, on the message thread, and starts no
// thread of its own, so it can be closed or destroyed at any moment and
// stays quick with any number of presets; the framework's own file browser
// fills its list on a background thread that outlives a closed dialog.
//
// The window is modal without a modal loop. Closing it calls the handler
// once with the chosen file inside the folder (Save, Return, a double click
// on a listed file) or with an empty File (Cancel, Escape). A listed file
// chosen again is saved only after an overwrite warning. The handler may
// destroy the dialog; destroying it without closing calls nothing.
class SaveDialog : public juce::DialogWindow,
                   private juce::ListBoxModel
{
public:
    SaveDialog (const juce::String& title, const juce::File& folder, juce::StringArray fileNames,
                std::function<void (const juce::File&)> onClose);
    ~SaveDialog() override;

    // Shows the window centred on the screen, modal, with the keyboard in
    // its file-name box.
    void launch();

    void resized() override;
    void closeButtonPressed() override;
    bool escapeKeyPressed() override;

    static constexpr const char* overwriteTitle = "File already exists";

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int lastRowSelected) override;

    juce::File chosenFile() const;
    void nameChanged();
    void confirm();
    void close (const juce::File& result);

    juce::File folder;
    juce::StringArray fileNames;
    std::function<void (const juce::File&)> onClose;

    juce::Component content;
    juce::Label heading;
    juce::Label folderLabel;
    juce::ListBox list;
    juce::Label nameLabel;
    juce::TextEditor nameBox;
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton saveButton { "Save" };
    std::unique_ptr<juce::AlertWindow> overwriteWarning;
    KeyboardKeeper keyboard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveDialog)
};
} // namespace Gui
