// The editor's "Sample Instrument" dialog with the fixture instrument hosted:
// not opened without an instrument, its title, message, page and buttons, Ok
// disabled for stored settings that give no zone until they are mended, Cancel
// keeping what was changed on the page, Ok logging the run's summary before the
// run, and the editor closed while the dialog or one of its menus is open.

#include "support/BackgroundWorkFixture.h"
#include "support/EditorWindowFixture.h"
#include "support/HostedPluginFixtures.h"
#include "support/MenuDriver.h"
#include "editor/sampling/ZornaHostOptionsComponent.h"
#include "host/SamplerHost.h"

using namespace guitest;
using hostedfixtures::Format;

namespace
{
    // Puts the named fixture into the instrument slot of the processor's sampler host. The time
    // limit is set before the load so that it applies to it. A load failure comes back as text in
    // `error`, and the REQUIRE then ends the test case before any dialog is tried.
    void loadFixtureInstrument (Zorna& processor, const juce::String& name = "ZornaTestSine", Format format = Format::vst3)
    {
        auto& host = processor.getSamplerHost();
        host.setScanTimeLimit (hostedfixtures::workingPluginScanLimitMs);
        juce::String error;
        host.loadHostedPlugin (host.instrumentSlot, error, hostedfixtures::plugin (name, format));
        REQUIRE (error == "");
    }

    // REQUIRE ends the test case unless exactly one page is found, so getFirst() is not
    // dereferenced on an empty list, and a second page would not go unnoticed.
    ZornaHostOptionsComponent& pageIn (juce::Component& dialog)
    {
        auto pages = findChildren<ZornaHostOptionsComponent> (dialog);
        REQUIRE (pages.size() == 1);
        return *pages.getFirst();
    }

    // Looks up a control among the page's direct children, as findChildWithID() does not search
    // deeper. An unknown id and a control of another type both give a null pointer after the cast,
    // so the same REQUIRE catches both, and the INFO line tells which id failed.
    template <class T>
    T& controlIn (juce::Component& dialog, const juce::String& id)
    {
        auto* c = dynamic_cast<T*> (pageIn (dialog).findChildWithID (id));
        INFO ("control " << id);
        REQUIRE (c != nullptr);
        return *c;
    }

    void clickControl (juce::Component& c)  { clickOnScreen (c, c.getLocalBounds().getCentre()); }

    juce::String stored (Zorna& p, const juce::String& key) { return p.getSettingsFile()->getValue (key); }
}

TEST_CASE ("Sample Instrument: nothing opens without a hosted instrument", "[editor][sampling]")
{
    EditorWindowFixture f;
    ModalDriver driver;
    driver.dismissWith (2);
    f.editor->showSampleInstrumentDialog();
    REQUIRE (driver.runUntilAnswered());
    waitfor::backgroundWindowsClosed (*f.processor);
    // The count below is read only after another 50 ms of message dispatch, so a dialog opened by
    // a posted message would still have its chance to appear.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    CHECK (driver.getNumAnswered() == 0);
}

TEST_CASE ("Sample Instrument: the page in the dialog, Cancel keeps the changed options and runs nothing", "[editor][sampling][host]")
{
    for (const float scale : { 1.0f, 1.5f })
    {
        INFO ("scale " << scale);
        EditorWindowFixture f ({}, scale);
        loadFixtureInstrument (*f.processor);
        f.processor->setLogging (true);
        LogWatch log;
        ModalDriver driver;
        AlertSeen seen;
        // Filled by the handler while the dialog exists and checked after it is gone, so these
        // hold copies and not references to its components.
        juce::Rectangle<int> pageBounds;
    juce::StringArray buttons;

        driver.answer ([&] (juce::Component& dialog)
        {
            // Called directly for what it records in `seen`. Its return value is dropped: what the
            // driver gets is this lambda's own result, the click on Cancel.
            answerAlert (0, &seen) (dialog);
            pageBounds = pageIn (dialog).getBounds();

            // Only direct children are visited, so buttons inside the page are left out. The later
            // comparison also fixes the order, Ok before Cancel.
            for (auto* child : dialog.getChildren())
                if (auto* b = dynamic_cast<juce::TextButton*> (child))
                    buttons.add (b->getButtonText());

            CHECK (buttonNamed (dialog, "Ok")->isEnabled());
            clickControl (controlIn<juce::Button> (dialog, "append"));
            clickControl (controlIn<SimpleComboboxComponent> (dialog, "veloStep").getRightButton());
            return clickAndWait (buttonNamed (dialog, "Cancel"));
        });

        f.editor->showSampleInstrumentDialog();
        REQUIRE (driver.runUntilAnswered());

        waitfor::backgroundWindowsClosed (*f.processor);

        CHECK (seen.title == "Varnex Zorna - Sample Instrument");
        CHECK (seen.message == "Sample the current preset (Quarter) of ZornaTestSine");
        CHECK (buttons == juce::StringArray { "Ok", "Cancel" });
        // The expected size goes through the editor's own scaling of 640 by 490, so the same two
        // checks serve both scales.
        CHECK (pageBounds.getWidth() == f.editor->scaleRectangle (0, 0, 640, 490).getWidth());
        CHECK (pageBounds.getHeight() == f.editor->scaleRectangle (0, 0, 640, 490).getHeight());
        CHECK (stored (*f.processor, "host_append") == "1");
        CHECK (stored (*f.processor, "host_velo_step") == "2");
        CHECK (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0);
        // The Ok test below finds this same text in its log after a run, which is what gives its
        // absence here a meaning.
        CHECK_FALSE (log.getText().contains ("Host: Sampling operation"));
    }
}

TEST_CASE ("Sample Instrument: stored settings that give no zone cannot be confirmed until mended, Ok logs the run", "[editor][sampling][host]")
{
    EditorWindowFixture f ([] (TemporaryDataFolder& d)
    {
        d.writeSettings ({ { "host_note_min", "11" }, { "host_note_max", "10" }, { "host_note_step", "1" } });
    });
    loadFixtureInstrument (*f.processor);
    f.processor->setLogging (true);
    LogWatch log;
    ModalDriver driver;
    // Both flags start with the failing value, so the checks at the end also fail if the handler
    // never reaches the steps that set them.
    bool okAtFirst = true, okAfterReturn = true;
    juce::String summaryAtFirst;

    // The key posts the button's click, which asks whether the button is enabled only
    // when it arrives: the settings are mended once a message posted after it has
    // run, so the click met the settings that give no zone.
    const auto keyHandled = std::make_shared<bool> (false);

    // The handler is called again as long as it returns notYet, and `step` lives in the lambda
    // between calls: 0 tries to confirm, 1 mends the settings, 2 clicks Ok. `keyHandled` is
    // captured by value because the posted message shares it.
    driver.answer ([&, keyHandled, step = 0] (juce::Component& dialog) mutable
    {
        auto* ok = buttonNamed (dialog, "Ok");
        REQUIRE (ok != nullptr);

        if (step == 0)
        {
            okAtFirst = ok->isEnabled();
            summaryAtFirst = pageIn (dialog).getSummaryText();
            clickControl (*ok);
            dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            juce::MessageManager::callAsync ([keyHandled] { *keyHandled = true; });
        }
        else if (step == 1)
        {
            if (! *keyHandled)
                return ModalDriver::notYet;

            // True if Ok became enabled or the dialog stopped being modal, so the later
            // CHECK_FALSE needs both a disabled button and a dialog still open.
            okAfterReturn = ok->isEnabled() || ! dialog.isCurrentlyModal();
            auto& noteMin = controlIn<SimpleComboboxComponent> (dialog, "noteMin");
            // Two clicks take the stored minimum from 11 to 9, below the maximum of 10.
            clickControl (noteMin.getLeftButton());
            clickControl (noteMin.getLeftButton());
        }
        else
        {
            return clickAndWait (ok);
        }

        // Reached only when step 0 or 1 has done its work; the early return above leaves `step` at
        // 1, so that step is tried again.
        ++step;
        return ModalDriver::notYet;
    });

    // Ok runs the sampling, which closes with its summary.
    f.processor->setUndoEnabled (true);
    AlertSeen summary;
    // Queued behind the dialog's handler, so it answers the next modal window, the summary.
    driver.answer (answerAlert (1, &summary));

    f.editor->showSampleInstrumentDialog();
    REQUIRE (driver.runUntilAnswered());

    waitfor::backgroundWindowsClosed (*f.processor);

    CHECK (summary.title == "Zorna - Sampler Host");
    CHECK (summary.message.startsWith ("Recorded 1 zone into program 1"));
    CHECK_FALSE (okAtFirst);
    CHECK (summaryAtFirst == "Invalid Key Range/Step Settings");
    CHECK_FALSE (okAfterReturn);
    CHECK (stored (*f.processor, "host_note_min") == "9");
    // Polled while messages are pumped, as the log text may arrive later than the summary window.
    CHECK (EditorWindowFixture::pumpUntil ([&] { return log.getText().contains ("Zorna> Host: Sampling operation will take "); }));
    CHECK (log.getText().contains ("MB for 1 sample"));
}

TEST_CASE ("Sample Instrument: closing the editor while the dialog or a page menu is open ends it, and nothing runs", "[editor][sampling][host][lifecycle]")
{
    for (const bool inMenu : { false, true })
    {
        INFO ((inMenu ? "menu open" : "dialog open"));
        EditorWindowFixture f;
        loadFixtureInstrument (*f.processor);
        f.processor->setLogging (true);
        LogWatch log;
        ModalDriver driver;

        // With this extra handler queued first, the click opens the menu over the dialog, and the
        // next handler meets the menu. Without it, the next handler meets the dialog itself.
        if (inMenu)
            driver.answer ([&] (juce::Component& dialog)
            {
                clickControl (controlIn<SimpleComboboxComponent> (dialog, "normalize").getTextButton());
                return ModalDriver::closesItself;
            });

        driver.answer ([&] (juce::Component&)
        {
            // Closes the editor from inside the modal handler, so the handler touches no component
            // afterwards.
            f.closeEditor();
            return ModalDriver::closesItself;
        });

        f.editor->showSampleInstrumentDialog();
        REQUIRE (driver.runUntilAnswered());
        waitfor::backgroundWindowsClosed (*f.processor);
        // Only the editor is gone; the processor stays, so its settings can still be read below.
        CHECK (f.editor == nullptr);
        CHECK (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0);
        CHECK (stored (*f.processor, "host_normalize_mode") == "");
        CHECK_FALSE (log.getText().contains ("Host: Sampling operation"));
        // A new editor is opened on the same processor after the forced close, so each pass ends
        // with the fixture holding an editor again.
        f.openEditor();
    }
}
