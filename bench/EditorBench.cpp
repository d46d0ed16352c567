// zorna_editor_bench: what the editor window costs on the message thread.
//
//   first paint   making the editor (as a host asks for it) and painting the whole
//                 window once, in a process that has not painted before (fonts,
//                 logo and glyphs are loaded on the way, as in a host)
//   repaint       the whole window painted again, at interface scale 1 and 2
//   poller tick   one tick of the page's change poller after 10 zone parameters
//                 changed (the controls set; their repaint is the next case's)
//   idle          the CPU the process spends while an open editor sits on the
//                 screen with nothing changing, less the same time without it
//
// Windows are painted into images with the framework's software renderer, the
// renderer its Linux windows use. The idle case needs an X display (it is left out
// without one). Run by hand on an otherwise idle machine, pinned to one core
// (taskset -c N), or through zorna_engine_bench, which runs it after its cases.
// It runs with a private HOME, so the user's settings are never touched.

#include "processor/Zorna.h"
#include "editor/ZornaEditor.h"
#include "editor/performance/PerformanceEditorComponent.h"
#include "bench/PrivateHome.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <vector>

namespace juce
{
    // The framework's own step of its message loop: one event, waiting for it.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    using Clock = std::chrono::steady_clock;

    double millisecondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    double processCpuSeconds()
    {
        rusage usage {};
        ::getrusage (RUSAGE_SELF, &usage);
        return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
             + 1.0e-6 * (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    }

    /** The whole window painted once, as its window would paint it. */
    void paintWhole (juce::Component& editor, juce::Image& image)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    /** A program with a few zones, so the page shows a zone's controls. */
    void fillProgram (Zorna& processor)
    {
        auto& program = *processor.getProgramRecord (0);
        program.set_name ("Bench");

        for (int z = 0; z < 4; ++z)
        {
            auto& zone = program.add_zone();

            if (zone.allocate_samples (1, 4800, false))
                for (int i = 0; i < 4800; ++i)
                    zone.get_channel_data (0)[i] = 0.5f * std::sin ((float) i * 0.05f);

            zone.sample_rate = 48000;
            zone.set_name ("Zone " + juce::String (z + 1));
            zone.sanitise();
        }

        processor.setCurrentProgram (0);
        processor.setCurrentZone (0);
    }

    /** Runs the message loop as a host's does, waiting for events rather than
        polling (the framework's runDispatchLoopUntil looks every millisecond,
        which would cost more than the window it measures). */
    void runMessageLoop (double seconds)
    {
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));

        struct Waker : juce::Timer
        {
            Waker()                        { startTimer (100); }
            ~Waker() override              { stopTimer(); }
            void timerCallback() override  {}
        } waker;   // so the wait below wakes to look at the clock

        while (Clock::now() < end)
            juce::dispatchNextMessageOnSystemQueue (false);
    }

    bool hasDisplay()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return false;

        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return false;

        XCloseDisplay (display);
        return true;
    }

    int run()
    {
        const bool display = hasDisplay();

        Zorna processor;
        processor.setGuiScale (1.0f);
        fillProgram (processor);

        std::printf ("Zorna editor benchmark (message thread; windows painted with the software renderer)\n");

        // First paint: the editor made and painted once, cold.
        {
            const auto start = Clock::now();
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
            juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), false);
            paintWhole (*editor, image);
            const double ms = millisecondsSince (start);
            std::printf ("  editor made and first painted (scale 1): %8.2f ms   target 150 ms -> %s\n",
                         ms, ms <= 150.0 ? "met" : "NOT met");
        }

        // Full repaints at scale 1 and 2, warm.
        for (const float scale : { 1.0f, 2.0f })
        {
            processor.setGuiScale (scale);
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
            juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), false);
            paintWhole (*editor, image);

            std::vector<double> times;

            auto& page = *dynamic_cast<ZornaEditor&> (*editor).getPerformancePage();

            for (int i = 0; i < 30; ++i)
            {
                // The page keeps its picture cached: drop it, so everything is drawn.
                page.repaint();
                const auto start = Clock::now();
                paintWhole (*editor, image);
                times.push_back (millisecondsSince (start));
            }

            const double ms = median (times);

            if (scale == 2.0f)
                std::printf ("  full repaint at scale 2 (%d x %d):     %8.2f ms   target 16 ms -> %s\n",
                             editor->getWidth(), editor->getHeight(), ms, ms <= 16.0 ? "met" : "NOT met");
            else
                std::printf ("  full repaint at scale 1 (%d x %d):      %8.2f ms\n", editor->getWidth(), editor->getHeight(), ms);
        }

        processor.setGuiScale (1.0f);

        // One poller tick with 10 changed zone parameters of the shown zone.
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
            auto& page = *dynamic_cast<ZornaEditor&> (*editor).getPerformancePage();
            page.pollChanges();

            // Knobs, sliders and toggles of the MASTER, EFFECTS and envelope panels.
            const int indices[] = { 0, 1, 2, 3, 128, 129, 130, 131, 12, 13 };
            std::vector<double> times;

            for (int round = 0; round < 200; ++round)
            {
                const float value = (float) (round % 10) / 10.0f;

                for (const int index : indices)
                    processor.setZoneParameter (0, 0, index, value, true);

                const auto start = Clock::now();
                page.pollChanges();
                times.push_back (millisecondsSince (start));
            }

            const bool shown = page.getPollInterval() == PerformanceEditorComponent::fastestPollInterval;
            std::printf ("  poller tick, 10 changed parameters:      %8.3f ms%s\n", median (times),
                         shown ? "" : "   (the changes did not reach the page: not judged)");
        }

        // Idle: the process's CPU with an open editor on the screen, less without.
        // Every framework window on Linux runs a display-rate timer of its own,
        // so a bare window of the same size is measured too and the editor is
        // judged by what it adds to that.
        if (display)
        {
            auto idleCpu = [] (double seconds)
            {
                runMessageLoop (0.5);   // settle
                const double cpu = processCpuSeconds();
                const auto start = Clock::now();
                runMessageLoop (seconds);
                return 100.0 * (processCpuSeconds() - cpu) / (millisecondsSince (start) / 1000.0);
            };

            const double nothing = idleCpu (5.0);
            double bare = 0.0;

            {
                juce::Component window;
                window.setSize (ZornaEditor::baseWidth, ZornaEditor::baseHeight);
                window.setOpaque (true);
                window.setVisible (true);
                window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
                bare = juce::jmax (0.0, idleCpu (10.0) - nothing);
            }

            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
            editor->setVisible (true);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            const double open = juce::jmax (0.0, idleCpu (10.0) - nothing);
            const double own = juce::jmax (0.0, open - bare);
            std::printf ("  bare framework window of the same size:  %8.2f %% of a core\n", bare);
            std::printf ("  open idle editor:                        %8.2f %% of a core, %.2f %% above the bare window"
                         "   target below 1 %% -> %s\n", open, own, own < 1.0 ? "met" : "NOT met");
        }
        else
        {
            std::printf ("  open idle editor: no X display (run under xvfb-run -a): not measured\n");
        }

        return 0;
    }
}

int main()
{
    const PrivateHome home ("zorna-editor-bench");

    if (! home.isValid())
        return 1;

    juce::ScopedJuceInitialiser_GUI juceInit;

    return run();
}
