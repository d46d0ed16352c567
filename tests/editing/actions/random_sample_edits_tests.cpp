/*
 * Fuzzes the sample editing actions: 500 random edits, undos and redos run on five differently
 * shaped zones, with a byte image of the state compared after each one. Selections come from a
 * damaged file, from raw unchecked values, or from a valid range, and are written into the zone
 * before the edit is built and run. Two stacks of steps mirror the undo manager, so the test knows
 * which image each undo or redo must produce. The guard samples around the audio are checked after
 * each step to catch writes outside the buffers, and at the end the whole history is undone back
 * to the first image.
 */
#include "support/SampleEditFixture.h"
#include "editing/actions/WaveChangeActions.h"
#include "editing/actions/ClipboardActions.h"
#include "editing/actions/LengthActions.h"
#include "editing/actions/ResampleActions.h"
#include "files/ZoneXml.h"

#include <limits>

using namespace sampleeditfixture;

namespace
{
    // Must match the number of zones buildZones() adds, since the test draws its zone indexes from
    // it.
    constexpr int numZones = 5;

    // Appends the raw bytes, so images match only if values are identical bit for bit, and a NaN
    // equals itself. Use it only for plain types without padding.
    template <typename T>
    void append (std::string& out, const T& value)
    {
        out.append (reinterpret_cast<const char*> (&value), sizeof (T));
    }

    /** What the edits change and undo must give back: sample data with the guard
        samples, shape, rate, loop, slices, view, and the clipboard. The selection
        is left out: the test sets it before every edit, as the editor would. */
    std::string stateOf (Zorna& processor)
    {
        std::string out;
        const auto& program = *processor.getProgramRecord (0);

        for (int z = 0; z < program.get_num_zones(); ++z)
        {
            const auto& zone = program.get_zone_unchecked (z);

            // Channel and frame counts go in ahead of the audio, so zones of different shape
            // cannot give the same image by chance.
            for (int v : { zone.num_channels, zone.num_samples, zone.sample_rate, zone.loop_mode,
                           zone.loop_start, zone.loop_end, zone.num_cues })
                append (out, v);

            append (out, zone.view_offset);
            append (out, zone.view_length);
            // Takes the whole array, including entries past num_cues, so undo has to restore the
            // unused ones too.
            out.append (reinterpret_cast<const char*> (zone.cue_pos), sizeof (zone.cue_pos));

            // Starts numGuardSamples before the first frame and runs as far past the last one, so
            // the guards are part of the comparison.
            for (int ch = 0; ch < zone.num_channels; ++ch)
                out.append (reinterpret_cast<const char*> (zone.get_channel_data (ch) - Zone::numGuardSamples),
                            sizeof (float) * (size_t) (zone.num_samples + 2 * Zone::numGuardSamples));
        }

        const auto& clip = processor.getClipboard();
        append (out, processor.hasClipboardData());

        for (int ch = 0; ch < clip.getNumChannels(); ++ch)
            out.append (reinterpret_cast<const char*> (clip.getReadPointer (ch)), sizeof (float) * (size_t) clip.getNumSamples());

        return out;
    }

    // Fails if a guard sample on either side of a channel is not zero, the sign that an edit wrote
    // outside its frames. With 100 frames, i = 1 looks at data[-1] and data[100].
    void requireGuardsSilent (Zorna& processor)
    {
        const auto& program = *processor.getProgramRecord (0);

        for (int z = 0; z < program.get_num_zones(); ++z)
        {
            const auto& zone = program.get_zone_unchecked (z);

            for (int ch = 0; ch < zone.num_channels; ++ch)
            {
                const float* data = zone.get_channel_data (ch);

                // The extra parentheses are needed because REQUIRE cannot take apart an expression
                // containing &&.
                for (int i = 1; i <= Zone::numGuardSamples; ++i)
                    REQUIRE ((data[-i] == 0.0f && data[zone.num_samples - 1 + i] == 0.0f));
            }
        }
    }

    struct Selection
    {
        double offset = 0.0, length = 0.0;
        int mode = 0;

        // Writes the values as they are, with no limiting and no undo step; the edits have to cope
        // with whatever arrives.
        void applyTo (Zone& zone) const
        {
            zone.select_offset = offset;
            zone.select_length = length;
            zone.select_mode = mode;
        }
    };

    /** A selection as a damaged program file would bring it: attribute texts of
        any kind through the zone reader and the sanitising pass. */
    Selection selectionFromFile (const Zone& zone, juce::Random& random)
    {
        static const char* texts[] = { "0.3", "1.5", "-2", "nan", "inf", "-inf", "1e308", "0.999", "abc", "", "0.5e" };
        // Half the picks are fixed texts, the rest numbers from -0.1 up to 1.1, so some fall just
        // outside the valid range.
        const auto pick = [&] { return random.nextBool() ? juce::String (texts[random.nextInt (juce::numElementsInArray (texts))])
                                                         : juce::String (random.nextDouble() * 1.2 - 0.1); };

        // Starts from the real zone, so only the three selection attributes are disturbed.
        auto tree = zoneToValueTree ("zone", zone);
        tree.setProperty ("select_offset", pick(), nullptr);
        tree.setProperty ("select_length", pick(), nullptr);
        tree.setProperty ("select_mode", juce::String (random.nextInt ({ -3, 10 })), nullptr);

        Zone read;
        valueTreeToZone (tree, read);

        // Gives the copy the same channels and frames before sanitise() runs, so that the pass
        // works on a zone of the same shape as the original.
        if (zone.has_samples())
            REQUIRE (read.allocate_samples (zone.num_channels, zone.num_samples, true));

        read.sanitise();
        return { read.select_offset, read.select_length, read.select_mode };
    }

    /** A selection as a script or a careless caller could store it, not sanitised at all. */
    Selection rawSelection (juce::Random& random)
    {
        static const double values[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(), -0.5, 1.0, 2.0, 1.0e-300, 0.9999999 };
        const auto pick = [&] { return random.nextBool() ? values[random.nextInt (juce::numElementsInArray (values))]
                                                         : random.nextDouble(); };
        // A braced list is evaluated from left to right, so the draws happen in a fixed order and
        // a seed gives the same selection each time. The mode runs from -5 to 11, as the end of
        // the range is excluded.
        return { pick(), pick(), random.nextInt ({ -5, 12 }) };
    }

    // Picks one of four sources with equal chance. The last keeps the selection inside the sample:
    // an offset of 0.6 leaves a length below 0.4.
    Selection randomSelection (const Zone& zone, juce::Random& random)
    {
        switch (random.nextInt (4))
        {
            case 0:  return selectionFromFile (zone, random);
            case 1:  return rawSelection (random);
            case 2:  return { 0.0, 0.0, random.nextInt (3) };       // nothing selected
            default:
            {
                const double offset = random.nextDouble();
                return { offset, random.nextDouble() * (1.0 - offset), random.nextInt (3) };
            }
        }
    }

    // Builds an action without running it and reports its kind through name. Of the 18 kinds, 16
    // and 17 both resample, which makes resampling twice as likely as any other edit.
    std::unique_ptr<ActionBase> randomEdit (Zorna& p, int zone, juce::Random& random, juce::String& name)
    {
        // Useless and extreme durations are included: 1.0e9 seconds at 48000 frames per second is
        // 4.8e13 frames, far more than a 32-bit count can hold.
        static const double seconds[] = { -1.0, 0.0, 0.001, 0.004, std::numeric_limits<double>::quiet_NaN(), 1.0e9 };
        static const double rates[] = { 8000.0, 22050.0, 32000.0, 48000.0, 96000.0, 44100.0, 0.0, -1.0, 3.0e6,
                                        std::numeric_limits<double>::quiet_NaN() };
        const int kind = random.nextInt (18);
        name = "edit " + juce::String (kind);

        switch (kind)
        {
            case 0:  return std::make_unique<ActionReverse> (p, 0, zone);
            case 1:  return std::make_unique<ActionInvert> (p, 0, zone);
            case 2:  return std::make_unique<ActionNormalize> (p, 0, zone);
            case 3:  return std::make_unique<ActionRemoveDC> (p, 0, zone);
            case 4:  return std::make_unique<ActionMute> (p, 0, zone);
            case 5:  return std::make_unique<ActionFadeIn> (p, 0, zone, random.nextDouble());
            case 6:  return std::make_unique<ActionFadeOut> (p, 0, zone, random.nextDouble());
            case 7:  return std::make_unique<ActionSwapChannels> (p, 0, zone);
            case 8:  return std::make_unique<ActionBurnCrosssfade> (p, 0, zone);
            case 9:  return std::make_unique<ActionEditCopy> (p, 0, zone);
            case 10: return std::make_unique<ActionEditCut> (p, 0, zone);
            case 11: return std::make_unique<ActionEditPaste> (p, 0, zone);
            case 12: return std::make_unique<ActionEditMixPaste> (p, 0, zone);
            case 13: return std::make_unique<ActionEditTrim> (p, 0, zone);
            case 14: return std::make_unique<ActionTrimSilence> (p, 0, zone);
            case 15: return std::make_unique<ActionInsertSilence> (p, 0, zone, seconds[random.nextInt (juce::numElementsInArray (seconds))]);
            default: return std::make_unique<ActionResampleZone> (p, 0, zone, rates[random.nextInt (juce::numElementsInArray (rates))]);
        }
    }

    // Fills each zone before adding the next, so no reference is used after the program has grown.
    void buildZones (Program& program)
    {
        program.clear();

        auto& looped = program.add_zone();
        fillFrames (looped, 2, 1500, ramp);
        looped.loop_mode = 5;                  // a crossfade loop that ends at the sample end
        looped.loop_start = 300;
        looped.loop_end = 1500;
        looped.loop_crossfade_len = 0.3f;
        looped.num_cues = 3;
        // The cues sit on the first frame, inside the sample, and at 1500, one past the last
        // frame.
        looped.cue_pos[0] = 0; looped.cue_pos[1] = 700; looped.cue_pos[2] = 1500;

        auto& mono = program.add_zone();
        // Frames 0 to 99 and 601 to 699 are silent, which gives the silence trimming something to
        // remove at both ends.
        fillFrames (mono, 1, 700, [] (int, int i) { return i < 100 || i > 600 ? 0.0f : ramp (0, i); });
        mono.sample_rate = 48000;

        program.add_zone();                    // no samples

        fillFrames (program.add_zone(), 2, 100, ramp);
        fillFrames (program.add_zone(), 3, 400, ramp);
    }

    // One performed edit with the images around it: undo must give before, redo must give after.
    struct Step
    {
        std::string before, after;
        int zone;
        Selection selection;     // the one the edit saw
    };
}

TEST_CASE ("Five hundred random sample edits, undos and redos stay inside every buffer and undo back to the start", "[editing][undo][fuzz]")
{
    Zorna processor;
    auto& undo = processor.getUndoManager();
    undo.setMaxNumberOfStoredUnits (1 << 30, 1);     // keep every step, so that all can be undone
    auto& program = *processor.getProgramRecord (0);
    buildZones (program);

    const auto seed = (juce::int64) 20261214;
    juce::Random random (seed);
    INFO ("seed " << seed);

    const auto start = stateOf (processor);
    // Top of past is the next step to undo, top of future the next to redo. Both must move in step
    // with the undo manager.
    std::vector<Step> past, future;
    int performed = 0, refused = 0, undone = 0, redone = 0;

    for (int step = 0; step < 500; ++step)
    {
        INFO ("step " << step);
        // Below 25 asks for an undo, 25 to 39 for a redo, the rest for an edit. With nothing to
        // undo, a 10 falls through to redo, and if that stack is empty too, to an edit.
        const int choice = random.nextInt (100);

        if (choice < 25 && ! past.empty())
        {
            REQUIRE (undo.canUndo());
            undo.undo();
            REQUIRE (stateOf (processor) == past.back().before);
            future.push_back (past.back());
            past.pop_back();
            ++undone;
        }
        else if (choice < 40 && ! future.empty())
        {
            // The selection the edit saw comes back first, as the editor's own selection undo would give it.
            const auto& next = future.back();
            next.selection.applyTo (program.get_zone_unchecked (next.zone));
            REQUIRE (undo.canRedo());
            undo.redo();
            REQUIRE (stateOf (processor) == next.after);
            // Has to come before pop_back(), because next refers to the element about to be
            // removed.
            past.push_back (next);
            future.pop_back();
            ++redone;
        }
        else
        {
            // Now and then an index that names no zone.
            const int zone = random.nextInt (10) == 0 ? random.nextInt ({ -2, numZones + 3 }) : random.nextInt (numZones);
            Selection selection;

            // An index without a zone gives null here. The edit is still built and run with that
            // index, to see that it copes.
            if (auto* target = program.get_zone (zone))
            {
                selection = randomSelection (*target, random);
                selection.applyTo (*target);
            }

            const auto before = stateOf (processor);
            juce::String name;
            auto action = randomEdit (processor, zone, random, name);

            if (editing::runAction (processor, std::move (action), name))
            {
                past.push_back ({ before, stateOf (processor), zone, selection });
                // A new edit makes the undo manager drop its redoable steps, so the mirror drops
                // them too.
                future.clear();
                ++performed;
            }
            else
            {
                // A refused edit must leave no trace. The future stack is kept, so a later redo
                // also shows that the refusal did not disturb the redo history.
                REQUIRE (stateOf (processor) == before);
                ++refused;
            }
        }

        requireGuardsSilent (processor);
    }

    INFO (performed << " performed, " << refused << " refused, " << undone << " undone, " << redone << " redone");
    // These floors guard against a run that passes while doing little, for instance because nearly
    // all edits were refused.
    CHECK (performed > 150);
    CHECK (refused > 30);
    CHECK (undone > 50);
    CHECK (redone > 20);

    // Undoes what is left, checking each image on the way, so a mismatch points to the step that
    // caused it and not just to the final comparison.
    while (! past.empty())
    {
        REQUIRE (undo.canUndo());
        undo.undo();
        REQUIRE (stateOf (processor) == past.back().before);
        past.pop_back();
    }

    CHECK (stateOf (processor) == start);
}
