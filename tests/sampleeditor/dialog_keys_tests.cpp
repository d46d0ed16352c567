// The editor's and the sample editor's dialogs in real windows under a window
// manager, with the mouse and keys of the X server (xdotool), as a musician uses
// them: a rename's box takes the typed name, its text is drawn in the theme's
// colours, the editor's keys work at once after a dialog (docked and in its own
// window), and Escape or Return inside a dialog's controls never runs its edit.

#include "support/EditorWindowFixture.h"
#include "support/SampleEditorCommandFixture.h"
#include "support/WindowManager.h"
#include "support/XWindowState.h"
#include "sampleeditor/dialogs/SampleEditDialogs.h"
#include "widgets/focus/FocusWhenShown.h"
#include "widgets/combos/SampleRateComboBox.h"

using namespace guitest;

namespace
{
    void keys (const juce::String& combination)   { xdotool ({ "key", combination }); }

    /** Moves the X pointer to a point of a showing component and clicks there. */
    void clickOn (juce::Component& c, juce::Point<int> local)
    {
        const auto p = c.localPointToGlobal (local);
        xdotool ({ "mousemove", juce::String (p.x), juce::String (p.y) });
        xdotool ({ "click", "1" });
    }

    bool pumpUntil (const std::function<bool()>& condition, int limitMs = 30000)  { return EditorWindowFixture::pumpUntil (condition, limitMs); }

    juce::AlertWindow* alertOnTop()
    {
        auto* manager = juce::ModalComponentManager::getInstance();
        return manager->getNumModalComponents() > 0 ? dynamic_cast<juce::AlertWindow*> (manager->getModalComponent (0)) : nullptr;
    }

    int numModal()  { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

    /** What the server told of a dialog's window as it closed: the keys must have
        left it before it went. A window manager hands the focus of a window that
        goes while it has it to a window of its own choosing, on a loaded machine
        long after the editor took the keys back, and the keys typed in between go
        nowhere. */
    juce::String keysLeftBeforeItWent (xwindowstate::FocusAndUnmap& dialogWindow)
    {
        pumpUntil ([&] { return dialogWindow.heard().contains ("unmapped"); });
        return dialogWindow.heard().joinIntoString (", ");
    }

    /** True once an alert shows and holds the keys, also at the X server: only then
        do the keys typed next reach it. */
    bool alertTakesKeys()
    {
        return pumpUntil ([]
        {
            auto* alert = alertOnTop();
            return alert != nullptr && alert->isShowing() && alert->hasKeyboardFocus (true)
                && alert->getPeer() != nullptr && alert->getPeer()->isFocused();
        });
    }

    /** The file browser of the chooser a key opened, once it shows. */
    juce::FileBrowserComponent& openChooser (const juce::String& shortcut)
    {
        keys (shortcut);
        auto browser = [] { auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
                            return modal != nullptr ? findChildren<juce::FileBrowserComponent> (*modal).getFirst() : nullptr; };
        REQUIRE (pumpUntil ([&] { return numModal() == 1 && browser() != nullptr; }));
        return *browser();
    }

    /** The browser's file box once it holds the keys, also in the window the X server
        gives them to; null when it never does. */
    juce::TextEditor* focusedFileBox (juce::FileBrowserComponent& browser)
    {
        pumpUntil ([&] { auto* focused = juce::Component::getCurrentlyFocusedComponent();
                         return dynamic_cast<juce::TextEditor*> (focused) != nullptr && browser.isParentOf (focused)
                             && focused->getPeer() != nullptr && focused->getPeer()->isFocused(); });
        auto* focused = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
        return focused != nullptr && browser.isParentOf (focused) ? focused : nullptr;
    }

    /** Pixels of the box's inside that stand out from its background: none when its
        text is drawn in the background's colour. */
    int inkOf (juce::TextEditor& box)
    {
        const auto picture = paint (box);
        const auto background = box.findColour (juce::TextEditor::backgroundColourId);
        const auto inside = box.getLocalBounds().reduced (4);
        return inside.getWidth() * inside.getHeight() - countPixels (picture, inside, background, 60);
    }

    int numUndoSteps (Zorna& p)  { return p.getUndoManager().getUndoDescriptions().size(); }

    /** True once the focus is back inside the component, both in the framework and
        at the X server (its window is the one keys are typed into), without a click. */
    bool keysComeBackTo (juce::Component& c)
    {
        return pumpUntil ([&]
        {
            auto* peer = c.getPeer();
            return c.hasKeyboardFocus (true) && peer != nullptr && peer->isFocused();
        });
    }

    /** An editor in a window of its own under a window manager, to be given the
        keyboard focus by a click as a person gives it. */
    struct FocusedEditor
    {
        WindowManager wm;
        EditorWindowFixture f;
        std::unique_ptr<DesktopWindow> window;

        /** Shows the editor and clicks into it. */
        void show()
        {
            REQUIRE (wm.isRunning());
            window = std::make_unique<DesktopWindow> (*f.editor);
            REQUIRE (pumpUntil ([&] { return f.editor->isShowing(); }));
            clickOn (*f.editor, quietPointOf (*f.editor));
            REQUIRE (pumpUntil ([&] { return f.editor->hasKeyboardFocus (true) && f.editor->getPeer()->isFocused(); }));
        }
    };
}

TEST_CASE ("Rename dialogs show the name readably, take the typed name, and the editor's keys work at once after them", "[editor][dialogs][keys][gui]")
{
    if (! canDriveDisplay())
    {
        WARN ("no display or xdotool: the keys are not typed");
        return;
    }

    FocusedEditor shown;
    auto& f = shown.f;
    f.addSoundingZones (2);
    auto& p = *f.processor;
    p.renameProgram (0, "Strings");
    shown.show();

    const struct { const char* keys; const char* title; const char* shown; const char* typed; std::function<juce::String()> name; } cases[] = {
        { "ctrl+shift+r", "Varnex Zorna - Rename Program", "Strings", "Pads", [&] { return p.getProgramName (0); } },
        { "ctrl+r", "Varnex Zorna - Rename Zones", "", "Kick", [&] { return juce::String (p.getProgramRecord (0)->get_zone (p.getCurrentZone())->name); } },
    };

    for (const auto& c : cases)
    {
        INFO (c.title);
        keys (c.keys);
        REQUIRE (pumpUntil ([&] { return alertOnTop() != nullptr && alertOnTop()->isShowing(); }));
        auto& alert = *alertOnTop();
        CHECK (alert.getName() == c.title);
        auto* box = alert.getTextEditor ("name");
        REQUIRE (box != nullptr);

        // The box has the focus with the whole name selected: typing replaces it.
        CHECK (pumpUntil ([&] { return box->hasKeyboardFocus (false) && alert.getPeer() != nullptr && alert.getPeer()->isFocused(); }));
        CHECK (box->getText() == c.shown);
        CHECK (box->getHighlightedRegion() == juce::Range<int> (0, box->getTotalNumChars()));

        if (box->getTotalNumChars() > 0)
        {
            // Unselected, the name is drawn in the theme's text colour, not the box's.
            keys ("End");
            REQUIRE (pumpUntil ([&] { return box->getHighlightedRegion().isEmpty(); }));
            CHECK (inkOf (*box) > 20);
            keys ("ctrl+a");
            REQUIRE (pumpUntil ([&] { return box->getHighlightedRegion().getLength() == box->getTotalNumChars(); }));
        }

        xdotool ({ "type", c.typed });
        keys ("Return");
        CHECK (pumpUntil ([&] { return c.name() == c.typed && numModal() == 0; }));
        CHECK (keysComeBackTo (*f.editor));
        INFO ("focused: " << (juce::Component::getCurrentlyFocusedComponent() != nullptr ? juce::Component::getCurrentlyFocusedComponent()->getName() + " " + typeid (*juce::Component::getCurrentlyFocusedComponent()).name() : juce::String ("none")));

        // The next shortcut works without a click: a new zone, then back to the first.
        const int zones = p.getProgramRecord (0)->get_num_zones();
        keys ("ctrl+n");
        CHECK (pumpUntil ([&] { return p.getProgramRecord (0)->get_num_zones() == zones + 1; }));
        keys ("ctrl+Left");
        CHECK (pumpUntil ([&] { return p.getCurrentZone() == zones - 1; }));
        p.setCurrentZone (0);
    }
}

TEST_CASE ("After a confirmed question the editor's keys work at once", "[editor][dialogs][keys][gui]")
{
    if (! canDriveDisplay())
    {
        WARN ("no display or xdotool: the keys are not typed");
        return;
    }

    FocusedEditor shown;
    auto& f = shown.f;
    f.addSoundingZones (3);
    auto& p = *f.processor;
    shown.show();

    auto zones = [&] { return p.getProgramRecord (0)->get_num_zones(); };

    const struct { const char* keys; int zonesAfter; } cases[] = { { "ctrl+h", 4 }, { "ctrl+k", 3 } };

    for (const auto& c : cases)
    {
        INFO (c.keys);
        keys (c.keys);
        REQUIRE (alertTakesKeys());
        xwindowstate::FocusAndUnmap dialogWindow (xWindowOf (*alertOnTop()->getPeer()));
        keys ("Return");
        CHECK (pumpUntil ([&] { return zones() == c.zonesAfter && numModal() == 0; }));
        const auto heard = keysLeftBeforeItWent (dialogWindow);
        INFO ("the dialog's window: " << heard);
        CHECK (heard.startsWith ("focus out, unmapped"));
        REQUIRE (keysComeBackTo (*f.editor));

        keys ("ctrl+n");
        CHECK (pumpUntil ([&] { return zones() == c.zonesAfter + 1; }));
        p.deleteZone (0, zones() - 1);
    }
}

TEST_CASE ("An editor embedded in a host's window gets the keys back after a question, also when the window manager hands the focus to the host's window late", "[editor][dialogs][focus][keys][gui]")
{
    if (! canDriveDisplay())
    {
        WARN ("no display or xdotool: the keys are not typed");
        return;
    }

    WindowManager wm;
    REQUIRE (wm.isRunning());
    EditorWindowFixture f;
    f.addSoundingZones (3);
    auto& p = *f.processor;
    auto& editor = *f.editor;
    auto zones = [&] { return p.getProgramRecord (0)->get_num_zones(); };

    // As a host embeds it: the editor's window inside a managed window of the host's.
    juce::Component host;
    host.setBounds (60, 60, editor.getWidth(), editor.getHeight());
    host.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    host.setVisible (true);
    REQUIRE (host.getPeer() != nullptr);
    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (0, host.getPeer()->getNativeHandle());
    editor.setVisible (true);
    REQUIRE (pumpUntil ([&] { return host.isShowing() && editor.isShowing() && xwindowstate::isViewable (xWindowOf (*host.getPeer())); }));

    // Where the server has the editor's window: the window manager places the host's
    // window before it shows it, and the framework may hear of that later.
    const auto editorOrigin = xwindowstate::windowOrigin (xWindowOf (*editor.getPeer()));
    REQUIRE (editorOrigin.has_value());
    const auto quiet = *editorOrigin + quietPointOf (editor);
    xdotool ({ "mousemove", juce::String (quiet.x), juce::String (quiet.y), "click", "1" });
    REQUIRE (keysComeBackTo (editor));

    keys ("ctrl+k");
    REQUIRE (alertTakesKeys());
    keys ("Return");
    REQUIRE (pumpUntil ([&] { return zones() == 2 && numModal() == 0; }));
    REQUIRE (keysComeBackTo (editor));

    // A window manager on a loaded machine that gives the closed dialog's focus to
    // the host's window after the editor had taken it back.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    xwindowstate::giveFocus (xWindowOf (*host.getPeer()));

    // The editor's window asks the server whether it holds the focus.
    CHECK (keysComeBackTo (editor));
    keys ("ctrl+n");
    CHECK (pumpUntil ([&] { return zones() == 3; }));

    // A click into another window once the editor had the keys back is the
    // musician's choice: the focus stays there.
    juce::Component other;
    other.setBounds (60, editor.getHeight() + 160, 300, 200);
    other.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    other.setVisible (true);
    const auto otherWindow = xWindowOf (*other.getPeer());
    REQUIRE (pumpUntil ([&] { return xwindowstate::isViewable (otherWindow); }));

    keys ("ctrl+k");
    REQUIRE (alertTakesKeys());
    keys ("Escape");
    REQUIRE (pumpUntil ([&] { return numModal() == 0; }));
    REQUIRE (keysComeBackTo (editor));
    // A person's click comes a moment after the editor has the keys again.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    const auto otherOrigin = xwindowstate::windowOrigin (otherWindow);
    REQUIRE (otherOrigin.has_value());
    xdotool ({ "mousemove", juce::String (otherOrigin->x + 150), juce::String (otherOrigin->y + 100), "click", "1" });
    CHECK (pumpUntil ([&] { return xwindowstate::focusWindow() == otherWindow; }));
    CHECK (pumpUntil ([] { return focuswhenshown::numWatching() == 0; }));
    CHECK (xwindowstate::focusWindow() == otherWindow);

    editor.removeFromDesktop();
}

TEST_CASE ("The focus given to and back from a dialog is watched no longer than the editor lives", "[editor][dialogs][focus][keys][gui]")
{
    if (! canDriveDisplay())
    {
        WARN ("no display or xdotool: the keys are not typed");
        return;
    }

    // A host may close the editor at any moment, and unload the plug-in after it:
    // nothing may stay behind to give the focus to what has gone.
    const struct { const char* when; bool answered; } cases[] = {
        { "while the question is open", false },
        { "just after the question was answered", true },
    };

    for (const auto& c : cases)
    {
        INFO ("the editor closes " << c.when);
        FocusedEditor shown;
        shown.f.addSoundingZones (3);
        shown.show();

        keys ("ctrl+k");
        REQUIRE (pumpUntil ([&] { return alertOnTop() != nullptr && alertOnTop()->isShowing() && alertOnTop()->getPeer() != nullptr
                                         && alertOnTop()->getPeer()->isFocused(); }));

        if (c.answered)
        {
            keys ("Return");
            REQUIRE (pumpUntil ([&] { return numModal() == 0; }));
            // The focus is still being given back: the window manager may yet move it.
            REQUIRE (focuswhenshown::numWatching() > 0);
        }

        shown.window.reset();
        shown.f.closeEditor();
        CHECK (focuswhenshown::numWatching() == 0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    // Left alone, the watch ends by itself once the editor has the focus back.
    FocusedEditor shown;
    shown.f.addSoundingZones (3);
    shown.show();
    keys ("ctrl+k");
    REQUIRE (alertTakesKeys());
    keys ("Return");
    REQUIRE (pumpUntil ([&] { return numModal() == 0; }));
    CHECK (keysComeBackTo (*shown.f.editor));
    CHECK (pumpUntil ([] { return focuswhenshown::numWatching() == 0; }));
}

TEST_CASE ("After a confirmed sample-edit dialog undo and redo work at once, docked and in its own window", "[sampleeditor][dialogs][keys][gui]")
{
    if (! canDriveDisplay())
    {
        WARN ("no display or xdotool: the keys are not typed");
        return;
    }

    WindowManager wm;
    REQUIRE (wm.isRunning());

    for (const bool inWindow : { false, true })
    {
        INFO ((inWindow ? "in its own window" : "docked"));
        SampleEditorCommandRig rig (CommandCase::stereoSelection, inWindow);
        auto& p = rig.processor();
        auto& list = rig.content().getZoneList();
        REQUIRE (pumpUntil ([&] { return list.isShowing(); }));

        // A click into the sample editor, on the current zone's row.
        clickOn (list, list.getRowPosition (0, true).getCentre());
        REQUIRE (pumpUntil ([&] { return rig.content().hasKeyboardFocus (true) && rig.content().getPeer()->isFocused(); }));

        for (int round = 0; round < 3; ++round)
        {
            INFO ("round " << round);
            const int steps = numUndoSteps (p);
            keys ("ctrl+dollar");
            REQUIRE (alertTakesKeys());
            CHECK (alertOnTop()->getName() == "Varnex Zorna - Fade Out");
            keys ("Return");
            REQUIRE (pumpUntil ([&] { return numUndoSteps (p) == steps + 1 && numModal() == 0; }));

            // The focus comes back by itself (no click), in the window the X server
            // gives the keys to, before the next key is typed.
            REQUIRE (keysComeBackTo (rig.content()));
            keys ("ctrl+z");
            CHECK (pumpUntil ([&] { return numUndoSteps (p) == steps; }));
            keys ("ctrl+shift+z");
            CHECK (pumpUntil ([&] { return numUndoSteps (p) == steps + 1; }));
        }
    }
}

TEST_CASE ("Escape or Return inside a sample-edit dialog's controls never runs its edit", "[sampleeditor][dialogs][keys][gui]")
{
    if (! canDriveDisplay())
    {
        WARN ("no display or xdotool: the keys are not typed");
        return;
    }

    WindowManager wm;
    REQUIRE (wm.isRunning());

    const struct { const char* name; std::function<void (ZornaEditor&)> open; const char* control; } dialogs[] = {
        { "resample",       [] (ZornaEditor& e) { sampleeditdialogs::showResample (e, 0, 0); }, "newSampleRate" },
        { "insert silence", [] (ZornaEditor& e) { sampleeditdialogs::showInsertSilence (e, 0, 0); }, "silenceSeconds" },
        { "fade in",        [] (ZornaEditor& e) { sampleeditdialogs::showFade (e, 0, 0, true); }, "fadeShape" },
    };

    for (const auto& dialog : dialogs)
    {
        INFO (dialog.name);
        SampleEditorCommandRig rig (CommandCase::monoZone);
        auto& p = rig.processor();
        p.getUndoManager().clearUndoHistory();
        auto& zone = rig.program().get_zone_unchecked (0);
        const int rate = zone.sample_rate, frames = zone.num_samples;

        dialog.open (*rig.f.editor);
        REQUIRE (alertTakesKeys());
        auto& alert = *alertOnTop();
        auto* control = alert.findChildWithID (dialog.control);
        REQUIRE (control != nullptr);

        // The window manager may still move the new window: click where it stays.
        for (auto placed = alert.getScreenPosition(), last = juce::Point<int> (-1, -1); placed != last; placed = alert.getScreenPosition())
        {
            last = placed;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
        }

        if (auto* rates = dynamic_cast<SampleRateComboBox*> (control))
        {
            // The list opened with Return on the box's text, closed with Escape.
            for (int i = 0; i < 8 && ! rates->getTextButton().hasKeyboardFocus (false); ++i)
            {
                keys ("Tab");
                ModalDriver::pump();
            }

            REQUIRE (rates->getTextButton().hasKeyboardFocus (false));
            keys ("Return");
            REQUIRE (pumpUntil ([&] { return numModal() == 2; }));
            keys ("Escape");
            CHECK (pumpUntil ([&] { return numModal() == 1; }));
            // Another key to the dialog: the Return that opened the list is not its OK.
            keys ("shift");
            pumpUntil ([&] { return numModal() == 0; }, 5000);
            CHECK (alertOnTop() == &alert);
        }
        else
        {
            // Return on a control that takes the keys (after a click into it) runs nothing.
            clickOn (*control, { 4, control->getHeight() / 2 });
            ModalDriver::pump();
        }

        // The first Escape may close a text box inside; the dialog closes by the next.
        for (int i = 0; i < 3 && numModal() > 0; ++i)
        {
            keys ("Escape");
            pumpUntil ([&] { return numModal() == 0; }, 5000);
        }

        CHECK (numModal() == 0);
        CHECK (zone.sample_rate == rate);
        CHECK (zone.num_samples == frames);
        CHECK_FALSE (p.getUndoManager().canUndo());
    }
}

TEST_CASE ("A save dialog's file box has the focus when it opens: a typed name and Return save under that name", "[editor][dialogs][keys][gui]")
{
    if (! canDriveDisplay())
    {
        WARN ("no display or xdotool: the keys are not typed");
        return;
    }

    FocusedEditor shown;
    auto& f = shown.f;
    f.addSoundingZones (1);
    auto& p = *f.processor;
    shown.show();

    // "Save Program As...": the chooser starts in the data folder.
    const auto target = p.getDataDirectory().getChildFile ("typed.mqr");
    auto& browser = openChooser ("ctrl+shift+s");
    REQUIRE (browser.getRoot() == p.getDataDirectory());
    // The box takes the focus by itself, in the window the X server gives the keys to.
    juce::Component::SafePointer<juce::TextEditor> box (focusedFileBox (browser));
    CHECK (box != nullptr);

    // As a person does, Return only once the box shows the typed name.
    xdotool ({ "type", "typed.mqr" });
    CHECK (pumpUntil ([&] { return box != nullptr && box->getText() == "typed.mqr"; }));
    INFO ("the file box holds \"" << (box != nullptr ? box->getText() : juce::String ("(gone)")) << "\"");
    keys ("Return");

    // The save itself may show its progress window on a loaded machine.
    CHECK (pumpUntil ([&] { return target.existsAsFile() && numModal() == 0; }));
}

TEST_CASE ("Escape in a save dialog's file box closes it as Cancel does, and the editor's keys work at once after it", "[editor][dialogs][chooser][keys][gui]")
{
    if (! canDriveDisplay())
    {
        WARN ("no display or xdotool: the keys are not typed");
        return;
    }

    // "Save Program As..." and "Export Program to 16bit SFZ...".
    const char* const shortcuts[] = { "ctrl+shift+s", "ctrl+shift+o" };
    FocusedEditor shown;
    shown.f.addSoundingZones (1);
    shown.show();
    auto zones = [&] { return shown.f.processor->getProgramRecord (0)->get_num_zones(); };

    for (const auto* shortcut : shortcuts)
    {
        INFO (shortcut);
        auto& browser = openChooser (shortcut);
        const auto folder = browser.getRoot();
        juce::Component::SafePointer<juce::TextEditor> box (focusedFileBox (browser));
        REQUIRE (box != nullptr);
        xdotool ({ "type", "kept" });
        REQUIRE (pumpUntil ([&] { return box != nullptr && box->getText() == "kept"; }));

        xwindowstate::FocusAndUnmap dialogWindow (xWindowOf (*browser.getTopLevelComponent()->getPeer()));
        keys ("Escape");
        CHECK (pumpUntil ([&] { return numModal() == 0; }));
        const auto heard = keysLeftBeforeItWent (dialogWindow);
        INFO ("the dialog's window: " << heard);
        CHECK (heard.startsWith ("focus out, unmapped"));
        CHECK (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "kept*").isEmpty());

        // The keys that follow go to the editor again: a new zone.
        REQUIRE (keysComeBackTo (*shown.f.editor));
        const int before = zones();
        keys ("ctrl+n");
        CHECK (pumpUntil ([&] { return zones() == before + 1; }));
    }
}
