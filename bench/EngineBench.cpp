// zorna_engine_bench: renders the shared benchmark workload offline through the
// built VST3, loaded with the test host's hosting code as a host would load it,
// and through FluidSynth in the same run, and prints the cost of each.
//
// Every case runs in a child process of its own (this program, with --run-case),
// so its peak memory is its own and one case cannot warm another's caches. The
// child times only the plug-in's processBlock calls, with the thread's CPU clock.
// Run it on an otherwise idle machine; see the README's "Benchmark" section.

#include "MidiEventFile.h"
#include "PluginSession.h"
#include "Renderer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <tuple>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Measures what one voice costs per output sample, by running the same program in two roles that
// main tells apart. As the parent, parse fills Options, and runBench pins itself to one core,
// times FluidSynth on a calibration file and walks through workload, mode, quality, factor and
// block size, having a state made for each setting and starting this program again through
// runChild. As the child, runCase renders that state and prints one line of keys and numbers,
// which the parent reads with field. The results gather in a map that printTargets judges at the
// end. Pinning has to come before the first child, and calibration before the FluidSynth runs it
// is subtracted from.
extern char** environ;

namespace
{
    // The other rates in the benchmark must agree with this one. runCase prepares the plug-in with
    // it and turns MIDI seconds into samples with it, while FluidSynth and zorna_make_state are
    // given 48000 as text on their command lines. Change one alone and the per-sample figures can
    // no longer be compared.
    constexpr double hostRate = 48000.0;
    // Indexed by the number that --qualities takes and that zorna_make_state is given as
    // --interpolation.
    const char* const qualityNames[] = { "Normal", "High", "Extreme" };

    //==============================================================================
    struct ChildResult
    {
        // Stays -1 when the pipe or the spawn failed, so a program that never ran cannot pass for
        // one that returned 0. A child ended by a signal gives 128 plus the signal's number, e.g.
        // 139 for signal 11.
        int exitCode = -1;
        std::string output;
        double cpuSeconds = 0.0;     // user + system of the child
        double maxRssMb = 0.0;
        double wallSeconds = 0.0;
    };

    // Monotonic, so setting the system's clock during a run cannot bend a measured span. Only the
    // difference between two calls means anything.
    double now()
    {
        timespec t {};
        clock_gettime (CLOCK_MONOTONIC, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    // Counts the calling thread alone. Time spent waiting is left out, and so is work that a
    // plug-in hands to threads of its own.
    double threadCpuNanoseconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return 1.0e9 * (double) t.tv_sec + (double) t.tv_nsec;
    }

    /** Runs a program to its end, its standard output captured, and reports the
        CPU time and peak memory the kernel accounted to it. extraEnv entries
        ("NAME=value") replace the variables of that name. */
    ChildResult runChild (const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {})
    {
        ChildResult result;
        int pipeFds[2];

        if (pipe (pipeFds) != 0)
            return result;

        std::vector<std::string> env;

        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            // The name is compared with its '=' included, so only a whole name matches: HOMEPAGE=x
            // survives an extra HOME=/tmp/h, because the first nine characters of the extra entry
            // are not HOMEPAGE=.
            const auto name = entry.substr (0, entry.find ('=') + 1);
            bool replaced = false;

            for (auto& x : extraEnv)
                replaced = replaced || x.compare (0, name.size(), name) == 0;

            if (! replaced)
                env.push_back (entry);
        }

        for (auto& e : extraEnv)
            env.push_back (e);

        // These arrays hold pointers into the strings of args and env, so env must be complete
        // before the first pointer is taken: another push_back could move its strings. Both arrays
        // end with a null pointer, which is how the spawn call finds their length.
        std::vector<char*> argv, envp;

        for (auto& a : args)  argv.push_back (const_cast<char*> (a.c_str()));
        for (auto& e : env)   envp.push_back (const_cast<char*> (e.c_str()));

        argv.push_back (nullptr);
        envp.push_back (nullptr);

        // In the child, the write end of the pipe becomes standard output, the read end is closed
        // and standard error goes to /dev/null. What runCase writes to std::cerr is therefore seen
        // only when a case is started by hand; in a benchmark run its exit code is what tells the
        // failures apart.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose (&actions, pipeFds[0]);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        const double start = now();
        pid_t pid = 0;
        const int spawned = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&actions);
        // The parent's copy of the write end has to go before the reading starts. read returns 0
        // only once no process holds that end open, so with this copy left open the loop below
        // would never finish.
        close (pipeFds[1]);

        if (spawned != 0)
        {
            close (pipeFds[0]);
            return result;
        }

        char chunk[4096];

        // Reads to the end before waiting for the child. The other way round, a child with more
        // output than the pipe can hold would block in its write while this process waited for it
        // to exit. An interrupted read is tried again; another error ends the reading and keeps
        // what has come so far.
        for (ssize_t got; (got = read (pipeFds[0], chunk, sizeof (chunk))) != 0;)
        {
            if (got < 0)
            {
                if (errno == EINTR)
                    continue;

                break;
            }

            result.output.append (chunk, (size_t) got);
        }

        close (pipeFds[0]);

        int status = 0;
        rusage usage {};

        // wait4 hands over the resource usage of this one child along with its status. getrusage
        // with RUSAGE_CHILDREN would mix in the children waited for earlier, and its peak memory
        // would be that of the largest of them.
        while (wait4 (pid, &status, 0, &usage) < 0 && errno == EINTR) {}

        result.wallSeconds = now() - start;
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        result.cpuSeconds = (double) usage.ru_utime.tv_sec + 1.0e-6 * (double) usage.ru_utime.tv_usec
                          + (double) usage.ru_stime.tv_sec + 1.0e-6 * (double) usage.ru_stime.tv_usec;
        // Linux reports ru_maxrss in kilobytes: 51200 becomes 50 MB.
        result.maxRssMb = (double) usage.ru_maxrss / 1024.0;
        return result;
    }

    /** The number after "key=" (or "key: ") in the output, or NaN. */
    double field (const std::string& output, const std::string& key)
    {
        // The first match counts, and strtod stops at the first character that cannot belong to a
        // number, so "cpu-ns=" finds 960000 in "cpu-ns=960000 wall-ns=...". The key has to include
        // its own separator, since reading starts right behind it.
        const auto at = output.find (key);

        // NaN and not 0, because a cost of 0 would win as the cheapest run. A comparison with NaN
        // is false, so a run without the key never replaces another one, and isfinite catches it
        // later.
        if (at == std::string::npos)
            return std::nan ("");

        return std::strtod (output.c_str() + at + key.size(), nullptr);
    }

    // Merges all tracks into one list of events in time order (addSequence sorts as it adds) and
    // gives each its sample position, e.g. 24000 for 0.5 s. With seconds at 0 the whole file is
    // kept. If the file cannot be opened or parsed it returns false and leaves events as they
    // were.
    bool readMidiFile (const juce::File& file, double seconds, std::vector<testhost::TimedMidiEvent>& events)
    {
        juce::FileInputStream in (file);
        juce::MidiFile midi;

        if (! in.openedOk() || ! midi.readFrom (in))
            return false;

        // Has to come before the tracks are merged and cut. Until then the time stamps are ticks,
        // and both the comparison with seconds and the sample positions below would be wrong.
        midi.convertTimestampTicksToSeconds();
        juce::MidiMessageSequence all;

        for (int t = 0; t < midi.getNumTracks(); ++t)
            all.addSequence (*midi.getTrack (t), 0.0);

        events.clear();

        for (auto* e : all)
        {
            // Meta events, such as tempo and track names, describe the file and are not for an
            // instrument; the tempo has already been used by the conversion above. The cut leaves
            // out its own end: with seconds at 2, an event at exactly 2.0 s is dropped, since its
            // sample 96000 would be the first one after the render.
            if (e->message.isMetaEvent() || (seconds > 0.0 && e->message.getTimeStamp() >= seconds))
                continue;

            testhost::TimedMidiEvent timed;
            timed.samplePosition = (juce::int64) std::llround (e->message.getTimeStamp() * hostRate);
            timed.message = e->message;
            events.push_back (timed);
        }

        return true;
    }

    // Seconds up to the last event of the file, or 0.0 if it cannot be read. This is the length
    // rendered when no shorter stretch is asked for, and the audio time that FluidSynth's CPU time
    // is divided by.
    double midiLength (const juce::File& file)
    {
        juce::FileInputStream in (file);
        juce::MidiFile midi;

        if (! in.openedOk() || ! midi.readFrom (in))
            return 0.0;

        midi.convertTimestampTicksToSeconds();
        return midi.getLastTimestamp();
    }

    //==============================================================================
    /** The child: loads the plug-in with the state, renders the MIDI and prints
        "case: cpu-ns=... samples=... peak=...". */
    int runCase (const juce::File& plugin, const juce::File& state, const juce::File& midiFile,
                 double seconds, int blockSize, const juce::File& audioOut = {})
    {
        // Declared before the instance and the session, so it is destroyed after both of them. The
        // exit codes separate the failures for the parent's table: 3 when the plug-in does not
        // load, 1 when the state, the MIDI file or the audio output fails.
        testhost::PluginLoader loader;

        if (auto described = loader.describe (plugin); described.failed())
        {
            std::cerr << described.getErrorMessage() << "\n";
            return 3;
        }

        juce::String error;
        auto instance = loader.createInstance (hostRate, blockSize, error);

        if (instance == nullptr)
        {
            std::cerr << error << "\n";
            return 3;
        }

        testhost::PluginSession session (*instance, loader);

        // Without a state the plug-in keeps the empty bank it starts with.
        if (state != juce::File())
        {
            if (auto loaded = session.loadState (state, false); loaded.failed())
            {
                std::cerr << loaded.getErrorMessage() << "\n";
                return 1;
            }
        }

        testhost::runMessageLoop (50);

        std::vector<testhost::TimedMidiEvent> events;

        if (! readMidiFile (midiFile, seconds, events))
        {
            std::cerr << "cannot read " << midiFile.getFullPathName() << "\n";
            return 1;
        }

        // A given length is kept even if the MIDI ends earlier, so the render then goes on past
        // the last event.
        const double length = seconds > 0.0 ? seconds : midiLength (midiFile);
        const auto total = (juce::int64) std::llround (length * hostRate);

        // The instance keeps only a pointer to the play head, so this object has to live until the
        // rendering is done. The play head, the offline flag and the block size are all set before
        // prepareToPlay, so the plug-in can already see them when it prepares.
        testhost::SimplePlayHead playHead (120.0, hostRate);
        instance->setPlayHead (&playHead);
        instance->setNonRealtime (true);
        instance->setRateAndBufferSizeDetails (hostRate, blockSize);
        instance->prepareToPlay (hostRate, blockSize);

        // processBlock takes its input and gives its output in the same buffer, so the buffer
        // needs the larger of the two channel counts: no inputs and 2 outputs make 2.
        const int numChannels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;
        double peak = 0.0;

        // The main bus of the whole render, when it is to be written out.
        juce::AudioBuffer<float> rendered (2, audioOut != juce::File() ? (int) total : 0);

        // The host's loop over the blocks, with or without the plug-in's calls.
        // Reading the thread's CPU clock is a system call (a microsecond or more
        // on a virtual machine): around every call it would weigh on small blocks
        // alone, so the whole loop is timed, less the same loop without the calls.
        auto renderAll = [&] (bool withPlugin)
        {
            // Each pass gets a feeder of its own that starts at the first event, so the pass
            // without the plug-in does the same MIDI work as the one with it, and the difference
            // is the calls alone.
            testhost::MidiEventFeeder feeder (events);
            const double before = threadCpuNanoseconds();

            for (juce::int64 start = 0; start < total; start += blockSize)
            {
                // The last block may be shorter: 48000 samples in blocks of 512 are 93 full blocks
                // and one of 384.
                const int n = (int) juce::jmin ((juce::int64) blockSize, total - start);
                // A view of the first n frames of buffer, with no copy made; the plug-in learns
                // the length of a short last block from it.
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, n);
                // The memory still holds the previous block's output, which the plug-in would
                // otherwise be given as input. Clearing it also keeps the pass without the plug-in
                // at a magnitude of 0, so peak comes from the plug-in alone.
                block.clear();
                midi.clear();
                feeder.fillBlock (start, n, midi);
                playHead.setPosition (start);

                if (withPlugin)
                    instance->processBlock (block, midi);

                peak = juce::jmax (peak, (double) block.getMagnitude (0, 0, n), (double) block.getMagnitude (1, 0, n));

                if (rendered.getNumSamples() > 0 && withPlugin)
                    for (int ch = 0; ch < 2; ++ch)
                        rendered.copyFrom (ch, (int) start, block, juce::jmin (ch, numChannels - 1), 0, n);
            }

            return threadCpuNanoseconds() - before;
        };

        // With 30 ms for the bare loop and 1230 ms for the loop with the calls, 1200 ms are
        // reported. When the plug-in does next to nothing, the clock's noise could make the
        // difference negative, hence the jmax. The wall time is not corrected and still includes
        // the loop's own work.
        const double hostLoop = renderAll (false);
        const double wallStart = now();
        const double cpu = juce::jmax (0.0, renderAll (true) - hostLoop);
        const double wall = now() - wallStart;
        instance->releaseResources();

        if (rendered.getNumSamples() > 0)
        {
            // An output stream on an existing file starts at its end, so without this a new WAV
            // would be appended to an old one. It also gives the check below its meaning: if the
            // file is there afterwards, it was made by this run.
            audioOut.deleteFile();
            juce::WavAudioFormat wav;

            // createWriterFor takes over the stream only if it succeeds. On failure the unique_ptr
            // still owns it and frees it; on success it has to let go, or the stream would be
            // deleted twice. The writer is destroyed at the end of this statement, which finishes
            // the file before the check that follows.
            if (auto stream = audioOut.createOutputStream())
                if (std::unique_ptr<juce::AudioFormatWriter> writer { wav.createWriterFor (stream.get(), hostRate, 2, 32, {}, 0) })
                {
                    stream.release();   // the writer owns it now
                    writer->writeFromAudioSampleBuffer (rendered, 0, rendered.getNumSamples());
                }

            if (! audioOut.existsAsFile())
            {
                std::cerr << "cannot write " << audioOut.getFullPathName() << "\n";
                return 1;
            }
        }

        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);

        // The parent looks for "cpu-ns=" and "peak=" in this line, so those keys must keep their
        // spelling here and in runBench. The table's memory figure does not come from rss-kb but
        // from the usage that wait4 returns in runChild.
        std::printf ("case: cpu-ns=%.0f wall-ns=%.0f samples=%lld peak=%.4f rss-kb=%ld\n",
                     cpu, wall * 1.0e9, (long long) total, peak, (long) usage.ru_maxrss);
        std::fflush (stdout);
        return 0;
    }

    //==============================================================================
    struct Options
    {
        juce::File workload;
        juce::File plugin { ZORNA_BENCH_VST3_PATH };
        juce::File makeState { ZORNA_BENCH_MAKE_STATE_PATH };
        juce::StringArray workloads { "poly8", "poly64", "poly64_retrig" };
        juce::Array<int> qualities { 0, 1, 2 };
        juce::Array<int> factors { 1, 2, 4 };
        juce::Array<int> modes { 0, 1, 2, 3 };   // Mode: off, filters, effects, both
        double seconds = 0.0;           // 0: the whole MIDI file
        double extremeSeconds = 2.0;    // "Extreme" is far from real time: a shorter stretch
        juce::Array<int> blockSizes { 512 };   // host block sizes; the targets of one size use the first
        int core = -1;                  // -1: the one this process starts on
        int repeat = 1;                 // runs per case; the cheapest counts
        bool fluidsynth = true;
    };

    const char* usage =
        "Usage: zorna_engine_bench WORKLOAD_DIR [options]\n"
        "\n"
        "WORKLOAD_DIR is what make_workload.py wrote (tone_c4.wav, tone.sf2, the MIDI\n"
        "files and workloads.json). Options:\n"
        "  --plugin PATH            the VST3 bundle (default: the build's)\n"
        "  --workloads a,b,...      of poly8, poly64, poly64_retrig (default: all)\n"
        "  --qualities 0,1,2        Normal, High, Extreme (default: all)\n"
        "  --factors 1,2,4          oversampling factors (default: all)\n"
        "  --fx off,flt,efx,on      filters and effects off, the two zone low-pass\n"
        "                           filters only, every master effect only, both\n"
        "                           (default: all four)\n"
        "  --seconds S              render only the first S seconds of each MIDI file\n"
        "  --extreme-seconds S      the same for \"Extreme\" (default 2; 0: whole file)\n"
        "  --block N                host block size (default 512)\n"
        "  --blocks a,b,...         run every case at each of these block sizes (e.g.\n"
        "                           512,64,32: the small-block targets compare the\n"
        "                           cost at 64 and 32 frames with the one at 512)\n"
        "  --core N                 the CPU every case and FluidSynth run on (default:\n"
        "                           the one the benchmark starts on)\n"
        "  --repeat N               run every case N times and keep the cheapest run\n"
        "                           (default 1; use 3 or more on a shared machine)\n"
        "  --no-fluidsynth          skip the FluidSynth comparison\n";

    juce::Array<int> parseList (const juce::String& text)
    {
        // A token that is not a number counts as 0, and an empty text gives an empty list.
        juce::Array<int> values;

        for (auto& token : juce::StringArray::fromTokens (text, ",", ""))
            values.add (token.getIntValue());

        return values;
    }

    /** What a case switches on: the zone filters, the master effects. */
    enum Mode { off = 0, filtersOnly = 1, effectsOnly = 2, filtersAndEffects = 3 };
    // Indexed by Mode. These are the words that --fx accepts and the table prints, so their order
    // has to follow the enum's values.
    const char* const modeNames[] = { "off", "flt", "efx", "on" };

    // Mode's values are made of two bits, 1 for the filters and 2 for the effects, so
    // filtersAndEffects (3) answers yes to both questions.
    bool hasFilters (int mode) noexcept     { return (mode & filtersOnly) != 0; }
    bool hasEffects (int mode) noexcept     { return (mode & effectsOnly) != 0; }

    juce::Array<int> parseModes (const juce::String& text)
    {
        // Keeps the order typed, so "on,off" gives 3 and 0 and the cases run in that order. A word
        // that matches none of the names adds nothing.
        juce::Array<int> modes;

        for (auto& token : juce::StringArray::fromTokens (text, ",", ""))
            for (int m = 0; m < 4; ++m)
                if (token == modeNames[m])
                    modes.add (m);

        return modes;
    }

    // Returns false for a missing directory, an option without its value or an unknown option;
    // main then prints the usage and exits with 2. Relative paths are resolved against the current
    // directory and absolute ones are taken as they are. Options that are not given keep their
    // defaults, and of an option given twice the last one counts.
    bool parse (int argc, char* argv[], Options& o)
    {
        if (argc < 2)
            return false;

        o.workload = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

        for (int i = 2; i < argc; ++i)
        {
            const juce::String arg (argv[i]);

            // The one option that takes no value, so it has to be handled before the test below
            // demands a following argument.
            if (arg == "--no-fluidsynth")
            {
                o.fluidsynth = false;
                continue;
            }

            if (i + 1 >= argc)
                return false;

            const juce::String value (argv[++i]);

            if (arg == "--plugin")                 o.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            else if (arg == "--workloads")         o.workloads = juce::StringArray::fromTokens (value, ",", "");
            else if (arg == "--qualities")         o.qualities = parseList (value);
            else if (arg == "--factors")           o.factors = parseList (value);
            else if (arg == "--fx")                o.modes = parseModes (value);
            else if (arg == "--seconds")           o.seconds = std::strtod (value.toRawUTF8(), nullptr);
            else if (arg == "--extreme-seconds")   o.extremeSeconds = std::strtod (value.toRawUTF8(), nullptr);
            else if (arg == "--block")             o.blockSizes = { juce::jlimit (1, 8192, value.getIntValue()) };
            else if (arg == "--blocks")
            {
                o.blockSizes.clear();

                // Sizes are held to 1 to 8192 and kept once each, in the order given: "512,64,512"
                // gives 512 and 64. The order matters because printTargets judges most of its
                // targets at the first size. That first size is also why an empty list is refused
                // below.
                for (int b : parseList (value))
                    o.blockSizes.addIfNotAlreadyThere (juce::jlimit (1, 8192, b));

                if (o.blockSizes.isEmpty())
                    return false;
            }
            else if (arg == "--core")              o.core = value.getIntValue();
            else if (arg == "--repeat")            o.repeat = juce::jlimit (1, 100, value.getIntValue());
            else                                   return false;
        }

        return true;
    }

    // NaN stands for "not measured". It passes through the divisions in runBench unharmed and is
    // caught by isfinite in printTargets, so a run without FluidSynth needs no separate path
    // there.
    struct FluidResult
    {
        double nsPerVoiceSample = std::nan ("");
        double rtf = std::nan ("");
        double rssMb = std::nan ("");
    };

    /** FluidSynth's fast file rendering of one MIDI file, reverb and chorus as asked;
        its fixed cost (start-up, loading, writing) is taken from the calibration file
        and subtracted. */
    FluidResult runFluidSynth (const Options& o, const juce::String& workload, bool effects,
                               double nominalVoiceSamples, double calibrationCpu, const juce::File& scratch)
    {
        const auto wav = scratch.getChildFile ("fluidsynth.wav");
        // One core and one OpenMP thread are asked for, to match a plug-in whose cost is taken
        // from a single thread. Apart from reverb, chorus and the MIDI file, these arguments have
        // to stay the same as the calibration's in runBench, or the subtraction below would remove
        // a different fixed cost.
        std::vector<std::string> args { "fluidsynth", "-ni", "-q", "-r", "48000",
                                        "-o", "synth.cpu-cores=1",
                                        "-R", effects ? "1" : "0", "-C", effects ? "1" : "0",
                                        "-F", wav.getFullPathName().toStdString(),
                                        o.workload.getChildFile ("tone.sf2").getFullPathName().toStdString(),
                                        o.workload.getChildFile (workload + ".mid").getFullPathName().toStdString() };
        auto r = runChild (args, { "OMP_NUM_THREADS=1" });
        FluidResult result;

        // If the first run fails, this loop is not entered and the result stays NaN. A later run
        // replaces r only if it succeeded and cost less, since disturbance from other processes
        // mostly adds time.
        for (int i = 1; i < o.repeat && r.exitCode == 0; ++i)
        {
            const auto again = runChild (args, { "OMP_NUM_THREADS=1" });

            if (again.exitCode == 0 && again.cpuSeconds < r.cpuSeconds)
                r = again;
        }

        if (r.exitCode != 0)
            return result;

        const double audio = midiLength (o.workload.getChildFile (workload + ".mid"));
        // With 1.5 s of CPU, 0.3 s of calibration and 48 million voice-samples this gives 1.2e9 /
        // 48e6 = 25 ns; over 20 s of audio the rtf is 0.06. The whole MIDI file is rendered here
        // whatever --seconds says, so both divisors belong to the whole file too.
        result.nsPerVoiceSample = (r.cpuSeconds - calibrationCpu) * 1.0e9 / nominalVoiceSamples;
        result.rtf = (r.cpuSeconds - calibrationCpu) / audio;
        result.rssMb = r.maxRssMb;
        return result;
    }

    /** The render-cost targets, each with "met" or "NOT met", from the cases that
        were run (a target whose cases were not run is left out). */
    template <typename Results>
    void printTargets (const Results& results, const juce::Array<int>& blockSizes)
    {
        // A null pointer means that the case was not run or failed, and that is how each target
        // below knows to leave itself out. The map's type is a template parameter because its
        // value type is local to runBench and cannot be named here.
        auto findAt = [&results] (const juce::String& workload, int quality, int factor, int mode, int block) -> const auto*
        {
            const auto it = results.find ({ workload, quality, factor, mode, block });
            return it != results.end() ? &it->second : nullptr;
        };

        // Binds the first block size, so that a target that is not about block sizes never mixes
        // cases of two sizes.
        auto find = [&findAt, block = blockSizes[0]] (const juce::String& workload, int quality, int factor, int mode)
        {
            return findAt (workload, quality, factor, mode, block);
        };

        auto verdict = [] (bool met) { return met ? "met" : "NOT met"; };
        const juce::StringArray workloads { "poly8", "poly64", "poly64_retrig" };
        std::printf ("\nTargets (ratios against FluidSynth in this run, on this CPU)\n");

        // Lies below any ratio of two positive costs. If it is still negative after the loop, no
        // workload had the cases this target needs, and its line is not printed. The blocks below
        // use the same mark.
        double worstFluid = -1.0;
        juce::String fluidCases;

        for (auto& w : workloads)
            if (const auto* r = find (w, 0, 1, off); r != nullptr && std::isfinite (r->fluidNs))
            {
                // The most expensive workload decides: ratios of 0.60, 0.70 and 0.80 are judged as
                // 0.80 and miss the limit of 0.75.
                worstFluid = juce::jmax (worstFluid, r->ns / r->fluidNs);
                fluidCases << " " << w << " " << juce::String (r->ns / r->fluidNs, 2);
            }

        if (worstFluid >= 0.0)
            std::printf ("  Normal 1x off, at most 0.75 of FluidSynth per voice-sample:%s -> %s\n",
                         fluidCases.toRawUTF8(), verdict (worstFluid <= 0.75));

        for (int quality : { 0, 1 })
        {
            double worst = -1.0;

            // Only a workload with both factors counts. A cost of 12 ns at 1x and 30 ns at 2x
            // gives 2.5 times, which still meets the target.
            for (auto& w : workloads)
                if (const auto* x1 = find (w, quality, 1, off), * x2 = find (w, quality, 2, off); x1 != nullptr && x2 != nullptr)
                    worst = juce::jmax (worst, x2->ns / x1->ns);

            if (worst >= 0.0)
                std::printf ("  %s 2x off, at most 2.5 times %s 1x off: worst %.2f times -> %s\n",
                             qualityNames[quality], qualityNames[quality], worst, verdict (worst <= 2.5));
        }

        {
            double worst = -1.0;

            for (auto& w : workloads)
                if (const auto* o = find (w, 0, 1, off), * f = find (w, 0, 1, filtersOnly); o != nullptr && f != nullptr)
                    worst = juce::jmax (worst, f->ns / o->ns);

            if (worst >= 0.0)
                std::printf ("  Normal 1x, two low-pass filters, at most 2 times filters off: worst %.2f times -> %s\n",
                             worst, verdict (worst <= 2.0));
        }

        // The master chain per output sample: the effects-only case less the
        // plain one; FluidSynth's reverb and chorus the same way.
        for (auto& w : workloads)
        {
            const auto* o = find (w, 0, 1, off);
            const auto* e = find (w, 0, 1, effectsOnly);

            if (o == nullptr || e == nullptr)
                continue;

            // Costs of 900 and 700 ns per output sample leave 200 ns for the effects. FluidSynth's
            // difference is in CPU seconds per second of audio and is brought to the same unit:
            // 0.01 is 1e7 ns spread over 48000 samples, about 208 ns. The ratio is then 0.96, and
            // the target is met.
            const double chain = e->nsPerOutputSample - o->nsPerOutputSample;
            const double fluidChain = (e->fluidRtf - o->fluidRtf) * 1.0e9 / hostRate;

            if (std::isfinite (fluidChain) && fluidChain <= 0.0)
                // FluidSynth's two runs differ by less than their noise: no yardstick.
                std::printf ("  Every master effect on (%s): %.0f ns per output sample; FluidSynth's reverb and chorus "
                             "came out at %.0f, below its noise in this run: not judged, run again\n",
                             w.toRawUTF8(), chain, fluidChain);
            else if (std::isfinite (fluidChain))
                std::printf ("  Every master effect on (%s), at most 2 times FluidSynth's reverb and chorus: "
                             "%.0f ns per output sample against %.0f (%.2f times) -> %s\n", w.toRawUTF8(), chain, fluidChain,
                             chain / fluidChain, verdict (chain <= 2.0 * fluidChain));
            else
                std::printf ("  Every master effect on (%s): %.0f ns per output sample (no FluidSynth to compare)\n",
                             w.toRawUTF8(), chain);
        }

        // Small host blocks against 512 frames, per voice and sample.
        for (const auto [quality, factor] : { std::pair (0, 1), std::pair (1, 2) })
        {
            // The reference is the case at 512 frames itself, not the first block size, so these
            // lines appear only if 512 and the smaller size were both run. At 64 frames, 50 ns
            // against 40 ns at 512 is 1.25 times and within 1.3.
            for (const auto [block, limit] : { std::pair (64, 1.3), std::pair (32, 1.6) })
            {
                double worst = -1.0;
                juce::String cases;

                for (auto& w : workloads)
                    if (const auto* big = findAt (w, quality, factor, off, 512), * small = findAt (w, quality, factor, off, block);
                        big != nullptr && small != nullptr)
                    {
                        worst = juce::jmax (worst, small->ns / big->ns);
                        cases << " " << w << " " << juce::String (small->ns / big->ns, 2);
                    }

                if (worst >= 0.0)
                    std::printf ("  %s %dx off at %d-frame blocks, at most %.1f times the cost at 512:%s -> %s\n",
                                 qualityNames[quality], factor, block, limit, cases.toRawUTF8(), verdict (worst <= limit));
            }
        }

        if (const auto* r = find ("poly64", 1, 2, filtersAndEffects))
        {
            // Scales the cost of one voice to 72 voices: at 60 ns, 60 * 72 * 48000 is about
            // 0.207e9 ns of CPU per second of audio, or 0.21 of a core. The limit of 0.25 is
            // reached at about 72 ns per voice-sample.
            const double load = r->ns * 72.0 * hostRate * 1.0e-9;
            std::printf ("  72 voices, High 2x, filters and effects on, at most 0.25 of a core: "
                         "%.1f ns/vs from poly64 gives %.2f of a core -> %s\n", r->ns, load, verdict (load <= 0.25));
        }

        // Uses the measured rtf as it is, without scaling it to a voice count, and is given for
        // information with no verdict.
        if (const auto* r = find ("poly64_retrig", 1, 2, filtersAndEffects))
            std::printf ("  (poly64_retrig, up to 72 voices with the stolen ones fading, at High 2x on: %.2f of a core)\n", r->rtf);

        double peak = 0.0;

        for (const auto& [key, r] : results)
            peak = juce::jmax (peak, r.peakMb);

        std::printf ("  Peak memory of a case process (the plug-in with the workload's bank): %.1f MB\n", peak);
    }

    int runBench (const Options& o, const juce::String& self)
    {
        const auto manifestFile = o.workload.getChildFile ("workloads.json");
        const auto manifest = juce::JSON::parse (manifestFile);

        // A manifest that is missing or not valid JSON does not parse to an object, so both cases
        // end here. The sample is checked as well because each state is built from it.
        if (! manifestFile.existsAsFile() || ! manifest.isObject() || ! o.workload.getChildFile ("tone_c4.wav").existsAsFile())
        {
            std::cerr << "No workload in " << o.workload.getFullPathName() << ": run make_workload.py first.\n";
            return 2;
        }

        // The plug-in is tested with exists because a VST3 bundle is a directory, for which
        // existsAsFile would be false.
        if (! o.plugin.exists() || ! o.makeState.existsAsFile())
        {
            std::cerr << "Build the plug-in and zorna_make_state first (" << o.plugin.getFullPathName() << ").\n";
            return 2;
        }

        // createTempFile only picks an unused name; the directory itself is made by the next line.
        // The case states, FluidSynth's audio files and the cases' home directory all go inside
        // it.
        auto scratch = juce::File::createTempFile ("zorna-bench");
        scratch.createDirectory();

        // The plug-in reads and writes its settings under HOME: give the cases a
        // home of their own, so the user's settings are neither used nor changed.
        const auto home = scratch.getChildFile ("home");
        home.createDirectory();
        const std::vector<std::string> caseEnv { "HOME=" + home.getFullPathName().toStdString() };
        const auto sample = o.workload.getChildFile ("tone_c4.wav").getFullPathName().toStdString();

        // Every child inherits this process's affinity: all cases and FluidSynth
        // share the one core, side by side.
        const int core = o.core >= 0 ? o.core : sched_getcpu();
        cpu_set_t set;
        CPU_ZERO (&set);
        CPU_SET (core, &set);

        // Fails when --core names a CPU that does not exist or that this process may not use. The
        // benchmark then stops, as cases spread over several cores could not be compared.
        if (core < 0 || sched_setaffinity (0, sizeof (set), &set) != 0)
        {
            std::cerr << "cannot run on CPU " << core << "\n";
            return 2;
        }

        const int cores = (int) sysconf (_SC_NPROCESSORS_ONLN);
        juce::StringArray blockNames;

        for (int b : o.blockSizes)
            blockNames.add (juce::String (b));

        std::printf ("Zorna engine benchmark: %s, host rate 48000 Hz, block %s, on CPU %d of %d; each case one process.\n",
                     o.plugin.getFullPathName().toRawUTF8(), blockNames.joinIntoString (", ").toRawUTF8(), core, cores);
        std::printf ("ns/vs: CPU nanoseconds per voice per output sample (processBlock only); "
                     "rtf: CPU time / audio time (1.0 = one core in real time); MB: peak memory of the process.\n");
        std::printf ("FluidSynth: its own voice count is the workload's nominal one (each note plus its 0.3 s release).\n\n");

        // FluidSynth's fixed cost, from the calibration file.
        double calibrationCpu = 0.0;
        bool fluidAvailable = o.fluidsynth;

        if (fluidAvailable)
        {
            const auto wav = scratch.getChildFile ("calibration.wav");
            // The CPU time of this run stands for start-up, loading and writing, and is taken off
            // every later FluidSynth run. It is measured with reverb and chorus off, and the same
            // figure serves the runs that have them on.
            const std::vector<std::string> args { "fluidsynth", "-ni", "-q", "-r", "48000", "-o", "synth.cpu-cores=1", "-R", "0", "-C", "0",
                                                  "-F", wav.getFullPathName().toStdString(),
                                                  o.workload.getChildFile ("tone.sf2").getFullPathName().toStdString(),
                                                  o.workload.getChildFile ("startup.mid").getFullPathName().toStdString() };
            auto r = runChild (args, { "OMP_NUM_THREADS=1" });

            for (int i = 1; i < o.repeat && r.exitCode == 0; ++i)
            {
                const auto again = runChild (args, { "OMP_NUM_THREADS=1" });

                if (again.exitCode == 0 && again.cpuSeconds < r.cpuSeconds)
                    r = again;
            }

            // Not an error for the benchmark: the plug-in's cases still run. The FluidSynth
            // columns then show NaN, and printTargets gives no verdict that would need them.
            if (r.exitCode != 0)
            {
                std::printf ("FluidSynth is not available (apt-get install fluidsynth): no comparison.\n\n");
                fluidAvailable = false;
            }
            else
            {
                calibrationCpu = r.cpuSeconds;
            }
        }

        std::printf ("%-14s %-8s %3s %-3s %5s %9s %12s %8s %7s %12s %8s %8s\n", "workload", "quality", "x", "fx", "block",
                     "seconds", "ns/vs", "rtf", "MB", "fluid ns/vs", "fluid rtf", "ratio");

        // Every case's result, for the targets at the end.
        struct Result
        {
            double ns = 0.0;            // per voice per output sample
            double rtf = 0.0;
            // The cost of all voices together. printTargets needs it for the master effects, whose
            // cost belongs to the mix and not to one voice.
            double nsPerOutputSample = 0.0;
            double fluidNs = std::nan (""), fluidRtf = std::nan ("");
            double peakMb = 0.0;
        };

        std::map<std::tuple<juce::String, int, int, int, int>, Result> results;   // workload, quality, factor, mode, block

        for (auto& workload : o.workloads)
        {
            const auto midi = o.workload.getChildFile (workload + ".mid");
            const auto info = manifest.getProperty ("workloads", {}).getProperty (workload, {});

            // A workload name without its MIDI file or manifest entry is reported and passed over,
            // and the others still run.
            if (! midi.existsAsFile() || ! info.isObject())
            {
                std::printf ("%s: not in the workload\n", workload.toRawUTF8());
                continue;
            }

            // Voice-seconds times the rate: 100 voice-seconds are 4.8 million voice-samples. This
            // count serves FluidSynth only; the plug-in's cost is divided by what countVoices
            // returns.
            const double nominal = (double) info.getProperty ("nominal_voice_seconds_with_release", 0.0) * hostRate;
            FluidResult fluid[2];      // reverb and chorus off, on

            // Done once per workload, outside the loops below, because quality, factor and block
            // size mean nothing to FluidSynth. Both settings are run whichever modes were asked
            // for.
            if (fluidAvailable)
                for (int fx = 0; fx < 2; ++fx)
                    fluid[fx] = runFluidSynth (o, workload, fx == 1, nominal, calibrationCpu, scratch);

            // Voices the engine really keeps sounding, per stretch length (stealing
            // and releases included); they do not depend on quality or effects.
            std::map<double, double> voiceSamples;

            auto countVoices = [&] (double seconds)
            {
                // Counted on first use and then remembered per length, so the counting program
                // does not run again for each case. With the default options a workload has two
                // lengths, the whole file and the 2 s stretch for "Extreme".
                if (voiceSamples.count (seconds) == 0)
                {
                    const auto r = runChild ({ o.makeState.getFullPathName().toStdString(), "--sample", sample,
                                               "--count-voices", midi.getFullPathName().toStdString(),
                                               "--rate", "48000", "--seconds", juce::String (seconds).toStdString() });
                    voiceSamples[seconds] = field (r.output, "voice-samples: ");
                }

                return voiceSamples[seconds];
            };

            for (int mode : o.modes)
            {
                for (int quality : o.qualities)
                {
                    for (int factor : o.factors)
                    {
                        // With the defaults, Normal and High take 0 and so render the whole file,
                        // while Extreme takes 2 s, or 96000 samples. Setting --extreme-seconds to
                        // 0 makes Extreme follow --seconds like the others.
                        const double seconds = (quality == 2 && o.extremeSeconds > 0.0) ? o.extremeSeconds : o.seconds;
                        // The real length is needed here, not the 0 that stands for "whole file":
                        // the child is given it, the voices are counted over it and the rtf is
                        // divided by it.
                        const double length = seconds > 0.0 ? seconds : midiLength (midi);
                        const auto state = scratch.getChildFile ("case.state");

                        // The state depends on mode, quality and factor but not on the block size,
                        // so it is made once, ahead of the loop over sizes. Each setting
                        // overwrites the same file, which works because the cases run one after
                        // another.
                        const auto made = runChild ({ o.makeState.getFullPathName().toStdString(), "--sample", sample,
                                                      "--out", state.getFullPathName().toStdString(),
                                                      "--interpolation", std::to_string (quality),
                                                      "--oversample", std::to_string (factor),
                                                      "--filters", hasFilters (mode) ? "on" : "off",
                                                      "--effects", hasEffects (mode) ? "on" : "off" });

                        if (made.exitCode != 0)
                        {
                            std::cerr << "zorna_make_state failed\n";
                            return 1;
                        }

                        for (int blockSize : o.blockSizes)
                        {
                            // The order has to match what main reads after --run-case. With the
                            // program's name these are 7 arguments, so no audio file is asked for
                            // and the child keeps no copy of its output.
                            const std::vector<std::string> caseArgs { self.toStdString(), "--run-case", o.plugin.getFullPathName().toStdString(),
                                                                      state.getFullPathName().toStdString(), midi.getFullPathName().toStdString(),
                                                                      juce::String (length).toStdString(), std::to_string (blockSize) };
                            auto r = runChild (caseArgs, caseEnv);

                            // Picks the run with the lowest cost inside the plug-in, read from the
                            // child's own line. The CPU time of the whole process would include
                            // loading the plug-in and its state.
                            for (int i = 1; i < o.repeat && r.exitCode == 0; ++i)
                            {
                                const auto again = runChild (caseArgs, caseEnv);

                                if (again.exitCode == 0 && field (again.output, "cpu-ns=") < field (r.output, "cpu-ns="))
                                    r = again;
                            }

                            const double cpu = field (r.output, "cpu-ns=");
                            const double peak = field (r.output, "peak=");
                            const double voices = countVoices (length);
                            const char* qualityName = qualityNames[juce::jlimit (0, 2, quality)];

                            // A failed case gets a line of its own and no entry in results, so the
                            // remaining cases go on and the targets that need this one are left
                            // out.
                            if (r.exitCode != 0 || ! std::isfinite (cpu))
                            {
                                std::printf ("%-14s %-8s %3d %-3s %5d   case failed (exit %d)\n", workload.toRawUTF8(),
                                             qualityName, factor, modeNames[mode], blockSize, r.exitCode);
                                continue;
                            }

                            // Compares like with like: modes with the master effects are set
                            // against FluidSynth with reverb and chorus, and "off" and "flt"
                            // against FluidSynth without them.
                            const auto& f = fluid[hasEffects (mode) ? 1 : 0];
                            Result result;
                            // An example: 64 voices over 10 s are 30.72 million voice-samples.
                            // With 1.2288e9 ns of CPU that is 40 ns per voice-sample, an rtf of
                            // 0.123 and 2560 ns per output sample, which is 64 times 40.
                            result.ns = cpu / voices;
                            result.rtf = cpu * 1.0e-9 / length;
                            result.nsPerOutputSample = cpu / (length * hostRate);
                            result.fluidNs = f.nsPerVoiceSample;
                            result.fluidRtf = f.rtf;
                            result.peakMb = r.maxRssMb;
                            results[{ workload, quality, factor, mode, blockSize }] = result;

                            std::printf ("%-14s %-8s %3d %-3s %5d %9.1f %12.2f %8.4f %7.1f %12.2f %8.4f %8.2f%s\n",
                                         workload.toRawUTF8(), qualityName, factor, modeNames[mode], blockSize,
                                         length, result.ns, result.rtf, r.maxRssMb, f.nsPerVoiceSample, f.rtf,
                                         result.ns / f.nsPerVoiceSample, peak > 0.0 ? "" : "  (silent!)");
                            // Shows each row as soon as its case is done, even when the output
                            // goes to a file or a pipe and would otherwise be held back.
                            std::fflush (stdout);
                        }
                    }
                }
            }
        }

        printTargets (results, o.blockSizes);

        // One instance as a host first loads it: the empty bank, a second of rendering.
        {
            // The "-" makes main pass an empty file, so runCase loads no state. The length is a
            // fixed second, however long startup.mid is, and only the peak memory of this run is
            // used.
            const auto r = runChild ({ self.toStdString(), "--run-case", o.plugin.getFullPathName().toStdString(), "-",
                                       o.workload.getChildFile ("startup.mid").getFullPathName().toStdString(),
                                       "1", std::to_string (o.blockSizes[0]) });

            if (r.exitCode == 0)
                std::printf ("  Peak memory of one instance with an empty bank (loaded, one second rendered): %.1f MB\n", r.maxRssMb);
            else
                std::printf ("  Peak memory of one instance with an empty bank: case failed (exit %d)\n", r.exitCode);
        }

        scratch.deleteRecursively();

        // The editor window's cases, on the same core, printed after these.
        std::printf ("\n");
        // The editor benchmark writes to the same standard output from its own process. Text still
        // held in this process's buffer would come out after the lines it should precede.
        std::fflush (stdout);
        const juce::File editorBench (ZORNA_BENCH_EDITOR_PATH);
        char* editorArgs[] = { const_cast<char*> (ZORNA_BENCH_EDITOR_PATH), nullptr };
        pid_t editorPid = 0;
        int editorStatus = 0;

        // The tests run from left to right and stop at the first failure, so the program is waited
        // for only if it was started, and its status is read only if the wait succeeded. A failure
        // here is reported but does not change the benchmark's own exit code.
        if (! editorBench.existsAsFile()
            || posix_spawn (&editorPid, ZORNA_BENCH_EDITOR_PATH, nullptr, nullptr, editorArgs, environ) != 0
            || waitpid (editorPid, &editorStatus, 0) != editorPid
            || ! WIFEXITED (editorStatus) || WEXITSTATUS (editorStatus) != 0)
            std::printf ("Editor benchmark: did not run (%s)\n", ZORNA_BENCH_EDITOR_PATH);

        return 0;
    }
}

int main (int argc, char* argv[])
{
    // Tested before the normal options, since parse would take "--run-case" for the workload
    // directory.
    if (argc >= 2 && std::strcmp (argv[1], "--run-case") == 0)
    {
        // plug-in, state ("-": none), MIDI file, seconds, block size, and a WAV
        // file for the main bus's output if it is to be kept.
        if (argc != 7 && argc != 8)
            return 2;

        // Has to exist before the plug-in is loaded and until runCase has returned, because it
        // sets up JUCE's message system for as long as it lives.
        juce::ScopedJuceInitialiser_GUI juceInit;
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        return runCase (cwd.getChildFile (argv[2]), std::strcmp (argv[3], "-") == 0 ? juce::File() : cwd.getChildFile (argv[3]),
                        cwd.getChildFile (argv[4]), std::strtod (argv[5], nullptr), std::atoi (argv[6]),
                        argc == 8 ? cwd.getChildFile (argv[7]) : juce::File());
    }

    Options options;

    if (! parse (argc, argv, options))
    {
        std::cerr << usage;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    // Passes the full path of the running program, so runBench can start it again as a child
    // however it was called.
    return runBench (options, juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
}
