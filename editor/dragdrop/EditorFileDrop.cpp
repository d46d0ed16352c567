/*
 * Lets files be dropped on the editor and loads them as a bank, as programs or as samples. While a
 * drag hovers, the kinds of its files decide whether it is accepted, and a flag turns a frame on;
 * at the drop the files are sorted again and one of four routes is taken. A route puts its work
 * into a callback for askIf, which runs it at once or after the user's OK. The editor, and this
 * handler with it, may go while a question or load is pending, so those callbacks hold a weak
 * pointer to the editor and copied values, not this object.
 */
#include "editor/dragdrop/EditorFileDrop.h"
#include "editor/dragdrop/WindowSystemEvents.h"
#include "editor/dialogs/EditorAlerts.h"
#include "editor/ZornaEditor.h"
#include "processor/Zorna.h"
#include "engine/log/ActivityLog.h"
#include "widgets/lookandfeel/ThemeColours.h"

namespace
{
    struct SortedFiles
    {
        juce::Array<juce::File> banks, programs, samples;
    };

    // The drag test and the drop both sort through here, so they judge the files by the same
    // rules.
    SortedFiles sortFiles (Zorna& processor, const juce::StringArray& files)
    {
        SortedFiles sorted;
        processor.sortFilesByKind (files, sorted.banks, sorted.programs, sorted.samples);
        return sorted;
    }

    /** Shows a load's error. Reaches only the processor: the editor (and with it
        this handler) may be gone after any modal call. */
    void showError (juce::Component::SafePointer<ZornaEditor>& editor, const juce::String& error)
    {
        if (editor != nullptr && error.isNotEmpty())
            editoralerts::showError (*editor, error);
    }

    /** Loads the dropped programs one after the other, each once the last has ended. */
    void loadProgramsFrom (juce::Component::SafePointer<ZornaEditor> editor, juce::Array<juce::File> programs,
                           int first, int k, int count)
    {
        // Ends the chain when the editor has closed: the programs not yet started are not loaded.
        if (editor == nullptr)
            return;

        // With first 5 and count 3 the slots 5, 6 and 7 are loaded for k = 0, 1 and 2; k = 3 ends
        // the chain with a single repaint.
        if (k >= count)
        {
            editor->repaint();
            return;
        }

        // The callback owns copies of the list and the counters, since the caller has returned by
        // the time a load ends. A failed file is reported and the chain still goes on to the next
        // slot.
        editor->getProcessor().loadProgramFile (first + k, programs[k], [editor, programs, first, k, count] (const juce::String& error) mutable
        {
            showError (editor, error);
            loadProgramsFrom (editor, programs, first, k + 1, count);
        });
    }
}

EditorFileDrop::EditorFileDrop (ZornaEditor& e)
    : editor (e),
      queuedEventsCheck (&e, []
      {
          // Asks for a dispatch only when events are waiting.
          if (windowsystemevents::areEventsQueued())
              windowsystemevents::dispatchQueuedEventsSoon();
      })
{
}

bool EditorFileDrop::isInterestedInFileDrag (const juce::StringArray& files) const
{
    const auto sorted = sortFiles (editor.getProcessor(), files);
    const int banks = sorted.banks.size(), programs = sorted.programs.size(), samples = sorted.samples.size();

    // Programs and samples together are refused, as are two banks on their own.
    return (banks == 1 && programs == 0 && samples == 0)
        || (programs > 0 && samples == 0)
        || (samples > 0 && programs == 0);
}

void EditorFileDrop::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    logLine ("Editor: Enter drag of " + juce::String (files.size()) + " files in the editor at "
             + juce::String (x) + " " + juce::String (y) + "...");
    setDragOver (true);
}

void EditorFileDrop::fileDragMove (const juce::StringArray& files, int x, int y)
{
    logLine ("Editor: Move drag of " + juce::String (files.size()) + " files in the editor at "
             + juce::String (x) + " " + juce::String (y) + "...");
    editor.repaint();
}

void EditorFileDrop::fileDragExit (const juce::StringArray& files)
{
    logLine ("Editor: Exit drag of " + juce::String (files.size()) + " files in the editor...");
    setDragOver (false);
}

void EditorFileDrop::setDragOver (bool over)
{
    dragOver = over;
    editor.repaint();
}

// Draws only between a drag's entry and its exit or drop; setDragOver repaints at both changes so
// that the frame appears and vanishes.
void EditorFileDrop::paintFrame (juce::Graphics& g, juce::Rectangle<int> bounds) const
{
    if (! dragOver)
        return;

    // 127 of 255 is about half opaque. The cast picks the 8-bit overload of withAlpha; a plain int
    // would fit the float one equally well.
    g.setColour (editor.findColour (themecolours::backgroundDivider).withAlpha ((juce::uint8) 127));
    g.drawRect (bounds, frameWidth);
}

//==============================================================================
void EditorFileDrop::filesDropped (const juce::StringArray& files, int, int)
{
    logLine ("Editor: Dropped " + juce::String (files.size()) + " files in the editor...");
    // Clears the frame before a question can open over the editor.
    setDragOver (false);

    const auto sorted = sortFiles (editor.getProcessor(), files);

    // The first match wins: exactly one bank is loaded before programs are considered, and
    // programs before samples.
    if (sorted.banks.size() == 1)
        dropBank (sorted.banks.getFirst());
    else if (! sorted.programs.isEmpty())
        dropPrograms (sorted.programs);
    else if (sorted.samples.size() == 1)
        dropSample (sorted.samples.getFirst());
    else if (sorted.samples.size() > 1)
        dropSamples (sorted.samples);
}

void EditorFileDrop::dropBank (const juce::File& bank)
{
    juce::Component::SafePointer<ZornaEditor> alive (&editor);

    // Without undo nothing could bring the old bank back: ask first, Cancel by default.
    askIf (! editor.getProcessor().isUndoEnabled(), "Replace the current bank?", true, [alive, bank]() mutable
    {
        if (alive == nullptr)
            return;

        // Runs its callback once the load has ended, by when the editor may have closed; hence the
        // null tests there.
        alive->getProcessor().loadBankFile (bank, [alive] (const juce::String& error) mutable
        {
            showError (alive, error);

            if (alive != nullptr)
                alive->repaint();
        });
    });
}

void EditorFileDrop::dropPrograms (const juce::Array<juce::File>& programs)
{
    juce::Component::SafePointer<ZornaEditor> alive (&editor);
    auto& processor = editor.getProcessor();
    const int first = processor.getCurrentProgram();
    // Limits the files to the slots from the current program to the last. With 16 programs and the
    // current one at 14, five files give a count of 2: slots 14 and 15 are filled and the other
    // three files are left out.
    const int count = juce::jmin (programs.size(), processor.getNumPrograms() - first);

    if (count <= 0)
        return;

    // One target slot with zones is enough to ask; a slot without a record counts as empty.
    bool anyZones = false;

    for (int slot = first; slot < first + count; ++slot)
        if (auto* record = processor.getProgramRecord (slot))
            anyZones = anyZones || record->get_num_zones() > 0;

    // Asked even when undo is on, unlike the bank's question; undo being off only makes Cancel the
    // default.
    askIf (anyZones, TRANS ("Replace current program/s ?"), ! processor.isUndoEnabled(), [alive, first, count, programs]() mutable
    {
        loadProgramsFrom (alive, programs, first, 0, count);
    });
}

void EditorFileDrop::dropSample (const juce::File& sample)
{
    juce::Component::SafePointer<ZornaEditor> alive (&editor);
    auto& processor = editor.getProcessor();
    // The program is fixed at the drop, so a change of program during the question does not
    // redirect the sample. The zone is read only after the answer.
    const int program = processor.getCurrentProgram();
    const auto* current = processor.getProgramRecord (program);

    askIf (current != nullptr && current->get_num_zones() > 0, TRANS ("Replace current sample ?"), ! processor.isUndoEnabled(),
           [alive, program, sample]() mutable
    {
        if (alive == nullptr)
            return;

        // The question may have let other edits run: look the zone up again.
        auto& p = alive->getProcessor();
        auto* record = p.getProgramRecord (program);
        const int zone = p.getCurrentZone();

        if (record == nullptr)
            return;

        // Replaces the sample of the current zone when there is one; otherwise, as in an empty
        // program, the sample is appended.
        const auto error = record->get_zone (zone) != nullptr ? p.loadSample (program, zone, sample.getFullPathName())
                                                              : p.appendSample (program, sample.getFullPathName());
        showError (alive, error);

        if (alive != nullptr)
            alive->repaint();
    });
}

void EditorFileDrop::dropSamples (const juce::Array<juce::File>& samples)
{
    juce::Component::SafePointer<ZornaEditor> alive (&editor);
    auto& processor = editor.getProcessor();
    const int program = processor.getCurrentProgram();
    // Read at the drop, before a dialog can open. Shift skips the replace question, but the
    // drum-spread question still follows.
    const bool shift = juce::ModifierKeys::getCurrentModifiers().isShiftDown();
    const auto* current = processor.getProgramRecord (program);

    askIf (current != nullptr && current->get_num_zones() > 0 && ! shift, TRANS ("Replace current samples ?"),
           ! processor.isUndoEnabled(), [alive, program, samples]
    {
        if (alive == nullptr)
            return;

        alive->showDrumSpreadDialog ([alive, program, samples] (bool spread, int startKey) mutable
        {
            if (alive == nullptr)
                return;

            // The drum-spread dialog answers on Cancel too, with spread false: the samples are
            // then still added, with -1 in place of a start note.
            showError (alive, alive->getProcessor().appendSamples (program, samples, spread, spread ? startKey : -1));

            if (alive != nullptr)
                alive->repaint();
        });
    });
}

//==============================================================================
void EditorFileDrop::askIf (bool needed, const juce::String& message, bool cancelByDefault, std::function<void()> then) const
{
    // Without a question the action runs before askIf returns; with one it runs after the caller
    // has finished. It must therefore not refer to the caller's locals.
    if (! needed)
    {
        then();
        return;
    }

    auto alert = editoralerts::makeWindow (editor, "Varnex Zorna", message);

    // Here Return and Escape both cancel and OK has no key of its own, so a hasty Return replaces
    // nothing.
    if (cancelByDefault)
    {
        alert->addButton ("OK", 1);
        alert->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    }
    else
    {
        alert->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
        alert->addButton ("Cancel", 2, juce::KeyPress (juce::KeyPress::escapeKey));
    }

    editoralerts::run (editor, std::move (alert), [then = std::move (then)] (int result)
    {
        // Cancel gives 0 or 2 depending on the branch above; testing for 1 covers both, and the
        // action is dropped.
        if (result == 1)
            then();
    });
}
