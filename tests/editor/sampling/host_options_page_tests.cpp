// The sampling options page in a real alert window on the (virtual) display: its
// controls clicked and dragged as a user would, each change in the options and
// in the settings file, the enabled states, the summary and the window's "Ok",
// the arrows' wrap-around, the menus (channels by the hosted fixture
// instrument's outputs, normalisation, notes, presets) and "Save as..." through
// the themed chooser, all answered through the modal component manager.

#include "support/GuiFixture.h"
#include "support/HostedPluginFixtures.h"
#include "support/MenuDriver.h"
#include "support/ChildProcessCase.h"
#include "files/PropertiesXml.h"
#include "platform/Platform.h"
#include "editor/sampling/ZornaHostOptionsComponent.h"
#include "editor/sampling/SamplingOptionPresets.h"
#include "host/SamplerHost.h"

#include <sys/stat.h>

using namespace guitest;
using hostedfixtures::Format;

namespace
{
    using Settings = std::map<juce::String, juce::String>;

    /** The page as the dialog holds it: inside an alert window with "Ok" and
        "Cancel", shown on the display, over a processor with the given settings. */
    struct PageRig
    {
        // Without settings nothing is written, so the page meets a settings file with none of its
        // keys. With an instrument named, the plugin is loaded before the page is built, so the
        // page finds it already in the host.
        explicit PageRig (Settings settings = {}, const juce::String& instrument = {}, Format format = Format::vst2)
            : f ([settings] (TemporaryDataFolder& d) { if (! settings.empty()) d.writeSettings (settings); })
        {
            if (instrument.isNotEmpty())
            {
                auto& host = f.processor->getSamplerHost();
                host.setScanTimeLimit (hostedfixtures::workingPluginScanLimitMs);
                juce::String error;
                host.loadHostedPlugin (host.instrumentSlot, error, hostedfixtures::plugin (instrument, format));
                REQUIRE (error == "");
            }

            // The order matters from here on: the page and both buttons have to be in the alert
            // before the confirm button is updated, since that call needs an "Ok" to enable or
            // disable. The window comes last, so the first thing shown already has the right
            // state.
            page = std::make_unique<ZornaHostOptionsComponent> (*f.editor, f.processor->getSamplerHost());
            page->setSize (ZornaHostOptionsComponent::baseWidth, ZornaHostOptionsComponent::baseHeight);
            alert.setLookAndFeel (&f.lookAndFeel());
            alert.addCustomComponent (page.get());
            alert.addButton ("Ok", 1);
            alert.addButton ("Cancel", 2);
            page->updateConfirmButton();
            window = std::make_unique<DesktopWindow> (alert);
        }

        // Takes things down in the reverse order. The window goes first, the page is removed from
        // the alert while it still exists because the alert does not own it, and the alert lets go
        // of the look and feel while the fixture that provides it is still alive.
        ~PageRig()
        {
            window.reset();
            alert.removeCustomComponent (0);
            page.reset();
            alert.setLookAndFeel (nullptr);
        }

        // Finds a direct child of the page by its ID and checks its type. A missing control or one
        // of another type stops the case here, with the ID in the message, instead of crashing at
        // the first use.
        template <class T = juce::Component>
        T& control (const juce::String& id) const
        {
            auto* c = dynamic_cast<T*> (page->findChildWithID (id));
            INFO ("control " << id);
            REQUIRE (c != nullptr);
            return *c;
        }

        SimpleComboboxComponent& combo (const juce::String& id) const  { return control<SimpleComboboxComponent> (id); }
        juce::Button& button (const juce::String& id) const             { return control<juce::Button> (id); }
        juce::Slider& slider (const juce::String& id) const             { return control<juce::Slider> (id); }

        void click (juce::Component& c) const   { clickOnScreen (c, c.getLocalBounds().getCentre()); }
        void clickText (const juce::String& comboId) const { click (combo (comboId).getTextButton()); }

        /** Drags a slider from its middle to well past one end. */
        void dragToEnd (const juce::String& id, bool right) const
        {
            auto& s = slider (id);
            const int y = s.getHeight() / 2;
            // The drag ends 200 pixels beyond the slider, so it lands exactly on the limit
            // whatever the slider's width or rounding. Both ends of the drag stay at half the
            // height.
            window->drag (s, { s.getWidth() / 2, y }, { right ? s.getWidth() + 200 : -200, y });
        }

        bool okEnabled()
        {
            // A missing button stops the case; it must not be mistaken for a disabled one.
            auto* ok = buttonNamed (alert, "Ok");
            REQUIRE (ok != nullptr);
            return ok->isEnabled();
        }

        // A key that was never written reads as empty text, and as 0 when turned into a number. A
        // check for 0 therefore means something only where the key held another value before.
        juce::String stored (const juce::String& key) const { return f.processor->getSettingsFile()->getValue (key); }

        // The fixture is the first member, so it outlives the alert, the page and the window, all
        // of which use it.
        EditorFixture f;
        juce::AlertWindow alert { "Varnex Zorna - Sample Instrument", "", juce::MessageBoxIconType::QuestionIcon };
        std::unique_ptr<ZornaHostOptionsComponent> page;
        std::unique_ptr<DesktopWindow> window;
    };

    /** Types into the name field as a user does: a click, the text, Return. */
    void typeName (PageRig& r, const juce::String& text)
    {
        auto& name = r.control<juce::Label> ("name");
        r.click (name);
        // The click opens the label's editor, and the pointer is fetched anew each time because
        // the label creates an editor for each edit and removes it afterwards.
        auto* editor = name.getCurrentTextEditor();
        REQUIRE (editor != nullptr);
        editor->setText (text);
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

        // The editor hands Return on as a message.
        for (int i = 0; i < 100 && name.isBeingEdited(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    // The text the user sees, with its unit, which may differ from the stored number when the
    // slider's range does not contain it.
    juce::String sliderText (juce::Slider& s)  { return s.getTextFromValue (s.getValue()); }

    juce::File writePreset (const juce::File& file, const Settings& values)
    {
        juce::PropertiesFile props (file, juce::PropertiesFile::Options());

        for (const auto& [key, value] : values)
            props.setValue (key, value);

        // Saved explicitly, as the file has to be complete on disk before the page lists the
        // folder or a case reads it again. An empty set of values still makes a valid preset file.
        REQUIRE (props.save());
        return file;
    }
}

TEST_CASE ("The options page opens with the defaults, or with the options stored before", "[editor][sampling]")
{
    SECTION ("no stored keys")
    {
        PageRig r;
        const std::pair<const char*, const char*> texts[] = {
            { "preset", "Select..." }, { "channels", "Auto" }, { "noteMin", "C-0" }, { "noteMax", "B-9" },
            { "noteStep", "12" }, { "veloMin", "0" }, { "veloMax", "127" }, { "veloStep", "1" },
            { "sync", "Sync" }, { "tempo", "120" }, { "normalize", "Off" },
        };

        for (const auto& [id, text] : texts)
        {
            INFO (id);
            CHECK (r.combo (id).getText() == text);
        }

        // Two controls start disabled because of other defaults: the tempo because "Sync" is
        // chosen, the tail because crossfade is on. Both are dimmed to 0.6 as well as disabled.
        CHECK_FALSE (r.combo ("tempo").isEnabled());
        CHECK (r.combo ("tempo").getAlpha() == Approx (0.6f));
        CHECK (r.button ("durationSync").getButtonText() == "FREE");
        CHECK (sliderText (r.slider ("duration")) == "1.000 s");
        CHECK (sliderText (r.slider ("tail")) == "1.000 s");
        CHECK_FALSE (r.slider ("tail").isEnabled());
        CHECK (r.slider ("tail").getAlpha() == Approx (0.6f));
        CHECK (sliderText (r.slider ("loopLength")) == "50 %");
        CHECK (r.button ("crossfade").getToggleState());
        CHECK (r.button ("zeroCrossing").getToggleState());
        CHECK (r.button ("unload").getToggleState());
        CHECK_FALSE (r.button ("append").getToggleState());
        CHECK (r.page->getSummaryText().startsWith ("Sampling operation will take "));
        // Notes 0 to 119 in steps of 12 give 0, 12 and so on up to 108, which is ten notes. The
        // default velocity range counts as a single layer, so the total is 10.
        CHECK (r.page->getSummaryText().endsWith ("MB for 10 samples"));
        CHECK (r.okEnabled());
        // The combos' middle texts that only the arrows change.
        for (auto id : { "noteStep", "veloMin", "veloMax", "veloStep", "sync", "tempo" })
            CHECK_FALSE (r.combo (id).getTextButton().isEnabled());
    }

    SECTION ("stored keys, out-of-range ones clamped")
    {
        // Each stored number is pulled to the nearest allowed value: tail 300 to 128 ticks,
        // channels 9 to 4 ("Stereo"), lowest note -4 to 0, velocity step 0 to 1. Crossfade and
        // sync are stored as off so that the tail and the tempo come up enabled.
        PageRig r (Settings { { "host_tail_sync", "1" }, { "host_tail", "300" }, { "host_sync", "0" }, { "host_channels", "9" },
                     { "host_note_min", "-4" }, { "host_velo_step", "0" }, { "host_crossfade", "0" } });
        CHECK (r.button ("tailSync").getToggleState());
        CHECK (r.button ("tailSync").getButtonText() == "SYNC");
        CHECK (sliderText (r.slider ("tail")) == "128 ticks");
        CHECK (r.slider ("tail").isEnabled());
        CHECK (r.combo ("tempo").isEnabled());
        CHECK (r.combo ("tempo").getAlpha() == Approx (1.0f));
        CHECK (r.combo ("channels").getText() == "Stereo");
        CHECK (r.combo ("noteMin").getText() == "C-0");
        CHECK (r.combo ("veloStep").getText() == "1");
        CHECK (r.page->getOptions().note_min == 0);
    }
}

TEST_CASE ("Settings that give no zone show why and keep Ok disabled, from the first look on", "[editor][sampling]")
{
    // The upper end of a range is not counted, so equal ends give nothing to sample. In the first
    // row the lowest note goes 11, 10, 9 against a highest of 10: after one click the range is
    // still empty, after two it holds one note. The third row starts with equal velocities, and a
    // single step up mends it.
    const struct { Settings stored; const char* summary; const char* fixCombo; bool up; int clicks; const char* mended; } cases[] = {
        { { { "host_note_min", "11" }, { "host_note_max", "10" }, { "host_note_step", "1" } },
          "Invalid Key Range/Step Settings", "noteMin", false, 2, "for 1 sample" },
        { { { "host_velo_min", "101" }, { "host_velo_max", "100" } }, "Invalid Velocity Range/Step Settings", "veloMin", false, 2,
          "for 10 samples" },
        { { { "host_velo_min", "100" }, { "host_velo_max", "100" } }, "Invalid Total Number of Samples", "veloMax", true, 1,
          "for 10 samples" },
    };

    for (const auto& c : cases)
    {
        INFO (c.summary);
        PageRig r (c.stored);
        CHECK (r.page->getSummaryText() == c.summary);
        CHECK_FALSE (r.okEnabled());

        // Return does not reach a disabled "Ok".
        static_cast<juce::Component&> (r.alert).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // Gives a Return that had been accepted time to close the window through the message loop.
        // Checking at once could pass merely because nothing had been processed yet.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        CHECK (r.alert.isVisible());

        auto& combo = r.combo (c.fixCombo);

        for (int i = 0; i < c.clicks; ++i)
        {
            // Asked before every click, so for the rows with two clicks it also covers the state
            // in between, where both ends are equal.
            CHECK_FALSE (r.okEnabled());
            r.click (c.up ? combo.getRightButton() : combo.getLeftButton());
        }

        CHECK (r.page->getSummaryText().startsWith ("Sampling operation will take "));
        CHECK (r.page->getSummaryText().endsWith (c.mended));
        CHECK (r.okEnabled());
    }
}

TEST_CASE ("The arrows step every option with wrap-around and store it", "[editor][sampling]")
{
    // Nearly every row starts at one end of an option's range and steps outwards, so the table
    // also records the limits: tempo 1 to 999, note step 1 to 48, velocity step 1 to 12, notes 0
    // to 119. The row from 59 crosses an octave instead: 60 is 5 times 12, shown as "C-5".
    const struct { const char* combo; const char* key; const char* start; bool right; const char* text; int value; } cases[] = {
        { "tempo", "host_sync_tempo", "999", true, "1", 1 },
        { "tempo", "host_sync_tempo", "1", false, "999", 999 },
        { "noteStep", "host_note_step", "1", false, "48", 48 },
        { "noteStep", "host_note_step", "48", true, "1", 1 },
        { "veloMin", "host_velo_min", "0", false, "127", 127 },
        { "veloMax", "host_velo_max", "127", true, "0", 0 },
        { "veloStep", "host_velo_step", "12", true, "1", 1 },
        { "veloStep", "host_velo_step", "1", false, "12", 12 },
        { "noteMin", "host_note_min", "0", false, "B-9", 119 },
        { "noteMax", "host_note_max", "119", true, "C-0", 0 },
        { "noteMin", "host_note_min", "59", true, "C-5", 60 },
        { "channels", "host_channels", "4", true, "Auto", 0 },
        { "channels", "host_channels", "0", false, "Stereo", 4 },
        { "sync", "host_sync", "1", true, "Free", 0 },
        { "sync", "host_sync", "0", false, "Sync", 1 },
        { "normalize", "host_normalize_mode", "4", true, "Off", 0 },
        { "normalize", "host_normalize_mode", "0", false, "-12 dB", 4 },
    };

    for (const auto& c : cases)
    {
        INFO (c.combo << " from " << c.start << (c.right ? " up" : " down"));
        // Sync is stored as off for the rows about other options, because the tempo's arrows work
        // only then. In the two rows that test sync itself, both entries carry the same key and
        // the same value, so it does not matter which one the map keeps.
        PageRig r (Settings { { c.key, c.start }, { "host_sync", juce::String (c.key) == "host_sync" ? c.start : "0" } });
        auto& combo = r.combo (c.combo);
        r.click (c.right ? combo.getRightButton() : combo.getLeftButton());
        CHECK (combo.getText() == c.text);
        // Every row stored a different number beforehand, so an expected 0 has to have been
        // written and cannot come from a missing key.
        CHECK (r.stored (c.key).getIntValue() == c.value);
    }

    SECTION ("the preset combo's arrows do nothing")
    {
        PageRig r;
        const auto before = r.page->getOptions();
        r.click (r.combo ("preset").getRightButton());
        r.click (r.combo ("preset").getLeftButton());
        CHECK (r.page->getOptions() == before);
        CHECK (r.combo ("preset").getText() == "Select...");
    }
}

TEST_CASE ("Toggles and sliders change their option and the settings file, crossfade and sync enable their controls", "[editor][sampling]")
{
    SECTION ("the flags")
    {
        // The expected value is the opposite of the default: crossfade, zero crossing and unload
        // start on and go to "0", append and oversample start off and go to "1".
        const struct { const char* id; const char* key; const char* after; } cases[] = {
            { "crossfade", "host_crossfade", "0" }, { "zeroCrossing", "host_snap_loop_to_zero", "0" },
            { "append", "host_append", "1" }, { "unload", "host_unload", "0" }, { "oversample", "host_oversample", "1" },
        };

        for (const auto& c : cases)
        {
            INFO (c.id);
            PageRig r;
            r.click (r.button (c.id));
            CHECK (r.stored (c.key) == c.after);
            // These buttons read "ON" in both states, as the rows that were just switched off
            // show. The state itself is in the toggle and in the stored value, not in the text.
            CHECK (r.button (c.id).getButtonText() == "ON");
        }
    }

    SECTION ("crossfade off enables the tail and fadeout, on disables them again")
    {
        PageRig r;
        r.click (r.button ("crossfade"));

        for (auto id : { "tail", "tailSync", "fadeout" })
        {
            INFO (id);
            CHECK (r.control (id).isEnabled());
            CHECK (r.control (id).getAlpha() == Approx (1.0f));
        }

        // Possible only while crossfade is off. The flag stays set in the settings when crossfade
        // comes back on and the button is disabled again.
        r.click (r.button ("fadeout"));
        CHECK (r.stored ("host_fadeout") == "1");
        r.click (r.button ("crossfade"));

        for (auto id : { "tail", "tailSync", "fadeout" })
        {
            INFO (id);
            CHECK_FALSE (r.control (id).isEnabled());
            CHECK (r.control (id).getAlpha() == Approx (0.6f));
        }
    }

    SECTION ("Tempo Sync \"Free\" enables BPM")
    {
        PageRig r;
        // Sync has just two values, so either arrow leads from "Sync" to "Free". The tempo then
        // steps from its default 120 to 121.
        r.click (r.combo ("sync").getLeftButton());
        CHECK (r.combo ("sync").getText() == "Free");
        CHECK (r.combo ("tempo").isEnabled());
        CHECK (r.combo ("tempo").getAlpha() == Approx (1.0f));
        r.click (r.combo ("tempo").getRightButton());
        CHECK (r.stored ("host_sync_tempo") == "121");
    }

    SECTION ("a unit toggle reads the same number in ticks, kept until the slider moves")
    {
        // 0.5 is a valid duration in seconds but lies below the 1 to 128 range of ticks. After the
        // switch the slider can show no less than 1, while the option and the settings keep 0.5;
        // adjusting the slider's range must not count as a move by the user.
        PageRig r (Settings { { "host_duration", "0.5" } });
        r.click (r.button ("durationSync"));
        CHECK (r.button ("durationSync").getButtonText() == "SYNC");
        CHECK (r.stored ("host_duration_sync") == "1");
        CHECK (r.slider ("duration").getMinimum() == 1.0);
        CHECK (r.slider ("duration").getMaximum() == 128.0);
        CHECK (sliderText (r.slider ("duration")) == "1 ticks");
        CHECK (r.page->getOptions().duration == 0.5);
        CHECK (r.stored ("host_duration").getDoubleValue() == 0.5);

        r.dragToEnd ("duration", true);
        CHECK (r.page->getOptions().duration == 128.0);
        CHECK (r.stored ("host_duration").getDoubleValue() == 128.0);
        // The same rule in the other direction: 128 is more than the 30 seconds the slider allows,
        // so it shows its maximum.
        r.click (r.button ("durationSync"));
        CHECK (sliderText (r.slider ("duration")) == "30.000 s");
    }

    SECTION ("the sliders, dragged to their ends")
    {
        // The tail can be dragged only with crossfade off, which is what the last column is for.
        // The other sliders are tested with crossfade at its default.
        const struct { const char* id; const char* key; bool right; double value; bool crossfadeOff; } cases[] = {
            { "duration", "host_duration", true, 30.0, false },
            { "duration", "host_duration", false, 0.001, false },
            { "tail", "host_tail", true, 20.0, true },
            { "loopLength", "host_default_loop_length", false, 0.0, false },
            { "loopLength", "host_default_loop_length", true, 100.0, false },
        };

        for (const auto& c : cases)
        {
            INFO (c.id << (c.right ? " right" : " left"));
            PageRig r (Settings { { "host_crossfade", c.crossfadeOff ? "0" : "1" } });
            r.dragToEnd (c.id, c.right);
            CHECK (r.stored (c.key).getDoubleValue() == Approx (c.value));
        }
    }

    SECTION ("the name field trims what is typed and stores nothing")
    {
        PageRig r;
        // The whole set of settings is compared as one text, so a key stored under any name would
        // be noticed, not just an expected one.
        const auto settingsBefore = r.f.processor->getSettingsFile()->getAllProperties().getDescription();
        typeName (r, "  Grand Piano  ");
        CHECK (r.page->getOptions().name == "Grand Piano");
        CHECK (r.f.processor->getSettingsFile()->getAllProperties().getDescription() == settingsBefore);
    }
}

TEST_CASE ("The channels menu follows the hosted instrument's outputs", "[editor][sampling][host]")
{
    SECTION ("no instrument: no menu, the arrows still step")
    {
        PageRig r;
        CHECK (r.page->createChannelsMenu() == nullptr);
        ModalDriver driver;
        // An answer is prepared although no menu should come. If one did appear it would be
        // answered and counted, so a count of 0 after 50 ms of running the message loop shows that
        // nothing opened.
        driver.dismissWith (0);
        r.clickText ("channels");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        CHECK (driver.getNumAnswered() == 0);
        r.click (r.combo ("channels").getRightButton());
        CHECK (r.combo ("channels").getText() == "Mono (Mix)");
    }

    // An entry's ID is the channel option plus one, because a menu returns 0 when it is dismissed.
    // The mono instrument lacks IDs 3 and 4, the two-output one offers all five.
    const struct { const char* plugin; juce::Array<int> ids; } cases[] = {
        { "ZornaTestSineMono", { 1, 2, 5 } },
        { "ZornaTestSine", { 1, 2, 3, 4, 5 } },
    };

    for (const auto& c : cases)
    {
        INFO (c.plugin);
        PageRig r (Settings { { "host_channels", "1" } }, c.plugin);
        auto menu = r.page->createChannelsMenu();
        REQUIRE (menu != nullptr);
        juce::Array<int> ids;

        for (const auto& e : entriesOf (*menu))
        {
            ids.add (e.id);
            // The option is stored as 1, so the entry with ID 2 carries the tick, and no other
            // entry may.
            CHECK (e.ticked == (e.id == 2));
        }

        CHECK (ids == c.ids);

        // Chosen through the shown menu.
        ModalDriver driver;
        // The answer is queued before the click that opens the menu. "Stereo" has ID 5 and is
        // therefore stored as 4.
        driver.answer (pressMenuPath ({ "Stereo" }));
        r.clickText ("channels");
        REQUIRE (driver.runUntilAnswered());
        CHECK (r.combo ("channels").getText() == "Stereo");
        CHECK (r.stored ("host_channels") == "4");
    }
}

TEST_CASE ("The normalisation and note menus set their option, a dismissed menu changes nothing", "[editor][sampling]")
{
    PageRig r;
    ModalDriver driver;

    SECTION ("normalisation")
    {
        // The order of the entries is the stored number: "-6 dB" is the fourth, counted from 0,
        // and is saved as 3.
        CHECK (textsOf (r.page->createNormalizeMenu()) == juce::StringArray { "Off", "0 dB", "-3 dB", "-6 dB", "-12 dB" });
        driver.answer (pressMenuPath ({ "-6 dB" }));
        r.clickText ("normalize");
        REQUIRE (driver.runUntilAnswered());
        CHECK (r.combo ("normalize").getText() == "-6 dB");
        CHECK (r.stored ("host_normalize_mode") == "3");
    }

    SECTION ("notes: 120 in octaves, the first and the second of the range")
    {
        const auto texts = textsOf (r.page->createNoteMenu (0));
        // Ten octaves of twelve notes plus a separator between neighbouring octaves make 120 + 9.
        // The first separator therefore stands at index 12 and the second octave begins at 13.
        CHECK (texts.size() == 120 + 9);
        CHECK (texts[12] == "---");
        CHECK (texts[13] == "C-1");

        // A note's number is its octave times 12 plus its place in the octave: "C-5" is 60, and
        // "G-7" below is 7 times 12 plus 7, so 91.
        driver.answer (pressMenuPath ({ "C-5" }));
        r.clickText ("noteMin");
        REQUIRE (driver.runUntilAnswered());
        CHECK (r.stored ("host_note_min") == "60");
        driver.answer (pressMenuPath ({ "G-7" }));
        r.clickText ("noteMax");
        REQUIRE (driver.runUntilAnswered());
        CHECK (r.stored ("host_note_max") == "91");
        CHECK (r.combo ("noteMax").getText() == "G-7");
    }

    SECTION ("dismissed")
    {
        const auto before = r.page->getOptions();
        driver.dismissWith (0);
        r.clickText ("noteMin");
        REQUIRE (driver.runUntilAnswered());
        driver.dismissWith (0);
        r.clickText ("normalize");
        REQUIRE (driver.runUntilAnswered());
        // Shows that both menus really opened and were dismissed; unchanged options alone would
        // also fit menus that never appeared.
        CHECK (driver.getNumAnswered() == 2);
        CHECK (r.page->getOptions() == before);
    }
}

TEST_CASE ("Presets: listed sorted, loaded into the page and the settings, saved through the chooser", "[editor][sampling][files]")
{
    PageRig r;
    // The folder need not exist yet, and the first section relies on that: listing a missing
    // folder gives no presets and no error.
    const auto folder = r.f.processor->getSamplingOptionsDirectory();
    ModalDriver driver;

    SECTION ("no folder: only \"Save as...\"")
    {
        CHECK (textsOf (r.page->createPresetMenu (samplingpresets::list (folder))) == juce::StringArray { "Save as..." });
    }

    SECTION ("listed by name in any case, loaded clamped, the name kept")
    {
        REQUIRE (folder.createDirectory());
        // The files are chosen for their edges: values out of range, an extension in capitals, a
        // preset with no keys at all and a file of another type. Sorted by plain character codes
        // "brass" would come last, so its place at the top shows that case is ignored.
        writePreset (folder.getChildFile ("Strings.xml"), { { "host_note_step", "0" }, { "host_note_min", "-5" },
                                                            { "host_velo_step", "4" } });
        writePreset (folder.getChildFile ("brass.XML"), { { "host_note_step", "6" } });
        writePreset (folder.getChildFile ("Pads.xml"), {});
        REQUIRE (folder.getChildFile ("notes.txt").replaceWithText ("not a preset"));

        const auto presets = samplingpresets::list (folder);
        CHECK (textsOf (r.page->createPresetMenu (presets)) == juce::StringArray { "brass", "Pads", "Strings", "Save as..." });

        typeName (r, "Mine");

        driver.answer (pressMenuPath ({ "Strings" }));
        r.clickText ("preset");
        REQUIRE (driver.runUntilAnswered());
        CHECK (r.page->getOptions().note_step == 1);
        CHECK (r.page->getOptions().note_min == 0);
        CHECK (r.page->getOptions().name == "Mine");
        CHECK (r.stored ("host_velo_step") == "4");
        // What reaches the settings is the corrected value, not the 0 from the preset file.
        CHECK (r.stored ("host_note_step") == "1");
        CHECK (r.combo ("veloStep").getText() == "4");
        CHECK (r.combo ("preset").getText() == "Select...");

        driver.answer (pressMenuPath ({ "brass" }));
        r.clickText ("preset");
        REQUIRE (driver.runUntilAnswered());
        CHECK (r.stored ("host_note_step") == "6");
        // "brass" has no velocity step, and the 4 from "Strings" must not survive: a key missing
        // from a preset takes its default, so the result of loading does not depend on what was
        // loaded before.
        CHECK (r.stored ("host_velo_step") == "1");
    }

    SECTION ("saved under a name typed without \".xml\", then listed and loaded")
    {
        r.click (r.combo ("noteStep").getRightButton());   // 13
        driver.answer (pressMenuPath ({ "Save as..." }));
        ChooserSeen seen;
        // The second of two queued answers. They are used in the order they were given, first for
        // the menu and then for the chooser that the menu entry opens.
        driver.answer (chooseFiles ({ folder.getChildFile ("Choir") }, "Save", &seen));
        r.clickText ("preset");
        REQUIRE (driver.runUntilAnswered());

        CHECK (seen.title == "Varnex Zorna - Save Sampling Options");
        CHECK (seen.root == folder);
        const auto saved = folder.getChildFile ("Choir.xml");
        REQUIRE (saved.existsAsFile());
        CHECK_FALSE (folder.getChildFile ("Choir").exists());
        auto xml = juce::parseXML (saved);
        REQUIRE (xml != nullptr);
        // One element for each option that a preset holds. Adding or removing a stored option
        // changes this number.
        CHECK (xml->getNumChildElements() == 21);
        CHECK (textsOf (r.page->createPresetMenu (samplingpresets::list (folder))) == juce::StringArray { "Choir", "Save as..." });
        CHECK (r.combo ("preset").getText() == "Select...");

        // Moves the step on to 14, so the 13 read after loading has to come from the file.
        r.click (r.combo ("noteStep").getRightButton());   // 14
        driver.answer (pressMenuPath ({ "Choir" }));
        r.clickText ("preset");
        REQUIRE (driver.runUntilAnswered());
        CHECK (r.page->getOptions().note_step == 13);
    }

    SECTION ("saved over a preset: asked first, and its other keys stay")
    {
        REQUIRE (folder.createDirectory());
        const auto pads = writePreset (folder.getChildFile ("Pads.xml"), { { "comment", "warm" }, { "host_note_step", "3" } });

        // Declining comes first, on purpose. It has to leave the file with its step of 3, and
        // after an accepted save that value would already have been replaced.
        for (const int answer : { 2, 1 })
        {
            INFO ("answer " << answer);
            AlertSeen question;
            driver.answer (pressMenuPath ({ "Save as..." }));
            driver.answer (chooseFiles ({ folder.getChildFile ("Pads") }, "Save"));
            driver.answer (answerAlert (answer, &question));
            r.clickText ("preset");
            REQUIRE (driver.runUntilAnswered());
            CHECK (question.title == "Varnex Zorna - Save Sampling Options");
            CHECK (question.message.contains ("Pads.xml"));

            // Opened anew in each round, so the checks read what is on disk. After the accepted
            // save the step is the page's 12 and the oversample key has appeared, while the
            // foreign "comment" key is still there.
            juce::PropertiesFile props (pads, juce::PropertiesFile::Options());
            CHECK (props.getValue ("comment") == "warm");
            CHECK (props.getIntValue ("host_note_step") == (answer == 1 ? 12 : 3));
            CHECK (props.containsKey ("host_oversample") == (answer == 1));
        }
    }

    SECTION ("a cancelled chooser writes nothing")
    {
        driver.answer (pressMenuPath ({ "Save as..." }));
        driver.answer (cancelChooser());
        r.clickText ("preset");
        REQUIRE (driver.runUntilAnswered());
        // The folder exists although this section never made it: it is created on the way to the
        // chooser, even when the chooser is then cancelled.
        CHECK (folder.isDirectory());
        CHECK (samplingpresets::list (folder).isEmpty());
    }
}

TEST_CASE ("Presets that cannot be read are refused with a message naming them and the options and settings stay as they were", "[editor][sampling][files]")
{
    // The framework's reader overflowed its stack on deep nesting and waited for
    // good on a pipe: a regression ends or hangs, so the case runs in a child.
    if (childcase::ranInChild())
        return;

    PageRig r;
    const auto folder = r.f.processor->getSamplingOptionsDirectory();
    REQUIRE (folder.createDirectory());
    ModalDriver driver;
    // Moves one option away from its default of 12. A refused preset that reset the page to its
    // defaults would otherwise go unnoticed.
    r.click (r.combo ("noteStep").getRightButton());   // 13
    const auto before = r.page->getOptions();
    REQUIRE (before.note_step == 13);
    const auto settingsBefore = r.f.processor->getSettingsFile()->getAllProperties().getDescription();

    juce::MemoryOutputStream keys;
    keys << "<?xml version=\"1.0\"?>\n<PROPERTIES>\n";

    for (int i = 0; i < 100000; ++i)
        keys << "<VALUE name=\"key" << i << "\" val=\"1\"/>\n";

    keys << "</PROPERTIES>\n";
    // A well-formed file of 100000 entries. Nothing is wrong with its syntax, so it is its size
    // that has to get it refused.
    const auto manyKeys = keys.toString();

    // Four different reasons to refuse: a closing tag is missing, the elements are nested 100000
    // deep, there are too many entries, or the name belongs to a pipe. Opening a pipe that nobody
    // writes to would block, so that one has to be recognised before it is read.
    const std::pair<const char*, std::function<void (const juce::File&)>> cases[] = {
        { "Damaged", [] (const juce::File& f) { REQUIRE (f.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"host_note_step\" val=\"3\"/>")); } },
        { "Nested", [] (const juce::File& f) { REQUIRE (f.replaceWithText (juce::String::repeatedString ("<PROPERTIES>", 100000)
                                                                               + juce::String::repeatedString ("</PROPERTIES>", 100000))); } },
        { "Keys", [&] (const juce::File& f) { REQUIRE (f.replaceWithText (manyKeys)); } },
        { "Pipe", [] (const juce::File& f) { REQUIRE (::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0); } },
    };

    for (const auto& [name, make] : cases)
    {
        INFO (name);
        const auto preset = folder.getChildFile (juce::String (name) + ".xml");
        make (preset);

        AlertSeen refusal;
        // The preset was created after the page was opened and is still found in the menu, so the
        // folder has to be read each time the menu is opened. The second answer closes the error
        // message that follows.
        driver.answer (pressMenuPath ({ name }));
        driver.answer (answerAlert (1, &refusal));
        r.clickText ("preset");
        REQUIRE (driver.runUntilAnswered());

        CHECK (refusal.title == "Varnex Zorna - Error");
        CHECK (refusal.message.contains (preset.getFullPathName()));
        CHECK (r.page->getOptions() == before);
        // Options and settings are compared separately, because loading writes to both and a
        // refusal halfway through could leave one of them changed.
        CHECK (r.f.processor->getSettingsFile()->getAllProperties().getDescription() == settingsBefore);

        // Saved over, it becomes a preset that reads back.
        driver.answer (pressMenuPath ({ "Save as..." }));
        driver.answer (chooseFiles ({ folder.getChildFile (name) }, "Save"));
        // Agrees to replace the file, since the chosen name leads to the bad preset that is
        // already there.
        driver.answer (answerAlert (1));
        r.clickText ("preset");
        REQUIRE (driver.runUntilAnswered());

        // This matters most for the pipe: the save has to put an ordinary file in its place, as
        // writing into the pipe would leave nothing that can be read back.
        REQUIRE (platform::isRegularFile (preset));
        juce::StringPairArray readBack;
        CHECK (propertiesxml::readFile (preset, readBack).wasOk());
        CHECK (readBack["host_note_step"] == "13");
        preset.deleteFile();
    }
}
