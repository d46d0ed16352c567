// The audio preview pane of the sample dialogs: what it says about a clicked file,
// its waveform, gain and on/off settings, and which files it plays, on its own and
// inside the real dialog.

#include "support/GuiFixture.h"
#include "support/ChildProcessCase.h"
#include "widgets/chooser/ZornaAudioFilePreviewComponent.h"
#include "widgets/chooser/ThemedFileChooser.h"
#include "widgets/lookandfeel/ThemeColours.h"

#include <cmath>
#include <sys/stat.h>

using namespace guitest;

namespace
{
    /** Writes a WAV file of a sine at a quarter of full scale. */
    juce::File writeWav (const juce::File& file, double rate, int channels, int bits, int frames)
    {
        // A file stream opened on an existing file writes at its end, and one case reuses the same
        // name, so the old file goes first.
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        REQUIRE (stream != nullptr);
        // createWriterFor takes over the stream only when it succeeds. The unique_ptr holds it
        // until the writer is known to exist and then lets go; otherwise the stream would leak on
        // failure or be deleted twice on success.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) channels,
                                                                              bits, {}, 0));
        REQUIRE (writer != nullptr);
        stream.release();

        juce::AudioBuffer<float> buffer (channels, frames);

        // The step is 0.05 radians a frame, so a period is about 126 frames at any rate. With 0
        // frames nothing is set and the file holds no samples.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, 0.25f * std::sin (0.05f * (float) i));

        REQUIRE (writer->writeFromAudioSampleBuffer (buffer, 0, frames));
        // On return the writer is destroyed, which completes the header and closes the file, so
        // the caller can open it at once.
        return file;
    }

    /** Remembers what the pane asked of its player. */
    struct RecordingPlayer : PreviewPlayer
    {
        void startPreview (const juce::File& f) override  { calls.add ("start " + f.getFileName()); }
        void stopPreview() override                       { calls.add ("stop"); }
        // The calls in order, by file name without the folder. Tests compare the whole list, so an
        // extra start or stop fails too.
        juce::StringArray calls;
    };

    /** A reader that only claims a format: what a damaged header may say. */
    struct ClaimingReader : juce::AudioFormatReader
    {
        // The base class gets no stream, so nothing is opened or deleted, and the fields can claim
        // what a real file would hardly have, such as a rate of 0.
        ClaimingReader (double rate, int channels, int bits, juce::int64 length)
            : juce::AudioFormatReader (nullptr, "WAV file")
        {
            sampleRate = rate;
            numChannels = (unsigned int) channels;
            bitsPerSample = (unsigned int) bits;
            lengthInSamples = length;
        }

        bool readSamples (int* const*, int, int, juce::int64, int) override { return false; }
    };

    // A folder deleted with its contents at the end of the scope. root is initialised before the
    // constructor's body runs, so createDirectory has its path.
    struct TempFolder
    {
        TempFolder()  { root.createDirectory(); }
        ~TempFolder() { root.deleteRecursively(); }
        juce::File root { juce::File::createTempFile ("zorna-preview") };
    };

    /** Turns the message loop until the thumbnail has read its whole file. */
    void waitForThumbnail (const ZornaAudioFilePreviewComponent& pane)
    {
        // At most 500 turns of 10 ms, about 5 seconds. The thumbnail is read in the background, so
        // a check made straight after showFile could come too early.
        for (int i = 0; i < 500 && ! pane.getThumbnail().isFullyLoaded(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        REQUIRE (pane.getThumbnail().isFullyLoaded());
    }

    juce::String informationOf (const ZornaAudioFilePreviewComponent& pane)
    {
        return pane.getInformation().getText();
    }
}

TEST_CASE ("The preview's four lines: format and bits, channels, rate, length", "[widgets][chooser]")
{
    TempFolder folder;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // Above 1000 the rate is shown in Khz: 1000 stays "1000 Hz", 1001 becomes "1.0 Khz", and 22.05
    // is shown as 22.1. The length is frames / rate: 110250 / 44100 = 2.5 and 4800 / 48000 = 0.1.
    const struct { double rate; int channels, bits, frames; const char* text; } cases[] = {
        { 44100, 2, 16, 110250, "WAV file 16-bit\r\nStereo\r\n44.1 Khz\r\n2.5 seconds\r\n" },
        { 1000, 1, 24, 3000, "WAV file 24-bit\r\nMono\r\n1000 Hz\r\n3.0 seconds\r\n" },
        { 1001, 1, 16, 1001, "WAV file 16-bit\r\nMono\r\n1.0 Khz\r\n1.0 seconds\r\n" },
        { 48000, 3, 32, 4800, "WAV file 32-bit\r\n3 Channels\r\n48.0 Khz\r\n0.1 seconds\r\n" },
        { 22050, 2, 8, 0, "WAV file 8-bit\r\nStereo\r\n22.1 Khz\r\n0.0 seconds\r\n" },
    };

    for (const auto& c : cases)
    {
        INFO (c.text);
        const auto file = writeWav (folder.root.getChildFile ("t.wav"), c.rate, c.channels, c.bits, c.frames);
        // The reader is destroyed at the end of the round, before writeWav deletes and rewrites
        // the same file.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        REQUIRE (reader != nullptr);
        CHECK (ZornaAudioFilePreviewComponent::describe (*reader) == c.text);
    }

    // A header claiming a rate of 0 gives no length instead of "inf seconds".
    CHECK (ZornaAudioFilePreviewComponent::describe (ClaimingReader (0.0, 2, 16, 1000))
           == "WAV file 16-bit\r\nStereo\r\n0 Hz\r\n0.0 seconds\r\n");
}

TEST_CASE ("Prelisten gain and decibels convert both ways, -100 dB being silence", "[widgets][chooser]")
{
    // Decibels are 20 x log10(gain): 0.1 gives -20. 1e-9 would be -180 and is held at -100; zero
    // and negative gains, which have no logarithm, give -100 too.
    const struct { float gain, decibels; } toDecibels[] = {
        { 1.0f, 0.0f }, { 0.5f, -6.0206f }, { 0.1f, -20.0f }, { 0.0f, -100.0f }, { -1.0f, -100.0f },
        { 1.0e-9f, -100.0f }, { 1.0e-5f, -100.0f },
    };

    for (const auto& c : toDecibels)
        CHECK (ZornaAudioFilePreviewComponent::gainToDecibels (c.gain) == Approx (c.decibels).margin (1e-4));

    // The way back is 10^(dB / 20). -99.9 still gives 1.0116e-5, but -100 gives 0 and not 1e-5;
    // the margin of 1e-8 is small enough to tell these apart.
    const struct { float decibels, gain; } toGain[] = {
        { 0.0f, 1.0f }, { -6.0206f, 0.5f }, { -20.0f, 0.1f }, { -99.9f, 1.0116e-5f }, { -100.0f, 0.0f },
    };

    for (const auto& c : toGain)
        CHECK (ZornaAudioFilePreviewComponent::decibelsToGain (c.decibels) == Approx (c.gain).margin (1e-8));
}

TEST_CASE ("The pane shows and writes the prelisten settings", "[widgets][chooser][gui]")
{
    // A gain of 0.5 is -6.0206 dB, which the slider's step of 0.1 turns into -6.0.
    const struct { const char* gain; const char* enabled; double shownDecibels; const char* buttonText; } cases[] = {
        { "0.0", "0", -100.0, "OFF" }, { "0.5", "1", -6.0, "ON" }, { "1.0", "0", 0.0, "OFF" },
    };

    for (const auto& c : cases)
    {
        INFO (c.gain << " " << c.enabled);
        EditorFixture f ([&] (TemporaryDataFolder& data)
        {
            data.writeSettings ({ { "prelisten_gain", c.gain }, { "prelisten_enabled", c.enabled } });
        });

        RecordingPlayer player;
        ZornaAudioFilePreviewComponent pane (*f.editor, player);
        auto& slider = pane.getGainSlider();
        auto& button = pane.getAutoPlayButton();

        CHECK (pane.getWidth() == 300);
        CHECK (pane.getHeight() == 600);
        CHECK (slider.getSliderStyle() == juce::Slider::LinearBar);
        CHECK (slider.getMinimum() == -100.0);
        CHECK (slider.getMaximum() == 0.0);
        CHECK (slider.getInterval() == Approx (0.1));
        CHECK (slider.getTextValueSuffix() == " dB");
        CHECK (slider.getValue() == Approx (c.shownDecibels).margin (0.05));
        CHECK (button.getButtonText() == c.buttonText);
        CHECK (button.getToggleState() == (juce::String (c.enabled) == "1"));

        // The slider at -100 dB silences the preview, at 0 dB it plays at full level.
        slider.setValue (-100.0, juce::sendNotificationSync);
        // In the first row the slider already stands at -100, so setting it again sends no
        // notification and the gain is still the stored 0.0.
        CHECK (f.processor->getPrelistenGain() == 0.0f);
        // sendNotificationSync runs the slider's listeners before setValue returns, so the
        // processor can be asked on the next line.
        slider.setValue (0.0, juce::sendNotificationSync);
        CHECK (f.processor->getPrelistenGain() == 1.0f);
        slider.setValue (-20.0, juce::sendNotificationSync);
        CHECK (f.processor->getPrelistenGain() == Approx (0.1f));

        // A click toggles prelisten and the text follows.
        const bool before = f.processor->isPrelistenEnabled();
        button.triggerClick();
        // triggerClick posts the click as a message, so the loop must turn before its effect can
        // be checked.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        CHECK (f.processor->isPrelistenEnabled() != before);
        CHECK (button.getButtonText() == (before ? "OFF" : "ON"));

        const auto settings = f.data.getDataFolder().getChildFile ("Settings.xml").loadFileAsString();
        CHECK (settings.contains ("prelisten_gain"));
        CHECK (settings.contains ("prelisten_enabled"));
    }
}

TEST_CASE ("The pane's layout: waveform half, a gain row and a switch below it", "[widgets][chooser]")
{
    EditorFixture f;
    RecordingPlayer player;
    ZornaAudioFilePreviewComponent pane (*f.editor, player);

    // The waveform starts 4 down and takes half the height; the gain row follows 4 below, at 4 +
    // 300 + 4 = 308, and is 5 % high. The slider has 75 % of the width, and the switch starts at
    // 77.5 % and runs to the right edge. The information begins 4 above the row's bottom, 338 - 4
    // = 334. In the 6 pixel pane everything is cut at the bottom edge: the waveform keeps 2 of its
    // 3 pixels, the rest none.
    const struct { int w, h; juce::Rectangle<int> wave, slider, button, information; } cases[] = {
        { 300, 600, { 0, 4, 300, 300 }, { 0, 308, 225, 30 }, { 232, 308, 68, 30 }, { 0, 334, 300, 266 } },
        { 200, 100, { 0, 4, 200, 50 },  { 0, 58, 150, 5 },   { 155, 58, 45, 5 },   { 0, 59, 200, 41 } },
        { 100, 6,   { 0, 4, 100, 2 },   { 0, 6, 75, 0 },     { 78, 6, 22, 0 },     { 0, 6, 100, 0 } },
    };

    for (const auto& c : cases)
    {
        INFO (c.w << " x " << c.h);
        pane.setSize (c.w, c.h);
        CHECK (pane.getWaveArea() == c.wave);
        CHECK (pane.getGainSlider().getBounds() == c.slider);
        CHECK (pane.getAutoPlayButton().getBounds() == c.button);
        CHECK (pane.getInformationArea() == c.information);
    }
}

TEST_CASE ("A clicked audio file is described, drawn and played, folders and missing files stop it", "[widgets][chooser][gui]")
{
    EditorFixture f ([] (TemporaryDataFolder& data)
    {
        data.writeSettings ({ { "logging", "1" } });
        data.writeTheme ("Wave.xml", { { "file-preview-background", "FF000040" },
                                       { "file-preview-wave-background", "FF00FF00" },
                                       { "file-preview-wave-foreground", "FFFF0000" },
                                       { "file-preview-wave-text", "FFFFFF00" } });
    });
    f.lookAndFeel().selectTheme ("Wave");

    TempFolder folder;
    const auto wav = writeWav (folder.root.getChildFile ("take1.wav"), 44100, 2, 16, 110250);
    // take1.wav is stereo and this one mono, so the thumbnail's channel count tells which file it
    // holds.
    const auto other = writeWav (folder.root.getChildFile ("take2.wav"), 48000, 1, 24, 4800);
    // The name ends in .wav but the content is not audio, so the extension alone cannot decide
    // whether a file is readable.
    const auto text = folder.root.getChildFile ("notes.wav");
    REQUIRE (text.replaceWithText ("not audio"));

    // Declared before the pane, because the pane still calls its player while being destroyed.
    RecordingPlayer player;
    auto pane = std::make_unique<ZornaAudioFilePreviewComponent> (*f.editor, player);
    pane->setLookAndFeel (&f.lookAndFeel());
    const juce::Colour background (0xFF000040), shadow (0xFF00FF00), wave (0xFFFF0000), yellow (0xFFFFFF00);

    // Empty: "No preview" in the text colour, centred in the waveform's half.
    auto picture = paint (*pane);
    CHECK (picture.getPixelAt (5, 590) == background);
    // The cut keeps the 4 rows above the waveform and its 300, so the text's centre is expected at
    // x = 150 and y = 4 + 150 = 154.
    const auto ink = inkBounds (picture.getClippedImage ({ 0, 0, 300, 304 }), background);
    CHECK (countPixels (picture, { 0, 0, 300, 304 }, yellow, 60) > 30);
    CHECK (std::abs (ink.getCentreX() - 150) <= 3);
    CHECK (std::abs (ink.getCentreY() - 154) <= 3);

    // The watch must exist before the file is shown, and logging is switched on in the settings
    // above.
    LogWatch log;
    pane->showFile (wav);
    CHECK (player.calls == juce::StringArray { "start take1.wav" });
    CHECK (log.getText().contains ("Zorna> FileBrowser: " + wav.getFullPathName()));
    CHECK (informationOf (*pane) == "WAV file 16-bit\r\nStereo\r\n44.1 Khz\r\n2.5 seconds\r\n");

    for (int i = 0; i < pane->getInformation().getNumAttributes(); ++i)
    {
        const auto& attribute = pane->getInformation().getAttribute (i);
        CHECK (attribute.colour == yellow);
        CHECK (attribute.font.getHeight() == 16.0f);
    }

    waitForThumbnail (*pane);
    CHECK (pane->getThumbnail().getNumChannels() == 2);
    CHECK (pane->getThumbnail().getTotalLength() == Approx (2.5));

    // The waveform with its shadow one right and two down, the lines below.
    picture = paint (*pane);
    CHECK (countPixels (picture, { 0, 4, 300, 300 }, wave, 40) > 500);
    // The rectangle is two rows taller than the waveform, since the shadow lies that much lower.
    CHECK (countPixels (picture, { 0, 4, 300, 302 }, shadow, 40) > 20);
    CHECK (countPixels (picture, pane->getInformationArea(), yellow, 60) > 100);

    SECTION ("a file no format reads changes nothing")
    {
        // The earlier preview is not stopped either: the list still holds its one start.
        pane->showFile (text);
        CHECK (player.calls == juce::StringArray { "start take1.wav" });
        CHECK (informationOf (*pane).contains ("44.1 Khz"));
        CHECK (pane->getThumbnail().getNumChannels() == 2);
    }

    SECTION ("another file replaces it")
    {
        pane->showFile (other);
        // There is no stop in between; the new start alone replaces the running preview.
        CHECK (player.calls == juce::StringArray { "start take1.wav", "start take2.wav" });
        CHECK (informationOf (*pane).contains ("48.0 Khz"));
        waitForThumbnail (*pane);
        CHECK (pane->getThumbnail().getNumChannels() == 1);
    }

    SECTION ("a folder, an empty path or a missing file stops it and empties the pane")
    {
        for (const auto& target : { folder.root, juce::File(), folder.root.getChildFile ("gone.wav") })
        {
            INFO (target.getFullPathName());
            // Each target needs a filled pane to empty, so take1.wav is shown again. Its calls are
            // cleared afterwards, which leaves exactly one stop to expect.
            pane->showFile (wav);
            waitForThumbnail (*pane);
            player.calls.clear();

            pane->showFile (target);
            CHECK (player.calls == juce::StringArray { "stop" });
            CHECK (informationOf (*pane).isEmpty());
            CHECK (pane->getThumbnail().getNumChannels() == 0);
            CHECK (countPixels (paint (*pane), { 0, 0, 300, 304 }, wave, 40) == 0);
        }
    }

    // Its end always stops the preview.
    player.calls.clear();
    pane->setLookAndFeel (nullptr);
    // The unique_ptr lets the pane be destroyed here, while the player is still alive to record
    // the stop.
    pane.reset();
    CHECK (player.calls == juce::StringArray { "stop" });
}

TEST_CASE ("A pipe clicked in the browser is neither read nor played and empties the pane", "[widgets][chooser][gui]")
{
    // Opening a pipe waits for a writer: a regression hangs, so the case runs in a
    // child process that is ended if it does not finish.
    if (childcase::ranInChild())
        return;

    EditorFixture f;
    TempFolder folder;
    const auto wav = writeWav (folder.root.getChildFile ("take1.wav"), 44100, 1, 16, 4410);
    const auto pipe = folder.root.getChildFile ("pipe.wav");
    // The pipe exists, is no folder and bears a .wav name, so none of these checks would rule it
    // out.
    REQUIRE (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600) == 0);

    RecordingPlayer player;
    ZornaAudioFilePreviewComponent pane (*f.editor, player);
    pane.showFile (wav);
    // The pane was filled first so that the emptying shows; the start of take1.wav is then dropped
    // from the list.
    player.calls.clear();

    pane.showFile (pipe);
    CHECK (player.calls == juce::StringArray { "stop" });
    CHECK (informationOf (pane).isEmpty());

    // The processor's own player refuses it too.
    CHECK_FALSE (f.processor->startPreview (pipe));
}

TEST_CASE ("In the dialog, a mouse click previews a file, keys move the selection without a sound", "[widgets][chooser][gui]")
{
    EditorFixture f;
    DesktopWindow editorWindow (*f.editor);

    TempFolder folder;
    writeWav (folder.root.getChildFile ("kick.wav"), 44100, 1, 16, 4410);
    writeWav (folder.root.getChildFile ("snare.wav"), 44100, 1, 16, 4410);
    REQUIRE (folder.root.getChildFile ("Loops").createDirectory());

    RecordingPlayer player;
    // The dialog owns its preview pane, and listens to the browser through it.
    auto ownedPane = std::make_unique<ZornaAudioFilePreviewComponent> (*f.editor, player);
    // The reference is taken before the pointer moves into the dialog and is used while the dialog
    // is open. What is checked afterwards is copied into the strings below.
    auto& pane = *ownedPane;
    ThemedFileChooser chooser (f.editor.get(), "Varnex Zorna - Load Sample", folder.root, "*.wav");
    ModalDriver driver;
    juce::StringArray afterClick, afterKeys, afterFolder;
    juce::String shownText;
    int step = 0;

    // Returning notYet asks to be called again, and 0 closes the dialog with nothing chosen.
    driver.answer ([&] (juce::Component& dialog) -> int
    {
        auto browsers = findChildren<juce::FileBrowserComponent> (dialog);

        if (browsers.isEmpty())
            return 0;

        auto& browser = *browsers.getFirst();
        auto& list = browser.getDisplayComponent()->directoryContentsList;

        // The folder is listed in the background, so nothing is clicked until both files, the
        // subfolder and the pane are there. step is counted further down, so waiting uses up no
        // step.
        if (list.isStillLoading() || list.getNumFiles() < 3 || ! dialog.isParentOf (&pane))
            return ModalDriver::notYet;

        auto* listBox = dynamic_cast<juce::ListBox*> (browser.getDisplayComponent());

        // Rows are found by name, so the test does not depend on how the list sorts files and
        // folders; -1 means not listed.
        auto rowOf = [&] (const juce::String& name)
        {
            for (int i = 0; i < list.getNumFiles(); ++i)
                if (list.getFile (i).getFileName() == name)
                    return i;

            return -1;
        };

        auto clickRow = [&] (const juce::String& name)
        {
            clickOnScreen (*listBox, listBox->getRowPosition (rowOf (name), true).getCentre());
        };

        // One action a call: returning in between lets messages run before the next. The player's
        // calls are copied straight after each action, so a change can be traced to it.
        switch (step++)
        {
            case 0:
                clickRow ("kick.wav");
                afterClick = player.calls;
                shownText = informationOf (pane);
                return ModalDriver::notYet;

            case 1:
                // The arrow keys move the selection to the next row.
                listBox->grabKeyboardFocus();
                // The key enters through the window's peer, as from the system, and goes to the
                // component with the focus, so the list must take the focus first.
                dialog.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
                afterKeys = player.calls;
                return ModalDriver::notYet;

            default:
                // The selection has moved on from kick.wav, but its preview is still the one last
                // started, and clicking the folder ends it.
                clickRow ("Loops");
                afterFolder = player.calls;
                return 0;
        }
    });

    CHECK (runChooser (driver, chooser, ThemedFileChooser::openFlags, std::move (ownedPane)).isEmpty());
    CHECK (afterClick == juce::StringArray { "start kick.wav" });
    CHECK (shownText.startsWith ("WAV file 16-bit\r\nMono"));
    // Equal lists mean that the arrow key added neither a start nor a stop.
    CHECK (afterKeys == afterClick);
    CHECK (afterFolder == juce::StringArray { "start kick.wav", "stop" });
}
