// The waveform view's costs (see the README's "Benchmark"): the summary of a
// 10-minute stereo 48 kHz zone, its redraw at full view and at every zoom step,
// and one wheel-zoom step, each against its target. Not part of the tests; run it
// by hand on an otherwise idle machine (under xvfb-run when there is no display).

#include "editor/ZornaEditor.h"
#include "processor/Zorna.h"
#include "sampleeditor/SampleEditorWaveView.h"
#include "sampleeditor/WaveSummary.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace
{
    constexpr int rate = 48000, seconds = 600, frames = rate * seconds, width = 1000, height = 400;
    constexpr double redrawTargetMs = 5.0, summaryTargetMs = 100.0;

    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    /** The cheapest of several runs, in milliseconds. */
    double cheapest (int runs, const std::function<void()>& work)
    {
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
    char homeTemplate[] = "/tmp/zorna-wavebench-XXXXXX";
    const char* home = ::mkdtemp (homeTemplate);

    if (home == nullptr)
        return 1;

    ::setenv ("HOME", home, 1);
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        Zorna processor;
        ZornaEditor editor (processor, ZornaEditor::OwnerOnly{});

        auto& program = *processor.getProgramRecord (0);
        program.clear();
        auto& zone = program.add_zone();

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
        report ("summary build (one thread)", cheapest (3, [&] { summary.build (channels, 2, frames); }), summaryTargetMs);

        SampleEditorWaveView view (nullptr, editor);
        view.setLookAndFeel (processor.getLookAndFeel());
        view.setBounds (0, 0, width, height);
        view.setProgramAndZone (0, 0);
        juce::Image image (juce::Image::RGB, width, height, true);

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

        while (! view.isSummaryReady() && nowMs() - asked < 10000.0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        report ("summary ready in the view (worker thread)", nowMs() - asked, summaryTargetMs);
        std::cout << "  (the first paint, with the worker starting and the fonts loading: "
                  << juce::String (copyMs, 3) << " ms)\n";

        report ("redraw at full view", cheapest (20, redraw), redrawTargetMs);

        double worstZoom = 0.0;
        int steps = 0;

        while (zone.view_length * frames > width && steps < 64)
        {
            processor.zoomIn (0, 0);
            worstZoom = std::max (worstZoom, cheapest (5, redraw));
            ++steps;
        }

        report ("redraw, slowest of " + juce::String (steps) + " zoom steps", worstZoom, redrawTargetMs);

        processor.zoomOutFull (0, 0);
        const double wheel = cheapest (20, [&]
        {
            processor.zoomInAtPosition (0, 0, 0.5);
            redraw();
            processor.zoomOutFull (0, 0);
            view.refresh();
        });
        report ("one wheel-zoom step (command, summary read, redraw)", wheel, redrawTargetMs);

        view.setLookAndFeel (nullptr);
    }

    juce::File (homeTemplate).deleteRecursively();
    return result;
}
