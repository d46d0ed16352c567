// How much memory the destructive sample edits take on a long sample: a
// ten-minute stereo take at 48 kHz (230 MB of frames). Each edit runs through
// the sample editor's command, then undo and redo, and the heap bytes of the
// whole process are watched over every step: how far they rose at most, and
// what stays held. An edit may hold its own new data and its undo data, and
// nothing more: no second copy of the whole sample, of the clipboard or of the
// kept frames.

#include "support/AllocationCounter.h"
#include "support/SampleEditFixture.h"
#include "editing/actions/ResampleActions.h"
#include "tarn/Interpolation.h"

#include <climits>
#include <cstring>
#include <functional>
#include <numeric>

#if defined (__GLIBC__)
 #include <malloc.h>
#endif

using namespace sampleeditfixture;
using allocationcounter::PeakWatch;

namespace
{
    /** Sanitizer builds keep their own allocator in charge, so the heap is not
        watched there and these tests have nothing to measure. */
    bool heapIsWatched()
    {
        if (PeakWatch::isAvailable())
            return true;

        WARN ("heap not watched in this build: memory checks skipped");
        return false;
    }

    constexpr int sampleRate = 48000;
    constexpr int second = sampleRate;
    constexpr int minute = 60 * second;
    constexpr int longFrames = 10 * minute;

    constexpr long long bytesOf (long long frames, int channels = 2)
    {
        return frames * channels * (long long) sizeof (float);
    }

    constexpr long long wholeSample = bytesOf (longFrames);
    constexpr long long oneSecond = bytesOf (second);

    // What a step may take besides sample frames: the undo step, its name, the
    // log text, the listeners' calls. Far below a second of stereo frames.
    constexpr long long bookkeeping = 192 * 1024;

    /** From the first of these tests on, the process keeps freed heap pages.
        Every edit of a long take builds a new one of about 230 MB; handing each
        back to the system and faulting fresh pages in for the next makes every
        step cost seconds on a virtual machine. The bytes counted are the same. */
    void keepHeapPages()
    {
#if defined (__GLIBC__)
        static const bool kept = mallopt (M_MMAP_MAX, 0) != 0 && mallopt (M_TRIM_THRESHOLD, INT_MAX) != 0;
        juce::ignoreUnused (kept);
#endif
    }

    /** Where the heap stood during and after one step. */
    struct Use
    {
        long long peak = 0;      // highest rise over the level before the step
        long long held = 0;      // the level after the step, over the level before the edit
    };

    /** Bytes a step may reach at most, and the bytes it must leave held. */
    struct Expect
    {
        long long peak, held;
    };

    /** Program 0 holds one stereo zone of the given frames at 48 kHz, every frame
        different; nothing is selected and the clipboard is empty. */
    struct LongTake
    {
        explicit LongTake (int frames = longFrames)
        {
            processor.getProgramRecord (0)->clear();
            auto& z = processor.getProgramRecord (0)->add_zone();
            z.set_name ("Long take");
            REQUIRE (z.allocate_samples (2, frames, false));

            // ramp repeats every 2001 frames: write one period, then copy it on.
            for (int ch = 0; ch < 2; ++ch)
            {
                float* x = z.get_channel_data (ch);
                const int period = juce::jmin (frames, 2001);

                for (int i = 0; i < period; ++i)
                    x[i] = ramp (ch, i);

                for (int done = period; done < frames;)
                {
                    const int count = juce::jmin (done, frames - done);
                    std::memcpy (x + done, x, sizeof (float) * (size_t) count);
                    done += count;
                }
            }

            z.sample_rate = sampleRate;
            z.loop_start = 0;
            z.loop_end = frames;
            z.view_offset = 0.0;
            z.view_length = 1.0;
            z.select_offset = 0.0;
            z.select_length = 0.0;
        }

        Zone& zone() { return processor.getProgramRecord (0)->get_zone_unchecked (0); }

        /** The level every later step's held bytes are measured from. */
        void markLevel()   { level = allocationcounter::getHeldBytes(); }

        Use measure (const std::function<void()>& step)
        {
            PeakWatch watch;
            step();
            return { watch.getPeakGrowth(), allocationcounter::getHeldBytes() - level };
        }

        /** A digest of every frame, to see that undo gave back exactly what was there. */
        juce::uint64 digest()
        {
            auto& z = zone();
            juce::uint64 lanes[4] = { (juce::uint64) z.num_channels, (juce::uint64) z.num_samples, 3, 4 };

            for (int ch = 0; ch < z.num_channels; ++ch)
            {
                const float* x = z.get_channel_data (ch);
                const int n = z.num_samples;

                // Four independent lanes of the frame bits, position-dependent.
                for (int i = 0; i + 4 <= n; i += 4)
                    for (int k = 0; k < 4; ++k)
                    {
                        juce::uint32 bits;
                        std::memcpy (&bits, x + i + k, sizeof (bits));
                        lanes[k] = (lanes[k] ^ bits) * 0x100000001b3ull;
                    }

                for (int i = n - n % 4; i < n; ++i)
                {
                    juce::uint32 bits;
                    std::memcpy (&bits, x + i, sizeof (bits));
                    lanes[0] = (lanes[0] ^ bits) * 0x100000001b3ull;
                }
            }

            return lanes[0] ^ (lanes[1] * 31) ^ (lanes[2] * 961) ^ (lanes[3] * 29791);
        }

        Zorna processor;
        long long level = 0;
    };

    void checkUse (const char* step, const Use& use, const Expect& expect)
    {
        INFO (step << ": peak " << use.peak << " bytes (at most " << expect.peak << " + " << bookkeeping
                   << "), held " << use.held << " bytes (expected " << expect.held << ")");
        CHECK (use.peak <= expect.peak + bookkeeping);
        CHECK (std::abs (use.held - expect.held) <= bookkeeping);
    }

    /** One sample-editor command on the long take, with what it may take. */
    struct Edit
    {
        const char* name;
        void (*prepare) (LongTake&);     // selection, clipboard, loop: before the level is taken
        void (*command) (Zorna&);
        int framesAfter;                             // the sample's length after the edit
        Expect perform, undo, redo;
    };

    void selectMiddleSecond (LongTake& t, int mode)    { selectFrameFractions (t.zone(), 5 * minute, second, mode); }
    void selectMiddleSecond (LongTake& t)              { selectMiddleSecond (t, 0); }

    /** The middle second at half level, selected: normalising it changes it. */
    void halveMiddleSecond (LongTake& t)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 5 * minute; i < 5 * minute + second; ++i)
                t.zone().get_channel_data (ch)[i] *= 0.5f;

        selectMiddleSecond (t);
    }

    constexpr long long halfSecond = oneSecond / 2;
    // Loop 1:00..5:00 with the shortest crossfade (10 % of the loop): the frames
    // from the loop end - 24 s to the loop end + 24 s change.
    constexpr long long crossfadeFrames = bytesOf (2 * 24 * second + 1);
    constexpr long long oneMinute = bytesOf (minute);
    constexpr long long sixMinutes = bytesOf (6 * minute);

    void loopWithCrossfade (LongTake& t)
    {
        auto& z = t.zone();
        z.loop_mode = (int) LoopMode::Crossfade;
        z.loop_start = minute;
        z.loop_end = 5 * minute;
        z.loop_crossfade_len = 1.0f;
    }

    void silenceFirstAndLastTwoMinutes (LongTake& t)
    {
        auto& z = t.zone();

        for (int ch = 0; ch < 2; ++ch)
        {
            std::fill (z.get_channel_data (ch), z.get_channel_data (ch) + 2 * minute, 0.0f);
            std::fill (z.get_channel_data (ch) + 8 * minute, z.get_channel_data (ch) + longFrames, 0.0f);
        }
    }

    /** Runs each edit on a fresh take: perform, undo and redo, each measured. */
    void checkEdits (const std::vector<Edit>& edits)
    {
        if (! heapIsWatched())
            return;

        keepHeapPages();

        for (const auto& edit : edits)
        {
            DYNAMIC_SECTION (edit.name)
            {
                LongTake take;
                edit.prepare (take);
                const auto before = take.digest();
                take.markLevel();

                checkUse ("perform", take.measure ([&] { edit.command (take.processor); }), edit.perform);
                REQUIRE (take.processor.getUndoManager().canUndo());
                CHECK (take.zone().num_samples == edit.framesAfter);
                const auto edited = take.digest();
                CHECK (edited != before);

                checkUse ("undo", take.measure ([&] { REQUIRE (take.processor.getUndoManager().undo()); }), edit.undo);
                CHECK (take.digest() == before);

                checkUse ("redo", take.measure ([&] { REQUIRE (take.processor.getUndoManager().redo()); }), edit.redo);
                CHECK (take.digest() == edited);
            }
        }
    }
}

TEST_CASE ("In-place edits of a ten-minute stereo take hold the edited frames once, for undo", "[editing][memory]")
{
    const auto same = [] (long long bytes) { return Expect { bytes, bytes }; };

    // Sizes in bytes: the whole take is 230 MB, one second of stereo frames 384 kB.
    checkEdits ({
        // In place on a second: the second's frames are the undo data, swapped in and out.
        { "reverse a second",     selectMiddleSecond, [] (Zorna& p) { p.reverseSelection (0, 0); },     longFrames, same (oneSecond), { 0, oneSecond }, { 0, oneSecond } },
        { "invert a second",      selectMiddleSecond, [] (Zorna& p) { p.invertSelection (0, 0); },      longFrames, same (oneSecond), { 0, oneSecond }, { 0, oneSecond } },
        { "normalise a second",   halveMiddleSecond, [] (Zorna& p) { p.normalizeSelection (0, 0); },   longFrames, same (oneSecond), { 0, oneSecond }, { 0, oneSecond } },
        { "remove DC of a second", selectMiddleSecond, [] (Zorna& p) { p.removeDcOffset (0, 0); },      longFrames, same (oneSecond), { 0, oneSecond }, { 0, oneSecond } },
        { "mute a second",        selectMiddleSecond, [] (Zorna& p) { p.muteSelection (0, 0); },        longFrames, same (oneSecond), { 0, oneSecond }, { 0, oneSecond } },
        { "fade in a second",     selectMiddleSecond, [] (Zorna& p) { p.fadeInSelection (0, 0, 0.3); }, longFrames, same (oneSecond), { 0, oneSecond }, { 0, oneSecond } },
        { "fade out a second",    selectMiddleSecond, [] (Zorna& p) { p.fadeOutSelection (0, 0, 0.7); }, longFrames, same (oneSecond), { 0, oneSecond }, { 0, oneSecond } },
        { "swap the channels of a second", selectMiddleSecond, [] (Zorna& p) { p.swapChannels (0, 0); }, longFrames, same (oneSecond), { 0, oneSecond }, { 0, oneSecond } },
        { "reverse a second of the left channel", [] (LongTake& t) { selectMiddleSecond (t, 1); },
          [] (Zorna& p) { p.reverseSelection (0, 0); }, longFrames, same (halfSecond), { 0, halfSecond }, { 0, halfSecond } },
        { "mix-paste a second",
          [] (LongTake& t) { t.processor.copyToClipboard (&t.zone(), 0, second, 0); selectMiddleSecond (t); },
          [] (Zorna& p) { p.mixPasteSelection (0, 0); }, longFrames, same (oneSecond), { 0, oneSecond }, { 0, oneSecond } },

        // In place on the whole take (nothing selected): one copy of it is the undo data.
        { "reverse the whole take", [] (LongTake&) {}, [] (Zorna& p) { p.reverseSelection (0, 0); },
          longFrames, same (wholeSample), { 0, wholeSample }, { 0, wholeSample } },
        { "bake the loop crossfade", loopWithCrossfade, [] (Zorna& p) { p.applyLoopCrossfade (0, 0); },
          longFrames, same (crossfadeFrames), { 0, crossfadeFrames }, { 0, crossfadeFrames } },
    });
}

TEST_CASE ("Length edits of a ten-minute stereo take hold the new take and the undo data, never a second copy of the take", "[editing][memory]")
{
    const auto same = [] (long long bytes) { return Expect { bytes, bytes }; };

    checkEdits ({
        // Length changes build the new take beside the old one, then let the old one go:
        // a cut keeps the cut second (and the clipboard gets a copy of it), and
        // its undo builds the whole take again.
        { "cut a second", selectMiddleSecond, [] (Zorna& p) { p.cutSelection (0, 0); }, longFrames - second,
          { wholeSample + oneSecond, oneSecond }, { wholeSample, oneSecond }, { wholeSample, oneSecond } },
        { "cut a second while the clipboard holds the whole take",
          [] (LongTake& t) { t.processor.copyToClipboard (&t.zone(), 0, longFrames, 0); selectMiddleSecond (t); },
          [] (Zorna& p) { p.cutSelection (0, 0); }, longFrames - second,
          { wholeSample + oneSecond, oneSecond }, { wholeSample, oneSecond }, { wholeSample, oneSecond } },
        // A paste keeps the frames it replaced; over the whole take, the old take itself (moved).
        // Undone, it keeps the frames it pasted, for its redo: copied out of a take
        // that goes on, moved when they were the whole take (and moved back by the redo).
        { "paste a second over a second",
          [] (LongTake& t) { t.processor.copyToClipboard (&t.zone(), 0, second, 0); selectMiddleSecond (t); },
          [] (Zorna& p) { p.pasteSelection (0, 0); }, longFrames,
          { wholeSample + oneSecond, oneSecond }, { wholeSample + oneSecond, oneSecond }, { wholeSample + oneSecond, oneSecond } },
        { "paste a second over the whole take",
          [] (LongTake& t) { t.processor.copyToClipboard (&t.zone(), 0, second, 0); },
          [] (Zorna& p) { p.pasteSelection (0, 0); }, second,
          { oneSecond, oneSecond }, { 0, oneSecond }, { 0, oneSecond } },
        // A trim keeps the old take whole (moved, not copied) and holds the kept part beside it.
        { "trim to a minute", [] (LongTake& t) { selectFrameFractions (t.zone(), 3 * minute, minute); },
          [] (Zorna& p) { p.trimToSelection (0, 0); }, minute, same (oneMinute), { 0, 0 }, same (oneMinute) },
        { "trim the silence at both ends", silenceFirstAndLastTwoMinutes,
          [] (Zorna& p) { p.trimSilence (0, 0); }, 6 * minute, same (sixMinutes), { 0, 0 }, same (sixMinutes) },
        // Inserting silence builds the longer take; its undo the shorter one. Nothing is kept.
        { "insert a second of silence", selectMiddleSecond, [] (Zorna& p) { p.insertSilence (0, 0, 1.0); }, longFrames + second,
          { wholeSample + oneSecond, oneSecond }, { wholeSample, 0 }, { wholeSample + oneSecond, oneSecond } },
    });
}

TEST_CASE ("Copying to the clipboard holds the copied frames once and lets the previous clipboard go", "[editing][memory]")
{
    if (! heapIsWatched())
        return;
    keepHeapPages();

    LongTake take;
    take.markLevel();

    // The whole take: one copy of it, in the clipboard.
    selectFrameFractions (take.zone(), 0, longFrames);
    checkUse ("copy the whole take", take.measure ([&] { take.processor.copySelection (0, 0); }), { wholeSample, wholeSample });
    CHECK (take.processor.getClipboard().getNumSamples() == longFrames);

    // Then a second: the whole take leaves the clipboard, and is not copied on the way.
    selectMiddleSecond (take);
    checkUse ("copy a second", take.measure ([&] { take.processor.copySelection (0, 0); }), { oneSecond, oneSecond });
    CHECK (take.processor.getClipboard().getNumSamples() == second);
    CHECK (take.processor.getClipboard().getReadPointer (1)[10] == ramp (1, 5 * minute + 10));
}

TEST_CASE ("Resampling a long take holds the old frames for undo and the new ones, nothing more", "[editing][memory]")
{
    if (! heapIsWatched())
        return;
    keepHeapPages();

    // Half a minute keeps the windowed-sinc conversion quick; the sizes scale with the take.
    constexpr int frames = 30 * second;
    constexpr long long newFrames = bytesOf (30 * 44100 + 1);
    // The converter's tap weights, worked out once for each fraction of the read
    // position (48000 to 44100: 147 of them), and its working set.
    const long long converter = (long long) (44100 / std::gcd (48000, 44100) + 1) * (long long) sizeof (tarn::WindowedSincInterpolator);

    LongTake take (frames);
    const auto before = take.digest();
    take.markLevel();

    checkUse ("perform", take.measure ([&] { take.processor.resampleZone (0, 0, 44100.0); }), { newFrames + converter, newFrames });
    REQUIRE (take.zone().num_samples == 30 * 44100 + 1);
    CHECK (take.zone().sample_rate == 44100);

    checkUse ("undo", take.measure ([&] { REQUIRE (take.processor.getUndoManager().undo()); }), { 0, 0 });
    CHECK (take.digest() == before);
    CHECK (take.zone().sample_rate == sampleRate);

    checkUse ("redo", take.measure ([&] { REQUIRE (take.processor.getUndoManager().redo()); }), { newFrames + converter, newFrames });
    CHECK (take.zone().num_samples == 30 * 44100 + 1);
}
