/*
 * Writes a program as SFZ text plus one WAV file per zone with sample data. The export picks the
 * text file's name, writes the samples while collecting their names by zone index, and only then
 * builds the text from that list. An empty name in the list marks a zone without a region, so the
 * list and the zones must stay in step. The text is written last, so it names only samples that
 * were written.
 */
#include "files/export/SfzProgramFile.h"
#include "files/export/ExportFileNames.h"
#include "engine/records/Program.h"
#include "engine/records/Modes.h"
#include "engine/voices/VoiceEnvelope.h"

namespace
{
    /** A number as SFZ readers take it: '.' as the decimal point whatever the
        locale, without trailing zeros. */
    juce::String number (double value)
    {
        // Four decimals, then trimmed: 0.5 gives "0.5000" and ends as "0.5"; 2 gives "2.0000",
        // then "2." and "2".
        auto text = juce::String (value, 4);

        // Zeros are trimmed only behind a decimal point; without this test "100" would become "1".
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

        // A tiny negative value such as -0.00001 rounds to "-0.0000" and is trimmed to "-0".
        return text == "-0" ? juce::String ("0") : text;
    }

    /** Seconds of an envelope stage for its time control, by the law the voices use. */
    double envelopeSeconds (float control)
    {
        // At a rate of one sample per second, the length in samples is the length in seconds.
        return (double) Envelope::timeInSamples (control, 1.0f);
    }

    const char* loopModeOpcode (int loopMode) noexcept
    {
        switch (loopModeOf (loopMode))
        {
            case LoopMode::OneShot:     return "no_loop";
            case LoopMode::Sustained:   return "loop_sustain";
            case LoopMode::Forward:
            case LoopMode::Bidirectional:
            case LoopMode::Backward:
            case LoopMode::Crossfade:
            case LoopMode::Static:      break;
        }

        // Modes SFZ cannot tell apart here, such as backward and crossfade, are all written as a
        // plain continuous loop.
        return "loop_continuous";
    }

    /** The SFZ filter type of a zone filter type; null when SFZ has none or it is off. */
    const char* filterTypeOpcode (int type) noexcept
    {
        switch (type)
        {
            case 1:  return "lpf_2p";
            case 2:  return "hpf_2p";
            case 3:
            case 4:  return "bpf_2p";
            case 5:  return "brf_2p";
            default: return nullptr;
        }
    }

    juce::String regionOf (const Zone& zone, const juce::String& sampleFile)
    {
        juce::String text;
        const auto line = [&text] (const juce::String& opcodes) { text << opcodes << "\n"; };
        const auto pair = [] (const char* name, const juce::String& value) { return juce::String (name) + "=" + value; };

        line ("<region>");
        line (pair ("lokey", juce::String (zone.lo_input_range.midi_key)) + " " + pair ("hikey", juce::String (zone.hi_input_range.midi_key))
              + " " + pair ("pitch_keycenter", juce::String (zone.midi_root_key)));
        line (pair ("lovel", juce::String (zone.lo_input_range.midi_vel)) + " " + pair ("hivel", juce::String (zone.hi_input_range.midi_vel)));
        line (pair ("tune", juce::String (zone.midi_fine_tune)) + " " + pair ("transpose", juce::String (zone.midi_coarse_tune))
              + " " + pair ("pitch_keytrack", juce::String (zone.midi_keycents)));
        line (pair ("volume", juce::String (zone.mp_gain)) + " " + pair ("pan", juce::String (zone.mp_pan)));

        if (zone.midi_trigger == 1)
            line ("trigger=release");

        const auto mode = loopModeOf (zone.loop_mode);
        auto loop = pair ("loop_mode", loopModeOpcode (zone.loop_mode));

        // A one-shot zone gets no loop points, whatever its loop fields hold. For the others, a
        // loop from 100 to 200 is written as 100 to 199; an empty loop at 100 stays 100 to 100, as
        // the end is kept from falling before the start.
        if (mode != LoopMode::OneShot)
        {
            if (mode == LoopMode::Bidirectional)
                loop << " loop_type=alternate";

            // Our loop end is the first frame after the loop; SFZ names the last one in it.
            loop << " " << pair ("loop_start", juce::String (zone.loop_start))
                 << " " << pair ("loop_end", juce::String (juce::jmax (zone.loop_start, zone.loop_end - 1)));
        }

        line (loop);
        // The three times go through the voices' own law, while the sustain level becomes a
        // percentage: 0.5 is written as 50.
        line (pair ("ampeg_attack", number (envelopeSeconds (zone.amp_env_att.value)))
              + " " + pair ("ampeg_decay", number (envelopeSeconds (zone.amp_env_dec.value)))
              + " " + pair ("ampeg_sustain", number (juce::jlimit (0.0, 100.0, (double) zone.amp_env_sus.value * 100.0)))
              + " " + pair ("ampeg_release", number (envelopeSeconds (zone.amp_env_rel.value))));

        if (const auto* type = filterTypeOpcode (zone.flt1_type))
        {
            // The cutoff control is squared, which gives the low frequencies more of its travel:
            // 0.5 becomes 0.25 * 22050 = 5512.5 Hz.
            const double v = juce::jlimit (0.0, 1.0, (double) zone.flt1_cut_frq.value);
            line (pair ("fil_type", type) + " " + pair ("cutoff", number (v * v * 22050.0)));
        }

        // The sample comes last: its value runs to the end of the line, spaces included.
        line (pair ("sample", sampleFile));
        return text;
    }

    /** A name as a comment line can hold it. */
    juce::String commentText (const juce::String& text)
    {
        // A line break inside the name would end the comment, and what follows it would be read as
        // opcodes; control characters therefore become spaces.
        juce::String out;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            out += *p < 0x20 ? (juce::juce_wchar) ' ' : *p;

        return out;
    }
}

juce::String sfzTextOf (const Program& program, const juce::StringArray& sampleFileNames)
{
    juce::String text;
    text << "// " << commentText (program.get_name()) << "\n";

    // StringArray gives an empty string for an index past its end, so a list shorter than the
    // zones just leaves the last ones out.
    for (int i = 0; i < program.get_num_zones(); ++i)
        if (sampleFileNames[i].isNotEmpty())
            text << "\n" << regionOf (program.get_zone_unchecked (i), sampleFileNames[i]);

    return text;
}

juce::String exportSfzProgram (const Program& program, const exportnames::Destination& destination, int bitsPerSample,
                               juce::Array<juce::File>* written)
{
    const auto& folder = destination.folder;

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return "Cannot create folder " + folder.getFullPathName();

    // Any value other than 16 selects 24 bit.
    const auto format = bitsPerSample == 16 ? WavSampleFormat::int16 : WavSampleFormat::int24;
    // Made after the folder exists and before anything is written, so its listing holds only what
    // was there before this export.
    exportnames::UniqueNames names (destination);

    // Named first, so that no sample takes the name the text file was given.
    const auto programName = program.get_name();
    const auto sfzFile = folder.getChildFile (names.take (programName.isNotEmpty() ? programName : folder.getFileName(), ".sfz"));
    juce::StringArray sampleFileNames;

    for (int i = 0; i < program.get_num_zones(); ++i)
    {
        const auto& zone = program.get_zone_unchecked (i);

        if (zone.num_samples <= 0 || zone.num_channels <= 0)
        {
            // The empty entry keeps the list aligned with the zone indices, which sfzTextOf relies
            // on.
            sampleFileNames.add ({});
            continue;
        }

        const auto name = names.take (zone.get_name(), ".wav");
        const auto file = folder.getChildFile (name);

        // Stops at the first failure. Samples already written stay in the folder and in the
        // caller's list, and no SFZ file is made.
        if (const auto error = writeZoneWavFile (zone, file, format); error.isNotEmpty())
            return error;

        sampleFileNames.add (name);

        if (written != nullptr)
            written->add (file);
    }

    const auto failure = "Cannot write SFZ file " + sfzFile.getFullPathName();
    juce::TemporaryFile temporary (sfzFile);

    // Written as UTF-8 without a byte order mark and with "\n" line ends on every platform. The
    // target is touched only by the final move, so a failed write leaves an older file as it was.
    if (! temporary.getFile().replaceWithText (sfzTextOf (program, sampleFileNames), false, false, "\n")
        || ! temporary.overwriteTargetFileWithTemporary())
        return failure;

    if (written != nullptr)
        written->add (sfzFile);

    return {};
}
