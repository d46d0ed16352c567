// The file benchmark (README "Benchmark"): bank load and save at several sizes and
// bit depths beside the `flac` tool's decode and encode of the same entries (one
// process, then one per core), many small zones, and one instance's construction
// and destruction. Every measured case runs in a child process of its own
// (--run-case), so its peak memory is its own.
#include "processor/Zorna.h"
#include "files/WorkerPool.h"
#include "files/ZipArchiveReader.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <thread>

namespace
{
    // User plus system time of this process, summed over its threads, so work done on worker
    // threads counts too. Only the difference of two readings is used.
    double cpuSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1.0e-6
             + (double) usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1.0e-6;
    }

    // The kernel's high-water mark, which never falls again during the process. A figure for one
    // stage therefore has to be read before the next stage starts.
    long peakKb()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    }

    double now()
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    /** Fills slots with zones of `frames` frames (stereo) until `bytes` of 16/24-bit audio. */
    void fillBank (Zorna& processor, juce::int64 bytes, int bits, int framesPerZone)
    {
        // Size as stored, not as floats in memory: 480000 stereo frames take 1920000 bytes at 16
        // bits and 2880000 at 24, so a 10 MB bank gets 5 zones or 3.
        const juce::int64 zoneBytes = (juce::int64) framesPerZone * 2 * (bits / 8);
        auto numZones = (int) juce::jmax ((juce::int64) 1, bytes / zoneBytes);
        // Rounded up, so that all the programs together have room for every zone. The loops stop
        // once numZones has counted down to zero, and later programs get none.
        const int perProgram = juce::jmax (1, (numZones + Zorna::numPrograms - 1) / Zorna::numPrograms);
        // A fixed seed gives the same audio for the same arguments, so figures from different runs
        // compare.
        juce::Random random (17);
        // Steps per unit of amplitude: 32768 for 16 bits. Rounding to this grid below leaves each
        // sample a value that the bit depth can hold exactly, and the peak of about 0.625 stays
        // clear of full scale.
        const double scale = (double) (1 << (bits - 1));

        for (int p = 0; p < Zorna::numPrograms && numZones > 0; ++p)
        {
            auto& program = *processor.getProgramRecord (p);

            for (int z = 0; z < perProgram && numZones > 0; ++z, --numZones)
            {
                auto& zone = program.add_zone();
                zone.sample_rate = 48000;
                zone.allocate_samples (2, framesPerZone, true);

                for (int ch = 0; ch < 2; ++ch)
                {
                    auto* d = zone.get_channel_data (ch);
                    double phase = random.nextDouble();

                    // A tone with noise: compresses like recorded instruments, not like silence.
                    for (int i = 0; i < framesPerZone; ++i)
                    {
                        phase += 0.0123 * (1 + ch);
                        const double v = 0.6 * std::sin (phase) + 0.05 * (random.nextDouble() - 0.5);
                        d[i] = (float) (std::round (v * scale) / scale);
                    }
                }
            }
        }
    }

    // Counts only children that have ended and been waited for, with the descendants they waited
    // for themselves. That fits timeShell, where std::system returns after the shell has finished.
    double childCpuSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_CHILDREN, &usage);
        return (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1.0e-6
             + (double) usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1.0e-6;
    }

    /** A command's wall and CPU seconds (of all its processes); negative when it failed. */
    struct Timing
    {
        // Negative means not measured. It is the state of a failed command and the start value
        // that keepBest replaces with the first valid figure.
        double wall = -1.0, cpu = -1.0;

        /** The cheaper of two runs: on a shared machine the others' load only ever adds. */
        void keepBest (const Timing& other)
        {
            // Wall and CPU are kept independently, so the two minima may come from different runs.
            // A failed run has -1 in both and changes nothing.
            if (other.wall >= 0.0 && (wall < 0.0 || other.wall < wall))  wall = other.wall;
            if (other.cpu >= 0.0 && (cpu < 0.0 || other.cpu < cpu))      cpu = other.cpu;
        }
    };

    /** Runs a shell command. */
    Timing timeShell (const juce::String& command)
    {
        const auto cpu = childCpuSeconds();
        const auto start = now();
        const int rc = std::system (command.toRawUTF8());
        // The braces evaluate left to right, so the wall time is taken before the second CPU
        // reading.
        return rc == 0 ? Timing { now() - start, childCpuSeconds() - cpu } : Timing {};
    }

    // The child's side of the benchmark: args[0] names the case and the rest are its operands.
    // Results go to stdout as one line starting with "case: ", which runChild looks for; an error
    // is printed without that prefix, so the parent sees an empty result.
    int runCase (const juce::StringArray& args)
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        const auto kind = args[0];

        if (kind == "instance")
        {
            const auto cpu0 = cpuSeconds();
            const auto wall0 = now();
            {
                // The inner scope ends the processor's life before the clocks are read, so
                // destruction is part of the figure.
                Zorna processor;
            }
            std::printf ("case: wall-ms=%.1f cpu-ms=%.1f rss-kb=%ld\n", (now() - wall0) * 1000.0, (cpuSeconds() - cpu0) * 1000.0, peakKb());
            return 0;
        }

        const juce::File bankFile (args[1]);

        if (kind == "make")   // file MB bits frames-per-zone
        {
            Zorna processor;
            // Megabytes are decimal here, and may be fractional: the many-zones case passes values
            // such as 4.8.
            fillBank (processor, (juce::int64) (args[2].getDoubleValue() * 1.0e6), args[3].getIntValue(), args[4].getIntValue());
            juce::String error;
            processor.saveBankFile (bankFile, true, [&error] (const juce::String& e) { error = e; });   // no editor: at once
            return error.isEmpty() ? 0 : (std::printf ("make: %s\n", error.toRawUTF8()), 1);
        }

        // Set before the load, so that the requested thread count applies to everything measured
        // below.
        WorkerPool::getShared().setParallelism (args[2].getIntValue());
        Zorna processor;
        juce::MemoryBlock bytes;

        if (! bankFile.loadFileAsData (bytes))
            return 1;

        // Read after the archive is in memory, so the baseline already contains its bytes. The
        // ratio in runBench adds them back for that reason.
        const auto baseKb = peakKb();
        const auto cpu0 = cpuSeconds();
        const auto wall0 = now();
        // With false the stream refers to the block instead of copying it, so a second copy does
        // not count towards the peak; bytes has to outlive the stream.
        juce::MemoryInputStream in (bytes, false);
        const auto loaded = processor.loadBank (&in, false);
        const auto loadWall = now() - wall0, loadCpu = cpuSeconds() - cpu0;

        if (loaded.failed())
            return (std::printf ("load: %s\n", loaded.getErrorMessage().toRawUTF8()), 1);

        // Samples are counted as 4-byte floats, so 10 MB of 16-bit audio comes to about 20 MB
        // decoded.
        juce::int64 decoded = 0;

        for (int p = 0; p < Zorna::numPrograms; ++p)
            for (int z = 0; z < processor.getProgramRecord (p)->get_num_zones(); ++z)
            {
                const auto& zone = processor.getProgramRecord (p)->get_zone_unchecked (z);
                decoded += (juce::int64) zone.num_channels * zone.num_samples * (juce::int64) sizeof (float);
            }

        // Must be read before the save, which could raise the mark and hide what the load alone
        // needed.
        const auto loadPeakKb = peakKb();
        double saveWall = 0.0, saveCpu = 0.0;

        if (kind == "save")
        {
            const auto target = bankFile.getSiblingFile ("saved-" + bankFile.getFileName());
            const auto cpu1 = cpuSeconds();
            const auto wall1 = now();
            juce::String error;
            processor.saveBankFile (target, true, [&error] (const juce::String& e) { error = e; });   // no editor: at once
            // Both clocks stop before the saved file is deleted, so the deletion is not charged to
            // the save.
            saveWall = now() - wall1;
            saveCpu = cpuSeconds() - cpu1;
            target.deleteFile();

            if (error.isNotEmpty())
                return (std::printf ("save: %s\n", error.toRawUTF8()), 1);
        }

        // The parent parses this line: fields are key=value, separated by single spaces, and a key
        // ending in "-ms" is reduced to its minimum over repeated runs. A plain load reports zero
        // for both save times.
        std::printf ("case: load-ms=%.1f load-cpu-ms=%.1f save-ms=%.1f save-cpu-ms=%.1f decoded-mb=%.1f archive-mb=%.1f base-mb=%.1f load-peak-mb=%.1f peak-mb=%.1f\n",
                     loadWall * 1000.0, loadCpu * 1000.0, saveWall * 1000.0, saveCpu * 1000.0, decoded / 1.0e6, bytes.getSize() / 1.0e6,
                     baseKb / 1024.0, loadPeakKb / 1024.0, peakKb() / 1024.0);
        return 0;
    }

    juce::String runChild (const juce::String& self, const juce::StringArray& args)
    {
        juce::ChildProcess child;
        juce::StringArray all { self, "--run-case" };
        all.addArray (args);

        if (! child.start (all))
            return {};

        // Reads until the child closes its output and only then waits for its end; waiting first
        // could hang on a child blocked by a full pipe.
        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (-1);
        // Empty when the output has no "case: " line, which is how callers notice a failure.
        return output.fromFirstOccurrenceOf ("case: ", false, false).trim();
    }

    // Declared ahead because runChildBestOf needs it before its definition.
    double field (const juce::String& line, const char* key);

    /** The case run `repeat` times in processes of their own, each "-ms" field the
        least of the runs (the other fields those of the last run). */
    juce::String runChildBestOf (const juce::String& self, const juce::StringArray& args, int repeat)
    {
        juce::String best;

        for (int run = 0; run < repeat; ++run)
        {
            const auto line = runChild (self, args);

            // The first line that has content is taken whole; later runs are merged into it field
            // by field.
            if (best.isEmpty())
            {
                best = line;
                continue;
            }

            juce::StringArray merged;

            for (const auto& item : juce::StringArray::fromTokens (line, " ", ""))
            {
                const auto key = item.upToFirstOccurrenceOf ("=", false, false);
                const auto value = item.fromFirstOccurrenceOf ("=", false, false).getDoubleValue();
                const auto previous = field (best, key.toRawUTF8());
                // With load-ms=120.0 so far and 135.0 now, the 120.0 stays, while peak-mb takes
                // the new value. A previous value of zero, which is also what field returns for an
                // absent key, never wins.
                merged.add (key.endsWith ("-ms") && previous > 0.0 && previous < value ? key + "=" + juce::String (previous, 1) : item);
            }

            best = merged.joinIntoString (" ");
        }

        return best;
    }

    double field (const juce::String& line, const char* key)
    {
        // A whole key: "peak-mb" is not the end of "load-peak-mb".
        return (" " + line).fromFirstOccurrenceOf (" " + juce::String (key) + "=", false, false)
                           .upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
    }

    /** The floors: the flac tool on the bank's entries, one process, then one per core;
        the best of `repeat` runs each. */
    struct Floors
    {
        Timing decode1, decodeAll, encode1, encodeAll;
    };

    Floors flacFloors (const juce::File& bankFile, int cores, int repeat)
    {
        Floors floors;
        const auto folder = bankFile.getSiblingFile (bankFile.getFileNameWithoutExtension() + "-entries");
        // Clears entries left by an interrupted run, which the globs below would otherwise pick
        // up.
        folder.deleteRecursively();
        folder.createDirectory();
        juce::FileInputStream in (bankFile);
        ZipArchiveReader archive (in);

        for (int i = 0; i < archive.getNumEntries(); ++i)
        {
            juce::MemoryBlock block;

            // Files are named by entry index, so equal names or folder paths inside the archive
            // cannot collide.
            if (archive.getEntryName (i).endsWith (".flac") && archive.readEntry (i, block, (juce::int64) 1 << 32).wasOk())
                folder.getChildFile (juce::String (i) + ".flac").replaceWithData (block.getData(), block.getSize());
        }

        const auto dir = folder.getFullPathName().quoted ('\'');
        const auto each = [&] (const juce::String& glob, int procs, const juce::String& flags)
        {
            // The glob stays unquoted for the shell to expand. xargs hands each flac process up to
            // 8 files and runs at most procs of them at once; its exit status is the pipeline's,
            // so one failing flac turns the whole timing into a failed one.
            return timeShell ("cd " + dir + " && ls " + glob + " | xargs -P " + juce::String (procs)
                              + " -n 8 flac -s -f " + flags + " 2>/dev/null");
        };

        for (int run = 0; run < repeat; ++run)
        {
            // Decoding has to come first, because it writes the .wav files that the encode steps
            // read. The -f flag lets each step overwrite the previous step's output.
            floors.decode1.keepBest (each ("*.flac", 1, "-d"));
            floors.decodeAll.keepBest (each ("*.flac", cores, "-d"));
            floors.encode1.keepBest (each ("*.wav", 1, "-5"));
            floors.encodeAll.keepBest (each ("*.wav", cores, "-5"));
        }

        folder.deleteRecursively();
        return floors;
    }

    int runBench (const juce::String& self, const juce::File& scratch, const juce::StringArray& sizes, const juce::StringArray& zoneCounts,
                  int repeat)
    {
        // hardware_concurrency may return 0 when the count is unknown; the lower limit turns that
        // into one core.
        const int cores = juce::jlimit (1, WorkerPool::maxParallelism, (int) std::thread::hardware_concurrency());
        const bool haveFlac = timeShell ("flac --version >/dev/null 2>&1").wall >= 0.0;
        scratch.createDirectory();

        std::printf ("File benchmark (%d cores%s%s)\n", cores, haveFlac ? "" : ", no `flac` tool: floors not measured",
                     repeat > 1 ? (", best of " + juce::String (repeat) + " runs per figure").toRawUTF8() : "");
        std::printf ("%-22s %9s %9s %9s %9s %9s %9s %9s %9s %9s %9s %8s %8s\n", "case", "load ms", "1 thread", "flac-d 1", "flac-d N",
                     "save ms", "flac-5 1", "flac-5 N", "save CPU", "-5 N CPU", "peak MB", "peak/x", "target");

        for (const auto& size : sizes)
        {
            for (int bits : { 16, 24 })
            {
                const auto bank = scratch.getChildFile ("bank-" + size + "-" + juce::String (bits) + ".mqk");

                // A "make" child prints no "case: " line even on success, so whether the bank file
                // exists decides if this size is skipped. 480000 frames are ten seconds at 48 kHz.
                if (runChild (self, { "make", bank.getFullPathName(), size, juce::String (bits), "480000" }).isEmpty() && ! bank.existsAsFile())
                    continue;

                // The "save" case loads the bank first, so this one child supplies both the load
                // and the save figures for all cores; the next line supplies only the
                // single-thread load.
                const auto all = runChildBestOf (self, { "save", bank.getFullPathName(), juce::String (cores) }, repeat);
                const auto one = runChildBestOf (self, { "load", bank.getFullPathName(), "1" }, repeat);
                Floors floors;

                if (haveFlac)
                    floors = flacFloors (bank, cores, repeat);

                // Without the flac tool, or after a failed run, these stay negative, and the
                // checks for > 0 below then print "-" in place of a verdict.
                const auto dN = floors.decodeAll.wall, eN = floors.encodeAll.wall;

                // Peak of the load over what it must hold: the decoded samples and the archive bytes.
                const auto held = field (all, "decoded-mb") + field (all, "archive-mb");
                // With base 30, load peak 60, archive 8 and decoded 20 this is (60 - 30 + 8) / 28,
                // about 1.36. The lower limit of 1 avoids dividing by zero when the case gave no
                // figures.
                const auto ratio = (field (all, "load-peak-mb") - field (all, "base-mb") + field (all, "archive-mb")) / juce::jmax (1.0, held);
                // The target is one and a half times the tool's time on all cores: 0.2 s for flac
                // allows 300 ms here.
                const bool loadMet = dN > 0 && field (all, "load-ms") <= 1.5 * dN * 1000.0;
                const bool saveMet = eN > 0 && field (all, "save-ms") <= 1.5 * eN * 1000.0;

                std::printf ("%-22s %9.0f %9.0f %9.0f %9.0f %9.0f %9.0f %9.0f %9.0f %9.0f %9.0f %8.2f %s/%s\n",
                             (size + " MB " + juce::String (bits) + "-bit").toRawUTF8(),
                             field (all, "load-ms"), field (one, "load-ms"), floors.decode1.wall * 1000.0, dN * 1000.0,
                             field (all, "save-ms"), floors.encode1.wall * 1000.0, eN * 1000.0,
                             field (all, "save-cpu-ms"), floors.encodeAll.cpu * 1000.0, field (all, "peak-mb"), ratio,
                             dN > 0 ? (loadMet ? "met" : "NOT met") : "-", eN > 0 ? (saveMet ? "met" : "NOT met") : "-");
                bank.deleteFile();
            }
        }

        for (const auto& count : zoneCounts)
        {
            // 48 MB of 16-bit stereo audio over 10 000 zones: 1200 frames a zone.
            const auto bank = scratch.getChildFile ("zones-" + count + ".mqk");
            // Four bytes a frame, so 1000 zones give 4.8 MB, and fillBank divides that by 4800
            // bytes a zone to get 1000 back. The 1200 here must match the frame count passed to
            // "make".
            const auto megabytes = juce::String (count.getIntValue() * 1200 * 4 / 1.0e6);
            runChild (self, { "make", bank.getFullPathName(), megabytes, "16", "1200" });
            const auto all = runChild (self, { "load", bank.getFullPathName(), juce::String (cores) });
            const auto loadMs = field (all, "load-ms");
            // The 2 s target is judged only from 10000 zones up; smaller counts just show their
            // time.
            std::printf ("%-22s %9.0f  load, %.1f MB peak%s\n", (count + " zones").toRawUTF8(), loadMs, field (all, "peak-mb"),
                         count.getIntValue() >= 10000 ? (loadMs <= 2000.0 ? "  target 2 s: met" : "  target 2 s: NOT met") : "");
            bank.deleteFile();
        }

        const auto instance = runChild (self, { "instance" });
        // The verdict uses CPU time, which waiting for a busy machine does not inflate as it does
        // wall time.
        const auto cpuMs = field (instance, "cpu-ms");
        std::printf ("%-22s %9.1f ms wall, %.1f ms CPU, %.1f MB peak  target 200 ms CPU: %s\n", "instance", field (instance, "wall-ms"),
                     cpuMs, field (instance, "rss-kb") / 1024.0, cpuMs <= 200.0 ? "met" : "NOT met");
        return 0;
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    // Checked before anything else, so a child runs its single case and never starts the whole
    // benchmark again. On an empty argument list args[0] is an empty string.
    if (args[0] == "--run-case")
    {
        args.remove (0);
        return runCase (args);
    }

    juce::StringArray sizes { "10", "100", "500" }, zones { "1000", "10000" };
    juce::File scratch ("/tmp/zorna-file-bench");
    int repeat = 1;

    // Options come as name and value pairs. A last name without a value is ignored, and so is a
    // pair with an unknown name.
    for (int i = 0; i + 1 < args.size(); i += 2)
    {
        if (args[i] == "--sizes")        sizes = juce::StringArray::fromTokens (args[i + 1], ",", "");
        else if (args[i] == "--zones")   zones = juce::StringArray::fromTokens (args[i + 1], ",", "");
        else if (args[i] == "--scratch") scratch = juce::File (args[i + 1]);
        else if (args[i] == "--repeat")  repeat = juce::jlimit (1, 20, args[i + 1].getIntValue());
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    // The path of the running executable, which runChild starts again for each case.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const int result = runBench (self, scratch, sizes, zones, repeat);
    // Removes the folder with everything in it, also when it was chosen with --scratch.
    scratch.deleteRecursively();
    return result;
}
