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

namespace
{
    /** Another application's window that takes dropped files (zorna_xdnd_target),
        its printed lines gathered by a thread of their own while the test turns
        the message loop. */
    class DropTargetClient : private juce::Thread
    {
    public:
        explicit DropTargetClient (juce::Rectangle<int> area) : juce::Thread ("xdnd target output")
        {
            REQUIRE (process.start (juce::StringArray { ZORNA_TEST_XDND_TARGET, juce::String (area.getX()), juce::String (area.getY()),
                                                         juce::String (area.getWidth()), juce::String (area.getHeight()) }));
            startThread();
        }

        ~DropTargetClient() override
        {
            if (process.isRunning())
                process.kill();

            stopThread (5000);
        }

        juce::StringArray lines() const
        {
            const juce::ScopedLock sl (lock);
            juce::StringArray all;
            all.addLines (output);
            all.removeEmptyStrings();
            return all;
        }

        bool has (const juce::String& line) const   { return lines().contains (line); }

    private:
        void run() override
        {
            // A byte at a time: a larger read waits until it is full.
            char c = 0;

            while (! threadShouldExit() && process.readProcessOutput (&c, 1) == 1)
            {
                const juce::ScopedLock sl (lock);
                output += c;
            }
        }

        juce::ChildProcess process;
        juce::CriticalSection lock;
        juce::String output;
    };

    /** Turns the message loop until the condition holds or about 10 seconds
        have passed (a guard, not a timing), moving the pointer a pixel to and
        fro around a point between the turns. */
    bool wiggleUntil (juce::Point<int> at, const std::function<bool()>& condition)
    {
        for (int i = 0; i < 300 && ! condition(); ++i)
        {
            xdotool ({ "mousemove", juce::String (at.x + (i & 1)), juce::String (at.y) });
            juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        }

        return condition();
    }
}

TEST_CASE ("Slices dragged out of the real view drop into another application as a MIDI file", "[sampleeditor][dragout][gui]")
{
    juce::File offered;
    {
        DockedSampleEditorFixture s (1000);
        setCues (s.zone(), { 100, 400, 700 });
        auto& view = s.view();

        // The other application's window lies below the editor, on no window of ours.
        const auto editorArea = s.f.editor->getScreenBounds();
        const juce::Rectangle<int> targetArea (editorArea.getX() + 200, editorArea.getBottom() + 200, 400, 300);
        DropTargetClient target (targetArea);
        REQUIRE (EditorWindowFixture::pumpUntil ([&] { return target.lines().joinIntoString (" ").startsWith ("ready "); }));

        setLoggingEnabled (true);
        guitest::LogWatch log;

        const auto press = view.localPointToGlobal (juce::Point<int> (500, 150));
        xdotool ({ "mousemove", juce::String (press.x), juce::String (press.y) });
        xdotool ({ "keydown", "ctrl+shift" });
        xdotool ({ "mousedown", "1" });
        const bool pressed = EditorWindowFixture::pumpUntil ([&] { return view.getTemporaryFiles().size() == 1; });

        // Over the other window the drag leaves the plug-in; the target answers each
        // position, and two answers mean ours has read the first (it sends a
        // position only after the answer to the one before).
        const bool accepted = pressed && wiggleUntil (targetArea.getCentre(), [&] { return target.has ("status 2"); });

        xdotool ({ "mouseup", "1" });
        xdotool ({ "keyup", "ctrl+shift" });
        REQUIRE (pressed);
        INFO (target.lines().joinIntoString ("\n"));
        REQUIRE (accepted);
        REQUIRE (EditorWindowFixture::pumpUntil ([&] { return target.has ("finished"); }));
        setLoggingEnabled (false);

        CHECK (log.getText().contains ("Zorna> WaveView: Drop files to an external window..."));

        juce::StringArray uris;
        for (auto& line : target.lines())
            if (line.startsWith ("uri "))
                uris.add (line.fromFirstOccurrenceOf ("uri ", false, false));

        REQUIRE (uris.size() == 1);
        REQUIRE (uris[0].startsWith ("file://"));
        offered = juce::File (juce::URL::removeEscapeChars (uris[0].fromFirstOccurrenceOf ("file://", false, false)));
        CHECK (offered.getFullPathName() == view.getTemporaryFiles()[0]);
        REQUIRE (offered.existsAsFile());

        // What the other application reads is the slices: one note per slice.
        juce::MidiFile midi;
        juce::FileInputStream in (offered);
        REQUIRE (midi.readFrom (in));
        CHECK (midi.getTimeFormat() == 960);
        int notes = 0;
        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (auto* e : *midi.getTrack (t))
                notes += e->message.isNoteOn() ? 1 : 0;
        CHECK (notes == 3);

        // The drop took no selection and left no gesture under way.
        CHECK (s.zone().select_length == 0.0);
        CHECK (view.getDragMode() == SampleEditorWaveView::DragMode::idle);
    }

    // The view went with the editor's fixture: its file went with it.
    CHECK_FALSE (offered.exists());
}

TEST_CASE ("A drag-out whose MIDI file cannot be written says so and starts no drag", "[sampleeditor][dragout][gui]")
{
    DockedSampleEditorFixture s (1000);
    setCues (s.zone(), { 100, 400, 700 });
    auto& view = s.view();

    // The temporary folder lies under a plain file, so nothing can be made in it
    // (whoever runs the test, root too).
    const juce::TemporaryFile blocker;
    REQUIRE (blocker.getFile().replaceWithText ("not a folder"));
    const auto previous = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});
    const bool hadPrevious = std::getenv ("TMPDIR") != nullptr;
    setenv ("TMPDIR", blocker.getFile().getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);
    struct Restore
    {
        juce::String value; bool had;
        ~Restore() { had ? (void) setenv ("TMPDIR", value.toRawUTF8(), 1) : (void) unsetenv ("TMPDIR"); }
    } restore { previous, hadPrevious };

    ModalDriver driver;
    juce::String title, message;
    driver.answer ([&] (juce::Component& modal)
    {
        title = modal.getName();
        message = modal.getDescription();   // the alert's title and message
        return 1;
    });

    s.window->click (view, { 500, 50 }, dragOut);
    EditorWindowFixture::pumpUntil ([&] { return driver.getNumAnswered() == 1; });

    CHECK (title == "Varnex Zorna - Error");
    CHECK (message == "Varnex Zorna - Error. Cannot open output midi file for writing");
    CHECK (view.getTemporaryFiles().isEmpty());
    juce::StringArray files;
    bool canMove = false;
    CHECK_FALSE (view.getExternalDragFiles (files, canMove));
    CHECK_FALSE (juce::DragAndDropContainer::findParentDragContainerFor (&view)->isDragAndDropActive());
    // The press made no selection either.
    CHECK (s.zone().select_length == 0.0);
}
