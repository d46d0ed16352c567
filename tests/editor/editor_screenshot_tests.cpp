// The editor as a host shows it: the test host opens each built plug-in's editor
// in a real window, with a restored state, and writes a picture of what the
// window shows.

#include <catch2/catch.hpp>

#include "support/TestHost.h"
#include "bench/HostStateFormat.h"
#include "processor/Zorna.h"
#include "editor/ZornaEditor.h"
#include "widgets/lookandfeel/ThemeColours.h"
#include "widgets/lookandfeel/ZornaLookAndFeel.h"

#include <cstdlib>
#include <set>

namespace
{
    // Small enough for the virtual screen of xvfb-run -a (1280 x 1024), and not the
    // default, so the size shows the scale came from the restored state.
    constexpr float storedScale = 0.8f;

    struct StateAndBackground
    {
        juce::MemoryBlock bank;
        juce::Colour background;
    };

    StateAndBackground makeState()
    {
        Zorna processor;
        processor.setGuiScale (storedScale);
        StateAndBackground result;
        processor.getStateInformation (result.bank);
        result.background = processor.getLookAndFeel()->findColour (themecolours::backgroundMain);
        // The scale is also a setting of this process's HOME: leave it as other tests expect it.
        processor.setGuiScale (1.0f);
        return result;
    }

    /** Whether the test host can open windows; warns when it cannot. */
    bool hasDisplay()
    {
        // The test host opens the window on its own connection: a display is all it needs.
        const char* display = std::getenv ("DISPLAY");

        if (display != nullptr && *display != 0)
            return true;

        WARN ("No display (run under xvfb-run -a): the editor is not opened");
        return false;
    }

    /** The built plug-in of one format and a fresh folder for its host's HOME. */
    struct FormatRun
    {
        juce::File plugin, home;
    };

    FormatRun prepareFormat (const juce::File& folder, bool vst2)
    {
        FormatRun run { vst2 ? TestHost::getVst2File() : TestHost::getVst3File(), folder.getChildFile (vst2 ? "vst2" : "vst3") };
        INFO (run.plugin.getFullPathName());
        REQUIRE (run.plugin.exists());
        REQUIRE (run.home.createDirectory().wasOk());
        return run;
    }
}

TEST_CASE ("In a host, the editor opens at the stored scale in a window that shows it", "[editor][plugin][window]")
{
    if (! hasDisplay())
        return;

    const auto state = makeState();
    REQUIRE (state.bank.getSize() > 0);
    const auto expectedSize = ZornaEditor::sizeForScale (storedScale);
    REQUIRE (expectedSize != ZornaEditor::sizeForScale (1.0f));

    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                            .getChildFile ("editor_screenshot").getNonexistentSibling();

    for (const bool vst2 : { false, true })
    {
        const auto [plugin, home] = prepareFormat (folder, vst2);
        INFO (plugin.getFullPathName());
        const auto wrapped = vst2 ? hoststate::wrapForVst2 (state.bank, 0x5a524e31, 0x10800, Zorna::numPrograms)
                                  : hoststate::wrapForVst3 (state.bank);
        const auto stateFile = home.getChildFile ("host.state");
        REQUIRE (stateFile.replaceWithData (wrapped.getData(), wrapped.getSize()));
        const auto png = home.getChildFile ("editor.png");

        // A HOME of its own: the scale can only come from the state.
        TestHost::RunOptions options;
        options.environment.set ("HOME", home.getFullPathName());
        options.environment.set ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName());
        const auto result = TestHost::run ({ plugin.getFullPathName(), "--load-state", stateFile.getFullPathName(),
                                             "--editor", "--after", "500", "--screenshot", png.getFullPathName() },
                                           options);
        INFO (result.describe());
        REQUIRE (result.succeeded());

        const auto lines = result.linesStartingWith ("screenshot: ");
        REQUIRE (lines.size() == 1);
        CHECK (TestHost::getField (lines[0], "file") == png.getFullPathName());

        REQUIRE (png.existsAsFile());
        const auto image = juce::ImageFileFormat::loadFrom (png);
        REQUIRE (image.isValid());
        CHECK (image.getWidth() == expectedSize.x);
        CHECK (image.getHeight() == expectedSize.y);

        // Not an empty window: the page's background and its controls' many colours.
        std::set<juce::uint32> colours;
        bool hasBackground = false;

        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
            {
                const auto colour = image.getPixelAt (x, y);
                colours.insert (colour.getARGB());
                hasBackground = hasBackground || colour == state.background;
            }

        CHECK (hasBackground);
        CHECK (colours.size() >= 16);
    }
}

TEST_CASE ("In a host, dragging the gain knob sends the host one complete gesture per value", "[editor][plugin][window][gestures]")
{
    if (! hasDisplay())
        return;

    // The gain knob's centre at scale 1, dragged 60 pixels down: the gain falls.
    const juce::String drag = "49,301,49,361";
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                            .getChildFile ("editor_gestures").getNonexistentSibling();

    for (const bool vst2 : { false, true })
    {
        const auto [plugin, home] = prepareFormat (folder, vst2);
        INFO (plugin.getFullPathName());
        TestHost::RunOptions options;
        options.environment.set ("HOME", home.getFullPathName());
        const auto result = TestHost::run ({ plugin.getFullPathName(), "--editor", "--after", "300",
                                             "--gestures", "--drag", drag }, options);
        INFO (result.describe());
        REQUIRE (result.succeeded());

        // What a host records as automation: begin, the value, end, for parameter 0
        // only, each value below the one before.
        const auto lines = result.linesStartingWith ("gesture: ");
        REQUIRE (lines.size() >= 9);
        REQUIRE (lines.size() % 3 == 0);
        double previous = 1.0;

        for (int i = 0; i < lines.size(); i += 3)
        {
            INFO ("gesture " << i / 3);
            CHECK (lines[i] == "gesture: begin 0");
            CHECK (lines[i + 1].startsWith ("gesture: value 0 "));
            CHECK (lines[i + 2] == "gesture: end 0");
            const double value = lines[i + 1].fromLastOccurrenceOf (" ", false, false).getDoubleValue();
            CHECK (value < previous);
            previous = value;
        }

        CHECK (previous < 0.9);
    }
}
