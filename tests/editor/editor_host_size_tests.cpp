// The editor's size as hosts open and resize it: the built VST3 and VST2 in the
// project's test host, a DocumentWindow under a window manager, the plug-in's own
// window measured by the X server. A fresh data folder opens at the base size every
// time and stores nothing, also when the host passes a size on as its window is
// made or comes late; a stored scale opens at that scale; a size the host gives
// while the user's hand drags its window's frame is kept and stored as a drag of the
// corner is.

#include <catch2/catch.hpp>

#include "support/ChildProcessCase.h"
#include "support/TestHost.h"
#include "support/WindowManager.h"

#include <atomic>
#include <thread>

namespace hostsize
{
    struct Format { const char* name; juce::File (*file)(); };
    const Format formats[] = { { "VST3", TestHost::getVst3File }, { "VST2", TestHost::getVst2File } };

    juce::File freshHome (const juce::String& name)
    {
        const auto home = TestHost::getScratchFolder ("host_size").getNonexistentChildFile (name, {});
        REQUIRE (home.getChildFile ("Documents/Varnex/Zorna").createDirectory().wasOk());
        return home;
    }

    juce::File settingsOf (const juce::File& home)   { return home.getChildFile ("Documents/Varnex/Zorna/Settings.xml"); }

    void storeScale (const juce::File& home, const juce::String& scale)
    {
        REQUIRE (settingsOf (home).replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                                    "  <VALUE name=\"gui_scale\" val=\"" + scale + "\"/>\n</PROPERTIES>\n"));
    }

    bool storesScale (const juce::File& home)
    {
        return settingsOf (home).loadFileAsString().contains ("gui_scale");
    }

    double storedScale (const juce::File& home)
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile file (settingsOf (home), options);
        return file.getDoubleValue ("gui_scale", 1.0);
    }

    /** Each size of the plug-in's own window the host saw, one per editor opened. */
    struct Opening
    {
        std::vector<juce::Point<int>> sizes;
        juce::String describe;
        bool succeeded = false;
        bool sizeReached = false;   // "--wait-size": the host's window and the plug-in's reached it
    };

    Opening open (const Format& format, const juce::File& home, juce::StringArray arguments, bool picture = true)
    {
        TestHost::RunOptions options;
        options.environment.set ("HOME", home.getFullPathName());
        options.environment.set ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName());

        // The picture (or a drag) makes the host wait until the plug-in's window shows.
        juce::StringArray all { format.file().getFullPathName(), "--editor", "--after", "600" };

        if (picture)
            all.addArray ({ "--screenshot", home.getChildFile ("editor.png").getFullPathName() });

        all.addArray (arguments);
        const auto result = TestHost::run (all, options);

        Opening opening;
        opening.describe = result.describe();
        opening.succeeded = result.succeeded();
        opening.sizeReached = ! result.linesStartingWith ("editor: size reached").isEmpty();

        // Only the plug-in's own window counts: what the host's window holds may
        // differ from what the plug-in draws.
        for (const auto& line : result.linesStartingWith ("editor: plug-in window "))
            opening.sizes.push_back ({ TestHost::getField (line, "width").getIntValue(), TestHost::getField (line, "height").getIntValue() });

        return opening;
    }
}

TEST_CASE ("Twelve openings per format with a fresh data folder each open at the base size and store nothing, whatever size the host passes on as its window is made", "[editor][window][plugin][size]")
{
    WindowManager windowManager;
    REQUIRE (windowManager.isRunning());

    // What a host hands on from the window system before its window has its size:
    // nothing, the smallest window a framework's window takes, a size the view's
    // limits turn into the smallest window, one inside them.
    const juce::StringArray openingSizes { {}, "128,128", "400,200", "1000,500" };

    for (const auto& format : hostsize::formats)
    {
        // Four hosts at a time, as a loaded machine runs them.
        constexpr int openings = 12, atOnce = 4;
        std::vector<hostsize::Opening> results (openings);
        std::atomic<int> next { 0 };
        std::vector<std::thread> threads;
        std::vector<juce::File> homes;

        for (int i = 0; i < openings; ++i)
            homes.push_back (hostsize::freshHome (juce::String (format.name) + "_fresh"));

        for (int t = 0; t < atOnce; ++t)
            threads.emplace_back ([&]
            {
                for (int i; (i = next++) < openings;)
                {
                    // However long a loaded machine takes the window to settle, it
                    // ends at the base size (the host waits for it, a minute at most).
                    const auto size = openingSizes[i % openingSizes.size()];
                    juce::StringArray arguments { "--wait-size", "1330,660" };

                    if (size.isNotEmpty())
                        arguments.addArray ({ "--opening-size", size });

                    results[(size_t) i] = hostsize::open (format, homes[(size_t) i], arguments);
                }
            });

        for (auto& thread : threads)
            thread.join();

        int atBaseSize = 0, storing = 0;

        for (size_t i = 0; i < results.size(); ++i)
        {
            const auto& r = results[i];
            INFO (format.name << " opening size \"" << openingSizes[(int) i % openingSizes.size()] << "\": " << r.describe);
            CHECK (r.succeeded);
            CHECK (r.sizeReached);
            CHECK (r.sizes.size() == 1u);
            CHECK_FALSE (hostsize::storesScale (homes[i]));

            if (r.sizes.size() == 1 && r.sizes[0] == juce::Point<int> (1330, 660))
                ++atBaseSize;

            const auto ended = r.sizes.empty() ? juce::String ("no size")
                                               : juce::String (r.sizes.back().x) + " x " + juce::String (r.sizes.back().y);
            INFO ("the plug-in's window ended at " << ended);
            CHECK (r.sizes == std::vector<juce::Point<int>> { { 1330, 660 } });

            if (hostsize::storesScale (homes[i]))
                ++storing;
        }

        INFO (format.name);
        CHECK (atBaseSize == openings);
        CHECK (storing == 0);
    }
}

TEST_CASE ("A stored scale of 0.8 opens at 1064 x 528, and a host's resize by the user's hand on its window's frame is kept, stored and opened again", "[editor][window][plugin][size]")
{
    WindowManager windowManager;
    REQUIRE (windowManager.isRunning());

    for (const auto& format : hostsize::formats)
    {
        INFO (format.name);

        {
            const auto home = hostsize::freshHome (juce::String (format.name) + "_stored");
            hostsize::storeScale (home, "0.8");
            const auto opening = hostsize::open (format, home, { "--reopen-editor" });
            INFO (opening.describe);
            REQUIRE (opening.succeeded);
            CHECK (opening.sizes == std::vector<juce::Point<int>> { { 1064, 528 }, { 1064, 528 } });
            CHECK (hostsize::storedScale (home) == Approx (0.8).epsilon (1e-5));
        }

        {
            // The host's frame dragged to 1064 x 528, then the window opened again, in
            // the same process and in the next one.
            const auto home = hostsize::freshHome (juce::String (format.name) + "_resized");
            const auto resized = hostsize::open (format, home, { "--frame-resize", "1064,528", "--reopen-editor" });
            INFO (resized.describe);
            REQUIRE (resized.succeeded);
            CHECK (resized.sizes == std::vector<juce::Point<int>> { { 1064, 528 }, { 1064, 528 } });
            CHECK (hostsize::storedScale (home) == Approx (0.8).epsilon (1e-5));

            const auto next = hostsize::open (format, home, {});
            INFO (next.describe);
            REQUIRE (next.succeeded);
            CHECK (next.sizes == std::vector<juce::Point<int>> { { 1064, 528 } });
        }
    }
}

TEST_CASE ("A host's frame can make the VST3 view smaller than it opened, down to the smallest scale", "[editor][window][plugin][size]")
{
    // What the view answers through checkSizeConstraint, as the hosting asks it for
    // the size the host window's frame was dragged to by the user's hand; onSize then
    // gives it.
    WindowManager windowManager;
    REQUIRE (windowManager.isRunning());
    const struct { const char* asked; int width, height; double scale; } cases[] = {
        { "1100,546", 1100, 546, 1100.0 / 1330.0 },
        { "400,200", 798, 396, 0.6 },
    };

    for (const auto& c : cases)
    {
        INFO ("asked " << c.asked);
        const auto home = hostsize::freshHome ("VST3_smaller");
        const auto opening = hostsize::open (hostsize::formats[0], home, { "--frame-resize", c.asked });
        INFO (opening.describe);
        REQUIRE (opening.succeeded);
        CHECK (opening.sizes == std::vector<juce::Point<int>> { { c.width, c.height } });
        CHECK (hostsize::storedScale (home) == Approx (c.scale).epsilon (1e-5));
    }
}

TEST_CASE ("A drag of the resize corner with the mouse stops at the display's size in both formats", "[editor][window][plugin][size]")
{
    // The child runs this case on a 1600 x 1000 display of its own.
    if (childcase::ranOnDisplayOfItsOwn ("ZORNA_TEST_CORNER_HOST_SCREEN", "1600x1000x24",
                                         "A drag of the resize corner with the mouse stops at the display's size in both formats"))
        return;

    WindowManager windowManager;
    REQUIRE (windowManager.isRunning());

    for (const auto& format : hostsize::formats)
    {
        INFO (format.name);
        // From the corner to far past the screen's right and bottom edges: the
        // pointer stops at the edge, 275 pixels right of where it started.
        const auto home = hostsize::freshHome (juce::String (format.name) + "_corner");
        const auto opening = hostsize::open (format, home, { "--drag", "1324,654,2600,1600" }, false);
        INFO (opening.describe);
        REQUIRE (opening.succeeded);
        REQUIRE (opening.sizes.size() == 1u);
        CHECK (opening.sizes[0].x == 1600);
        CHECK (std::abs (opening.sizes[0].y - 794) <= 1);
        CHECK (hostsize::storedScale (home) == Approx (1600.0 / 1330.0).epsilon (1e-5));
    }
}

TEST_CASE ("A VST2 window a host makes tiny goes back to the stored scale and stores nothing", "[editor][window][plugin][size]")
{
    // A VST2 host resizes the plug-in's window without asking its limits (a VST3
    // host asks them first, as the corner does): a size below them is no user's.
    WindowManager windowManager;
    REQUIRE (windowManager.isRunning());
    const auto home = hostsize::freshHome ("VST2_tiny");
    hostsize::storeScale (home, "0.8");
    const auto opening = hostsize::open (hostsize::formats[1], home, { "--host-resize", "40,30" });
    INFO (opening.describe);
    REQUIRE (opening.succeeded);
    CHECK (opening.sizes == std::vector<juce::Point<int>> { { 1064, 528 } });
    CHECK (hostsize::storedScale (home) == Approx (0.8).epsilon (1e-5));
}

TEST_CASE ("Four hosts at once whose window is on the desktop before it takes the editor all end with their window and the plug-in's at the editor's size", "[editor][window][plugin][size]")
{
    // Such a host reads its window's size back from the window manager while it
    // sizes the window for the editor; late, on a loaded machine, it passes the
    // window's first size (the smallest a framework's window takes) on to the
    // plug-in's window before the plug-in has painted it. The host's window, the
    // editor it holds and the plug-in's own window all reach the editor's size and
    // keep it for a second, waited for with a minute's patience (a window manager's
    // later answer may take it away for a moment once more, and the plug-in brings
    // it back: the size at the host's last look is not what counts).
    WindowManager windowManager;
    REQUIRE (windowManager.isRunning());

    for (const auto& format : hostsize::formats)
    {
        constexpr int rounds = 3, atOnce = 4;

        for (int round = 0; round < rounds; ++round)
        {
            std::vector<hostsize::Opening> results (atOnce);
            std::vector<juce::File> homes;
            std::vector<std::thread> threads;

            for (int i = 0; i < atOnce; ++i)
                homes.push_back (hostsize::freshHome (juce::String (format.name) + "_window_first"));

            for (int i = 0; i < atOnce; ++i)
                threads.emplace_back ([&, i]
                {
                    results[(size_t) i] = hostsize::open (format, homes[(size_t) i],
                                                          { "--window-first", "--wait-size", "1330,660" }, false);
                });

            for (auto& thread : threads)
                thread.join();

            for (const auto& r : results)
            {
                INFO (format.name << " round " << round + 1 << ": " << r.describe);
                CHECK (r.succeeded);
                CHECK (r.sizeReached);
            }
        }
    }
}

TEST_CASE ("Sizes nobody chose that come late, from the window manager or from the host, after the first paint, after 1 s and after 3 s, store nothing and end at the base size", "[editor][window][plugin][size]")
{
    // The window manager's configures of the host's window and the host's own sizes
    // as the window is made, mapped, placed or shown again may reach the editor long
    // after it has shown on a loaded machine. Each comes here once the plug-in has
    // painted its window and then the delay has passed (the delay is the point: a
    // size that late); none is the user's, however late.
    WindowManager windowManager;
    REQUIRE (windowManager.isRunning());

    struct Late { const char* source; int delayMs; const char* size; };
    std::vector<Late> cases;

    for (const auto* source : { "wm", "host" })
        for (const int delay : { 0, 1000, 3000 })
            cases.push_back ({ source, delay, cases.size() % 2 == 0 ? "400,200" : "1064,528" });

    for (const auto& format : hostsize::formats)
    {
        constexpr int atOnce = 4;
        std::vector<hostsize::Opening> results (cases.size());
        std::vector<juce::File> homes;
        std::atomic<size_t> next { 0 };
        std::vector<std::thread> threads;

        for (size_t i = 0; i < cases.size(); ++i)
            homes.push_back (hostsize::freshHome (juce::String (format.name) + "_late"));

        for (int t = 0; t < atOnce; ++t)
            threads.emplace_back ([&]
            {
                for (size_t i; (i = next++) < cases.size();)
                {
                    const auto& c = cases[i];
                    results[i] = hostsize::open (format, homes[i],
                                                 { "--late-size", juce::String (c.source) + "," + juce::String (c.delayMs) + "," + c.size,
                                                   "--wait-size", "1330,660" }, false);
                }
            });

        for (auto& thread : threads)
            thread.join();

        for (size_t i = 0; i < cases.size(); ++i)
        {
            const auto& r = results[i];
            INFO (format.name << " late size " << cases[i].size << " from " << cases[i].source << " after "
                  << cases[i].delayMs << " ms: " << r.describe);
            CHECK (r.succeeded);
            CHECK (r.sizeReached);
            CHECK (r.sizes == std::vector<juce::Point<int>> { { 1330, 660 } });
            CHECK_FALSE (hostsize::storesScale (homes[i]));
        }
    }
}
