#include "editor/dragdrop/EditorFileDrop.h"
#include "editor/dragdrop/WindowSystemEvents.h"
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

    SortedFiles sortFiles (Zorna& processor, const juce::StringArray& files)
    {
        SortedFiles sorted;
        processor.sortFilesByKind (files, sorted.banks, sorted.programs, sorted.samples);
        return sorted;
    }

    /** Shows a load's error. Reaches only the processor: the editor (and with it
        this handler) may be gone after any modal call. */
    void showError (Zorna& processor, const juce::String& error)
    {
        if (error.isNotEmpty())
            processor.showOkAlert ("Varnex Zorna - Error", error);
    }

    /** Loads the dropped programs one after the other, each once the last has ended. */
    void loadProgramsFrom (Zorna& processor, juce::Component::SafePointer<juce::Component> editor,
                           juce::Array<juce::File> programs, int first, int k, int count)
    {
        if (k >= count || editor == nullptr)
        {
            if (editor != nullptr)
                editor->repaint();

            return;
        }

        processor.loadProgramFile (first + k, programs[k], [&processor, editor, programs, first, k, count] (const juce::String& error)
        {
            if (editor == nullptr)
                return;

            showError (processor, error);
            loadProgramsFrom (processor, editor, programs, first, k + 1, count);
        });
    }
}

EditorFileDrop::EditorFileDrop (ZornaEditor& e)
    : editor (e),
      queuedEventsCheck (&e, []
      {
          if (windowsystemevents::areEventsQueued())
              windowsystemevents::dispatchQueuedEventsSoon();
      })
{
}

bool EditorFileDrop::isInterestedInFileDrag (const juce::StringArray& files) const
{
    const auto sorted = sortFiles (editor.getProcessor(), files);
    const int banks = sorted.banks.size(), programs = sorted.programs.size(), samples = sorted.samples.size();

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

void EditorFileDrop::paintFrame (juce::Graphics& g, juce::Rectangle<int> bounds) const
{
    if (! dragOver)
        return;

    g.setColour (editor.findColour (themecolours::backgroundDivider).withAlpha ((juce::uint8) 127));
    g.drawRect (bounds, frameWidth);
}

//==============================================================================
void EditorFileDrop::filesDropped (const juce::StringArray& files, int, int)
{
    logLine ("Editor: Dropped " + juce::String (files.size()) + " files in the editor...");
    setDragOver (false);

    const auto sorted = sortFiles (editor.getProcessor(), files);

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
    juce::Component::SafePointer<juce::Component> alive (&editor);
    auto& processor = editor.getProcessor();

    // Without undo nothing could bring the old bank back: ask first, Cancel by default.
    if (! processor.isUndoEnabled() && ! ask ("Replace the current bank?", true))
        return;

    if (alive == nullptr)
        return;

    processor.loadBankFile (bank, [alive, &processor] (const juce::String& error)
    {
        if (alive != nullptr)
        {
            showError (processor, error);
            alive->repaint();
        }
    });
}

void EditorFileDrop::dropPrograms (const juce::Array<juce::File>& programs)
{
    juce::Component::SafePointer<juce::Component> alive (&editor);
    auto& processor = editor.getProcessor();
    const int first = processor.getCurrentProgram();
    const int count = juce::jmin (programs.size(), processor.getNumPrograms() - first);

    if (count <= 0)
        return;

    bool anyZones = false;

    for (int slot = first; slot < first + count; ++slot)
        if (auto* record = processor.getProgramRecord (slot))
            anyZones = anyZones || record->get_num_zones() > 0;

    if (anyZones && (! ask (TRANS ("Replace current program/s ?"), ! processor.isUndoEnabled()) || alive == nullptr))
        return;

    loadProgramsFrom (processor, alive, programs, first, 0, count);
}

void EditorFileDrop::dropSample (const juce::File& sample)
{
    juce::Component::SafePointer<juce::Component> alive (&editor);
    auto& processor = editor.getProcessor();
    const int program = processor.getCurrentProgram();

    if (auto* record = processor.getProgramRecord (program); record != nullptr && record->get_num_zones() > 0)
        if (! ask (TRANS ("Replace current sample ?"), ! processor.isUndoEnabled()) || alive == nullptr)
            return;

    // The question may have let other edits run: look the zone up again.
    auto* record = processor.getProgramRecord (program);
    const int zone = processor.getCurrentZone();

    if (record == nullptr)
        return;

    const auto error = record->get_zone (zone) != nullptr ? processor.loadSample (program, zone, sample.getFullPathName())
                                                          : processor.appendSample (program, sample.getFullPathName());
    if (alive != nullptr)
        showError (processor, error);

    if (alive != nullptr)
        editor.repaint();
}

void EditorFileDrop::dropSamples (const juce::Array<juce::File>& samples)
{
    juce::Component::SafePointer<ZornaEditor> alive (&editor);
    auto& processor = editor.getProcessor();
    const int program = processor.getCurrentProgram();
    const bool shift = juce::ModifierKeys::getCurrentModifiers().isShiftDown();

    if (auto* record = processor.getProgramRecord (program); record != nullptr && record->get_num_zones() > 0 && ! shift)
        if (! ask (TRANS ("Replace current samples ?"), ! processor.isUndoEnabled()) || alive == nullptr)
            return;

    int startKey = -1;
    const bool spread = editor.showDrumSpreadDialog (startKey);

    if (alive == nullptr)
        return;

    const auto error = processor.appendSamples (program, samples, spread, spread ? startKey : -1);

    if (alive != nullptr)
        showError (processor, error);

    if (alive != nullptr)
        editor.repaint();
}

//==============================================================================
bool EditorFileDrop::ask (const juce::String& message, bool cancelByDefault) const
{
    auto& processor = editor.getProcessor();

    juce::AlertWindow alert ("Varnex Zorna", message, juce::MessageBoxIconType::QuestionIcon);
    alert.setLookAndFeel (processor.getLookAndFeel());

    if (cancelByDefault)
    {
        alert.addButton ("OK", 1);
        alert.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    }
    else
    {
        alert.addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
        alert.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    }

    alert.setAlwaysOnTop (true);
    return alert.runModalLoop() == 1;
}
