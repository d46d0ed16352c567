// Files dragged from another X client onto the sample editor, docked and in its
// own window: one plug-in loads as the hosted instrument, everything else goes
// on to the editor's own drop handling.

#include "support/SampleEditorWindowFixture.h"
#include "support/HostedPluginFixtures.h"
#include "support/WindowManager.h"
#include "support/XdndDragSource.h"
#include "sampleeditor/SampleEditorFileDrop.h"
#include "sampleeditor/SampleEditorWindow.h"

using namespace guitest;
using namespace sampleeditorfixture;
using hostedfixtures::Format;

namespace
{
    /** The editor with a 1000-frame zone and the sample editor open, docked (the
        editor in a window of the test's) or in its own window. */
    struct DropFixture
    {
        explicit DropFixture (bool inWindow)
        {
            setUpZone (*f.processor, 1000);
            f.processor->setEditorInWindow (inWindow);
            f.editor->openSampleEditor();

            if (! inWindow)
                editorWindow = std::make_unique<DesktopWindow> (*f.editor);

            REQUIRE ((inWindow ? (void*) f.editor->getSampleEditorWindow() : (void*) f.editor->getDockedSampleEditor()) != nullptr);
            EditorWindowFixture::pumpUntil ([&] { return content().isShowing(); });
            REQUIRE (content().isShowing());

            // The new windows' first exchanges with the X server (mapping, focus,
            // first paints) are over before another client drags onto them: a
            // drag that starts among them can lose its answers.
            for (int i = 0; i < 100; ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

        SampleEditorContentComponent& content() const
        {
            if (auto* window = f.editor->getSampleEditorWindow())
                return window->getContent();

            return *f.editor->getDockedSampleEditor();
        }

        /** Drags the files from another X client over the waveform view and drops
            them ("drop") or takes them away again ("leave"); what the client printed. */
        juce::String dragOntoView (const char* ending, const juce::StringArray& files) const
        {
            auto& view = content().getWaveView();
            return xdnddrag::fromOtherClient (*view.getPeer(), view.localPointToGlobal (view.getLocalBounds().getCentre()),
                                              ending, files);
        }

        SamplerHost::HostedPluginSlot& instrument() const { return f.processor->getSamplerHost().instrumentSlot; }

        EditorWindowFixture f;
        std::unique_ptr<DesktopWindow> editorWindow;
    };

    bool windowManagerRuns (const WindowManager& wm)
    {
        // The hosted instrument's editor window, which a load opens, wants one.
        if (! wm.isRunning())
            WARN ("openbox is not installed: plug-in drops are not tried");

        return wm.isRunning();
    }
}

TEST_CASE ("Plug-in files are told by their names: VST2 libraries and VST3 bundles, in any case", "[sampleeditor][drop]")
{
    const struct { const char* path; bool plugin; } cases[] = {
        { "/p/Sine.so", true }, { "/p/Sine.SO", true }, { "/p/Sine.vst3", true }, { "/p/Sine.VST3/", true },
        { "/p/Sine.dll", false }, { "/p/Sine.wav", false }, { "/p/so", false }, { "/p/Sine.vst3/Contents/x86_64-linux", false },
    };

    for (const auto& c : cases)
    {
        INFO (c.path);
        CHECK (SampleEditorFileDrop::isPluginFile (c.path) == c.plugin);
    }
}

TEST_CASE ("A plug-in dropped on the sample editor loads as the hosted instrument, docked or in its window", "[sampleeditor][drop][gui]")
{
    WindowManager wm;

    if (! windowManagerRuns (wm))
        return;

    const struct { bool inWindow; Format format; } cases[] = { { false, Format::vst3 }, { true, Format::vst2 } };

    for (const auto& c : cases)
    {
        INFO ((c.inWindow ? "in its window, VST2" : "docked, VST3 bundle"));
        DropFixture d (c.inWindow);
        const auto sine = hostedfixtures::plugin ("ZornaTestSine", c.format);
        REQUIRE (sine.exists());

        CHECK (d.dragOntoView ("drop", { sine.getFullPathName() }) == "finished");
        CHECK (EditorWindowFixture::pumpUntil ([&] { return d.instrument().instance != nullptr; }, hostedfixtures::workingPluginScanLimitMs));

        REQUIRE (d.instrument().instance != nullptr);
        CHECK (d.instrument().instance->getName() == "ZornaTestSine");
        CHECK (d.f.processor->getRecentPlugins().getFile (0) == sine);
        // The sample editor and the zone are as they were.
        REQUIRE (d.f.editor != nullptr);
        CHECK (d.content().isShowing());
        CHECK (d.f.processor->getProgramRecord (0)->get_num_zones() == 1);
        CHECK (zoneOf (*d.f.processor).num_samples == 1000);
    }
}

TEST_CASE ("Other drops on the sample editor go to the editor, two plug-ins are refused and a broken one says so", "[sampleeditor][drop][gui]")
{
    WindowManager wm;

    if (! windowManagerRuns (wm))
        return;

    DropFixture d (true);
    const auto folder = d.f.data.getDataFolder().getChildFile ("drops");
    REQUIRE (folder.createDirectory().wasOk());
    const auto sine = hostedfixtures::plugin ("ZornaTestSine", Format::vst2);
    const auto delay = hostedfixtures::plugin ("ZornaTestGainDelay", Format::vst2);

    // One window manager and one editor for the three drops in turn: openbox
    // started again on the same display is not taken for a new one.
    {
        INFO ("two plug-ins: the sample editor does not take them, nothing loads");
        CHECK_FALSE (d.content().isInterestedInFileDrag ({ sine.getFullPathName(), delay.getFullPathName() }));
        CHECK (d.dragOntoView ("leave", { sine.getFullPathName(), delay.getFullPathName() }) == "left");
        EditorWindowFixture::pumpUntil ([] { return false; }, 5000);
        CHECK (d.instrument().instance == nullptr);
    }

    {
        INFO ("a file named like a plug-in that is none: the error is shown, the sample editor stays");
        const auto broken = folder.getChildFile ("Broken.so");
        REQUIRE (broken.replaceWithText ("not a library"));
        ModalDriver driver;
        juce::String asked;
        driver.answer ([&] (juce::Component& modal)
        {
            // The window of the scanner's check closes by itself.
            if (modal.getName().startsWith ("Varnex Zorna - Checking"))
                return ModalDriver::notYet;

            asked = modal.getName();
            return 1;
        });

        CHECK (d.dragOntoView ("drop", { broken.getFullPathName() }) == "finished");
        CHECK (EditorWindowFixture::pumpUntil ([&] { return driver.getNumAnswered() == 1; }, hostedfixtures::workingPluginScanLimitMs));
        CHECK (asked == "Varnex Zorna - Error");
        CHECK (d.instrument().instance == nullptr);
        REQUIRE (d.f.editor->getSampleEditorWindow() != nullptr);
        CHECK (zoneOf (*d.f.processor).num_samples == 1000);
    }

    {
        INFO ("a sample replaces the shown zone's sample through the editor's drop, after its question");
        const auto wav = folder.getChildFile ("take.wav");
        {
            juce::AudioBuffer<float> tone (1, 1500);
            for (int i = 0; i < 1500; ++i)
                tone.setSample (0, i, 0.25f * std::sin ((float) i * 0.05f));
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (wav), 44100.0, 1, 16, {}, 0));
            REQUIRE (writer != nullptr);
            writer->writeFromAudioSampleBuffer (tone, 0, 1500);
        }

        ModalDriver driver;
        juce::String asked;
        driver.answer ([&] (juce::Component& modal)
        {
            asked = modal.getDescription();
            return 1;
        });

        CHECK (d.dragOntoView ("drop", { wav.getFullPathName() }) == "finished");
        CHECK (EditorWindowFixture::pumpUntil ([&] { return zoneOf (*d.f.processor).num_samples == 1500; }, hostedfixtures::workingPluginScanLimitMs));
        CHECK (asked == "Varnex Zorna. Replace current sample ?");
        CHECK (d.instrument().instance == nullptr);
    }
}
