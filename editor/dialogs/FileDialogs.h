#pragma once

/*  What the editor's file dialogs share: where a dialog starts, its filters, and
    the file a save really writes. The dialogs themselves are methods of the
    editor (ZornaEditorFileDialogs.cpp).
*/

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

class Zorna;
class ZornaEditor;
class ThemedFileChooser;

namespace filedialogs
{
    /** The folder of the newest entry of a recent list (as a path, also when that
        file has gone), else the fallback. A folder that does not exist gives its
        nearest existing parent: the browser would take a missing folder for a
        file name to fill in. */
    juce::File startFolder (const juce::RecentlyOpenedFilesList& recent, const juce::File& fallback);

    /** The folder itself when it exists, else its nearest existing parent. */
    juce::File existingFolder (const juce::File& folder);

    /** "*.*;*.mqr", then ";" and the import scripts' wildcards when there are any. */
    juce::String programImportFilters (Zorna&);

    /** "*.*;" followed by the audio formats' wildcards and ";*.raw". */
    juce::String sampleImportFilters (Zorna&);

    /** The file a save writes: the chosen one, with the extension added when it
        lacks it (as the savers do). */
    juce::File savedFile (const juce::File& chosen, const juce::String& extension);

    /** A save that adds the extension to a name typed without it writes a file
        the chooser never asked about: when that file exists, asks before it is
        replaced. Calls then when the target may be written (at once when there
        was nothing to ask), while the editor exists. */
    void whenMayWrite (ZornaEditor&, const juce::String& action, const juce::File& chosen, const juce::File& target,
                       std::function<void()> then);

    /** Shows the chooser in one of its modes, registered with the editor's open
        dialogs, and returns at once. onChosen gets the files chosen (at least one)
        only while the editor still exists, after the focus went back; nothing
        when the dialog was cancelled. The preview goes with the dialog. */
    enum class Mode { openOne, openSeveral, save, openFileOrFolder };
    void run (ZornaEditor&, const ThemedFileChooser&, Mode, std::function<void (const juce::Array<juce::File>&)> onChosen,
              std::unique_ptr<juce::FilePreviewComponent> preview = nullptr);
}
