// The voice manager: allocation from the free stack, stealing at the polyphony
// limit, Poly, Mono and Legato handling, groups, release triggers, silencing and
// the preparation for the internal sample rate. Voices are inspected through the
// processor's lists and their envelope stages; nothing needs rendering.
#include <catch2/catch.hpp>
#include "processor/Zorna.h"
#include "engine/log/ActivityLog.h"

#include <thread>

namespace
{
    // The last stage that isSounding() accepts. The helpers compare stages with < and <=, so they
    // depend on the numeric order of the Envelope constants: attack first, then the stages up to
    // sustain, then release.
    constexpr int held = Envelope::sustainStage;

    /** A zone playing keys lo..hi (all velocities) on note-on, or on note-off. */
    Zone& addZone (Program& program, int lo, int hi, int trigger = 0)
    {
        auto& zone = program.add_zone();
        zone.lo_input_range.midi_key = lo;
        zone.hi_input_range.midi_key = hi;
        zone.midi_trigger = trigger;
        // The reference is good only until the next zone is added, since that may move the zones.
        // Set the fields of one zone before adding another, or fetch it again by index.
        return zone;
    }

    // A processor with its current program set to one play mode: 0 and 1 are the two single-voice
    // modes, 2 is Poly, the default here. The processor is a member, so it is fully built before
    // the constructor body reaches into its program, and each test starts with fresh voices.
    struct VoiceFixture
    {
        VoiceFixture (int playMode = 2)
        {
            program().ply_mode = playMode;
        }

        Program& program()     { return *processor.getCurrentProgramRecord(); }

        // Returns a snapshot of the list. Later notes do not add to it, but the pointers lead to
        // the processor's own voices, so stages and keys read through them are the current ones.
        std::vector<SamplerVoice*> active() const
        {
            const auto& list = processor.getActiveVoices();
            return { list.begin(), list.end() };
        }

        /** Active voices of a zone that are held (not released). */
        std::vector<SamplerVoice*> heldVoicesOf (int zone) const
        {
            std::vector<SamplerVoice*> found;

            // The lower bound leaves out voices whose stage comes before attack; the upper bound
            // leaves out those in normal release.
            for (auto* v : active())
                if (v->getZoneIndex() == zone && v->getAmpStage() >= Envelope::attackStage && v->getAmpStage() < Envelope::releaseStage)
                    found.push_back (v);

            return found;
        }

        Zorna processor;
    };

    // Normal release and fast release are separate stages, and these helpers keep them apart: a
    // stolen or silenced voice is fast released and does not count as released.
    bool isReleased (const SamplerVoice* v)     { return v->getAmpStage() == Envelope::releaseStage; }
    bool isFastReleased (const SamplerVoice* v) { return v->getAmpStage() == Envelope::fastReleaseStage; }
    bool isSounding (const SamplerVoice* v)     { return v->getAmpStage() >= Envelope::attackStage && v->getAmpStage() <= held; }

    /** Log lines written while f runs, with logging on. */
    juce::StringArray captureLog (const std::function<void()>& f)
    {
        // The log is emptied first, so that what is read at the end comes from f and not from an
        // earlier test.
        auto log = getLogFile();
        log.replaceWithText ("");
        const bool wasLogging = isLoggingEnabled();
        setLoggingEnabled (true);
        f();
        // The flush has to come before the file is read, or lines still waiting to be written
        // would be missing from the result.
        flushActivityLog();
        setLoggingEnabled (wasLogging);

        juce::StringArray lines;
        lines.addLines (log.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }
}

TEST_CASE ("The free stack starts with every voice and gives the last first", "[voices]")
{
    VoiceFixture f;
    // This is a reference to the processor's own list, so the size checked at the end already
    // reflects the allocation.
    const auto& free = f.processor.getFreeVoices();

    REQUIRE (free.size() == Zorna::numVoices);
    for (int i = 0; i < free.size(); ++i)
        CHECK (free[i]->getIndex() == i);

    CHECK (f.processor.getActiveVoices().isEmpty());
    CHECK (f.processor.getNumActiveVoices() == 0);

    auto* first = f.processor.allocateVoice();
    REQUIRE (first != nullptr);
    // Voices are taken from the end of the list: with indices 0 to numVoices - 1 in order, the
    // first one handed out has the highest index.
    CHECK (first->getIndex() == Zorna::numVoices - 1);
    CHECK (free.size() == Zorna::numVoices - 1);
}

TEST_CASE ("A note starts one voice per accepting zone with consecutive ages", "[voices]")
{
    VoiceFixture f;
    addZone (f.program(), 0, 119);
    addZone (f.program(), 60, 60);
    addZone (f.program(), 70, 80);       // does not accept 60

    f.processor.noteOn (60, 100);

    // Zones are visited in program order, so the voice of zone 0 comes first in the list and has
    // the lower age. Ages order voices by their start, which is what stealing goes by.
    auto voices = f.active();
    REQUIRE (voices.size() == 2);
    CHECK (voices[0]->getZoneIndex() == 0);
    CHECK (voices[1]->getZoneIndex() == 1);
    CHECK (voices[1]->getAge() == voices[0]->getAge() + 1);
    CHECK (voices[0]->getKey() == 60);
    CHECK (voices[0]->getVelocity() == 100);
    CHECK (f.processor.getLiveInput().last_note == 60);
    CHECK (f.processor.getLiveInput().previous_note == 60);
    CHECK (f.processor.getNumHeldNotes() == 1);

    SECTION ("keys above 119 play as 119, and their note-off finds them")
    {
        // Only zone 0 reaches key 119, so this note adds one voice and it is the last in the list.
        // The note-off for 125 must be limited in the same way as the note-on, or it would look
        // for a key that no voice has and the note would hang.
        f.processor.noteOn (125, 90);
        CHECK (f.processor.getLiveInput().last_note == 119);
        CHECK (f.processor.getHeldNoteKey (1) == 119);
        CHECK (f.active().back()->getKey() == 119);

        f.processor.noteOff (125);
        CHECK (isReleased (f.active().back()));
        CHECK (f.processor.getNumHeldNotes() == 1);
    }

    SECTION ("a solo zone plays alone")
    {
        // solo_zone counts from 0, so this is the zone that plays key 60 only. Both zones accept
        // the note, yet it adds one voice to the two from before.
        f.program().solo_zone = 1;
        f.processor.noteOn (60, 100);
        voices = f.active();
        REQUIRE (voices.size() == 3);
        CHECK (voices[2]->getZoneIndex() == 1);
    }
}

TEST_CASE ("Stealing keeps the polyphony limit", "[voices]")
{
    VoiceFixture f;
    addZone (f.program(), 0, 119);

    SECTION ("Max Poly 1: a fast burst leaves one sounding voice, the last note's")
    {
        // Parameter 4 is Max Poly: a host value x gives 1 + 63x voices, so 0 means 1 and 1 means
        // 64.
        f.processor.setParameter (4, 0.0f);
        REQUIRE (f.processor.getMaxPolyphony() == 1);

        for (int key = 60; key < 66; ++key)
            f.processor.noteOn ((juce::uint8) key, 100);

        int sounding = 0;
        for (auto* v : f.active())
        {
            if (isSounding (v))
            {
                ++sounding;
                CHECK (v->getKey() == 65);
            }
            else
            {
                CHECK (isFastReleased (v));
            }
        }

        CHECK (sounding == 1);
        // The count leaves out voices in their fast fade, while the active list keeps them. Six
        // notes at a limit of one give five fading voices and one sounding: a list of 6 and a
        // count of 1.
        CHECK (f.processor.getNumActiveVoices() == 1);
        CHECK (f.active().size() == 6);   // the faded voices keep their slots until they end
    }

    SECTION ("73 notes at a limit of 64: stealing from the 65th, nothing once 72 voices are used")
    {
        REQUIRE (f.processor.getMaxPolyphony() == 64);

        // All 73 keys differ, so no note repeats a key that is already held.
        for (int n = 0; n < 73; ++n)
            f.processor.noteOn ((juce::uint8) (n % 120), 100);

        const auto voices = f.active();
        CHECK (voices.size() == Zorna::numVoices);
        CHECK (f.processor.getFreeVoices().isEmpty());

        int stolen = 0;
        for (auto* v : voices)
            if (isFastReleased (v))
                ++stolen;

        // Notes 65..73 each stole one of the oldest held voices.
        CHECK (stolen == 9);
        // Notes 1 to 64 fill the limit. Notes 65 to 72 each fade one voice and start another,
        // which keeps the count at 64 and uses up all 72 voices. Note 73 still fades one but finds
        // no free voice to start, so 63 remain.
        CHECK (f.processor.getNumActiveVoices() == 63);

        // Ages count up with each started voice, so ages below 9 belong to the first nine notes,
        // the oldest ones.
        for (auto* v : voices)
            if (isFastReleased (v))
                CHECK (v->getAge() < 9);
    }

    SECTION ("the oldest sounding voice goes first; fading ones are not picked again")
    {
        // 1 + 63 * (1/63) = 2 voices. The fourth note is the telling one: 60 is still the oldest
        // voice in the list, but it is already fading, so choosing it again would leave three
        // voices sounding.
        f.processor.setParameter (4, 1.0f / 63.0f);     // 2 voices
        REQUIRE (f.processor.getMaxPolyphony() == 2);

        f.processor.noteOn (60, 100);
        f.processor.noteOn (62, 100);
        f.processor.noteOn (64, 100);   // steals 60
        f.processor.noteOn (65, 100);   // steals 62, not the fading 60

        for (auto* v : f.active())
        {
            if (v->getKey() == 60 || v->getKey() == 62)
                CHECK (isFastReleased (v));
            else
                CHECK (isSounding (v));
        }
    }
}

TEST_CASE ("Max Poly takes 1..64 from the host value", "[voices]")
{
    Zorna processor;

    const std::vector<std::pair<float, int>> cases {
        { 0.0f, 1 }, { 1.0f, 64 }, { 0.5f, 32 },   // 32.5 rounds to even { -3.0f, 1 }, { 7.0f, 64 },
        { std::numeric_limits<float>::quiet_NaN(), 1 }, { std::numeric_limits<float>::infinity(), 1 }
    };

    for (auto [x, expected] : cases)
    {
        processor.setParameter (4, x);
        INFO ("x = " << x);
        CHECK (processor.getMaxPolyphony() == expected);
    }
}

TEST_CASE ("Groups release each other in Poly mode", "[voices]")
{
    VoiceFixture f;
    // A starting note releases the voices whose res_offby equals the res_group of its own zone. B
    // is in group 2, which is A's off-by value, so B releases A. A is in group 1, which is not B's
    // off-by value, so the reverse does nothing.
    auto& a = addZone (f.program(), 60, 60);   // group 1, switched off by group 2
    a.res_group = 1;
    a.res_offby = 2;
    auto& b = addZone (f.program(), 62, 62);
    b.res_group = 2;
    b.res_offby = 0;

    SECTION ("a note of B releases A")
    {
        f.processor.noteOn (60, 100);
        f.processor.noteOn (62, 100);
        const auto voices = f.active();
        REQUIRE (voices.size() == 2);
        CHECK (isReleased (voices[0]));
        CHECK (isSounding (voices[1]));
    }

    SECTION ("a note of A leaves B sounding")
    {
        f.processor.noteOn (62, 100);
        f.processor.noteOn (60, 100);
        for (auto* v : f.active())
            CHECK (isSounding (v));
    }

    SECTION ("a stolen voice keeps its fast fade when its group is released")
    {
        auto& c = addZone (f.program(), 61, 61);   // a third group, untouched by A and B
        // Groups 3 and 4 match nothing in A or B, so C can affect A only by stealing its voice.
        c.res_group = 3;
        c.res_offby = 4;
        f.processor.setParameter (4, 0.0f);       // Max Poly 1

        f.processor.noteOn (60, 100);             // A
        f.processor.noteOn (61, 100);             // C steals A
        // Voices are listed in the order they started, so the front one is A's. The two
        // requirements make sure that it was really stolen before the group release is tried on
        // it.
        auto* stolen = f.active().front();
        REQUIRE (stolen->getZoneIndex() == 0);
        REQUIRE (isFastReleased (stolen));

        // With room again, B's own voice steals nothing: only the group release
        // reaches A's fading voice.
        f.processor.setParameter (4, 1.0f);
        f.processor.noteOn (62, 100);             // B releases group 1, where A's fading voice is
        // A normal release here would replace the quick fade with the zone's own release time, and
        // the stolen voice could sound on for longer.
        CHECK (isFastReleased (stolen));
    }

    SECTION ("group 0 is an ordinary group: off-by 0 is released by group-0 zones")
    {
        addZone (f.program(), 64, 64).res_group = 0;     // may move the zones
        // Zone 0 is fetched by its index because the reference a may no longer be valid after the
        // zone added above.
        f.program().get_zone (0)->res_offby = 0;         // A now goes off with group 0

        f.processor.noteOn (60, 100);
        f.processor.noteOn (64, 100);
        CHECK (isReleased (f.active()[0]));
    }
}

TEST_CASE ("Note-off releases the key's voices, release triggers play in Poly mode", "[voices]")
{
    // The release trigger covers every key but asks for velocity 120 or more, while the notes are
    // played at 100. It would stay silent if its velocity range were applied.
    VoiceFixture f;
    addZone (f.program(), 0, 119);
    auto& release = addZone (f.program(), 0, 119, 1);
    release.lo_input_range.midi_vel = 120;     // ignored for release triggers

    f.processor.noteOn (60, 100);
    f.processor.noteOn (64, 100);
    REQUIRE (f.active().size() == 2);

    f.processor.noteOff (60);

    // In order: the voice of key 60, the voice of key 64, then the one that the note-off started
    // in zone 1.
    auto voices = f.active();
    REQUIRE (voices.size() == 3);
    CHECK (isReleased (voices[0]));
    CHECK (isSounding (voices[1]));
    CHECK (voices[2]->getZoneIndex() == 1);
    CHECK (voices[2]->isReleaseTrigger());
    // With a key still held the release plays as the latest held key.
    CHECK (voices[2]->getKey() == 64);
    CHECK (f.processor.getLiveInput().previous_note == 64);

    // A later note-off of the same key leaves the release-trigger voice alone.
    const int stageBefore = voices[2]->getAmpStage();
    // The release-trigger voice plays key 64 as well, so matching voices by key alone would
    // release it together with the held one. Its unchanged stage shows that note-offs pass such
    // voices over.
    f.processor.noteOff (64);
    CHECK (voices[2]->getAmpStage() == stageBefore);
    CHECK (isReleased (voices[1]));
    CHECK (f.processor.getNumHeldNotes() == 0);
}

TEST_CASE ("Mono and Legato return to the held key", "[voices]")
{
    // Catch2 runs the whole test case again for each generated value, so every check and section
    // below holds for both modes.
    const int mode = GENERATE (0, 1);
    VoiceFixture f (mode);
    INFO ("play mode " << mode);

    addZone (f.program(), 0, 119);   // plays C and E
    addZone (f.program(), 60, 60);   // plays C only
    addZone (f.program(), 0, 119, 1);  // a release trigger: never plays in these modes

    // C sounds in zones 0 and 1, E in zone 0 only. Going from C to E and back therefore shows both
    // outcomes: a zone that accepts both keys keeps its voice, and a zone that accepts only one
    // has to stop and start.
    f.processor.noteOn (60, 100);    // C
    REQUIRE (f.heldVoicesOf (0).size() == 1);
    REQUIRE (f.heldVoicesOf (1).size() == 1);
    auto* shared = f.heldVoicesOf (0).front();
    auto* cOnly = f.heldVoicesOf (1).front();

    f.processor.noteOn (64, 90);     // E, while C is held
    CHECK (f.heldVoicesOf (0) == std::vector<SamplerVoice*> { shared });   // the same voice goes on
    CHECK (shared->getKey() == 64);
    // The key the voice came from is kept next to the new one; on the way back below the two trade
    // places, 60 from 64.
    CHECK (shared->getFromKey() == 60);
    CHECK (isReleased (cOnly));
    CHECK (f.heldVoicesOf (1).empty());

    f.processor.noteOff (64);        // back to C
    CHECK (f.heldVoicesOf (0) == std::vector<SamplerVoice*> { shared });
    CHECK (shared->getKey() == 60);
    CHECK (shared->getFromKey() == 64);
    REQUIRE (f.heldVoicesOf (1).size() == 1);
    // The first voice of zone 1 is already in its release, so it is not taken up again: the return
    // to C gives the zone another voice.
    CHECK (f.heldVoicesOf (1).front() != cOnly);   // C's own zone starts afresh
    CHECK (f.processor.getLiveInput().last_note == 60);
    CHECK (f.heldVoicesOf (2).empty());
    for (auto* v : f.active())
        CHECK (! v->isReleaseTrigger());

    // Both keys are up now, so there is nothing to return to. The sections below start from here
    // with an empty list of held notes.
    f.processor.noteOff (60);        // nothing held: everything releases
    CHECK (f.heldVoicesOf (0).empty());
    CHECK (f.heldVoicesOf (1).empty());
    for (auto* v : f.active())
        CHECK (! v->isReleaseTrigger());

    SECTION ("letting go of a held key that does not sound leaves the sounding note alone")
    {
        f.processor.noteOn (60, 100);    // C
        f.processor.noteOn (64, 90);     // E
        f.processor.noteOn (67, 80);     // G sounds
        REQUIRE (f.heldVoicesOf (0).size() == 1);
        auto* sounding = f.heldVoicesOf (0).front();
        // The age serves as a marker for a restart: a voice that moves to another note gets a new
        // one, so an equal age means that the voice was left alone.
        const int age = sounding->getAge();
        REQUIRE (sounding->getKey() == 67);

        // E is taken off the held notes without a sound. That matters at the next step, where the
        // return has to pass over E and go to C.
        f.processor.noteOff (64);        // E, held but not sounding
        f.processor.noteOff (62);        // a key that is not held at all
        CHECK (f.heldVoicesOf (0) == std::vector<SamplerVoice*> { sounding });
        CHECK (sounding->getKey() == 67);
        CHECK (sounding->getAge() == age);
        CHECK (f.processor.getLiveInput().last_note == 67);

        f.processor.noteOff (67);        // G: back to C, the one still held
        CHECK (sounding->getKey() == 60);
        CHECK (sounding->getAge() != age);
    }

    SECTION ("the same key twice restarts the zone's voice")
    {
        f.processor.noteOn (62, 100);
        auto* v = f.heldVoicesOf (0).front();
        f.processor.noteOn (62, 100);
        CHECK (f.heldVoicesOf (0) == std::vector<SamplerVoice*> { v });
    }
}

TEST_CASE ("All notes off, controller reset and all sound off", "[voices]")
{
    VoiceFixture f;
    addZone (f.program(), 0, 119);

    // This leaves three voices in the active list, in this order: 60 held, 62 released, 64 held.
    f.processor.noteOn (60, 100);
    f.processor.noteOn (62, 100);
    f.processor.noteOff (62);
    f.processor.noteOn (64, 80);
    f.processor.setParameter (2, 1.0f);
    f.processor.setParameter (3, 1.0f);

    SECTION ("all notes off releases held voices only")
    {
        auto* alreadyReleased = f.active()[1];
        REQUIRE (isReleased (alreadyReleased));
        // The released voice is moved on to its fast fade, so that a second, normal release would
        // show up as a change of stage.
        alreadyReleased->fastRelease();

        f.processor.releaseAllNotes();
        CHECK (f.processor.getNumHeldNotes() == 0);
        // The notes were played at velocities 100 and 80, so 127 comes from the call itself: it
        // sets the last note and velocity to fixed values, while previous_note still names key 64.
        CHECK (f.processor.getLiveInput().last_note == 60);
        CHECK (f.processor.getLiveInput().last_velocity == 127);
        CHECK (f.processor.getLiveInput().previous_note == 64);
        CHECK (isFastReleased (alreadyReleased));
        CHECK (isReleased (f.active()[0]));
        CHECK (isReleased (f.active()[2]));
        CHECK (f.processor.getLiveInput().pitch_bend == 8192);
    }

    SECTION ("controller reset zeroes the controllers only")
    {
        f.processor.resetControllers();
        CHECK (f.processor.getLiveInput().controllers[1] == 0);
        CHECK (f.processor.getLiveInput().pitch_bend == 8192);
        // Keys 60 and 64; 62 was let go before.
        CHECK (f.processor.getNumHeldNotes() == 2);
    }

    SECTION ("all sound off fades every voice and clears the live input")
    {
        // This goes further than the two calls above: it also fades the voice that was already in
        // release, and it clears the pitch bend, which both of them leave at 8192.
        f.processor.allSoundOff();
        for (auto* v : f.active())
            CHECK (isFastReleased (v));

        const auto& live = f.processor.getLiveInput();
        CHECK (live.pitch_bend == 0);
        CHECK (live.controllers[1] == 0);
        CHECK (live.last_note == 60);
        CHECK (f.processor.getNumHeldNotes() == 0);
        CHECK (f.processor.getNumActiveVoices() == 0);
    }
}

TEST_CASE ("Panic and play-mode changes never race the audio thread", "[voices]")
{
    VoiceFixture f;
    addZone (f.program(), 0, 119);
    f.processor.noteOn (60, 100);
    auto* voice = f.active().front();

    SECTION ("from the message thread they act at once, under suspension")
    {
        const auto lines = captureLog ([&] { f.processor.panic(); });
        CHECK (lines.contains ("Zorna> Plugin: *** Panic ***"));
        CHECK (isFastReleased (voice));
        // A depth of 0 shows that each suspension was matched by a resume; one left over would
        // keep the processor suspended after a panic.
        CHECK (f.processor.getSuspensionDepth() == 0);
    }

    SECTION ("from another thread they wait for the next block")
    {
        std::thread other ([&] { f.processor.playModeChanged(); });
        // After the join the call has surely returned, so a voice that still sounds was left for
        // later and not merely reached late.
        other.join();
        CHECK (isSounding (voice));

        f.processor.handlePendingSoundOff();
        CHECK (isFastReleased (voice));

        // A request that stayed set would silence this new note at the next block, and every note
        // after it.
        f.processor.noteOn (62, 100);
        f.processor.handlePendingSoundOff();   // the request is consumed once
        CHECK (isSounding (f.active().back()));
    }

    SECTION ("every set of Play Mode restarts the voices, also when the mode stays")
    {
        // 0.999 maps to mode 2, which the fixture has already set. The voices must fade all the
        // same, so the setter may not return early when the value is unchanged.
        const auto lines = captureLog ([&] { f.processor.setParameter (24, 0.999f); });
        CHECK (f.program().ply_mode == 2);
        CHECK (lines.contains ("Zorna> Plugin: Play mode changed, restarting the voices..."));
        CHECK (isFastReleased (voice));
    }
}

TEST_CASE ("Playing a note selects its zone when asked to", "[voices]")
{
    VoiceFixture f;
    addZone (f.program(), 0, 59);
    addZone (f.program(), 60, 119);

    // Key 70 belongs to zone 1, yet the selection stays at 0, so the option is off to begin with.
    f.processor.noteOn (70, 100);
    CHECK (f.processor.getCurrentZone() == 0);

    f.processor.setSelectZoneByMidi (true);
    f.processor.noteOn (72, 100);
    CHECK (f.processor.getCurrentZone() == 1);
    f.processor.setSelectZoneByMidi (false);
}

TEST_CASE ("The master pan law", "[voices]")
{
    Zorna processor;
    // Equal power: in the centre each side gets cos(45°) = 0.7071, and the two squares add up to
    // 1.
    CHECK (processor.getLeftGain() == Approx (0.70710677f).epsilon (1e-6));
    CHECK (processor.getRightGain() == Approx (0.70710677f).epsilon (1e-6));

    processor.setParameter (1, 0.0f);
    CHECK (processor.getLeftGain() == Approx (1.0f));
    // Approx scales its tolerance by the expected value, which leaves none around 0. The margin is
    // absolute and lets a tiny rounding remainder from the pan curve pass.
    CHECK (processor.getRightGain() == Approx (0.0f).margin (1e-7));

    // Parameter 0 scales both sides and parameter 1 is the pan. Fully right, the right side gets 1
    // * 0.5.
    processor.setParameter (0, 0.5f);
    processor.setParameter (1, 1.0f);
    CHECK (processor.getLeftGain() == Approx (0.0f).margin (1e-7));
    CHECK (processor.getRightGain() == Approx (0.5f));
}

TEST_CASE ("The internal rate follows the oversampling factor", "[voices]")
{
    Zorna processor;
    processor.setRateAndBufferSizeDetails (44100.0, 512);   // as a host's wrapper does
    processor.setOversample (4);

    const auto lines = captureLog ([&] { processor.prepareToPlay (44100.0, 512); });

    CHECK (processor.getWorkBuffer().getNumChannels() == 10);
    // 512 * 4 = 2048 samples plus 16 more; at a factor of 1 it is 512 + 16 = 528.
    CHECK (processor.getWorkBuffer().getNumSamples() == 2064);
    // Idle voices have to get the new rate too, since a note can start any of them later without
    // another prepare.
    CHECK (processor.getFreeVoices()[0]->getRate() == Approx (176400.0));
    CHECK (lines.contains ("Zorna> Plugin: Internal sample rate is now 176400..."));
    CHECK (lines.contains ("Zorna> Plugin: Internal samples per block are now 2048..."));
    CHECK (lines.contains ("Zorna> Plugin: Internal oversample factor is now 4..."));

    // The new factor takes effect at once, with the host's rate and block size from before and no
    // second prepareToPlay.
    processor.setOversample (1);
    CHECK (processor.getWorkBuffer().getNumSamples() == 528);
    CHECK (processor.getFreeVoices()[0]->getRate() == Approx (44100.0));
    processor.releaseResources();
}
