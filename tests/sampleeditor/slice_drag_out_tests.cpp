// Slices dragged out of the waveform view: the temporary MIDI file, what an
// external drop is offered, and what is left when the view goes.

#include "support/SampleEditorWindowFixture.h"

using namespace guitest;
using namespace sampleeditorfixture;

namespace
{
    const auto dragOut = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier
                                             | juce::ModifierKeys::shiftModifier);
}

TEST_CASE ("Ctrl+Shift+press writes the slices as a temporary MIDI file for an external drop", "[sampleeditor][dragout][gui]")
{
    juce::StringArray written;
    {
        DockedSampleEditorFixture s (1000);
        setCues (s.zone(), { 100, 400, 700 });
        auto& view = s.view();

        s.window->click (view, { 500, 50 }, dragOut);
        REQUIRE (view.getTemporaryFiles().size() == 1);
        const juce::File file (view.getTemporaryFiles()[0]);
        CHECK (file.getFileName().startsWith ("ZornaTempSlicesExport"));
        CHECK (file.getFileExtension() == ".mid");
        CHECK (file.getParentDirectory() == juce::File::getSpecialLocation (juce::File::tempDirectory));
        REQUIRE (file.existsAsFile());

        juce::MidiFile midi;
        juce::FileInputStream in (file);
        REQUIRE (midi.readFrom (in));
        int notes = 0;
        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (auto* e : *midi.getTrack (t))
                notes += e->message.isNoteOn() ? 1 : 0;
        CHECK (notes == 3);
        // No selection was made by the press.
        CHECK (s.zone().select_length == 0.0);

        // A second drag gets a file of its own.
        s.window->click (view, { 600, 50 }, dragOut);
        CHECK (view.getTemporaryFiles().size() == 2);
        CHECK (view.getTemporaryFiles()[0] != view.getTemporaryFiles()[1]);

        // The external drop is offered the last file once.
        juce::StringArray files;
        bool canMove = false;
        CHECK (view.getExternalDragFiles (files, canMove));
        CHECK (files == juce::StringArray (view.getTemporaryFiles()[1]));
        CHECK (canMove);
        CHECK_FALSE (view.getExternalDragFiles (files, canMove));
        CHECK (files.isEmpty());

        written = view.getTemporaryFiles();

        // With fewer than two slices, nothing is written and the press selects.
        setCues (s.zone(), { 100 });
        s.window->click (view, { 800, 50 }, dragOut);
        CHECK (view.getTemporaryFiles().size() == 2);
    }

    for (auto& path : written)
        CHECK_FALSE (juce::File (path).exists());
}
