// Theme files: the list, the colour text, every key of the table, and what a
// missing, unlisted or damaged theme does.

#include "support/GuiFixture.h"
#include "support/EditorWindowFixture.h"
#include "support/MenuDriver.h"
#include "editor/macro/MacroEditorComponent.h"
#include "support/ChildProcessCase.h"
#include "files/PropertiesXml.h"
#include "widgets/lookandfeel/ThemeColours.h"

using namespace guitest;

namespace
{
    // Meant for the setup callbacks, which run before the processor is made, so that logging is
    // already on when it starts.
    void enableLogging (TemporaryDataFolder& data)
    {
        data.writeSettings ({ { "logging", "1" } });
    }

    juce::String storedTheme (const TemporaryDataFolder& data)
    {
        auto xml = juce::parseXML (data.getDataFolder().getChildFile ("Settings.xml"));
        REQUIRE (xml != nullptr);

        for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
            if (e->getStringAttribute ("name") == "gui_theme")
                return e->getStringAttribute ("val");

        return "<none>";
    }

    // Gives the first row with this colour id. The reference points into the table itself, so
    // nothing is copied.
    const themecolours::Row& rowFor (int colourId)
    {
        for (const auto& row : themecolours::getRows())
            if (row.colourId == colourId)
                return row;

        // FAIL ends the test case by throwing; the return after it only gives the function a value
        // on every path.
        FAIL ("no row for the colour id");
        return themecolours::getRows().front();
    }
}

TEST_CASE ("Theme list: xml files of the Themes folder, named without extension, sorted by code point", "[widgets][themes]")
{
    SECTION ("files of several names")
    {
        EditorFixture f ([] (TemporaryDataFolder& data)
        {
            // notes.txt must be left out, while "Upper.XML" shows that the case of the extension
            // does not matter. "My.Dark.xml" must lose its last extension only.
            for (auto name : { "Dark.xml", "alpha.xml", "Zeta.xml", "My.Dark.xml", "Upper.XML", "notes.txt" })
                data.writeTheme (name, {});

            // A folder can carry a name that looks like a theme file; only real files may be
            // listed.
            data.getThemesFolder().getChildFile ("Folder.xml").createDirectory();
        });

        // By code point all capitals come before the small letters: Z is 0x5A and a is 0x61, so
        // "Zeta" precedes "alpha".
        CHECK (f.lookAndFeel().getThemeNames() == juce::StringArray { "Dark", "My.Dark", "Upper", "Zeta", "alpha" });
    }

    SECTION ("no Themes folder: an empty list, and the folder is not made")
    {
        EditorFixture f;
        CHECK (f.lookAndFeel().getThemeNames().isEmpty());
        CHECK_FALSE (f.data.getThemesFolder().exists());
    }

    SECTION ("themes added later appear for the next processor only")
    {
        // The list is made once, when the processor is. "Two.xml" is written after that, so this
        // processor must not show it, though its folder now holds both files.
        EditorFixture f ([] (TemporaryDataFolder& data) { data.writeTheme ("One.xml", {}); });
        f.data.writeTheme ("Two.xml", {});
        CHECK (f.lookAndFeel().getThemeNames() == juce::StringArray { "One" });

        // A second processor on the same data folder makes its own list and finds both themes.
        Zorna second;
        CHECK (second.getLookAndFeel()->getThemeNames() == juce::StringArray { "One", "Two" });
    }
}

TEST_CASE ("Colour texts: hex digits kept, other characters skipped, the last eight digits count", "[widgets][themes]")
{
    // In "0xFF00FF00" the leading 0 is a digit and only the x is skipped, which makes nine digits;
    // counting the last eight drops that 0 again. "zz-FF 00:ff-0g0" yields F F 0 0 f f 0 0 once
    // the z, g, space and punctuation are gone.
    const struct { const char* text; juce::uint32 argb; } cases[] = {
        { "FF00FF00",       0xFF00FF00 },
        { "#FF00FF00",      0xFF00FF00 },
        { "0xFF00FF00",     0xFF00FF00 },
        { "12FF00FF00",     0xFF00FF00 },   // ten digits: the last eight
        { "2a",             0x0000002A },   // two digits: an invisible blue
        { "00ff00",         0x0000FF00 },   // six digits: alpha 0
        { "",               0x00000000 },
        { "zz-FF 00:ff-0g0", 0xFF00FF00 },
        { "not a colour",   0x000000AC },   // only the a and the c are digits
    };

    for (const auto& c : cases)
    {
        INFO ("text \"" << c.text << "\"");
        CHECK (themecolours::parseColourText (c.text).getARGB() == c.argb);
    }
}

TEST_CASE ("Every key of a theme file sets the colours of its rows", "[widgets][themes]")
{
    // A distinct colour per key, none of them a default.
    std::map<juce::String, juce::String> colours;
    int n = 0;

    // Several rows can share a key, so a colour is made only when the key is new. The first is
    // 0x80102030 + 0x00050301 = 0x80152331. The step is odd, so its multiples stay distinct even
    // when they carry into the next byte or the alpha.
    for (const auto& row : themecolours::getRows())
        if (colours.find (row.key) == colours.end())
            colours[row.key] = juce::String::toHexString ((int) (0x80102030u + 0x00050301u * (juce::uint32) ++n)).paddedLeft ('0', 8);

    EditorFixture f ([&] (TemporaryDataFolder& data) { data.writeTheme ("All.xml", colours); });
    auto& lf = f.lookAndFeel();
    lf.selectTheme ("All");
    REQUIRE (lf.getCurrentThemeName() == "All");

    for (const auto& row : themecolours::getRows())
    {
        INFO ("key " << row.key << ", id 0x" << juce::String::toHexString (row.colourId));
        // The expected value goes through the same finishing step as the look-and-feel's own, so
        // this loop proves which key feeds which colour id. What finishing does to a colour is
        // checked with literal values in the cases below.
        const auto expected = themecolours::finishColour (row, colours[row.key]);
        CHECK (lf.findColour (row.colourId) == expected);

        // (The contrasting title can only be black or white, like its default.)
        if (row.finish != themecolours::Finish::opaqueContrast)
            CHECK (lf.findColour (row.colourId) != themecolours::finishColour (row, row.defaultText));
    }

    // The fixed colours stay whatever the file says.
    for (const auto& fixed : themecolours::getFixedColours())
        CHECK (lf.findColour (fixed.colourId).getARGB() == fixed.argb);
}

TEST_CASE ("Opaque keys lose their alpha, the file chooser title contrasts with the background", "[widgets][themes]")
{
    // The first two values have alpha 0: "0000FF00" must become 0xFF00FF00, as the main background
    // is made opaque whatever the file says. The title colour is then chosen against that finished
    // background.
    const struct { const char* value; juce::uint32 background; juce::Colour title; } cases[] = {
        { "0000FF00", 0xFF00FF00, juce::Colours::black },   // green is bright: a black title
        { "00FF0000", 0xFFFF0000, juce::Colours::white },   // red is darker by this measure: white
        { "FF242424", 0xFF242424, juce::Colours::white },
    };

    for (const auto& c : cases)
    {
        INFO ("background-main " << c.value);
        EditorFixture f ([&] (TemporaryDataFolder& data) { data.writeTheme ("T.xml", { { "background-main", c.value } }); });
        f.lookAndFeel().selectTheme ("T");

        // One key feeds both ids: the editor's own background and the one JUCE's windows use.
        CHECK (f.lookAndFeel().findColour (themecolours::backgroundMain).getARGB() == c.background);
        CHECK (f.lookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).getARGB() == c.background);
        CHECK (f.lookAndFeel().findColour (juce::FileChooserDialogBox::titleTextColourId) == c.title);

        // The editor paints its background in it.
        const auto image = paint (*f.editor);
        CHECK (image.getPixelAt (10, 10).getARGB() == c.background);
    }
}

TEST_CASE ("A non-opaque key may make a colour invisible", "[widgets][themes]")
{
    // "20" has two digits and so reads as 0x00000020, a blue with alpha 0. This key keeps its
    // alpha, so the value stays as read, and both the plain and the highlighted item text take it.
    EditorFixture f ([] (TemporaryDataFolder& data) { data.writeTheme ("T.xml", { { "popup-menu-text", "20" } }); });
    f.lookAndFeel().selectTheme ("T");
    CHECK (f.lookAndFeel().findColour (juce::PopupMenu::textColourId).getARGB() == 0x00000020);
    CHECK (f.lookAndFeel().findColour (juce::PopupMenu::highlightedTextColourId).getARGB() == 0x00000020);
}

TEST_CASE ("Selecting themes: stored choice, failures that keep the theme in use, files only read", "[widgets][themes]")
{
    // Differs from the default 0xFF242424, so the background alone tells whether this theme was
    // applied.
    const std::map<juce::String, juce::String> blue { { "background-main", "FF0000FF" } };

    SECTION ("the start-up selection takes the stored theme and keeps it stored")
    {
        // Theme and choice are on disk before the processor is made; no selectTheme call follows,
        // so the checks see what the start-up selection did by itself.
        EditorFixture f ([&] (TemporaryDataFolder& data)
        {
            data.writeTheme ("Blue.xml", blue);
            data.writeSettings ({ { "gui_theme", "Blue" } });
        });

        CHECK (f.lookAndFeel().getCurrentThemeName() == "Blue");
        CHECK (f.lookAndFeel().findColour (themecolours::backgroundMain).getARGB() == 0xFF0000FF);
        CHECK (f.processor->getGuiTheme() == "Blue");
    }

    SECTION ("no theme file at start-up: the defaults, a log line, and the stored choice survives")
    {
        // The watch is made before the fixture because the line is written while the processor is
        // being constructed.
        LogWatch log;
        EditorFixture f ([] (TemporaryDataFolder& data)
        {
            data.writeSettings ({ { "logging", "1" }, { "gui_theme", "Gone" } });
        });

        // No theme is in use, hence the empty name, although the settings still hold "Gone".
        CHECK (f.lookAndFeel().getCurrentThemeName().isEmpty());
        CHECK (f.lookAndFeel().findColour (themecolours::backgroundMain).getARGB() == 0xFF242424);
        CHECK (log.getText().contains ("Zorna> Theme: Selected theme 'Gone' does not have a corresponding theme file in "
                                       + f.data.getThemesFolder().getFullPathName() + "..."));

        // The processor is destroyed first, so that whatever it stores on its way out is already
        // in the file that is read next.
        f.processor.reset();
        CHECK (storedTheme (f.data) == "Gone");
    }

    // The name list still holds "Red" from the start, so the name passes the list check and the
    // selection fails only at the file. That is why the log line differs from the one for an
    // unlisted name.
    SECTION ("a listed theme whose file has gone keeps the theme in use and the stored name")
    {
        EditorFixture f ([&] (TemporaryDataFolder& data)
        {
            enableLogging (data);
            data.writeTheme ("Blue.xml", blue);
            data.writeTheme ("Red.xml", { { "background-main", "FFFF0000" } });
        });

        auto& lf = f.lookAndFeel();
        lf.selectTheme ("Blue");
        const auto redFile = f.data.getThemesFolder().getChildFile ("Red.xml");
        REQUIRE (redFile.deleteFile());

        // Watching starts after "Blue" has been selected, next to the one selection this section
        // is about.
        LogWatch log;
        lf.selectTheme ("Red");

        CHECK (lf.getCurrentThemeName() == "Blue");
        CHECK (lf.findColour (themecolours::backgroundMain).getARGB() == 0xFF0000FF);
        CHECK (log.getText().contains ("Zorna> Theme: Selected theme file " + redFile.getFullPathName() + " does not exists..."));
        // The failed selection must not be stored: the next start would otherwise ask for "Red".
        CHECK (f.processor->getGuiTheme() == "Blue");
    }

    SECTION ("a name outside the list is not opened, whatever file it names")
    {
        EditorFixture f ([&] (TemporaryDataFolder& data)
        {
            enableLogging (data);
            data.writeTheme ("Blue.xml", blue);
            // This file is a sound theme, and "../Outside" leads to it from the Themes folder. Had
            // it been opened, the background would be red, so the default colour below shows that
            // it was not.
            data.getDataFolder().getChildFile ("Outside.xml").replaceWithText ("<PROPERTIES><VALUE name=\"background-main\" val=\"FFFF0000\"/></PROPERTIES>");
        });

        LogWatch log;
        f.lookAndFeel().selectTheme ("../Outside");
        CHECK (f.lookAndFeel().findColour (themecolours::backgroundMain).getARGB() == 0xFF242424);
        CHECK (log.getText().contains ("Zorna> Theme: Selected theme '../Outside' does not have a corresponding theme file"));
    }

    SECTION ("a damaged theme file gives every key its default, and the log says so")
    {
        EditorFixture f ([] (TemporaryDataFolder& data)
        {
            enableLogging (data);
            // The text breaks off before the element is closed. The key and its colour can be seen
            // in it, but the document as a whole does not parse, so not even this value may be
            // used.
            data.writeThemeText ("Broken.xml", "<PROPERTIES><VALUE name=\"background-main\" val=\"FF0000FF\"");
        });

        LogWatch log;
        f.lookAndFeel().selectTheme ("Broken");
        CHECK (f.lookAndFeel().findColour (themecolours::backgroundMain).getARGB() == 0xFF242424);
        CHECK (log.getText().contains ("Zorna> Theme: Parsing theme file "));
        CHECK (log.getText().contains ("holds no colours, using the defaults..."));
    }

    SECTION ("selecting the theme in use again reads its file again; the file is never written")
    {
        // Declared outside the callback so that the path outlives the setup and the file can be
        // read back at the end.
        juce::File file;
        EditorFixture f ([&] (TemporaryDataFolder& data) { file = data.writeTheme ("Blue.xml", blue); });
        auto& lf = f.lookAndFeel();
        lf.selectTheme ("Blue");

        // Changes the file behind the processor's back while its theme is in use. Only a fresh
        // read can turn the background from blue to green, so a selection that stopped at "same
        // name as before" would fail.
        f.data.writeTheme ("Blue.xml", { { "background-main", "FF00FF00" } });
        // Taken after the rewrite and compared once the processor is gone, so a write during the
        // selection or during the shutdown would both show.
        const auto text = file.loadFileAsString();
        lf.selectTheme ("Blue");
        CHECK (lf.findColour (themecolours::backgroundMain).getARGB() == 0xFF00FF00);

        f.processor.reset();
        CHECK (file.loadFileAsString() == text);
    }
}

namespace
{
    /** A small child of the editor that counts the paints reaching it through the
        window and notes the main background colour the editor had at each. */
    struct PaintProbe : juce::Component
    {
        // Draws nothing; being called is what matters. Only a repaint that covers the probe's area
        // gets here.
        void paint (juce::Graphics&) override
        {
            ++paints;
            // No colour is set on the probe, so the look-and-feel inherited through its parents
            // answers. The value is kept because it must be the one in force during the paint, not
            // the one at the time of the check.
            backgroundAtLastPaint = findColour (themecolours::backgroundMain);
        }

        int paints = 0;
        juce::Colour backgroundAtLastPaint;
    };

    /** Lets the window carry out what is pending until the probe has painted more
        than `count` times; false when that never happens. The display answers
        within the loop's bound, so only a paint that was never asked for ends it. */
    bool paintsBeyond (juce::ComponentPeer& peer, const PaintProbe& probe, int count)
    {
        // At most 300 rounds of 10 ms, so about 3 seconds before the wait is given up.
        for (int i = 0; i < 300 && probe.paints <= count; ++i)
        {
            peer.performAnyPendingRepaintsNow();

            // Asked again so that the loop does not run once more after the awaited paint: events
            // handled there could bring further paints.
            if (probe.paints <= count)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

        return probe.paints > count;
    }

    /** Runs the window's events until a stretch of them brings no paint. */
    void settle (const PaintProbe& probe)
    {
        // Ends after 20 rounds of 10 ms in a row without a paint, about 200 ms. A paint in round 5
        // sets the count back to 0, and 20 more quiet rounds are needed. The cap of 500 rounds
        // ends the wait after about 5 seconds even if paints keep coming.
        for (int quiet = 0, last = probe.paints, i = 0; quiet < 20 && i < 500; ++i)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            quiet = probe.paints == last ? quiet + 1 : 0;
            last = probe.paints;
        }
    }
}

TEST_CASE ("A theme change repaints an open editor with the new colours", "[widgets][themes][gui]")
{
    EditorFixture f ([] (TemporaryDataFolder& data)
    {
        data.writeTheme ("Blue.xml", { { "background-main", "FF0000FF" }, { "focus-indicator", "FF0000FF" } });
    });
    // A precondition for the check of the focus colour below: this key is used as read, so the
    // file's text and the colour found can be compared directly.
    CHECK (rowFor (themecolours::focusIndicator).finish == themecolours::Finish::asRead);

    // The editor the processor made and knows as open, shown in a real window.
    auto editor = f.openActiveEditor();
    PaintProbe probe;
    probe.setBounds (10, 10, 40, 40);
    editor->addAndMakeVisible (probe);
    DesktopWindow window (*editor);

    // Opening a window brings paints of its own. The first one is awaited and the rest are let run
    // out, so that a later rise of the counter can be put down to the theme change.
    REQUIRE (paintsBeyond (window.getPeer(), probe, 0));
    settle (probe);
    const int paintsBefore = probe.paints;
    // Proves that the probe saw the default first; otherwise the blue at the end could have been
    // there from the start.
    CHECK (probe.backgroundAtLastPaint == juce::Colour (0xFF242424));

    f.lookAndFeel().selectTheme ("Blue");
    CHECK (editor->findColour (themecolours::focusIndicator).getARGB() == 0xFF0000FF);

    // Nothing else asks this window to paint: only the theme change's repaint can.
    CHECK (paintsBeyond (window.getPeer(), probe, paintsBefore));
    CHECK (probe.backgroundAtLastPaint == juce::Colour (0xFF0000FF));

    editor->removeChildComponent (&probe);
}

namespace
{
    /** WCAG 2 relative luminance of an opaque colour. */
    double relativeLuminance (juce::Colour c)
    {
        // Turns one sRGB channel into linear light, from 0 to 1. Dark values lie on a straight
        // line and the others on a power curve: 36, the default background's grey, is 0.141 and
        // becomes about 0.018.
        auto linear = [] (juce::uint8 v)
        {
            const double x = v / 255.0;
            return x <= 0.04045 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
        };

        // The weights add up to 1, so black gives 0 and white gives 1. Alpha is ignored, so
        // translucent colours have to be laid over their ground by the caller first.
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    }

    /** WCAG 2 contrast ratio of two opaque colours, 1 .. 21. */
    double contrastRatio (juce::Colour a, juce::Colour b)
    {
        const auto la = relativeLuminance (a), lb = relativeLuminance (b);
        // The lighter colour always goes on top, so the order of the arguments does not matter.
        // White on black is 1.05 / 0.05 = 21, equal colours give 1, and white on 0xFF242424 gives
        // about 15.5.
        return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
    }
}

TEST_CASE ("Every shipped theme keeps its texts readable on their backgrounds", "[widgets][themes]")
{
    // Text colour, the background it is drawn on, and what shows through where
    // that background is translucent.
    using namespace themecolours;
    using DirectoryList = juce::DirectoryContentsDisplayComponent;
    // Where backgroundMain stands for the ground and for what is beneath it, laying it twice
    // changes nothing, as that colour is made opaque when the theme is read. The last member only
    // names the pair in a failure message.
    const struct { int text, background, beneath; const char* where; } pairs[] = {
        { juce::PopupMenu::textColourId,                 juce::PopupMenu::backgroundColourId,  backgroundMain, "menu items" },
        { juce::PopupMenu::headerTextColourId,           juce::PopupMenu::backgroundColourId,  backgroundMain, "menu headers" },
        { juce::PopupMenu::highlightedTextColourId,      popupMenuGradientTop,                 juce::PopupMenu::backgroundColourId, "highlighted menu item, top" },
        { juce::PopupMenu::highlightedTextColourId,      popupMenuGradientBottom,              juce::PopupMenu::backgroundColourId, "highlighted menu item, bottom" },
        { juce::AlertWindow::textColourId,               juce::AlertWindow::backgroundColourId, backgroundMain, "alert windows" },
        { filePreviewTitle,                              filePreviewBackground,                backgroundMain, "file dialog title" },
        { filePreviewWaveText,                           filePreviewBackground,                backgroundMain, "preview pane text" },
        { DirectoryList::textColourId,                   juce::ListBox::backgroundColourId,    filePreviewBackground, "file dialog list" },
        { juce::TextEditor::textColourId,                juce::TextEditor::backgroundColourId, backgroundMain, "text entry" },
        { juce::TextEditor::highlightedTextColourId,     juce::TextEditor::highlightColourId,  juce::TextEditor::backgroundColourId, "selected text entry" },
        { juce::TextButton::textColourOnId,              juce::TextButton::buttonOnColourId,   backgroundMain, "buttons, on" },
        { juce::TextButton::textColourOffId,             juce::TextButton::buttonColourId,     filePreviewBackground, "buttons, off" },
        { textButtonText,                                backgroundMain,                       backgroundMain, "text buttons" },
        { textButtonText,                                comboBackgroundTop,                   backgroundMain, "editable labels, combo boxes (top)" },
        { textButtonText,                                comboBackgroundBottom,                backgroundMain, "combo boxes (bottom)" },
        { textLabelText,                                 backgroundMain,                       backgroundMain, "labels" },
        { textTitleText,                                 backgroundMain,                       backgroundMain, "titles" },
        { logoText,                                      backgroundMain,                       backgroundMain, "logo" },
        { menuButtonForeground,                          menuButtonBackground,                 backgroundMain, "main menu button" },
        { juce::Slider::textBoxTextColourId,             juce::Slider::textBoxBackgroundColourId, backgroundMain, "slider text boxes" },
        { juce::ListBox::textColourId,                   juce::ListBox::backgroundColourId,    backgroundMain, "lists" },
        { 0x90000F8 /* sample-editor-listbox-text */,    0x90000F5 /* -background */,          backgroundMain, "sample editor list" },
        { 0x90000FA /* -text-selected */,                0x90000F6 /* -selection */,           0x90000F5, "sample editor list, selected" },
        { 0x90000F1 /* sample-editor-loop-bar-text */,   0x90000F0,                            backgroundMain, "loop bar" },
        { 0x90000F3 /* sample-editor-cue-bar-text */,    0x90000F2,                            backgroundMain, "cue bar" },
    };

    // WCAG 2's minimum for large text and for interface components.
    constexpr double minimumRatio = 3.0;

    // The examples: "Default" is the built-in colours, which this rule was not made for.
    auto shipped = juce::File (ZORNA_TEST_THEMES_PATH).findChildFiles (juce::File::findFiles, false, "*.xml");
    shipped.removeIf ([] (const juce::File& file) { return file.getFileNameWithoutExtension() == "Default"; });
    // Guards the loops below: with a wrong path they would run over nothing and the case would
    // pass.
    REQUIRE (shipped.size() >= 2);

    EditorFixture f ([&] (TemporaryDataFolder& data)
    {
        // Copying a file does not make its parent folder, so the folder has to exist first. The
        // setup callback puts the themes there before the processor makes its list.
        data.getThemesFolder().createDirectory();

        for (const auto& file : shipped)
            REQUIRE (file.copyFileTo (data.getThemesFolder().getChildFile (file.getFileName())));
    });

    auto& lf = f.lookAndFeel();

    for (const auto& file : shipped)
    {
        const auto name = file.getFileNameWithoutExtension();
        lf.selectTheme (name);
        REQUIRE (lf.getCurrentThemeName() == name);

        // The file was read, not replaced by the defaults.
        auto xml = juce::parseXML (file);
        REQUIRE (xml != nullptr);

        // Compares the look-and-feel's background with the value in the shipped file, finished by
        // the same rule, so an alpha given in the file does not cause a difference.
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == "background-main")
                REQUIRE (lf.findColour (backgroundMain) == finishColour (rowFor (backgroundMain), value->getStringAttribute ("val")));

        const auto mainBackground = lf.findColour (backgroundMain);

        for (const auto& p : pairs)
        {
            // Builds the picture from the bottom up, starting with the opaque main background, so
            // each result is opaque as contrastRatio needs. A translucent text counts as it would
            // look: white at alpha 0x80 on black becomes mid-grey, and its ratio falls from 21 to
            // about 5.3.
            const auto beneath = mainBackground.overlaidWith (lf.findColour (p.beneath));
            const auto background = beneath.overlaidWith (lf.findColour (p.background));
            const auto text = background.overlaidWith (lf.findColour (p.text));
            const auto ratio = contrastRatio (text, background);

            INFO (name << ": " << p.where << ", text " << text.toDisplayString (false)
                  << " on " << background.toDisplayString (false) << ", ratio " << ratio);
            CHECK (ratio >= minimumRatio);
        }

        // The file browser's own labels take the contrast of the main background
        // and sit on the dialog's background.
        juce::FileBrowserComponent browser (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                            f.data.getDataFolder(), nullptr, nullptr);
        // The look-and-feel is set before the size, so that the layout and the label colours are
        // its own.
        browser.setLookAndFeel (&lf);
        browser.setSize (800, 400);
        const auto dialogBackground = mainBackground.overlaidWith (lf.findColour (filePreviewBackground));
        // Counts the labels that were really checked; without it a browser with no labels of its
        // own would pass.
        int labels = 0;

        for (auto* label : findChildren<juce::Label> (browser))
        {
            // Labels deeper in the tree, such as those inside the combo box, have a ground of
            // their own and are not drawn on the dialog's background.
            if (label->getParentComponent() != &browser)
                continue;

            ++labels;
            const auto text = dialogBackground.overlaidWith (label->findColour (juce::Label::textColourId));
            INFO (name << ": file dialog label \"" << label->getText() << "\", ratio " << contrastRatio (text, dialogBackground));
            CHECK (contrastRatio (text, dialogBackground) >= minimumRatio);
        }

        CHECK (labels > 0);
        browser.setLookAndFeel (nullptr);
    }
}

TEST_CASE ("Damaged or oversized theme files are refused with a log line and leave every colour at its default", "[widgets][themes]")
{
    // Without the check the first case never returns from the processor's constructor.
    if (childcase::ranInChild())
        return;

    // Builds a sound theme with exactly `count` values: count - 1 fillers and then
    // background-main. keys (1) holds the background alone. As the one key that is checked comes
    // last, a reader that stopped early would miss it.
    auto keys = [] (int count)
    {
        juce::MemoryOutputStream text;
        text << "<PROPERTIES>";

        for (int i = 1; i < count; ++i)
            text << "<VALUE name=\"k" << i << "\" val=\"FF00FF00\"/>";

        text << "<VALUE name=\"background-main\" val=\"FF0000FF\"/></PROPERTIES>";
        return text.toString();
    };

    // Opening and closing tags are equal in number, so the text is well formed and its depth is
    // the one thing wrong with it.
    const juce::String deep = "<PROPERTIES>" + juce::String::repeatedString ("<a>", 100000)
                            + juce::String::repeatedString ("</a>", 100000) + "</PROPERTIES>";
    // A sound theme of one value followed by as many spaces as the file limit has bytes. It is
    // over the limit by the length of the theme itself, and blanks after the root element are
    // allowed, so size alone can be the reason.
    const juce::String padded = keys (1) + juce::String::repeatedString (" ", (int) propertiesxml::maxFileBytes);

    // Each text comes with the exact reason the log must give. 100000 keys break both the size and
    // the count limit and must be reported as too large, while maxValues + 1 is one key over and
    // must fail on the count. The last text defines an entity through itself.
    const std::pair<juce::String, const char*> cases[] = {
        { "<PROPERTIES><?x?>b</PROPERTIES>",                                                "processing instruction" },
        { deep,                                                                             "elements nested too deeply" },
        { keys (100000),                                                                    "file too large" },
        { keys (propertiesxml::maxValues + 1),                                              "too many elements" },
        { padded,                                                                           "file too large" },
        { "<!DOCTYPE PROPERTIES [<!ENTITY e \"&e;&e;\">]><PROPERTIES>&e;</PROPERTIES>",   "document type declaration" },
    };

    for (const auto& [text, reason] : cases)
    {
        INFO (reason << ": " << text.substring (0, 60));
        // Made before the fixture, since the damaged file is the stored choice and is already read
        // during construction.
        LogWatch log;
        juce::File theme;
        EditorFixture f ([&] (TemporaryDataFolder& data)
        {
            theme = data.writeThemeText ("Damaged.xml", text);
            data.writeTheme ("Blue.xml", { { "background-main", "FF0000FF" } });
            data.writeSettings ({ { "logging", "1" }, { "gui_theme", "Damaged" } });
        });

        auto& lf = f.lookAndFeel();
        // A refused file still counts as selected, with every colour at its default. This differs
        // from a theme without a file, where the name stays empty.
        CHECK (lf.getCurrentThemeName() == "Damaged");
        CHECK (lf.findColour (themecolours::backgroundMain).getARGB() == 0xFF242424);
        CHECK (log.getText().contains ("Zorna> Theme: Theme file " + theme.getFullPathName() + " refused: " + reason + "...\r\n"));
        // Refusing must not touch the file: the user's text has to be there unchanged.
        CHECK (theme.loadFileAsString() == text);

        // A sound theme is read as before.
        lf.selectTheme ("Blue");
        CHECK (lf.findColour (themecolours::backgroundMain).getARGB() == 0xFF0000FF);
    }

    // The most keys a theme may have are all read.
    EditorFixture f ([&] (TemporaryDataFolder& data)
    {
        // Exactly at the limit. background-main is the last of the keys, so finding it blue shows
        // that the reader got all the way through.
        data.writeThemeText ("Full.xml", keys (propertiesxml::maxValues));
        data.writeSettings ({ { "gui_theme", "Full" } });
    });

    CHECK (f.lookAndFeel().findColour (themecolours::backgroundMain).getARGB() == 0xFF0000FF);
}

namespace
{
    /** The contrast of a text as it is drawn: the root painted over what lies beneath
        it, once with the text and once without; the pixels that differ are the
        text's, and the strongest of them against the same pixel without the text
        is the contrast of its glyphs' cores. A text drawn in its background's own
        colour changes no pixel: ratio 1. */
    double drawnContrast (juce::Component& root, juce::Component& element, const std::function<void (bool)>& showText,
                          juce::Colour beneath)
    {
        // Paints the whole root afresh into a new image filled with `beneath`, so translucent
        // parts show what would lie under them. An image needs a size, hence at least 1 by 1 for
        // an empty root.
        auto render = [&]
        {
            juce::Image image (juce::Image::ARGB, juce::jmax (1, root.getWidth()), juce::jmax (1, root.getHeight()), true);
            juce::Graphics g (image);
            g.fillAll (beneath);
            root.paintEntireComponent (g, false);
            return image;
        };

        // The text is hidden first and shown second, so the component is left as it was found.
        showText (false);
        const auto without = render();
        showText (true);
        const auto with = render();

        // The element's area in the root's coordinates, cut to the image so that no pixel outside
        // it is read.
        const auto area = root.getLocalArea (&element, element.getLocalBounds()).getIntersection (with.getBounds());
        // Starts at 1, the lowest ratio there is, which is also the result when no pixel differs.
        double best = 1.0;

        // The strongest pixel counts because softened glyph edges are mixes of text and ground:
        // with edges at 1.5 and cores at 5 the answer is 5. An average would make thin fonts look
        // worse than they read.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (with.getPixelAt (x, y) != without.getPixelAt (x, y))
                    best = juce::jmax (best, contrastRatio (with.getPixelAt (x, y), without.getPixelAt (x, y)));

        return best;
    }

    /** Every text shown in the component's tree: labels (combo boxes' and sliders'
        value texts among them), text boxes, buttons' texts and an alert's message,
        each with the contrast it is drawn with. */
    std::vector<std::pair<juce::String, double>> drawnTextContrasts (juce::Component& root, juce::Colour beneath)
    {
        std::vector<std::pair<juce::String, double>> found;

        for (auto* label : findChildren<juce::Label> (root))
        {
            // Kept before the measurement, which empties the label and then puts this text back.
            // No notification is sent, so nothing that listens to the label acts on the change.
            const auto text = label->getText();

            // (An alert's message is also in a label for screen readers, never drawn.)
            if (label->isShowing() && text.trim().isNotEmpty() && ! label->findColour (juce::Label::textColourId).isTransparent())
                found.emplace_back ("label \"" + text + "\"",
                                    drawnContrast (root, *label, [&] (bool shown) { label->setText (shown ? text : juce::String(), juce::dontSendNotification); }, beneath));
        }

        for (auto* box : findChildren<juce::TextEditor> (root))
        {
            const auto text = box->getText();

            // Hidden boxes are skipped, as they are not painted. Empty ones are too, as there
            // would be nothing to compare; a box with blanks alone counts as empty.
            if (box->isShowing() && text.trim().isNotEmpty())
                found.emplace_back ("text box \"" + text + "\"",
                                    drawnContrast (root, *box, [&] (bool shown) { box->setText (shown ? text : juce::String(), false); }, beneath));
        }

        for (auto* button : findChildren<juce::Button> (root))
        {
            const auto text = button->getButtonText();

            // Icon-font glyphs are symbols, not text.
            if (button->isShowing() && text.trim().isNotEmpty() && text.getLastCharacter() < 0xE000)
                found.emplace_back ("button \"" + text + "\"",
                                    drawnContrast (root, *button, [&] (bool shown) { button->setButtonText (shown ? text : juce::String()); }, beneath));
        }

        // The alert draws its message itself, not through a child, so the root is also the element
        // measured and its whole area is compared.
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (&root))
        {
            // The window describes itself as "title. message".
            const auto message = alert->getDescription().fromFirstOccurrenceOf (alert->getName() + ". ", false, false);

            // Also empty when the description does not contain the title prefix, in which case no
            // message is added.
            if (message.isNotEmpty())
                found.emplace_back ("message \"" + message + "\"",
                                    drawnContrast (root, root, [&] (bool shown) { alert->setMessage (shown ? message : juce::String()); }, beneath));
        }

        return found;
    }
}

TEST_CASE ("Every shipped theme keeps the texts of the macro editor and the editor's dialogs readable", "[widgets][themes][gui]")
{
    constexpr double minimumRatio = 3.0;
    // The examples: "Default" is the built-in colours, which this rule was not made for.
    auto shipped = juce::File (ZORNA_TEST_THEMES_PATH).findChildFiles (juce::File::findFiles, false, "*.xml");
    shipped.removeIf ([] (const juce::File& file) { return file.getFileNameWithoutExtension() == "Default"; });
    REQUIRE (shipped.size() >= 2);

    juce::StringArray themes;

    // The names are gathered first because each round copies all the themes but stores just one of
    // them as the choice.
    for (const auto& file : shipped)
        themes.add (file.getFileNameWithoutExtension());

    for (const auto& theme : themes)
    {
        // A fresh fixture for each theme, with the theme stored in the settings. The processor and
        // its editor therefore start in it and do not switch to it later.
        EditorWindowFixture f ([&] (TemporaryDataFolder& data)
        {
            data.getThemesFolder().createDirectory();

            for (const auto& file : shipped)
                REQUIRE (file.copyFileTo (data.getThemesFolder().getChildFile (file.getFileName())));

            data.writeSettings ({ { "gui_theme", theme } });
        });

        f.addSoundingZones (2);
        auto& p = *f.processor;
        // Without this a theme that failed to load would be measured in the default colours under
        // its own name.
        REQUIRE (p.getLookAndFeel()->getCurrentThemeName() == theme);

        DesktopWindow window (*f.editor);
        // The page's colour serves as the ground for the macro editor and for the dialogs, as both
        // are rendered apart from the page.
        const auto pageBackground = f.page().findColour (themecolours::backgroundMain);

        auto checkAll = [&] (juce::Component& root, const juce::String& where, juce::Colour beneath)
        {
            const auto texts = drawnTextContrasts (root, beneath);
            // A component in which no text was found fails here; the loop below would pass it
            // without a single check.
            CHECK_FALSE (texts.empty());

            for (const auto& [what, ratio] : texts)
            {
                INFO (theme << ": " << where << ", " << what << ", ratio " << ratio);
                CHECK (ratio >= minimumRatio);
            }
        };

        // The macro editor, with links in a selected and an unselected row.
        {
            // The order matters: the section is chosen, the page is brought up to date, and only
            // then is the macro editor opened and asked for by reference.
            p.setLowerSectionIndex (2);
            f.page().updateLowerSection (false);
            f.page().openMacroEditor (0);
            auto& m = *f.page().getMacroEditor();
            // Each click on the add button makes one row. Two are needed so that, with row 0
            // selected, both kinds of row are on screen and measured.
            window.click (m.getAddButton(), { 10, 10 });
            window.click (m.getAddButton(), { 10, 10 });
            REQUIRE (m.getTable().getNumRows() == 2);
            m.getTable().selectRow (0);
            checkAll (m, "macro editor", pageBackground);
        }

        f.page().closeMacroEditor();

        // The rename dialogs and the sample-edit dialogs.
        {
            // Gives program 0 a name, so that its rename dialog has something to show: empty texts
            // are left out of the measurement.
            p.renameProgram (0, "Strings");
            p.changeSelection (0, 0, 0.0, 0.5, 0);

            // The calls are stored, not made, so that each dialog opens only after its own driver
            // is ready. The range { 0, 1 } is half open, so the rename dialog for zones gets zone
            // 0 alone.
            const struct { const char* name; std::function<void()> open; } dialogs[] = {
                { "rename program", [&] { f.editor->showRenameProgramDialog (0); } },
                { "rename zones",   [&] { juce::SparseSet<int> zones; zones.addRange ({ 0, 1 }); f.editor->showRenameZonesDialog (0, zones); } },
                { "fade in",        [&] { f.editor->showFadeInDialog (0, 0); } },
                { "fade out",       [&] { f.editor->showFadeOutDialog (0, 0); } },
                { "insert silence", [&] { f.editor->showInsertSilenceDialog (0, 0); } },
                { "resample",       [&] { f.editor->showResampleDialog (0, 0); } },
            };

            for (const auto& d : dialogs)
            {
                // A new driver for each dialog, so that its count starts at 0 and the wait for 1
                // below means this dialog.
                ModalDriver driver;
                driver.answer ([&] (juce::Component& modal)
                {
                    // The answer can be asked for more than once. Progress windows, and dialogs
                    // not yet on screen, are put off; measured too early, a dialog would have no
                    // showing text and fail in checkAll.
                    if (isProgressWindow (modal) || ! modal.isShowing())
                        return ModalDriver::notYet;

                    checkAll (modal, d.name, pageBackground);
                    // Ends the dialog with result 0 once it has been measured, before the next one
                    // is opened.
                    return 0;
                });

                d.open();
                CHECK (EditorWindowFixture::pumpUntil ([&] { return driver.getNumAnswered() == 1; }));
            }
        }
    }
}
