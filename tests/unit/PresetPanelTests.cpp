#include "PresetTestSupport.h"

#include "Gui/PresetPanel.h"
#include "Gui/SaveDialog.h"
#include "PluginEditor.h"
#include "TestHelpers.h"

#include <csignal>
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace PresetTest;

namespace
{
// Counts how often the parameter tree is replaced, i.e. how often a preset
// was actually loaded.
struct LoadCounter : private juce::ValueTree::Listener
{
    explicit LoadCounter (juce::ValueTree& tree)
        : listened (tree) { listened.addListener (this); }
    ~LoadCounter() override { listened.removeListener (this); }

    void valueTreeRedirected (juce::ValueTree&) override { ++loads; }

    juce::ValueTree& listened;
    int loads = 0;
};

class PresetPanelFixture : public PresetFixture
{
protected:
    // The panel reads the folder when it is built, so it comes after the
    // files each test puts there.
    Gui::PresetPanel& makePanel()
    {
        panel = std::make_unique<Gui::PresetPanel> (manager);
        panel->setSize (400, 65);
        return *panel;
    }

    // The panel under test: the one inside the real editor once a test
    // opened it, else the bare one.
    Gui::PresetPanel& shownPanel()
    {
        if (editor != nullptr)
            for (auto* child : editor->getChildren())
                if (auto* inside = dynamic_cast<Gui::PresetPanel*> (child))
                    return *inside;
        return *panel;
    }

    juce::AudioProcessorEditor& openEditor()
    {
        editor.reset (processor.createEditor());
        return *editor;
    }

    void TearDown() override
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    juce::Button& button (const juce::String& text)
    {
        for (auto* child : shownPanel().getChildren())
            if (auto* b = dynamic_cast<PresetButton*> (child); b != nullptr && b->getButtonText() == text)
                return *b;
        ADD_FAILURE() << "no button " << text;
        throw std::runtime_error ("missing button");
    }

    juce::ComboBox& list()
    {
        for (auto* child : shownPanel().getChildren())
            if (auto* box = dynamic_cast<PresetCB*> (child))
                return *box;
        throw std::runtime_error ("missing drop-down");
    }

    // A click is delivered through the message loop, as a real one is;
    // the marker posted after it shows that it has been handled.
    void click (const juce::String& text)
    {
        button (text).triggerClick();
        auto handled = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([handled]
                                         { *handled = true; });
        ASSERT_TRUE (TestHelpers::pumpMessagesUntil ([&]
                                                     { return *handled; }))
            << "the click was never delivered";
    }

    juce::StringArray items()
    {
        juce::StringArray texts;
        for (int i = 0; i < list().getNumItems(); ++i)
            texts.add (list().getItemText (i));
        return texts;
    }

    juce::String selectedText() { return list().getItemText (list().getSelectedItemIndex()); }

    std::unique_ptr<Gui::PresetPanel> panel;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

using PresetPanel = PresetPanelFixture;
} // namespace

TEST_F (PresetPanel, RowSplitsTheWidthWithoutGaps)
{
    struct Row
    {
        int width;
        int expected[5]; // Save, "< ", drop-down, " >", Delete
    };
    const Row rows[] = {
        { 400, { 80, 40, 160, 40, 80 } },
        { 401, { 80, 40, 160, 40, 81 } },
        { 399, { 79, 39, 159, 39, 83 } },
        { 7, { 1, 0, 2, 0, 4 } },
        { 0, { 0, 0, 0, 0, 0 } },
    };

    makePanel();
    juce::Component* controls[] = { &button ("Save"), &button ("< "), &list(), &button (" >"), &button ("Delete") };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.width);
        panel->setSize (row.width, 65);
        int x = 0;
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (controls[i]->getBounds(), juce::Rectangle<int> (x, 0, row.expected[i], 65)) << "control " << i;
            x += row.expected[i];
        }
        EXPECT_EQ (x, row.width);
    }
}

TEST_F (PresetPanel, EmptyFolderShowsNoSelectionAndStepsNowhere)
{
    makePanel();
    LoadCounter counter (processor.getValueTreeState().state);

    EXPECT_EQ (list().getNumItems(), 0);
    EXPECT_EQ (list().getTextWhenNothingSelected(), "No Preset Selected");

    for (const auto* text : { "< ", " >", "Delete" })
    {
        SCOPED_TRACE (text);
        click (text);
        EXPECT_EQ (list().getSelectedItemIndex(), -1);
        EXPECT_EQ (list().getNumItems(), 0);
    }
    EXPECT_EQ (counter.loads, 0);
}

TEST_F (PresetPanel, SaveDialogResultSavesIntoThePresetFolder)
{
    const auto elsewhere = testHome().getChildFile ("dialog-folder");
    struct Row
    {
        juce::File chosen;
        const char* savedName; // nullptr: nothing saved
    };
    const Row rows[] = {
        { presetFile ("New Lead"), "New Lead" },
        { elsewhere.getChildFile ("Bright.txt"), "Bright" },
        { elsewhere.getChildFile ("Plain"), "Plain" },
        { juce::File(), nullptr }, // the dialog was cancelled
    };

    writePreset ("Old", 1.4f);
    manager.loadPreset ("Old");
    makePanel();
    LoadCounter counter (processor.getValueTreeState().state);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.chosen.getFullPathName());
        if (row.savedName == nullptr)
            manager.loadPreset ("Old");

        // A file added behind the panel's back shows up at the next refill.
        const auto addedName = "Added " + juce::String (list().getNumItems());
        writePreset (addedName, 1.1f);
        EXPECT_FALSE (items().contains (addedName));
        const auto added = manager.getAllPresets();
        const int loadsBefore = counter.loads;

        panel->saveChosenFile (row.chosen);

        EXPECT_EQ (counter.loads, loadsBefore);
        EXPECT_FALSE (elsewhere.exists());
        if (row.savedName != nullptr)
        {
            EXPECT_TRUE (presetFile (row.savedName).existsAsFile());
            EXPECT_EQ (manager.getCurrentPreset(), row.savedName);
            EXPECT_EQ (selectedText(), row.savedName);
            EXPECT_EQ (sorted (items()), sorted (manager.getAllPresets()));
        }
        else
        {
            EXPECT_EQ (manager.getAllPresets().size(), added.size());
            EXPECT_EQ (sorted (items()), sorted (added));
            EXPECT_EQ (selectedText(), "Old");
        }
    }
}

TEST_F (PresetPanel, DeleteRemovesTheCurrentPresetAndClearsTheSelection)
{
    writePreset ("Keep", 1.2f);
    writePreset ("Drop", 1.3f);
    manager.loadPreset ("Drop");
    makePanel();
    ASSERT_EQ (selectedText(), "Drop");

    click ("Delete");

    EXPECT_FALSE (presetFile ("Drop").exists());
    EXPECT_TRUE (trashFolder().getChildFile ("files/Drop.fxp").existsAsFile());
    EXPECT_EQ (items(), juce::StringArray ("Keep"));
    EXPECT_EQ (list().getSelectedItemIndex(), -1);
    EXPECT_EQ (manager.getCurrentPreset(), "");
}

// A file in the folder that is no preset is listed, and picking it loads
// nothing; Delete removes the entry the drop-down shows, so such a file can
// be cleared from the window. The preset that is loaded keeps its name.
TEST_F (PresetPanel, DeleteRemovesAPickedEntryThatDidNotLoad)
{
    writePreset ("Good", 1.2f);
    ASSERT_TRUE (presetFile ("Broken").replaceWithText ("<x/>"));
    manager.loadPreset ("Good");
    makePanel();
    LoadCounter counter (processor.getValueTreeState().state);
    ASSERT_EQ (items(), juce::StringArray ("Broken", "Good"));

    list().setSelectedItemIndex (items().indexOf ("Broken"), juce::sendNotificationSync);
    EXPECT_EQ (counter.loads, 0);
    EXPECT_EQ (manager.getCurrentPreset(), "Good");
    EXPECT_EQ (selectedText(), "Broken");

    click ("Delete");

    EXPECT_FALSE (presetFile ("Broken").exists());
    EXPECT_TRUE (trashFolder().getChildFile ("files/Broken.fxp").existsAsFile());
    EXPECT_TRUE (presetFile ("Good").existsAsFile());
    EXPECT_EQ (items(), juce::StringArray ("Good"));
    EXPECT_EQ (manager.getCurrentPreset(), "Good");
    EXPECT_EQ (selectedText(), "Good");
    EXPECT_FLOAT_EQ (parameter (ParamIDs::tone), 1.2f);
}

TEST_F (PresetPanel, StepButtonsLoadOnceAndSelectTheLoadedPreset)
{
    // Made out of order and in mixed letter case: the drop-down and the
    // buttons go by name, letter case ignored.
    writePreset ("gamma", 1.3f);
    writePreset ("Alpha", 1.1f);
    writePreset ("beta", 1.2f);
    makePanel();
    LoadCounter counter (processor.getValueTreeState().state);
    const juce::StringArray listing { "Alpha", "beta", "gamma" };
    ASSERT_EQ (items(), listing);
    ASSERT_EQ (list().getSelectedItemIndex(), -1);

    struct Step
    {
        const char* button;
        int expectedIndex;
    };
    // From no preset: forward to the first, on, then back twice (wrapping).
    const Step steps[] = { { " >", 0 }, { " >", 1 }, { "< ", 0 }, { "< ", 2 }, { " >", 0 } };
    int loads = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.button);
        click (step.button);
        EXPECT_EQ (counter.loads, ++loads);
        EXPECT_EQ (list().getSelectedItemIndex(), step.expectedIndex);
        EXPECT_EQ (manager.getCurrentPreset(), listing[step.expectedIndex]);
    }
}

TEST_F (PresetPanel, ChoosingFromTheListLoadsAtOnceAndRefillsNeverLoad)
{
    writePreset ("Alpha", 1.1f);
    writePreset ("Beta", 1.6f);
    manager.loadPreset ("Alpha");
    makePanel();
    LoadCounter counter (processor.getValueTreeState().state);

    panel->loadPresetList();
    panel->saveChosenFile (presetFile ("Alpha"));
    panel->saveChosenFile ({});
    EXPECT_EQ (counter.loads, 0);

    const int beta = items().indexOf ("Beta");
    ASSERT_GE (beta, 0);
    list().setSelectedItemIndex (beta, juce::sendNotificationSync);

    EXPECT_EQ (counter.loads, 1);
    EXPECT_EQ (manager.getCurrentPreset(), "Beta");
    EXPECT_FLOAT_EQ (parameter (ParamIDs::tone), 1.6f);
    EXPECT_EQ (selectedText(), "Beta");
}

// Outside a stand-alone application the framework installs no X error
// handler, and on a bare X server (no window manager, as in CI) the first
// window then dies on a missing window-manager atom. Desktops have them.
static bool ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY);
    auto* setHandler = x11 != nullptr ? reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")) : nullptr;
    if (setHandler == nullptr)
        return false;
    setHandler ([] (void*, void*)
                { return 0; });
    return true;
}

TEST_F (PresetPanel, SaveOpensADialogWithoutWaitingAndASecondClickReplacesIt)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! ignoreXErrors() || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display for the save dialog";

    makePanel();
    const auto openDialogs = []
    {
        int count = 0;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (juce::Desktop::getInstance().getComponent (i)->getName() == Gui::PresetPanel::saveDialogTitle)
                ++count;
        return count;
    };

    // Each click returns at once with the dialog open; the second one's
    // chooser takes the place of the first, so one dialog stays.
    for (int clicks = 1; clicks <= 2; ++clicks)
    {
        click ("Save");
        EXPECT_EQ (openDialogs(), 1) << clicks;
    }

    panel.reset();
    EXPECT_EQ (openDialogs(), 0);
    EXPECT_EQ (manager.getAllPresets().size(), 0);
}

// The panel's own save dialog (there is no native one on the test account)
// lists a large folder whole at once, and every way of closing it, at any
// moment, ends cleanly: the preset is written when confirmed and only then.
TEST_F (PresetPanel, SaveDialogListsEveryPresetAndClosesSafelyAnyWay)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! ignoreXErrors() || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display for the save dialog";
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a native save dialog is installed";

    constexpr int presetCount = 3000;
    for (int i = 0; i < presetCount; ++i)
        ASSERT_TRUE (presetFile ("Many " + juce::String (i)).replaceWithText (presetXml ("Many " + juce::String (i), 1.2f)));
    makePanel();

    const auto dialog = []() -> Gui::SaveDialog*
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* d = dynamic_cast<Gui::SaveDialog*> (juce::Desktop::getInstance().getComponent (i)); d != nullptr && d->isVisible())
                return d;
        return nullptr;
    };
    const std::function<juce::Component*(juce::Component&, const std::function<bool (juce::Component&)>&)> find =
        [&] (juce::Component& parent, const std::function<bool (juce::Component&)>& wanted) -> juce::Component*
    {
        for (auto* child : parent.getChildren())
        {
            if (wanted (*child))
                return child;
            if (auto* found = find (*child, wanted))
                return found;
        }
        return nullptr;
    };
    const auto nameBox = [&] (Gui::SaveDialog& d)
    { return dynamic_cast<juce::TextEditor*> (find (d, [] (juce::Component& c)
                                                    { return dynamic_cast<juce::TextEditor*> (&c) != nullptr; })); };
    const auto button = [&] (Gui::SaveDialog& d, const juce::String& text)
    { return dynamic_cast<juce::Button*> (find (d, [&] (juce::Component& c)
                                                { auto* b = dynamic_cast<juce::Button*> (&c);
                                                  return b != nullptr && b->getButtonText() == text; })); };

    struct Row
    {
        const char* how;
        std::function<void (Gui::SaveDialog&)> close;
        const char* savedName; // nullptr: nothing saved
    };
    const Row rows[] = {
        { "Cancel", [&] (Gui::SaveDialog& d)
          { button (d, "Cancel")->triggerClick(); },
          nullptr },
        { "Escape in the name box", [&] (Gui::SaveDialog& d)
          { nameBox (d)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); },
          nullptr },
        { "the window's close button", [] (Gui::SaveDialog& d)
          { d.closeButtonPressed(); },
          nullptr },
        { "a typed name, then Return", [&] (Gui::SaveDialog& d)
          { nameBox (d)->setText ("Typed", true);
            nameBox (d)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); },
          "Typed" },
        { "a typed name, then Save", [&] (Gui::SaveDialog& d)
          { nameBox (d)->setText ("Clicked", true);
            button (d, "Save")->triggerClick(); },
          "Clicked" },
        { "the panel destroyed with the dialog open", [&] (Gui::SaveDialog& d)
          { nameBox (d)->setText ("Never", true);
            panel.reset(); },
          nullptr },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.how);
        if (panel == nullptr)
            makePanel();
        const auto before = manager.getAllPresets();
        click ("Save");
        auto* open = dialog();
        ASSERT_NE (open, nullptr);
        auto* rowsList = dynamic_cast<juce::ListBox*> (find (*open, [] (juce::Component& c)
                                                             { return dynamic_cast<juce::ListBox*> (&c) != nullptr; }));
        ASSERT_NE (rowsList, nullptr);
        EXPECT_EQ (rowsList->getModel()->getNumRows(), before.size());

        row.close (*open);
        EXPECT_TRUE (TestHelpers::pumpMessagesUntil ([&]
                                                     { return dialog() == nullptr; }));
        TestHelpers::pumpMessagesFor (50);

        auto expected = before;
        if (row.savedName != nullptr)
            expected.add (row.savedName);
        EXPECT_EQ (sorted (manager.getAllPresets()), sorted (expected));
        if (row.savedName != nullptr && panel != nullptr)
        {
            EXPECT_EQ (selectedText(), row.savedName);
        }
    }
}

// The save dialog warns only about the path it returns; a name typed the
// usual way comes back without ".fxp", and then the panel asks itself.
// Nothing waits for the answer: the question is answered through the
// message loop, like the click that opened it.
TEST_F (PresetPanel, ReplacingAnExistingPresetAsksFirstAndCancelKeepsTheFile)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! ignoreXErrors() || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display for the question";

    const auto question = []() -> juce::AlertWindow*
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* window = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                if (window->getName() == Gui::PresetPanel::replaceQuestionTitle && window->isVisible())
                    return window;
        return nullptr;
    };
    const auto answer = [&] (const juce::String& buttonText)
    {
        auto* window = question();
        ASSERT_NE (window, nullptr);
        for (auto* child : window->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == buttonText)
                b->triggerClick();
        EXPECT_TRUE (TestHelpers::pumpMessagesUntil ([&]
                                                     { return question() == nullptr; }));
        // The answer's callback comes after the window has gone.
        TestHelpers::pumpMessagesFor (50);
    };

    const auto elsewhere = testHome().getChildFile ("another-folder");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (elsewhere.getChildFile ("Second.fxp").replaceWithText ("not a preset"));
    struct Row
    {
        const char* what;
        juce::File chosen;
        bool asks;
    };
    const Row rows[] = {
        { "a bare name", presetFolder().getChildFile ("Second"), true },
        { "another extension", presetFolder().getChildFile ("Second.txt"), true },
        { "an existing file elsewhere", elsewhere.getChildFile ("Second.fxp"), true },
        { "the preset file itself, which the dialog has asked about", presetFile ("Second"), false },
    };

    makePanel();
    setParameter (ParamIDs::tone, 1.9f);
    for (const auto& row : rows)
        for (const auto* reply : { "Cancel", "Replace" })
        {
            SCOPED_TRACE (std::string (row.what) + ", " + reply);
            writePreset ("Second", 1.3f);
            juce::MemoryBlock old;
            ASSERT_TRUE (presetFile ("Second").loadFileAsData (old));

            panel->saveChosenFile (row.chosen);
            juce::MemoryBlock now;
            if (row.asks)
            {
                ASSERT_NE (question(), nullptr);
                ASSERT_TRUE (presetFile ("Second").loadFileAsData (now));
                EXPECT_EQ (now, old) << "replaced before the answer";
                answer (reply);
            }
            else
            {
                EXPECT_EQ (question(), nullptr);
            }

            now.reset();
            ASSERT_TRUE (presetFile ("Second").loadFileAsData (now));
            const bool replaced = ! row.asks || juce::String (reply) == "Replace";
            EXPECT_EQ (now == old, ! replaced);
            if (replaced)
            {
                const auto saved = juce::parseXML (presetFile ("Second"));
                ASSERT_NE (saved, nullptr);
                EXPECT_FLOAT_EQ ((float) saved->getChildByAttribute ("id", ParamIDs::tone)->getDoubleAttribute ("value"), 1.9f);
                EXPECT_EQ (selectedText(), "Second");
            }
            EXPECT_EQ (elsewhere.getChildFile ("Second.fxp").loadFileAsString(), "not a preset");
        }

    // A question still open goes away with the panel, and nothing is saved.
    writePreset ("Second", 1.3f);
    const auto before = presetFile ("Second").loadFileAsString();
    panel->saveChosenFile (presetFolder().getChildFile ("Second"));
    ASSERT_NE (question(), nullptr);
    panel.reset();
    EXPECT_TRUE (TestHelpers::pumpMessagesUntil ([&]
                                                 { return question() == nullptr; }));
    EXPECT_EQ (presetFile ("Second").loadFileAsString(), before);
    EXPECT_TRUE (elsewhere.deleteRecursively());
}

namespace
{
// RLIMIT_FSIZE as a full disk: a write past the limit stops short and the
// next one fails with EFBIG. The signal the kernel sends with it would end
// the test program, so it is ignored while the limit holds.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &saved);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        ok = ::setrlimit (RLIMIT_FSIZE, &limit) == 0;
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }
    bool ok = false;

private:
    rlimit saved {};
    void (*previousHandler) (int) = SIG_DFL;
};

// Every file of the preset folder, with its content.
std::map<juce::String, juce::String> folderContents()
{
    std::map<juce::String, juce::String> files;
    if (presetFolder().isDirectory())
        for (const auto& f : presetFolder().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
            files[f.getFileName()] = f.loadFileAsString();
    return files;
}

const std::function<juce::Component*(juce::Component&, const std::function<bool (juce::Component&)>&)> findInside =
    [] (juce::Component& parent, const std::function<bool (juce::Component&)>& wanted) -> juce::Component*
{
    for (auto* child : parent.getChildren())
    {
        if (wanted (*child))
            return child;
        if (auto* found = findInside (*child, wanted))
            return found;
    }
    return nullptr;
};

juce::Button* buttonInside (juce::Component& parent, const juce::String& text)
{
    return dynamic_cast<juce::Button*> (findInside (parent, [&] (juce::Component& c)
                                                    { auto* b = dynamic_cast<juce::Button*> (&c);
                                                      return b != nullptr && b->getButtonText() == text && b->isVisible(); }));
}

juce::Component* visibleDesktopWindow (const juce::String& name)
{
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent (i); c->getName() == name && c->isVisible())
            return c;
    return nullptr;
}
} // namespace

// A save that cannot be written, driven as a user does it in the real
// editor: Save, a name typed into the save dialog and its Save button (and
// Replace, where the name is taken). The window then says, inside
// itself, which preset was not saved and why; the preset that was loaded
// keeps its name, every file in the folder stays as it was (a preset of
// that name too) and no temporary file is left. OK puts the message away.
TEST_F (PresetPanel, ASaveThatCannotBeWrittenIsToldInTheWindowAndLosesNothing)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! ignoreXErrors() || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display for the save dialog";
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a native save dialog is installed";

    const auto folder = presetFolder();
    const auto setAside = folder.getSiblingFile ("Snarlix-set-aside");
    struct Row
    {
        const char* label;
        const char* name;
        const char* reason; // in the message
        std::function<bool()> breakIt;
        std::function<void()> mendIt;
    };
    std::unique_ptr<ScopedFileSizeLimit> limit;
    const Row rows[] = {
        { "a full disk, replacing a preset", "Kept", "File too large", [&]
          { limit = std::make_unique<ScopedFileSizeLimit> (64);
            return limit->ok; },
          [&]
          { limit.reset(); } },
        { "a full disk, a new preset", "Fresh", "File too large", [&]
          { limit = std::make_unique<ScopedFileSizeLimit> (64);
            return limit->ok; },
          [&]
          { limit.reset(); } },
        { "a preset folder that is a file", "Fresh", "is a file, not a folder", [&]
          { return folder.moveFileTo (setAside) && folder.replaceWithText ("a file where the folder was"); },
          [&]
          { EXPECT_TRUE (folder.deleteFile());
            EXPECT_TRUE (setAside.moveFileTo (folder)); } },
        // The superuser writes into any folder: this row needs a user.
        { "a preset folder without write permission", "Fresh", "cannot be written", [&]
          { return ::geteuid() != 0 && folder.setReadOnly (true); },
          [&]
          { folder.setReadOnly (false); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        writePreset ("Kept", 1.3f);
        manager.loadPreset ("Kept");
        setParameter (ParamIDs::tone, 1.9f);
        auto& window = openEditor();
        ASSERT_EQ (selectedText(), "Kept");
        const auto before = folderContents();

        if (! row.breakIt())
        {
            row.mendIt();
            std::cout << "[ SKIPPED  ] " << row.label << ": cannot be set up here\n";
            continue;
        }
        click ("Save");
        auto* dialog = dynamic_cast<Gui::SaveDialog*> (visibleDesktopWindow (Gui::PresetPanel::saveDialogTitle));
        ASSERT_NE (dialog, nullptr);
        auto* nameBox = dynamic_cast<juce::TextEditor*> (findInside (*dialog, [] (juce::Component& c)
                                                                     { return dynamic_cast<juce::TextEditor*> (&c) != nullptr; }));
        ASSERT_NE (nameBox, nullptr);
        nameBox->setText (row.name, true);
        auto* save = buttonInside (*dialog, "Save");
        ASSERT_NE (save, nullptr);
        save->triggerClick();
        if (juce::String (row.name) == "Kept")
        {
            ASSERT_TRUE (TestHelpers::pumpMessagesUntil ([&]
                                                         { return visibleDesktopWindow (Gui::PresetPanel::replaceQuestionTitle) != nullptr; }));
            buttonInside (*visibleDesktopWindow (Gui::PresetPanel::replaceQuestionTitle), "Replace")->triggerClick();
        }

        const auto notice = [&]() -> juce::AlertWindow*
        {
            return dynamic_cast<juce::AlertWindow*> (findInside (window, [] (juce::Component& c)
                                                                 { return c.getName() == Gui::PresetPanel::saveFailedTitle && c.isVisible(); }));
        };
        EXPECT_TRUE (TestHelpers::pumpMessagesUntil ([&]
                                                     { return notice() != nullptr; }))
            << "the window said nothing";
        // The list was read again: without a folder it is empty.
        EXPECT_EQ (selectedText(), presetFolder().isDirectory() ? "Kept" : "");
        row.mendIt();
        if (auto* shown = notice())
        {
            EXPECT_TRUE (window.getLocalBounds().contains (shown->getBounds()));
            const auto message = shown->getDescription();
            EXPECT_TRUE (message.contains (juce::String (row.name).quoted())) << message;
            EXPECT_TRUE (message.contains (row.reason)) << message;
            auto* ok = buttonInside (*shown, "OK");
            ASSERT_NE (ok, nullptr);
            ok->triggerClick();
            EXPECT_TRUE (TestHelpers::pumpMessagesUntil ([&]
                                                         { return notice() == nullptr; }));
        }
        EXPECT_EQ (manager.getCurrentPreset(), "Kept");
        EXPECT_EQ (folderContents(), before);

        // And once the disk or folder is mended, the same save goes through.
        panel = nullptr;
        shownPanel().saveChosenFile (presetFile (row.name));
        EXPECT_EQ (manager.getCurrentPreset(), row.name);
        EXPECT_EQ (selectedText(), row.name);
        const auto saved = juce::parseXML (presetFile (row.name));
        ASSERT_NE (saved, nullptr);
        EXPECT_FLOAT_EQ ((float) saved->getChildByAttribute ("id", ParamIDs::tone)->getDoubleAttribute ("value"), 1.9f);
        TearDown();
        SetUp();
    }
}
