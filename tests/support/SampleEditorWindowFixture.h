#pragma once

// The sample editor as the user gets it: docked in the full editor window, which
// is shown on the display so that mouse and keys go through the real dispatch.
// Program 0 holds one zone of the frames the test asks for, and the docked size is
// chosen so that the waveform view has the width and height asked for.

#include "support/EditorWindowFixture.h"
#include "support/SampleEditorFixture.h"
#include "sampleeditor/SampleEditorContentComponent.h"
#include "sampleeditor/SampleEditorWaveView.h"
#include "sampleeditor/SampleEditorZoneListBox.h"

namespace guitest
{
    struct DockedSampleEditorFixture
    {
        // The docked editor: a 30-pixel menu bar, 4-pixel borders, the 142-pixel
        // properties area and a 400-pixel zone list with its 4-pixel resizer.
        static constexpr int listWidth = 400;

        DockedSampleEditorFixture (int frames, int channels = 1, int viewWidth = 1001, int viewHeight = 300)
        {
            sampleeditorfixture::setUpZone (*f.processor, frames, channels);
            f.processor->setEditorInWindow (false);
            f.processor->setEditorListboxWidth (listWidth);
            f.processor->setEditorWindowState ("0 0 " + juce::String (viewWidth + listWidth + 8) + " "
                                               + juce::String (viewHeight + 142 + 34));
            f.editor->openSampleEditor();
            REQUIRE (f.editor->getDockedSampleEditor() != nullptr);
            window = std::make_unique<DesktopWindow> (*f.editor);
            REQUIRE (view().getWidth() == viewWidth);
            REQUIRE (view().getHeight() == viewHeight);
            f.processor->getUndoManager().clearUndoHistory();
        }

        SampleEditorContentComponent& content() const { return *f.editor->getDockedSampleEditor(); }
        SampleEditorWaveView& view() const            { return content().getWaveView(); }
        Zone& zone() const                            { return sampleeditorfixture::zoneOf (*f.processor); }
        juce::UndoManager& undo() const               { return f.processor->getUndoManager(); }

        /** Sets the zone's fields directly (as a loaded program would) and tells the view. */
        void change (const std::function<void (Zone&)>& edit) const
        {
            edit (zone());
            view().sampleChanged();
        }

        EditorWindowFixture f;
        std::unique_ptr<DesktopWindow> window;
    };
}
