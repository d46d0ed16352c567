// zorna_sampling_bench: the cost of a sampling run (README "Benchmark"). It hosts
// the deterministic fixture instrument of the tests (or the plug-in given with
// --plugin) in a processor and samples it over 119 keys (every key the grid can
// start from) at 4 velocity layers, 2 s each, on one core, without windows. It
// prints the wall and CPU time of the run, the time per recorded second and the
// speed against real time, with the target of 20 times real time.
//
//   zorna_sampling_bench [--plugin FILE] [--core N] [--oversample]

#include "PrivateHome.h"
#include "engine/log/ActivityLog.h"
#include "processor/Zorna.h"

#include <ctime>
#include <iostream>
#include <sched.h>

namespace
{
    double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }
}

int main (int argc, char* argv[])
{
    const PrivateHome home ("zorna-sampling-bench");
    juce::File plugin (ZORNA_BENCH_FIXTURE_INSTRUMENT);
    int core = -1;
    bool oversample = false;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--plugin" && i + 1 < argc)
            plugin = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--core" && i + 1 < argc)
            core = juce::String (argv[++i]).getIntValue();
        else if (arg == "--oversample")
            oversample = true;
        else
        {
            std::cerr << "usage: zorna_sampling_bench [--plugin FILE] [--core N] [--oversample]\n";
            return 2;
        }
    }

    // One core: the one it starts on unless told.
    cpu_set_t set;
    CPU_ZERO (&set);
    CPU_SET (core >= 0 ? core : sched_getcpu(), &set);
    sched_setaffinity (0, sizeof (set), &set);

    const juce::ScopedJuceInitialiser_GUI messageThread;
    setLoggingEnabled (false);
    auto processor = std::make_unique<Zorna>();
    processor->setRateAndBufferSizeDetails (44100.0, 512);
    processor->prepareToPlay (44100.0, 512);

    auto& host = processor->getSamplerHost();
    host.setScannerProgram (juce::File (ZORNA_BENCH_SCANNER));
    juce::String error;

    if (host.loadHostedPlugin (host.instrumentSlot, error, plugin).isNotEmpty())
    {
        std::cerr << "cannot host " << plugin.getFullPathName() << ": " << error << "\n";
        return 1;
    }

    HostSamplingOptions options;
    options.note_min = 0;
    options.note_max = 119;
    options.note_step = 1;
    options.velo_step = 4;
    options.duration = 2.0;
    options.unload = false;
    options.oversample = oversample;

    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    const auto cpuStart = threadCpuSeconds();
    SamplingResult result;
    host.runSampling (options, SamplerHost::SamplingWindows::none, [&result] (SamplingResult r) { result = std::move (r); });   // without windows: at once
    const auto cpu = threadCpuSeconds() - cpuStart;
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) * 0.001;

    if (result.outcome != SamplingResult::Outcome::finished)
    {
        std::cerr << "the run did not finish: " << result.summary (false, false) << "\n";
        return 1;
    }

    const auto& program = *processor->getCurrentProgramRecord();
    double recorded = 0.0;

    for (int z = 0; z < program.get_num_zones(); ++z)
        recorded += program.get_zone_unchecked (z).get_num_samples() / 44100.0;

    const double perSecond = cpu / recorded;
    const double speed = recorded / cpu;
    std::cout << "sampling " << plugin.getFileName() << (oversample ? " (x2 oversampling)" : "") << ": "
              << program.get_num_zones() << " zones, " << juce::String (recorded, 1) << " s recorded\n"
              << "  wall " << juce::String (wall, 3) << " s, CPU " << juce::String (cpu, 3) << " s\n"
              << "  CPU per recorded second " << juce::String (perSecond * 1000.0, 2) << " ms, "
              << juce::String (speed, 1) << " times real time\n"
              << "  target 20 times real time on one core: " << (speed >= 20.0 ? "met" : "NOT met") << "\n";
    return 0;
}
