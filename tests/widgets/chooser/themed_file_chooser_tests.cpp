// The themed file chooser as the user sees it: a real dialog on the display, its
// list filtered by the patterns, files chosen with the real buttons, answered
// through the modal component manager.

#include "support/GuiFixture.h"
#include "widgets/chooser/ThemedFileChooser.h"
#include "widgets/lookandfeel/ThemeColours.h"

using namespace guitest;

namespace
{
    /** The editor on the display with the keyboard focus, as when a dialog opens
        from it: menus and browsers see an active application. */
    struct EditorOnScreen
    {
        explicit EditorOnScreen (EditorFixture& f) : window (*f.editor)
        {
            // The window manager-less display maps the window a moment later (seconds
            // on a loaded machine); only then can it take the focus.
            const auto end = juce::Time::getMillisecondCounter() + 30000;

            while (! juce::Process::isForegroundProcess() && juce::Time::getMillisecondCounter() < end)
            {
                f.editor->toFront (true);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            }

            REQUIRE (juce::Process::isForegroundProcess());
        }

        DesktopWindow window;
    };

    /** A folder of files with different extensions and a sub-folder. */
    struct Folder
    {
        Folder()
        {
            root.createDirectory();

            for (const auto* name : { "a.wav", "B.WAV", "c.txt", "d.aiff", "e.flac", "noext", "f.wav.bak" })
                REQUIRE (root.getChildFile (name).replaceWithText ("x"));

            REQUIRE (root.getChildFile ("Kit").createDirectory());
        }

        ~Folder() { root.deleteRecursively(); }

        juce::File root { juce::File::createTempFile ("zorna-chooser") };
    };

    juce::FileBrowserComponent* browserOf (juce::Component& dialog)
    {
        auto found = findChildren<juce::FileBrowserComponent> (dialog);
        return found.isEmpty() ? nullptr : found.getFirst();
    }

    /** The list's entries once it has finished reading the folder; empty while it
        still reads. */
    juce::StringArray listedNames (juce::FileBrowserComponent& browser)
    {
        auto& list = browser.getDisplayComponent()->directoryContentsList;

        if (list.isStillLoading())
            return {};

        juce::StringArray names;

        for (int i = 0; i < list.getNumFiles(); ++i)
            names.add (list.getFile (i).getFileName());

        names.sort (true);
        return names;
    }

    juce::ListBox& listBoxOf (juce::FileBrowserComponent& browser)
    {
        auto* list = dynamic_cast<juce::ListBox*> (browser.getDisplayComponent());
        REQUIRE (list != nullptr);
        return *list;
    }

    /** Clicks the row of the named file in the browser's list (Ctrl adds to the selection). */
    void clickFile (juce::FileBrowserComponent& browser, const juce::String& name, juce::ModifierKeys mods = {})
    {
        auto& list = browser.getDisplayComponent()->directoryContentsList;
        auto& listBox = listBoxOf (browser);

        for (int i = 0; i < list.getNumFiles(); ++i)
        {
            if (list.getFile (i).getFileName() == name)
            {
                listBox.scrollToEnsureRowIsOnscreen (i);
                clickOnScreen (listBox, listBox.getRowPosition (i, true).getCentre(),
                               mods.withFlags (juce::ModifierKeys::leftButtonModifier));
                return;
            }
        }

        FAIL ("no row " << name);
    }

    juce::TextButton* buttonNamed (juce::Component& dialog, const juce::String& text)
    {
        for (auto* b : findChildren<juce::TextButton> (dialog))
            if (b->getButtonText() == text && b->isShowing())
                return b;

        return nullptr;
    }

    juce::StringArray selectedNames (juce::FileBrowserComponent& browser)
    {
        juce::StringArray names;

        for (int i = 0; i < browser.getNumSelectedFiles(); ++i)
            names.add (browser.getSelectedFile (i).getFileName());

        names.sort (true);
        return names;
    }

    /** Clicks a button of the dialog, which then closes (or asks) by itself. */
    int clickAndWait (juce::TextButton* button)
    {
        if (button == nullptr)
            return 0;

        clickOnScreen (*button, button->getLocalBounds().getCentre());
        return ModalDriver::closesItself;
    }
}

namespace
{
    /** Answers an open dialog as a user does: once the list has loaded, clicks the
        named files (Ctrl adds the later ones) until the browser holds them, then
        clicks Open once the dialog has enabled it. */
    ModalDriver::Answer openFiles (juce::StringArray names)
    {
        names.sort (true);

        return [names, tries = 0] (juce::Component& dialog) mutable
        {
            if (++tries > 300)
                return 0;

            auto* browser = browserOf (dialog);

            if (browser == nullptr || listedNames (*browser).isEmpty())
                return ModalDriver::notYet;

            if (selectedNames (*browser) != names)
            {
                for (int i = 0; i < names.size(); ++i)
                    clickFile (*browser, names[i], i > 0 ? juce::ModifierKeys::ctrlModifier : juce::ModifierKeys());

                return ModalDriver::notYet;
            }

            auto* open = buttonNamed (dialog, "Open");

            if (open == nullptr || ! open->isEnabled())
                return ModalDriver::notYet;

            return clickAndWait (open);
        };
    }
}

TEST_CASE ("Chooser filters: empty or white space means every file", "[widgets][chooser]")
{
    const struct { const char* given; const char* kept; } cases[] = {
        { "", "*" }, { "   ", "*" }, { " \t\n", "*" },
        { "*.wav;*.aif", "*.wav;*.aif" }, { "*.mqr", "*.mqr" }, { "*", "*" },
    };

    for (const auto& c : cases)
    {
        ThemedFileChooser chooser (nullptr, "t", {}, c.given);
        CHECK (chooser.getFilters() == c.kept);
    }
}

TEST_CASE ("The chooser lists only files matching its patterns, in any case, and every folder", "[widgets][chooser][gui]")
{
    EditorFixture f;
    EditorOnScreen onScreen (f);
    Folder folder;

    const struct { const char* filters; juce::StringArray listed; } cases[] = {
        { "*.wav;*.aiff", { "a.wav", "B.WAV", "d.aiff", "Kit" } },
        { "*.wav,*.flac", { "a.wav", "B.WAV", "e.flac", "Kit" } },
        { "*.txt", { "c.txt", "Kit" } },
        { "  ", { "a.wav", "B.WAV", "c.txt", "d.aiff", "e.flac", "f.wav.bak", "Kit", "noext" } },
    };

    for (const auto& c : cases)
    {
        INFO (c.filters);
        ThemedFileChooser chooser (f.editor.get(), "Varnex Zorna - Import Sample/RAW", folder.root, c.filters);
        ModalDriver driver;
        juce::StringArray listed;
        juce::Rectangle<int> size;
        bool onTop = false, nameBoxShown = true;
        juce::String title;

        driver.answer ([&] (juce::Component& dialog)
        {
            auto* browser = browserOf (dialog);

            if (browser == nullptr)
                return 0;

            listed = listedNames (*browser);

            if (listed.isEmpty())
                return ModalDriver::notYet;

            size = dialog.getBounds();
            onTop = dialog.isAlwaysOnTop();
            title = dialog.getName();

            for (auto* box : findChildren<juce::TextEditor> (*browser))
                nameBoxShown = box->isVisible();

            return 0;
        });

        const auto results = runChooser (driver, chooser, ThemedFileChooser::openFlags);
        CHECK (results.isEmpty());
        CHECK (listed == c.listed);
        CHECK (size.getWidth() == 800);
        CHECK (size.getHeight() == 500);
        CHECK (onTop);
        CHECK (title == "Varnex Zorna - Import Sample/RAW");
        CHECK_FALSE (nameBoxShown);      // open mode: no file-name box
    }
}

TEST_CASE ("Files chosen with the dialog's buttons become the results, cancelling leaves none", "[widgets][chooser][gui]")
{
    EditorFixture f;
    EditorOnScreen onScreen (f);
    Folder folder;
    ThemedFileChooser chooser (f.editor.get(), "Varnex Zorna - Load Sample", folder.root, "*.wav;*.aiff");

    SECTION ("one file, opened")
    {
        ModalDriver driver;
        driver.answer (openFiles ({ "d.aiff" }));

        auto results = runChooser (driver, chooser, ThemedFileChooser::openFlags);
        CHECK (results.getFirst() == folder.root.getChildFile ("d.aiff"));
        CHECK (results.size() == 1);

        // A second run starts with no results: cancelled, it has none.
        driver.answer ([&] (juce::Component& dialog) { return clickAndWait (buttonNamed (dialog, "Cancel")); });
        results = runChooser (driver, chooser, ThemedFileChooser::openFlags);
        CHECK (results.isEmpty());
    }

    SECTION ("several files")
    {
        ModalDriver driver;
        driver.answer (openFiles ({ "a.wav", "d.aiff" }));

        const auto results = runChooser (driver, chooser, ThemedFileChooser::openMultipleFlags);
        CHECK (! results.isEmpty());
        auto names = juce::StringArray();

        for (const auto& file : results)
            names.add (file.getFileName());

        names.sort (true);
        CHECK (names == juce::StringArray { "a.wav", "d.aiff" });
    }
}

TEST_CASE ("Saving shows the file-name box and asks before overwriting an existing file", "[widgets][chooser][gui]")
{
    EditorFixture f;
    EditorOnScreen onScreen (f);
    Folder folder;

    const struct { const char* typed; int overwriteAnswer; bool chosen; bool asked; } cases[] = {
        { "new.wav", -1, true, false },
        { "a.wav", 1, true, true },       // "Overwrite"
        { "a.wav", 0, false, true },      // "Cancel": the dialog stays, then is cancelled
    };

    for (const auto& c : cases)
    {
        INFO (c.typed << " " << c.overwriteAnswer);
        ThemedFileChooser chooser (f.editor.get(), "Varnex Zorna - Save Sample", folder.root, "*.wav");
        ModalDriver driver;
        bool nameBoxShown = false;
        juce::String question;

        driver.answer ([&] (juce::Component& dialog)
        {
            auto* browser = browserOf (dialog);

            if (browser == nullptr || listedNames (*browser).isEmpty())
                return ModalDriver::notYet;

            // The typed name reaches the dialog through a message: Save is enabled a
            // moment later.
            auto* save = buttonNamed (dialog, "Save");

            if (save == nullptr || ! save->isEnabled())
            {
                for (auto* box : findChildren<juce::TextEditor> (*browser))
                    nameBoxShown = box->isVisible();

                browser->setFileName (c.typed);
                return ModalDriver::notYet;
            }

            return clickAndWait (save);
        });

        if (c.asked)
        {
            driver.answer ([&] (juce::Component& alert)
            {
                question = alert.getName();
                return c.overwriteAnswer;
            });
        }

        if (! c.chosen)
            driver.answer ([&] (juce::Component& dialog) { return clickAndWait (buttonNamed (dialog, "Cancel")); });

        const auto results = runChooser (driver, chooser, ThemedFileChooser::saveFlags);
        CHECK (results.isEmpty() != c.chosen);
        CHECK (nameBoxShown);
        CHECK (question == (c.asked ? "File already exists" : ""));
        CHECK (results.getFirst() == (c.chosen ? folder.root.getChildFile (c.typed) : juce::File()));
    }
}

TEST_CASE ("The chooser is drawn in the theme's file-preview colours", "[widgets][chooser][gui]")
{
    // A made-up theme whose main background would give a black title, and the
    // shipped light theme, whose dialog once showed a black title on dark grey.
    const juce::File daylight = juce::File (ZORNA_TEST_THEMES_PATH).getChildFile ("Daylight.xml");
    REQUIRE (daylight.existsAsFile());

    const struct { const char* theme; juce::uint32 background, title; } cases[] = {
        { "Files",    0xFF103050, 0xFFFFFF00 },
        { "Daylight", 0xFFF4F2EE, 0xFF202020 },
    };

    for (const auto& c : cases)
    {
        INFO (c.theme);
        EditorFixture f ([&] (TemporaryDataFolder& data)
        {
            data.writeTheme ("Files.xml", { { "file-preview-background", "FF103050" }, { "file-preview-title", "FFFFFF00" },
                                            { "background-main", "FF00FF00" } });
            REQUIRE (daylight.copyFileTo (data.getThemesFolder().getChildFile ("Daylight.xml")));
        });
        f.lookAndFeel().selectTheme (c.theme);
        REQUIRE (f.lookAndFeel().getCurrentThemeName() == c.theme);
        EditorOnScreen onScreen (f);
        Folder folder;

        ThemedFileChooser chooser (f.editor.get(), "Varnex Zorna - Load Program", folder.root, "*.mqr");
        ModalDriver driver;
        juce::Image picture;
        juce::Colour titleColour;
        bool themed = false;

        driver.answer ([&] (juce::Component& dialog)
        {
            picture = paint (dialog);
            titleColour = dialog.findColour (juce::FileChooserDialogBox::titleTextColourId);
            themed = &dialog.getLookAndFeel() == &f.lookAndFeel();
            return 0;
        });

        CHECK (runChooser (driver, chooser, ThemedFileChooser::openFlags).isEmpty());
        REQUIRE (picture.isValid());
        CHECK (themed);
        CHECK (titleColour == juce::Colour (c.title));
        CHECK (countPixels (picture, picture.getBounds(), juce::Colour (c.background), 0)
               > picture.getWidth() * picture.getHeight() / 10);

        // The title is drawn in the theme's title colour, not in the contrast of
        // the main background (black for both of these themes; the tolerance
        // tells Daylight's dark grey from black).
        const juce::Rectangle<int> titleArea { 0, 0, picture.getWidth(), 40 };
        CHECK (countPixels (picture, titleArea, juce::Colour (c.title), 8) > 20);
        CHECK (countPixels (picture, titleArea, juce::Colours::black, 8) == 0);
    }
}
