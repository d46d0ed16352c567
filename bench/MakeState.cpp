// zorna_make_state: writes a plug-in state (the bank, as a host saves it) whose
// program 0 plays one sample over the whole keyboard, for the demo and the engine
// benchmark to load into the built plug-in. It can also count how many voices the
// engine keeps sounding for a MIDI file, which the benchmark divides by.
//
// It builds the processor in this process and uses the plug-in's own state writer,
// so the file is exactly what a host would store. It runs with a private HOME, so
// the settings it changes on the way never reach the user's.

#include "processor/Zorna.h"
#include "bench/HostStateFormat.h"
#include "files/SampleAudioFormats.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace
{
    // Turns the command line into one configured processor, then either saves that processor's
    // state or plays a MIDI file through it. main parses the options, points HOME at a temporary
    // folder and starts JUCE, in that order, before run creates the processor. run fills one zone
    // of program 0 from the generated tone or an audio file, lays the release, effects, filters
    // and editor fields over it, sanitises it, and passes the processor to countVoices or
    // writeState. With a hosted instrument it skips the zone work and goes straight to writeState.
    constexpr double twoPi = 6.283185307179586;

    // The defaults describe a run without switches. An empty juce::File means that the option was
    // not given: parse tests out and countMidi that way, run tests sample, hostedInstrument and
    // countMidi.
    struct Options
    {
        juce::File out;
        juce::File sample;           // none: the generated demo tone
        int interpolation = 0;
        int oversample = 1;
        bool filters = false;
        bool effects = false;
        bool sampleEditor = false;   // the editor opens with the sample editor, the zone sliced
        double release = 0.3;
        juce::File countMidi;
        // Read by countVoices only; hostInstrument prepares the processor at a fixed 48000 Hz.
        double rate = 48000.0;
        double seconds = 0.0;        // 0: the whole file
        bool vst2 = false;
        juce::File hostedInstrument;   // hosted instead of any zone
        juce::File scanner { ZORNA_MAKE_STATE_SCANNER };
    };

    const char* usage =
        "Usage: zorna_make_state --out FILE [options]\n"
        "       zorna_make_state --count-voices MIDI [options]\n"
        "\n"
        "Writes a plug-in state whose program 0 maps one sample over every key, as a\n"
        "host stores it (for zorna_testhost --load-state).\n"
        "  --format vst3|vst2     the host's format of the state (default vst3)\n"
        "  --sample WAV           the sample (its 'smpl' root key and first loop are\n"
        "                         used); without it, a generated demo tone\n"
        "  --interpolation 0..2   Normal, High, Extreme (default 0)\n"
        "  --oversample 1|2|4     (default 1)\n"
        "  --filters on|off       both zone filters as low-passes (default off)\n"
        "  --effects on|off       every master effect with the sends (default off;\n"
        "                         the demo tone always has its own)\n"
        "  --release SECONDS      amplitude release (default 0.3)\n"
        "  --sample-editor        the editor opens with the sample editor; the zone gets\n"
        "                         four slices and a selection\n"
        "  --hosted-instrument P  instead of the sample, the program has no zone and the\n"
        "                         plug-in hosts the instrument P (a VST3 bundle or a VST2\n"
        "                         .so; checked by the scanner program beside this tool's\n"
        "                         plug-ins, see --scanner)\n"
        "  --scanner FILE         the scanner program (default: zorna_plugin_scanner in\n"
        "                         the build's plug-in folder)\n"
        "  --count-voices MIDI    instead: play the standard MIDI file through the\n"
        "                         engine and print 'voice-samples: N output-samples: M'\n"
        "  --rate HZ              for --count-voices (default 48000)\n"
        "  --seconds S            for --count-voices: only the first S seconds\n";

    // Takes exactly "on" or "off", in lower case. Any other text leaves value as it was and
    // returns false, which makes parse refuse the whole command line.
    bool parseOnOff (const juce::String& text, bool& value)
    {
        if (text == "on")  { value = true;  return true; }
        if (text == "off") { value = false; return true; }
        return false;
    }

    // Goes through the arguments from left to right, so a repeated option keeps its last value. A
    // false result makes main print the usage and exit with 2.
    bool parse (int argc, char* argv[], Options& o)
    {
        for (int i = 1; i < argc; ++i)
        {
            const juce::String arg (argv[i]);
            const bool hasValue = i + 1 < argc;
            const juce::String value = hasValue ? juce::String (argv[i + 1]) : juce::String();

            // Must come before the hasValue test, as this is the one switch without a value:
            // further down it would be refused as the last argument, and elsewhere it would
            // swallow the option after it.
            if (arg == "--sample-editor")
            {
                o.sampleEditor = true;
                continue;
            }

            if (! hasValue)
                return false;

            // getChildFile resolves a relative path against the working directory and takes an
            // absolute path as it is, so both forms work for each file option.
            if (arg == "--out")                      o.out = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            else if (arg == "--sample")              o.sample = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            else if (arg == "--interpolation")       o.interpolation = juce::jlimit (0, 2, value.getIntValue());
            else if (arg == "--oversample")          o.oversample = value.getIntValue();
            else if (arg == "--filters")             { if (! parseOnOff (value, o.filters)) return false; }
            else if (arg == "--effects")             { if (! parseOnOff (value, o.effects)) return false; }
            else if (arg == "--format")              { if (value != "vst3" && value != "vst2") return false; o.vst2 = value == "vst2"; }
            else if (arg == "--release")             o.release = std::strtod (value.toRawUTF8(), nullptr);
            else if (arg == "--count-voices")        o.countMidi = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            else if (arg == "--rate")                o.rate = std::strtod (value.toRawUTF8(), nullptr);
            else if (arg == "--seconds")             o.seconds = std::strtod (value.toRawUTF8(), nullptr);
            else if (arg == "--hosted-instrument")   o.hostedInstrument = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            else if (arg == "--scanner")             o.scanner = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            else                                     return false;

            // Steps over the value just used; the loop's own ++i then reaches the next option.
            // With "--rate 44100 --seconds 5", i goes from 1 to 2 here and to 3 in the loop.
            ++i;
        }

        // Text that is not a number reads as 0 and so is refused here, while --interpolation
        // clamps its value to 0..2 instead of failing.
        if (o.oversample != 1 && o.oversample != 2 && o.oversample != 4)
            return false;

        // One of the two is enough. With both, and no hosted instrument, run counts the voices and
        // writes no state.
        return o.out != juce::File() || o.countMidi != juce::File();
    }

    /** The envelope control whose stage lasts the given time: v^4 x 15.999 + 0.001 s. */
    float envelopeControlFor (double seconds)
    {
        // Solves the formula for v. For 0.3 s: 0.299 / 15.999 = 0.0187, whose fourth root is
        // 0.370. The jmax turns times below 1 ms into 0, since a fractional power of a negative
        // number would be NaN. 16 s gives 1, and longer times give more than 1.
        return (float) std::pow (juce::jmax (0.0, seconds - 0.001) / 15.999, 0.25);
    }

    /** A mellow tone at 260.87 Hz (184 samples a period at 48 kHz): bright partials
        that settle within half a second, then a steady, exactly periodic part to
        loop over. Five cents of fine tune bring it to middle C. */
    bool fillDemoTone (Zone& zone)
    {
        // The period is a whole number of frames so that every harmonic repeats exactly after 184
        // of them. True middle C would need about 183.47 frames, which no loop of a few whole
        // periods fits; the fine tune makes up the difference.
        constexpr int rate = 48000, period = 184, frames = 2 * rate;

        if (! zone.allocate_samples (1, frames, false))
            return false;

        auto* data = zone.get_channel_data (0);

        for (int i = 0; i < frames; ++i)
        {
            const double t = (double) i / rate;
            // Half a cosine wave: 1 at the start, 0.5 at 0.25 s and 0 at 0.5 s, flat at both ends
            // so that the partials fade without a kink. From 0.5 s on it must stay exactly 0, or
            // the looped part would not be periodic.
            const double settle = t < 0.5 ? 0.5 * (1.0 + std::cos (twoPi * t)) : 0.0;   // 1 -> 0 over 0.5 s
            double v = 0.0;

            for (int k = 1; k <= 12; ++k)
            {
                const double steady = 1.0 / (k * k);
                // Falls more slowly with k than steady does, so the extra part favours the high
                // partials: 0.6 against 1 for k = 1, but 0.05 against 0.007 for k = 12.
                const double bright = 0.6 / k;
                // The product starts with the double twoPi, so the division by the integer period
                // keeps its fraction.
                v += (steady + bright * settle) * std::sin (twoPi * k * i / period);
            }

            const double attack = juce::jmin (1.0, t / 0.003);
            data[i] = (float) (0.35 * attack * v);
        }

        zone.sample_rate = rate;
        zone.midi_root_key = 60;
        zone.midi_fine_tune = 5;
        zone.loop_mode = 1;
        zone.loop_start = rate / 2 + period;         // past the settling, on a period boundary
        // The length makes the loop seamless, whatever phase it starts at: 150 whole periods are
        // 27600 frames, so the wave at frame 51784 continues as it did at 24184. Both points must
        // stay within the 96000 frames.
        zone.loop_end = zone.loop_start + 150 * period;
        zone.set_name ("Demo Tone");
        return true;
    }

    // run ignores the returned bool and looks at error instead, so every failure path has to set
    // the text.
    bool fillFromWav (Zone& zone, const juce::File& file, juce::String& error)
    {
        juce::AudioFormatManager formats;
        sampleformats::registerSampleFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
        {
            error = "cannot read " + file.getFullPathName();
            return false;
        }

        // Files with more than two channels keep their first two. The 2u matches the unsigned type
        // of numChannels, which jmin needs.
        const int channels = (int) juce::jmin (2u, reader->numChannels);
        const int frames = (int) reader->lengthInSamples;

        if (! zone.allocate_samples (channels, frames, false))
        {
            error = "the sample is too large";
            return false;
        }

        juce::AudioBuffer<float> buffer (channels, frames);
        // Converts integer samples to floats on the way. The last two arguments select the left
        // and right source channels; the right one is asked for only when the zone has a second
        // channel.
        reader->read (&buffer, 0, frames, 0, true, channels > 1);

        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::copy (zone.get_channel_data (ch), buffer.getReadPointer (ch), frames);

        const auto& meta = reader->metadataValues;
        zone.sample_rate = (int) reader->sampleRate;
        // A root key above 119 becomes 119, and a file that names none gets 60, middle C.
        zone.midi_root_key = meta.containsKey ("MidiUnityNote") ? juce::jlimit (0, 119, meta["MidiUnityNote"].getIntValue()) : 60;

        // A missing entry reads as an empty string and so as 0, which sends files without loop
        // data to the else branch.
        if (meta["NumSampleLoops"].getIntValue() > 0)
        {
            // The 'smpl' chunk's loop end is the last frame of the loop; ours is the frame after it.
            zone.loop_mode = 1;
            zone.loop_start = meta["Loop0Start"].getIntValue();
            // For example, a loop over frames 100 to 199 is stored as 100 and 199 and becomes 100
            // and 200, so that end minus start is its length.
            zone.loop_end = meta["Loop0End"].getIntValue() + 1;
        }
        else
        {
            zone.loop_mode = 0;
            zone.loop_start = 0;
            zone.loop_end = frames;
        }

        zone.set_name (file.getFileNameWithoutExtension());
        return true;
    }

    // Runs after setUpDemo, so for the demo tone these values win: the first cut-off goes from
    // 0.55 to 0.6 and its resonance from 0.15 to 0.3, while the velocity sense set there stays.
    void switchFilters (Zone& zone)
    {
        zone.flt1_type = 1;                  // low-pass
        zone.flt1_cut_frq.value = 0.6f;
        zone.flt1_res_amt.value = 0.3f;
        zone.flt2_type = 1;
        zone.flt2_mode = 0;                  // after filter 1
        zone.flt2_cut_frq.value = 0.8f;
        zone.flt2_res_amt.value = 0.2f;
    }

    // Writes the switches and sends for off as well as for on, so the result does not depend on
    // what the program and zone held before.
    void switchEffects (Program& p, Zone& zone, bool on)
    {
        const int s = on ? 1 : 0;
        p.efx_chr = p.efx_del = p.efx_rev = s;
        p.efx_dft = p.efx_softsat = p.efx_bitsreducer = p.efx_rck = p.efx_softclip = s;
        p.efx_stereo_rotation = on ? 20.0f : 0.0f;
        p.efx_softsat_drv = 0.1f;
        p.efx_bitsreducer_bits = 1.0f;       // 16 bits
        zone.efx_chr_lev.value = zone.efx_del_lev.value = zone.efx_rev_lev.value = on ? 0.2f : 0.0f;
    }

    // Leaves the release alone, as run has already set it from the options, and relies on
    // fillDemoTone for the wave and its loop.
    void setUpDemo (Program& p, Zone& zone)
    {
        p.set_name ("Demo");
        p.efx_chr = p.efx_del = p.efx_rev = 1;
        p.efx_chr_rat = 0.08f;
        p.efx_del_syn_l = p.efx_del_syn_r = 1;
        p.efx_del_del_l = 0.75f;             // three sixteenths
        p.efx_del_del_r = 0.5f;
        p.efx_del_fdb_l = p.efx_del_fdb_r = 0.35f;
        p.efx_del_frq = 0.5f;
        p.efx_rev_dec = 0.6f;
        p.efx_rev_dam = 0.3f;
        p.efx_softclip = 1;

        // The control becomes about 0.117 for these 4 ms, and about 0.553 for the 1.5 s decay on
        // the next line.
        zone.amp_env_att.value = envelopeControlFor (0.004);
        zone.amp_env_dec.value = envelopeControlFor (1.5);
        zone.amp_env_sus.value = 0.6f;
        zone.flt1_type = 1;
        zone.flt1_cut_frq.value = 0.55f;
        zone.flt1_cut_frq.sense = 0.3f;      // brighter when played harder
        zone.flt1_res_amt.value = 0.15f;
        zone.efx_chr_lev.value = 0.35f;
        zone.efx_del_lev.value = 0.25f;
        zone.efx_rev_lev.value = 0.4f;
    }

    /** Plays the MIDI file through the engine in 32-sample blocks and adds up the
        active voices of every block. */
    int countVoices (Zorna& processor, const Options& o)
    {
        juce::FileInputStream in (o.countMidi);
        juce::MidiFile file;

        if (! in.openedOk() || ! file.readFrom (in))
        {
            std::cerr << "cannot read MIDI file " << o.countMidi.getFullPathName() << "\n";
            return 1;
        }

        // Must come before the tracks are merged and the last timestamp is read: both are used as
        // seconds from here on, with the file's tempo changes already worked in.
        file.convertTimestampTicksToSeconds();
        juce::MidiMessageSequence events;

        // addSequence keeps the merged list in time order, which the single forward index in the
        // block loop depends on.
        for (int t = 0; t < file.getNumTracks(); ++t)
            events.addSequence (*file.getTrack (t), 0.0);

        // Pairs the notes again over all tracks together. JUCE also inserts a note-off where a key
        // restarts on the same channel before its earlier note has ended, so this can change what
        // the engine is sent.
        events.updateMatchedPairs();
        // Without --seconds the run stops at the file's last event, so release tails after it are
        // not counted.
        const double endTime = o.seconds > 0.0 ? o.seconds : file.getLastTimestamp();
        const auto total = (juce::int64) std::llround (endTime * o.rate);

        // Voices are counted once a block, so a short block keeps the sum close to the true
        // figure.
        constexpr int block = 32;
        processor.setRateAndBufferSizeDetails (o.rate, block);
        processor.prepareToPlay (o.rate, block);

        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), block);
        juce::MidiBuffer midi;
        int next = 0;
        juce::int64 voiceSamples = 0;

        for (juce::int64 start = 0; start < total; start += block)
        {
            const int n = (int) juce::jmin ((juce::int64) block, total - start);
            // Points into buffer's memory without allocating, and gives the engine the exact
            // length of a short last block: a total of 100 runs as 32, 32, 32 and 4.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
            midi.clear();

            while (next < events.getNumEvents())
            {
                const auto& m = events.getEventPointer (next)->message;
                const auto at = (juce::int64) std::llround (m.getTimeStamp() * o.rate);

                // The list is sorted, so the first event past this block ends the search and waits
                // for a later one. An event at sample 40 is held back in the block from 0 and
                // added at offset 8 in the block from 32.
                if (at >= start + n)
                    break;

                // Tempo, track names and other meta events are not for the engine, but the index
                // still has to move past them.
                if (! m.isMetaEvent())
                    midi.addEvent (m, (int) juce::jmax ((juce::int64) 0, at - start));

                ++next;
            }

            processor.processBlock (view, midi);
            // Weighted by the block's length, so three voices over 32 samples add 96. Dividing the
            // sum by the output samples gives the mean number of sounding voices.
            voiceSamples += (juce::int64) processor.getActiveVoices().size() * n;
        }

        processor.releaseResources();
        std::cout << "voice-samples: " << voiceSamples << " output-samples: " << total << std::endl;
        return 0;
    }

    /** Loads the hosted instrument as the sample editor's "Load Instrument" does;
        returns the error, empty on success. */
    juce::String hostInstrument (Zorna& processor, const Options& o)
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        auto& host = processor.getSamplerHost();
        // Has to be set before the load, which has the plug-in checked by this program.
        host.setScannerProgram (o.scanner);
        juce::String error;
        // The returned value is not needed, as error is passed in by reference and carries the
        // outcome to writeState.
        host.loadHostedPlugin (host.instrumentSlot, error, o.hostedInstrument);
        return error;
    }

    // Takes the error of the step before, so that run can pass on hostInstrument's result
    // directly; a text here means that no file is written. The result is the program's exit code.
    int writeState (Zorna& processor, const Options& o, const juce::String& error)
    {
        if (error.isNotEmpty())
        {
            std::cerr << error << "\n";
            return 1;
        }

        juce::MemoryBlock bank;
        processor.getStateInformation (bank);
        const auto state = o.vst2 ? hoststate::wrapForVst2 (bank, 0x5a524e31, 0x10800, Zorna::numPrograms)
                                  : hoststate::wrapForVst3 (bank);

        // An empty bank fails before the file is touched. replaceWithData writes a temporary file
        // and then swaps it in, so a failed write does not leave half a state under the target
        // name.
        if (bank.getSize() == 0 || ! o.out.replaceWithData (state.getData(), state.getSize()))
        {
            std::cerr << "cannot write " << o.out.getFullPathName() << "\n";
            return 1;
        }

        std::cout << "Wrote " << o.out.getFullPathName() << " (" << (juce::int64) state.getSize() << " bytes)" << std::endl;
        return 0;
    }

    int run (const Options& o)
    {
        auto processor = std::make_unique<Zorna>();
        // Set before the branch on the hosted instrument, so both kinds of state carry these two
        // settings.
        processor->setInterpolation (o.interpolation);
        processor->setOversample (o.oversample);

        if (o.hostedInstrument != juce::File())
            return writeState (*processor, o, hostInstrument (*processor, o));

        auto& program = *processor->getProgramRecord (0);
        auto& zone = program.add_zone();
        juce::String error;

        if (o.sample == juce::File())
        {
            if (! fillDemoTone (zone))
                error = "out of memory";
        }
        else
        {
            fillFromWav (zone, o.sample, error);
            program.set_name (o.sample.getFileNameWithoutExtension());
        }

        // Stops before any further setting, so a zone whose sample failed to load is neither
        // played nor saved.
        if (error.isNotEmpty())
        {
            std::cerr << error << "\n";
            return 1;
        }

        zone.amp_env_rel.value = envelopeControlFor (o.release);

        if (o.sample == juce::File())
            setUpDemo (program, zone);
        else
            switchEffects (program, zone, o.effects);

        if (o.filters)
            switchFilters (zone);

        // A sample already had this above. The demo tone gets it on top of setUpDemo, which keeps
        // its delay and reverb settings but lowers the sends, the chorus from 0.35 to 0.2 for
        // instance.
        if (o.effects && o.sample == juce::File())
            switchEffects (program, zone, true);

        if (o.sampleEditor)
        {
            processor->setEditorOpened (true);

            // Puts the cues at one to four fifths of the sample. The demo tone's 96000 frames give
            // 19200, 38400, 57600 and 76800.
            for (int k = 1; k <= 4; ++k)
                zone.cue_pos[k - 1] = zone.num_samples * k / 5;

            zone.num_cues = 4;
            zone.select_offset = 0.22;
            zone.select_length = 0.1;
            zone.select_mode = 0;
        }

        // Comes after the last write to the zone and before the engine or the state writer reads
        // it, so values from the command line and the audio file pass through it too. Add new zone
        // settings above this line.
        zone.sanitise();

        if (o.countMidi != juce::File())
            return countVoices (*processor, o);

        return writeState (*processor, o, {});
    }
}

int main (int argc, char* argv[])
{
    Options options;

    if (! parse (argc, argv, options))
    {
        std::cerr << usage;
        return 2;
    }

    // Settings the processor writes while the state is made stay in a private home.
    char homeTemplate[] = "/tmp/zorna-make-state-XXXXXX";
    // mkdtemp fills in the X's in place and returns the same array, so homeTemplate must be
    // writable and outlive home.
    const char* home = ::mkdtemp (homeTemplate);

    // Going on without the folder would leave HOME pointing at the user's own settings.
    if (home == nullptr)
    {
        std::perror ("mkdtemp");
        return 1;
    }

    ::setenv ("HOME", home, 1);
    ::unsetenv ("XDG_DOCUMENTS_DIR");

    int result = 1;

    {
        // The inner block shuts JUCE down before the folder is deleted, so nothing JUCE does while
        // closing can meet a missing HOME.
        juce::ScopedJuceInitialiser_GUI juceInit;
        result = run (options);
    }

    juce::File (home).deleteRecursively();
    return result;
}
