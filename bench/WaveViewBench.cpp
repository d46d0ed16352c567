// The waveform view's costs (see the README's "Benchmark"): the summary of a
// 10-minute stereo 48 kHz zone, its redraw at full view and at every zoom step,
// and the steps a user takes in the docked sample editor (wheel zoom, scroll,
// selection drag: the command, the notification through the sample editor, the
// redraw), each against its target, with the frames drawn blank counted. Not part
// of the tests; run it by hand on an otherwise idle machine (under xvfb-run when
// there is no display).

#include "editor/ZornaEditor.h"
#include "processor/Zorna.h"
#include "sampleeditor/SampleEditorColours.h"
#include "sampleeditor/SampleEditorContentComponent.h"
#include "sampleeditor/SampleEditorWaveView.h"
#include "sampleeditor/WaveSummary.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace
{
    // Times the waveform view on one zone of 28.8 million frames a channel, first with a summary
    // and a view made by hand, then through the sample editor docked in a real editor. cheapest
    // repeats the same work and keeps the best run, while runSteps times a series of different
    // steps once each and keeps the slowest. A missed target is only printed; blank frames or a
    // failed set-up make the exit code 1. All measurements share the zone's view and selection, so
    // their order and the full zoom-outs between them matter.
    constexpr int rate = 48000, seconds = 600, frames = rate * seconds, width = 1000, height = 400;
    constexpr double redrawTargetMs = 5.0, summaryTargetMs = 100.0;

    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    /** The cheapest of several runs, in milliseconds. */
    double cheapest (int runs, const std::function<void()>& work)
    {
        // Larger than any real run, so the first one replaces it. The minimum drops runs slowed by
        // other work on the machine.
        double best = 1.0e30;

        for (int i = 0; i < runs; ++i)
        {
            const double start = nowMs();
            work();
            best = std::min (best, nowMs() - start);
        }

        return best;
    }

    void report (const juce::String& what, double ms, double target)
    {
        std::cout << what.paddedRight (' ', 52) << juce::String (ms, 3).paddedLeft (' ', 10) << " ms   target "
                  << target << " ms: " << (ms <= target ? "met" : "NOT met") << "\n";
    }
}

int main()
{
    // mkdtemp rewrites this array with the real folder name, which the clean-up at the end of main
    // reads back from it.
    char homeTemplate[] = "/tmp/zorna-wavebench-XXXXXX";
    const char* home = ::mkdtemp (homeTemplate);

    if (home == nullptr)
        return 1;

    ::setenv ("HOME", home, 1);
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        Zorna processor;
        // Serves only as the owner that the hand-made view needs; the docked part creates an
        // editor of its own.
        ZornaEditor editor (processor, ZornaEditor::OwnerOnly{});

        auto& program = *processor.getProgramRecord (0);
        // Emptied first so that the added zone has index 0, which every (0, 0) call below relies
        // on.
        program.clear();
        auto& zone = program.add_zone();

        // Two channels of 28.8 million floats take about 230 MB, so a failure here is a real
        // possibility.
        if (! zone.allocate_samples (2, frames, false))
        {
            std::cerr << "Not enough memory for the zone\n";
            return 1;
        }

        for (int c = 0; c < 2; ++c)
        {
            float* data = zone.get_channel_data (c);

            for (int i = 0; i < frames; ++i)
                data[i] = 0.5f * std::sin (0.003f * (float) i + (float) c) * (float) ((i * 7919) % 1000) / 1000.0f;
        }

        zone.sample_rate = rate;
        zone.view_offset = 0.0;
        zone.view_length = 1.0;
        zone.select_offset = 0.25;
        zone.select_length = 0.25;
        zone.loop_mode = 1;
        zone.loop_start = frames / 4;
        zone.loop_end = frames / 2;

        std::cout << "Waveform view: 10-minute stereo 48 kHz zone, " << width << " x " << height << " pixels\n";

        // The summary alone, on this thread.
        const float* channels[] = { zone.get_channel_data (0), zone.get_channel_data (1) };
        WaveSummary summary;
        // Calls build directly, so this is the bare cost of the work, without the worker thread
        // and message loop that the view's own figure includes.
        report ("summary build (one thread)", cheapest (3, [&] { summary.build (channels, 2, frames); }), summaryTargetMs);

        SampleEditorWaveView view (nullptr, editor);
        view.setLookAndFeel (processor.getLookAndFeel());
        view.setBounds (0, 0, width, height);
        view.setProgramAndZone (0, 0);
        juce::Image image (juce::Image::RGB, width, height, true);

        // Paints into an image, so no window or repaint message takes part. The refresh counts
        // towards the measured time.
        auto redraw = [&]
        {
            view.refresh();
            juce::Graphics g (image);
            view.paintEntireComponent (g, true);
        };

        // As the view does it: the summary on the worker, until the view has it.
        const double asked = nowMs();
        double copyMs = 0.0;
        {
            juce::Graphics g (image);
            view.paintEntireComponent (g, true);
            copyMs = nowMs() - asked;
        }

        // Handles messages for about 1 ms at a time, so that a result handed over through the
        // message loop can arrive. After 10 s it gives up, and a summary that never comes shows as
        // a missed target instead of a hang.
        while (! view.isSummaryReady() && nowMs() - asked < 10000.0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        report ("summary ready in the view (worker thread)", nowMs() - asked, summaryTargetMs);
        std::cout << "  (the first paint, with the worker starting and the fonts loading: "
                  << juce::String (copyMs, 3) << " ms)\n";

        report ("redraw at full view", cheapest (20, redraw), redrawTargetMs);

        double worstZoom = 0.0;
        int steps = 0;

        // Ends once the view holds no more frames than the image has pixels. The limit of 64 ends
        // the loop even if view_length stops shrinking.
        while (zone.view_length * frames > width && steps < 64)
        {
            processor.zoomIn (0, 0);
            // The best of five at each step removes noise; the maximum over the steps then finds
            // the zoom level that is costly in itself.
            worstZoom = std::max (worstZoom, cheapest (5, redraw));
            ++steps;
        }

        report ("redraw, slowest of " + juce::String (steps) + " zoom steps", worstZoom, redrawTargetMs);

        processor.zoomOutFull (0, 0);
        // Each run zooms back out so that the next starts from the same view. That return trip is
        // inside the timed work, so the figure is somewhat above a single step.
        const double wheel = cheapest (20, [&]
        {
            processor.zoomInAtPosition (0, 0, 0.5);
            redraw();
            processor.zoomOutFull (0, 0);
            view.refresh();
        });
        report ("one wheel-zoom step (command, summary read, redraw)", wheel, redrawTargetMs);

        view.setLookAndFeel (nullptr);

        // The user's path: the sample editor docked in the editor, every step a
        // command whose notification reaches the view through the sample editor.
        processor.zoomOutFull (0, 0);
        processor.setEditorInWindow (false);
        processor.setEditorListboxWidth (300);
        // The caller owns the editor that JUCE hands back. The cast gives null for any other
        // editor type, which ends the program.
        std::unique_ptr<ZornaEditor> window (dynamic_cast<ZornaEditor*> (processor.createEditorIfNeeded()));

        if (window == nullptr)
            return 1;

        window->openSampleEditor();
        auto* content = window->getDockedSampleEditor();

        if (content == nullptr)
        {
            std::cerr << "The sample editor did not open\n";
            return 1;
        }

        auto& docked = content->getWaveView();
        // Bars in colours of their own, so that a blank frame can be told.
        const juce::Colour bar (0xffffffff), selectedBar (0xffffff00);
        docked.setColour (sampleeditorcolours::waveBackground, juce::Colours::black);
        docked.setColour (sampleeditorcolours::waveForeground, bar);
        // Both colours of a pair are the same, so a bar has one flat colour that isBlank can
        // compare exactly.
        docked.setColour (sampleeditorcolours::waveForegroundBottom, bar);
        docked.setColour (sampleeditorcolours::selectionForeground, selectedBar);
        docked.setColour (sampleeditorcolours::selectionForegroundBottom, selectedBar);

        const double summaryAsked = nowMs();
        // An image needs at least one pixel each way, even if the view has not been given a size.
        juce::Image frame (juce::Image::RGB, juce::jmax (1, docked.getWidth()), juce::jmax (1, docked.getHeight()), true);

        auto paintDocked = [&]
        {
            juce::Graphics g (frame);
            docked.paintEntireComponent (g, true);
        };

        // Untimed: it asks for the summary, and without the wait below the first steps could be
        // drawn before there are bars to show.
        paintDocked();

        while (! docked.isSummaryReady() && nowMs() - summaryAsked < 10000.0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        std::cout << "Docked sample editor, waveform view " << docked.getWidth() << " x " << docked.getHeight() << " pixels\n";

        auto isBlank = [&]
        {
            int barPixels = 0;

            // Looks at every second row of the wave part. In a frame 800 pixels wide, fewer than
            // 200 matching pixels in all count as blank.
            for (int y = 0; y < docked.getWaveHeight(); y += 2)
                for (int x = 0; x < frame.getWidth(); ++x)
                    if (const auto c = frame.getPixelAt (x, y); c == bar || c == selectedBar)
                        ++barPixels;

            return barPixels < frame.getWidth() / 4;
        };

        /** Runs the steps, each the command and the redraw, and reports the slowest. */
        auto runSteps = [&] (const juce::String& what, int count, const std::function<void (int)>& step)
        {
            double slowest = 0.0, total = 0.0;
            int blank = 0, slowestStep = 0;

            for (int i = 0; i < count; ++i)
            {
                const double start = nowMs();
                step (i);
                paintDocked();
                // Read before isBlank runs, so that checking the pixels is not charged to the
                // step.
                const double took = nowMs() - start;
                if (took > slowest)
                {
                    slowest = took;
                    slowestStep = i + 1;
                }

                total += took;
                blank += isBlank() ? 1 : 0;
            }

            report (what + ", slowest of " + juce::String (count), slowest, redrawTargetMs);
            std::cout << "  (mean " << juce::String (total / count, 3) << " ms, slowest at step " << slowestStep << ", "
                      << blank << " of " << count << " frames blank)\n";

            // A single blank frame fails the program, even when every step met its time target.
            if (blank > 0)
                result = 1;
        };

        processor.zoomOutFull (0, 0);
        runSteps ("wheel zoom in step (docked)", 24, [&] (int i) { processor.zoomInAtPosition (0, 0, 0.3 + 0.01 * (i % 5)); });
        // Starts from the view that the 24 zoom steps left behind; at full view there would be
        // nothing to scroll. The zoom-out steps below go on from where this ends.
        runSteps ("scroll step (docked)", 40, [&] (int) { processor.moveViewForward (0, 0, false); });
        runSteps ("wheel zoom out step (docked)", 24, [&] (int) { processor.zoomOutAtPosition (0, 0, 0.5); });
        processor.zoomOutFull (0, 0);
        // Keeps the start at 0.2 while the length grows from 0.01 to 0.205, as in a drag to the
        // right.
        runSteps ("selection drag step (docked)", 40, [&] (int i) { processor.changeSelection (0, 0, 0.2, 0.01 + 0.005 * i, 0); });
        // Moves the start from frame 3600000 to 3619000, well before the loop end at 14400000.
        runSteps ("loop point drag step (docked)", 20, [&] (int i) { processor.setLoopStart (0, 0, frames / 8 + 1000 * i); });
        // From here on content and docked must not be used, as they belong to the sample editor
        // being closed.
        window->closeSampleEditor();
        // JUCE needs an editor to be gone before its processor, which is destroyed at the end of
        // this block.
        window.reset();
    }

    juce::File (homeTemplate).deleteRecursively();
    return result;
}
