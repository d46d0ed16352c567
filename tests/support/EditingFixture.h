#pragma once

// Shared helpers of the editing tests: a processor with a small bank of real
// zones, a byte image of the whole bank (every record field, every sample with
// its guard samples, every macro link), the log lines a step writes, and a view
// that records the zone callbacks.

#include "support/LogCapture.h"
#include "processor/Zorna.h"
#include "editing/ActionBase.h"
#include "engine/log/ActivityLog.h"

#include <catch2/catch.hpp>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace editingfixture
{
    template <typename T>
    void appendBytes (std::string& out, const T& value)
    {
        out.append (reinterpret_cast<const char*> (&value), sizeof (T));
    }

    /** Every byte of a program: settings, macros with their links, zones with
        their sample data including the guard samples on both sides. */
    inline std::string imageOf (const Program& program)
    {
        std::string out;
        appendBytes (out, static_cast<const ProgramSettings&> (program));

        for (const auto& macro : program.macros)
        {
            out.append (macro.name, sizeof (macro.name));
            appendBytes (out, macro.value);
            appendBytes (out, macro.sense);
            appendBytes (out, macro.get_num_links());

            for (int i = 0; i < macro.get_num_links(); ++i)
                appendBytes (out, macro.get_link_unchecked (i));
        }

        appendBytes (out, program.get_num_zones());

        for (int z = 0; z < program.get_num_zones(); ++z)
        {
            const auto& zone = program.get_zone_unchecked (z);
            appendBytes (out, static_cast<const ZoneSettings&> (zone));

            for (int ch = 0; ch < zone.num_channels; ++ch)
            {
                const float* data = zone.get_channel_data (ch) - Zone::numGuardSamples;
                out.append (reinterpret_cast<const char*> (data),
                            sizeof (float) * (size_t) (zone.num_samples + 2 * Zone::numGuardSamples));
            }
        }

        return out;
    }

    /** The whole bank and the selection, as bytes. */
    inline std::string imageOf (Zorna& processor)
    {
        std::string out;

        for (int i = 0; i < Zorna::numPrograms; ++i)
            out += imageOf (*processor.getProgramRecord (i));

        return out;
    }

    /** After an edit: undo gives back the bank as it was before, redo the edited one. */
    inline void checkUndoAndRedo (Zorna& processor, const std::string& before)
    {
        const auto after = imageOf (processor);
        processor.undoLastAction();
        CHECK (imageOf (processor) == before);
        processor.redoLastAction();
        CHECK (imageOf (processor) == after);
    }

    /** A zone of a few hundred frames whose samples depend on the seed. */
    inline void fillZone (Zone& zone, const juce::String& name, int channels, int frames, int seed)
    {
        zone.set_name (name);
        REQUIRE (zone.allocate_samples (channels, frames, true));

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < frames; ++i)
                zone.get_channel_data (ch)[i] = (float) ((seed * 131 + ch * 17 + i * 7) % 2001 - 1000) / 1000.0f;

        zone.midi_root_key = 40 + seed % 40;
        zone.loop_mode = 1;
        zone.loop_start = frames / 4;
        zone.loop_end = frames / 2;
        zone.num_cues = 2;
        zone.cue_pos[0] = 1;
        zone.cue_pos[1] = frames / 3;
    }

    /** Program of the given number of zones (mono and stereo in turn), with macro
        links to single zones and to all zones. */
    inline void fillProgram (Program& program, const juce::String& name, int numZones, int seed)
    {
        program.clear();
        program.set_name (name);

        for (int z = 0; z < numZones; ++z)
            fillZone (program.add_zone(), "Zone " + juce::String (z), 1 + (z + seed) % 2, 300 + 50 * z, seed * 10 + z);

        if (numZones > 0)
        {
            program.macros[0].add_link() = { 0, 5, 0.1f, 0.9f };
            program.macros[1].add_link() = { -1, 20, 0.2f, 0.7f };
            program.macros[2].add_link() = { numZones - 1, 30, 0.3f, 0.4f };
        }

        program.efx_chr = 0;
        program.efx_del = 0;
        program.efx_rev = 0;
    }

    /** Programs 0, 1 and 5 hold zones; the rest are at their defaults. */
    inline void fillBank (Zorna& processor)
    {
        fillProgram (*processor.getProgramRecord (0), "Piano", 5, 1);
        fillProgram (*processor.getProgramRecord (1), juce::String::fromUTF8 (u8"Strings \u00e9t\u00e9"), 3, 2);
        fillProgram (*processor.getProgramRecord (5), "Drums", 2, 3);
    }

    /** The log lines beginning with the prefix written while the step runs, with logging on. */
    inline juce::StringArray logLinesOf (const juce::String& prefix, const std::function<void()>& step)
    {
        flushActivityLog();   // lines of earlier steps must not land in the emptied file
        LogCapture capture;
        step();
        return capture.linesStartingWith (prefix);
    }

    /** The "Zorna> Plugin: " lines written while the step runs, with logging on. */
    inline juce::StringArray pluginLogLinesOf (const std::function<void()>& step)
    {
        return logLinesOf ("Zorna> Plugin: ", step);
    }

    inline void pump (int milliseconds = 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** Records the zone callbacks as "added 3", "removed 1", "changed -1", and the refreshes. */
    struct ZoneView : Zorna::Listener
    {
        void globalParameterChanged (int, float) override {}
        void programOrZoneChanged (int p, int z, bool) override { seen.push_back ("current " + std::to_string (p) + " " + std::to_string (z)); }
        void zoneAdded (int p, int z) override                  { seen.push_back ("added " + std::to_string (p) + " " + std::to_string (z)); }
        void zoneRemoved (int p, int z) override                { seen.push_back ("removed " + std::to_string (p) + " " + std::to_string (z)); }
        void zoneChanged (int p, int z) override                { seen.push_back ("changed " + std::to_string (p) + " " + std::to_string (z)); }

        std::vector<std::string> seen;
    };

    /** Owns a scratch folder inside the test's temporary home. */
    struct ScratchFolder
    {
        ScratchFolder() : folder (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                       .getNonexistentChildFile ("editing", {}, false))
        {
            REQUIRE (folder.createDirectory().wasOk());
        }

        ~ScratchFolder() { folder.deleteRecursively(); }

        juce::File operator[] (const juce::String& name) const { return folder.getChildFile (name); }

        juce::File folder;
    };

    /** Makes an action of the given type on the first zone of the first program,
        with the remaining constructor arguments. */
    using MakeAction = std::function<std::unique_ptr<ActionBase> (Zorna&)>;

    template <typename Action, typename... Args>
    MakeAction makes (Args... args)
    {
        return [=] (Zorna& p) { return std::unique_ptr<ActionBase> (std::make_unique<Action> (p, 0, 0, args...)); };
    }

    /** A selection of zones by index. */
    inline juce::SparseSet<int> setOf (std::initializer_list<int> indices)
    {
        juce::SparseSet<int> set;

        for (int i : indices)
            set.addRange ({ i, i + 1 });

        return set;
    }
}
