// The combo boxes that keep their own value (sample rate, note) and the menu item
// with a text field: construction, wrapping, texts, menus answered through the
// modal component manager, and a box that goes away while its menu is open.

#include "support/GuiFixture.h"
#include "widgets/combos/SampleRateComboBox.h"
#include "widgets/combos/NoteComboBox.h"
#include "widgets/combos/CustomBeatMenuItem.h"
#include "widgets/lookandfeel/ZornaLookAndFeel.h"

#include <cmath>

using namespace guitest;

namespace
{
    /** A window holding one combo box, 120 x 20 at (0, 0). */
    struct ComboHolder : juce::Component
    {
        // Neither the fixture nor the box is owned here, so f must outlive the holder. The box may
        // go first: a JUCE component detaches itself from its parent when it is destroyed.
        ComboHolder (EditorFixture& f, juce::Component& box)
        {
            // Set on the holder rather than on the box: a child without a look-and-feel of its own
            // finds one by walking up its parents.
            setLookAndFeel (&f.lookAndFeel());
            setSize (200, 60);
            addAndMakeVisible (box);
            box.setBounds (0, 0, 120, 20);
        }

        // Drops the reference to the fixture's look-and-feel, which JUCE expects to have no users
        // left when it is destroyed.
        ~ComboHolder() override { setLookAndFeel (nullptr); }
    };

    // The point is in the button's own coordinates, so the same helper serves the text button and
    // both arrows wherever the box lays them out.
    void clickButton (DesktopWindow& window, juce::Button& b)
    {
        window.click (b, b.getLocalBounds().getCentre());
    }

    // Holds copies, so a list stays valid after the menu it was read from is gone, as when itemsOf
    // is given a temporary menu.
    struct MenuItemInfo { int id; juce::String text; bool ticked; };

    /** The menu's items in order; separators as id 0. */
    std::vector<MenuItemInfo> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuItemInfo> items;

        // The iterator starts before the first item, so next() has to run before getItem(). By
        // default it does not descend into sub-menus.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            // Zero cannot clash with a real item, because JUCE reserves it as the result of a menu
            // closed without a choice.
            items.push_back ({ item.isSeparator ? 0 : item.itemID, item.text, item.isTicked });
        }

        return items;
    }

    /** Records the value each later listener sees when it is told of a click. */
    struct Spy : SimpleComboboxComponent::Listener
    {
        // Must be set before the first click reaches the spy, since calling an empty std::function
        // throws.
        std::function<int()> read;
        juce::Array<int> seen;

        void simpleComboboxTextClicked (SimpleComboboxComponent*, juce::Button*) override  { seen.add (read()); }
        void simpleComboboxLeftClicked (SimpleComboboxComponent*, juce::Button*) override  { seen.add (read()); }
        void simpleComboboxRightClicked (SimpleComboboxComponent*, juce::Button*) override { seen.add (read()); }
    };
}

TEST_CASE ("Sample-rate boxes start at the table entry of the rate, else 44100", "[widgets][combos]")
{
    EditorFixture f;

    // The lookup wants an exact match and does not search for the nearest rate: 50000 is closest
    // to 48000 (index 7) but still gives 44100 at index 6. Zero and negative rates take the same
    // path.
    const struct { int rate, index; const char* text; } cases[] = {
        { 48000, 7, "48000" }, { 50000, 6, "44100" }, { 8000, 0, "8000" }, { 96000, 8, "96000" },
        { 22050, 4, "22050" }, { 44056, 6, "44100" }, { 0, 6, "44100" }, { -1, 6, "44100" },
    };

    for (const auto& c : cases)
    {
        INFO (c.rate);
        SampleRateComboBox box (*f.editor, c.rate);
        CHECK (box.getSelectedIndex() == c.index);
        CHECK (box.getText() == c.text);
        // The number is read back from the expected text, so text and rate are checked to come
        // from the same table entry.
        CHECK (box.getSampleRate() == juce::String (c.text).getIntValue());
    }

    SampleRateComboBox box (*f.editor, 48000);

    // An index outside the table falls to entry 0, unlike an unknown rate, which goes to 44100.
    // The values -1 and 9 lie just outside the valid range 0..8.
    for (const int outside : { -1, 9, 1000 })
    {
        box.setSelectedIndex (outside);
        CHECK (box.getText() == "8000");
        CHECK (box.getSampleRate() == 8000);
        CHECK (box.getSelectedIndex() == 0);
    }
}

TEST_CASE ("Note names: pitch, sharp or dash, octave, AUTO for -1 and anything outside 0..119", "[widgets][combos]")
{
    EditorFixture f;

    // The pitch is the note modulo 12 and the octave is the note divided by 12: 70 is 5 * 12 + 10,
    // hence A# in octave 5. Values outside 0..119 are stored as -1, not as given, so getNote()
    // returns -1 after setNote (1000).
    const struct { int note; const char* text; int stored; } cases[] = {
        { 60, "C-5", 60 }, { 61, "C#5", 61 }, { 0, "C-0", 0 }, { 11, "B-0", 11 }, { 12, "C-1", 12 },
        { 70, "A#5", 70 }, { 119, "B-9", 119 }, { -1, "AUTO", -1 },
        { 120, "AUTO", -1 }, { -2, "AUTO", -1 }, { -13, "AUTO", -1 }, { 1000, "AUTO", -1 },
    };

    // One box goes through the whole table, so each setNote has to replace what the case before it
    // left, AUTO included.
    NoteComboBox box (*f.editor, 60);

    for (const auto& c : cases)
    {
        INFO (c.note);
        box.setNote (c.note);
        CHECK (box.getText() == c.text);
        CHECK (box.getNote() == c.stored);

        // The constructor has to treat the note as setNote does, including the fallback to AUTO.
        NoteComboBox made (*f.editor, c.note);
        CHECK (made.getText() == c.text);
    }
}

TEST_CASE ("The arrows step the boxes' values with wrapping", "[widgets][combos][gui]")
{
    // Catch runs the test case again from the top for each section, so every section gets a new
    // fixture.
    EditorFixture f;

    SECTION ("sample rates")
    {
        // The first two rows cross the ends of the table: right from 96000 wraps to 8000 and left
        // from 8000 wraps to 96000. The others move to the neighbouring entry.
        const struct { int start; bool rightArrow; const char* text; } cases[] = {
            { 96000, true, "8000" }, { 8000, false, "96000" }, { 44100, true, "48000" },
            { 44100, false, "32000" }, { 11025, false, "8000" }, { 48000, true, "96000" },
        };

        for (const auto& c : cases)
        {
            // Names the case in a failure report, as the checks inside the loop share their source
            // lines.
            INFO (c.start << (c.rightArrow ? " right" : " left"));
            SampleRateComboBox box (*f.editor, c.start);
            ComboHolder holder (f, box);
            // Declared last so that it is destroyed first: the window goes before the holder it
            // shows, and the holder before the box.
            DesktopWindow window (holder);
            clickButton (window, c.rightArrow ? box.getRightButton() : box.getLeftButton());
            CHECK (box.getText() == c.text);
        }
    }

    SECTION ("notes, through AUTO")
    {
        // AUTO is one more position in the cycle, between 119 and 0, which makes 121 positions.
        // Right from 119 gives -1, and right again gives 0. Left from 60 gives 59, which is 4 * 12
        // + 11, so B-4.
        const struct { int start; bool rightArrow; int note; const char* text; } cases[] = {
            { 119, true, -1, "AUTO" }, { -1, true, 0, "C-0" }, { 0, false, -1, "AUTO" },
            { -1, false, 119, "B-9" }, { 60, true, 61, "C#5" }, { 60, false, 59, "B-4" },
        };

        for (const auto& c : cases)
        {
            INFO (c.start << (c.rightArrow ? " right" : " left"));
            NoteComboBox box (*f.editor, c.start);
            ComboHolder holder (f, box);
            DesktopWindow window (holder);
            clickButton (window, c.rightArrow ? box.getRightButton() : box.getLeftButton());
            CHECK (box.getNote() == c.note);
            CHECK (box.getText() == c.text);
        }
    }

    SECTION ("a listener added later sees the value from before the step")
    {
        SampleRateComboBox box (*f.editor, 44100);
        Spy spy;
        // Reads the box at the moment of the callback, which shows whether the box has already
        // stepped by then.
        spy.read = [&] { return box.getSampleRate(); };
        box.addListener (&spy);

        ComboHolder holder (f, box);
        DesktopWindow window (holder);
        clickButton (window, box.getRightButton());
        clickButton (window, box.getRightButton());
        // The first click reports 44100 and then the box moves to 48000; the second reports 48000
        // and then it moves to 96000. A listener that needs the new value cannot read it from
        // inside this callback.
        CHECK (spy.seen == juce::Array<int> { 44100, 48000 });
        CHECK (box.getSampleRate() == 96000);
        // The spy is destroyed before the box, so it is taken off the list while both still exist.
        box.removeListener (&spy);
    }
}

TEST_CASE ("The sample-rate menu: nine rates, the current one ticked, a choice selects, dismissing keeps", "[widgets][combos][gui]")
{
    EditorFixture f;
    SampleRateComboBox box (*f.editor, 22050);

    const auto items = itemsOf (box.createMenu());
    // REQUIRE rather than CHECK, because the loop below indexes nine items.
    REQUIRE (items.size() == 9);

    for (int i = 0; i < 9; ++i)
    {
        // Ids are the table index plus one, which keeps 0 free for a dismissed menu.
        CHECK (items[(size_t) i].id == i + 1);
        CHECK (items[(size_t) i].text == SampleRateComboBox::getRateText (i));
        // The box was made for 22050, which is entry 4.
        CHECK (items[(size_t) i].ticked == (i == 4));
    }

    ComboHolder holder (f, box);
    DesktopWindow window (holder);
    ModalDriver driver;
    juce::Image picture;

    // The answer is set before the click that opens the menu. The picture is taken inside the
    // handler, while the menu exists. The returned 8 is an item id, so it selects index 7, which
    // is 48000.
    driver.answer ([&] (juce::Component& menu) { picture = paint (menu); return 8; });
    clickButton (window, box.getTextButton());
    REQUIRE (driver.runUntilAnswered());
    CHECK (driver.getNumAnswered() == 1);
    CHECK (box.getText() == "48000");
    CHECK (box.getSelectedIndex() == 7);

    // Drawn by the theme's look-and-feel: the menu background of the default theme.
    REQUIRE (picture.isValid());
    // Tolerance 0 counts exact matches of the background only. A third of the area leaves room for
    // the texts, the tick and the edges.
    CHECK (countPixels (picture, picture.getBounds(), juce::Colour (0xFF202020), 0) > picture.getWidth() * picture.getHeight() / 3);

    // Zero means that nothing was chosen. Taken as an item id it would become index -1, which
    // setSelectedIndex turns into 8000, so the unchanged 48000 below shows that it is handled
    // apart.
    driver.dismissWith (0);
    clickButton (window, box.getTextButton());
    REQUIRE (driver.runUntilAnswered());
    // The count runs on over the driver's lifetime: one answer from the first menu and one from
    // this.
    CHECK (driver.getNumAnswered() == 2);
    CHECK (box.getText() == "48000");
}

TEST_CASE ("The note menu: 120 notes in octaves, at most 9 columns, the current note ticked and shown", "[widgets][combos][gui]")
{
    EditorFixture f;

    SECTION ("built for a note and for AUTO")
    {
        for (const int current : { 60, -1 })
        {
            INFO (current);
            NoteComboBox box (*f.editor, current);
            const auto items = itemsOf (box.createMenu());
            // Ten octaves of twelve notes have nine gaps between them, each holding one separator.
            REQUIRE (items.size() == 120 + 9);

            // The counter of notes is also the number expected next. It does not move on a
            // separator, so a missing, doubled or misplaced note breaks the id check.
            int notes = 0, separators = 0, ticks = 0;

            for (size_t i = 0; i < items.size(); ++i)
            {
                if (items[i].id == 0)
                {
                    ++separators;
                    CHECK (notes % 12 == 0);      // between octaves only
                    CHECK (notes > 0);
                    continue;
                }

                CHECK (items[i].id == notes + 1);
                CHECK (items[i].text == NoteComboBox::getNoteText (notes));
                ticks += items[i].ticked ? 1 : 0;
                CHECK (items[i].ticked == (notes == current));
                ++notes;
            }

            CHECK (separators == 9);
            // No item stands for AUTO, so a box at -1 ticks nothing.
            CHECK (ticks == (current >= 0 ? 1 : 0));

            // Needed only for its identity; it is never shown.
            juce::TextButton target;
            const auto options = box.getMenuOptions (target);
            CHECK (options.getTargetComponent() == &target);
            CHECK (options.getMaximumNumColumns() == 9);
            CHECK (options.getMinimumWidth() == 0);
            // Note 60 has id 61. For AUTO the sum is 0, which JUCE takes as no particular item to
            // bring into view.
            CHECK (options.getItemThatMustBeVisible() == current + 1);
        }
    }

    SECTION ("shown in columns; a choice sets the note, dismissing keeps it")
    {
        NoteComboBox box (*f.editor, 60);
        SampleRateComboBox rates (*f.editor, 44100);
        ComboHolder holder (f, box);
        holder.addAndMakeVisible (rates);
        // Placed below the first box, from y 30 to 50, so that clicks on one cannot land on the
        // other and both fit the holder's height of 60.
        rates.setBounds (0, 30, 120, 20);
        DesktopWindow window (holder);
        ModalDriver driver;
        juce::Rectangle<int> noteMenu, rateMenu;

        // Id 37 is note 36, which is 3 * 12 + 0, so C-3. The bounds are copied because the menu
        // window is gone once it has been answered.
        driver.answer ([&] (juce::Component& menu) { noteMenu = menu.getBounds(); return 37; });
        clickButton (window, box.getTextButton());
        REQUIRE (driver.runUntilAnswered());
        CHECK (box.getNote() == 36);
        CHECK (box.getText() == "C-3");

        // Against the one column of the rate menu, whose texts are wider: several columns,
        // each far shorter than 129 rows.
        driver.answer ([&] (juce::Component& menu) { rateMenu = menu.getBounds(); return 0; });
        clickButton (window, rates.getTextButton());
        REQUIRE (driver.runUntilAnswered());
        CHECK (noteMenu.getWidth() > 2 * rateMenu.getWidth());
        // The rate menu's height over its nine items estimates one row. With a height of 180 a row
        // would be 20, and the note menu would have to stay below 129 * 20 / 2 = 1290.
        CHECK (noteMenu.getHeight() < 129 * (rateMenu.getHeight() / 9) / 2);

        driver.dismissWith (0);
        clickButton (window, box.getTextButton());
        REQUIRE (driver.runUntilAnswered());
        // Had the 0 been used as an id, the note would now be -1, AUTO.
        CHECK (box.getNote() == 36);
    }
}

TEST_CASE ("A box deleted while its menu is open does nothing when the menu returns", "[widgets][combos][gui]")
{
    EditorFixture f;
    // Held by a pointer so that the menu's answer can destroy the box while the holder and the
    // window stay up.
    auto box = std::make_unique<NoteComboBox> (*f.editor, 60);
    ComboHolder holder (f, *box);
    DesktopWindow window (holder);

    Spy spy;
    int reads = 0;
    // Counts calls without touching the box, so the spy's reader does not depend on the box being
    // alive.
    spy.read = [&] { return ++reads; };
    box->addListener (&spy);

    ModalDriver driver;
    driver.answer ([&] (juce::Component&)
    {
        // The dialog that owned the box closes while the menu is up.
        box->removeListener (&spy);
        // The menu still returns 13 afterwards, which would set note 12 on a live box. The code
        // that receives the result has to notice that its box is gone before using any member.
        box.reset();
        return 13;
    });

    // Fetched while the box exists. The reference dangles once the box is destroyed and must not
    // be used after the menu is answered.
    auto& textButton = box->getTextButton();
    clickButton (window, textButton);
    REQUIRE (driver.runUntilAnswered());

    CHECK (driver.getNumAnswered() == 1);
    CHECK (box == nullptr);
    CHECK (reads == 1);     // the click itself, before the menu
}

TEST_CASE ("The custom beat item: placeholder, tick while it holds text, Return chooses it", "[widgets][combos][gui]")
{
    EditorFixture f;
    auto& lf = f.lookAndFeel();

    // Two beats and the custom item last, as the tempo menu has them.
    auto addBeatItems = [&lf] (juce::PopupMenu& menu)
    {
        // The menu gets its look directly, since it opens in a window of its own and not as a
        // child of the holder.
        menu.setLookAndFeel (&lf);
        menu.addItem (1, "1/4");
        menu.addItem (2, "1/8");
        juce::ReferenceCountedObjectPtr<ZornaBeatsSync::CustomBeatMenuItem> custom (
            new ZornaBeatsSync::CustomBeatMenuItem ({}, &lf));
        // The custom component is reference counted. The unique_ptr merely hands it to the menu,
        // which takes its own reference; the returned pointer holds a second one, so tests can
        // read the text field independently of the menu's lifetime.
        menu.addCustomItem (99, std::unique_ptr<juce::PopupMenu::CustomComponent> (custom.get()), nullptr);
        return custom;
    };

    SECTION ("size, placeholder and tick, painted")
    {
        ZornaBeatsSync::CustomBeatMenuItem item ({}, &lf);
        int w = 0, h = 0;
        item.getIdealSize (w, h);
        CHECK (w == 100);
        // The field's text, its top indent free above and below it (a one-line
        // field centres the text below that indent), and its border.
        const auto& field = item.getTextField();
        // The font height is rounded up before the rest is added. A height of 15.2 with an indent
        // of 4 and a border of 1 above and below would give 16 + 8 + 2 = 26.
        CHECK (h == (int) std::ceil (lf.getPopupMenuFont().getHeight()) + 2 * field.getTopIndent()
                        + field.getBorder().getTopAndBottom());
        CHECK (item.getTextField().getTextToShowWhenEmpty() == "Custom");
        CHECK (item.getTextField().getFont().getTypefacePtr() == lf.getPopupMenuFont().getTypefacePtr());

        // This item has no parent to inherit from, so it gets the look-and-feel directly before
        // its colours are looked up and it is painted.
        item.setLookAndFeel (&lf);
        item.setSize (120, 24);
        // The left 30 pixels are kept for the tick, and 3 stay free on the right: 30 + 87 + 3 =
        // 120.
        CHECK (item.getTextField().getBounds() == juce::Rectangle<int> (30, 0, 87, 24));

        const auto tickColour = item.findColour (juce::PopupMenu::textColourId);
        // Paints anew on each call and looks only at the tick's 30 pixels, so the field's own text
        // cannot be counted.
        auto tickPixels = [&] { return countPixels (paint (item), { 0, 0, 30, 24 }, tickColour, 40); };

        CHECK (tickPixels() == 0);
        item.getTextField().setText ("7", true);
        CHECK (item.getText() == "7");
        CHECK (tickPixels() > 20);
        item.getTextField().setText ({}, true);
        CHECK (tickPixels() == 0);
        item.setLookAndFeel (nullptr);

        // Without a look-and-feel there is no menu font to measure, and the height falls back to
        // 24.
        ZornaBeatsSync::CustomBeatMenuItem plain ("1/3", nullptr);
        plain.getIdealSize (w, h);
        CHECK (h == 24);
        CHECK (plain.getText() == "1/3");
    }

    SECTION ("drawn whole as the last item of an open menu")
    {
        juce::PopupMenu menu;
        const auto custom = addBeatItems (menu);

        juce::TextButton opener ("beats");
        ComboHolder holder (f, opener);
        DesktopWindow window (holder);

        ModalDriver driver;
        // The handler also returns 0 when the field is not in the menu, so an answered menu alone
        // does not prove that the checks inside ran.
        bool checked = false;
        driver.answer ([&] (juce::Component& menuWindow)
        {
            auto& field = custom->getTextField();

            if (! menuWindow.isParentOf (&field))
                return 0;

            // The field's box lies inside the menu, with its outline drawn all round.
            const auto box = menuWindow.getLocalArea (&field, field.getLocalBounds());
            CHECK (menuWindow.getLocalBounds().contains (box));

            // The whole menu is captured, not the field alone, so anything the menu clips from the
            // field is missing in the picture too. At scale 1 the pixels match the menu's local
            // coordinates, and box can be used directly.
            const auto picture = menuWindow.createComponentSnapshot (menuWindow.getLocalBounds(), true, 1.0f);
            const auto outline = field.findColour (juce::TextEditor::outlineColourId);

            // Four strips, one pixel thick, along the top, bottom, left and right. Every pixel of
            // each has to match the outline colour, so a single clipped side fails.
            for (const auto edge : { box.withHeight (1), box.withTop (box.getBottom() - 1),
                                     box.withWidth (1), box.withLeft (box.getRight() - 1) })
                CHECK (countPixels (picture, edge, outline, 40) == edge.getWidth() * edge.getHeight());

            // The placeholder's text ends above the bottom border, not cut by it.
            const auto inside = box.reduced (1);
            const auto text = picture.getClippedImage (inside);
            // The background is sampled two pixels from the right edge at mid-height, beyond the
            // end of the short placeholder.
            const auto ink = inkBounds (text, pixelAt (text, text.getWidth() - 2, text.getHeight() / 2), 60);
            CHECK (! ink.isEmpty());
            CHECK (ink.getY() > 0);
            // getBottom() is one past the last row with ink, so the strict comparison asks for at
            // least one empty row above the border.
            CHECK (ink.getBottom() < inside.getHeight());
            checked = true;
            return 0;
        });

        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&opener), [] (int) {});
        REQUIRE (driver.runUntilAnswered());
        CHECK (checked);
    }

    SECTION ("typed into a real menu and chosen with Return")
    {
        juce::PopupMenu menu;
        const auto custom = addBeatItems (menu);

        // The menu opens from a focused window, as from the editor.
        juce::TextButton opener ("beats");
        opener.setWantsKeyboardFocus (true);
        ComboHolder holder (f, opener);
        DesktopWindow window (holder);
        opener.grabKeyboardFocus();

        ModalDriver driver;
        // Noted while the menu is open, because the focus moves on once it has closed.
        bool focused = false;
        driver.answer ([&] (juce::Component& menuWindow)
        {
            auto& field = custom->getTextField();

            if (! menuWindow.isParentOf (&field))
                return 0;

            // A click in the field does not close the menu and gives the field the keys.
            clickOnScreen (field, { 10, field.getHeight() / 2 });
            focused = field.hasKeyboardFocus (false);

            // The menu is a desktop window with its own peer. Keys have to enter there to reach
            // the field that holds the focus.
            auto* peer = menuWindow.getPeer();
            peer->handleKeyPress (juce::KeyPress ('7', {}, '7'));
            peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));

            // The field tells its listeners of Return through a message: the menu
            // closes a moment later, by itself.
            return ModalDriver::closesItself;
        });

        // showMenu blocks in a modal loop until the menu closes, so the handler above runs from
        // within this call and has to be in place before it. The result 99 is the custom item's
        // id.
        const int result = menu.showMenu (juce::PopupMenu::Options().withTargetComponent (&opener));
        CHECK (focused);
        CHECK (result == 99);
        CHECK (custom->getText() == "7");
    }
}
