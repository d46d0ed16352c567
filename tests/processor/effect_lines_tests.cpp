// The reverb's lines and the voices' unison lines (one second each, 33 MB for the
// processor at 48 kHz) are given their storage only when a program of the bank
// switches them on: a bank without them costs no memory for them, and a switch
// on the message thread gives the lines before the next block, so the sound is
// the same as with lines made at the start.
#include <catch2/catch.hpp>
#include "processor/Zorna.h"
#include "support/AllocationCounter.h"
#include "engine/voices/VoiceRandom.h"

#include <cmath>
#include <cstring>

using allocationcounter::PeakWatch;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr long long megabyte = 1024 * 1024;

    // Both unison lines of every voice, as the processor sizes them at this rate.
    constexpr long long unisonBytes = (long long) Zorna::numVoices * 2 * ((long long) rate + 1) * (long long) sizeof (float);
    constexpr long long reverbBytes = (long long) ReverbUnit::numLines * ReverbUnit::lineCapacity * (long long) sizeof (float);

    int hostIndexOf (Zorna& p, const juce::String& name)
    {
        for (int i = 0; i < Zorna::numHostParameters; ++i)
            if (p.getParameterName (i) == name)
                return i;

        FAIL ("no host parameter " << name);
        return -1;
    }

    int zoneIndexOf (const juce::String& name)
    {
        for (int i = 0; i < Zorna::numZoneParameters; ++i)
            if (Zorna::getZoneParameterName (i) == name)
                return i;

        FAIL ("no zone parameter " << name);
        return -1;
    }

    /** A looped 480 Hz sine over every key in program 0, and no program with the reverb. */
    void fillBank (Zorna& p)
    {
        for (int i = 0; i < Zorna::numPrograms; ++i)
            p.getProgramRecord (i)->efx_rev = 0;

        auto& zone = p.getProgramRecord (0)->add_zone();
        REQUIRE (zone.allocate_samples (1, 4800, false));

        for (int i = 0; i < 4800; ++i)
            zone.get_channel_data (0)[i] = (float) (0.5 * std::sin (6.283185307179586 * i / 100.0));

        zone.sample_rate = (int) rate;
        zone.midi_root_key = 69;
        zone.loop_mode = 1;
        zone.loop_start = 0;
        zone.loop_end = 4800;
        zone.efx_rev_enable = 1;
        zone.efx_rev_lev.value = 1.0f;
        zone.sanitise();
    }

    void prepare (Zorna& p)
    {
        p.setRateAndBufferSizeDetails (rate, block);
        p.prepareToPlay (rate, block);
    }

    /** Half a second of a held chord from the first block on. */
    juce::AudioBuffer<float> render (Zorna& p)
    {
        const int blocks = (int) rate / 2 / block;
        juce::AudioBuffer<float> out (2, blocks * block);

        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), block);
            buffer.clear();
            juce::MidiBuffer midi;

            if (b == 0)
                for (const int key : { 57, 64, 69 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 10);

            p.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, b * block, buffer, ch, 0, block);
        }

        return out;
    }

    bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < 2; ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }
}

TEST_CASE ("Effect lines: a bank without reverb or unison holds no memory for their lines, a switch on gives them at once", "[render][memory]")
{
    if (! PeakWatch::isAvailable())
    {
        WARN ("heap not watched in this build: memory checks skipped");
        return;
    }

    PeakWatch watch;
    auto p = std::make_unique<Zorna>();
    fillBank (*p);
    prepare (*p);
    const auto prepared = watch.getGrowth();

    INFO ("held after construction and prepare: " << prepared / megabyte << " MB");
    CHECK (prepared < unisonBytes / 2);

    // Each switch, made as the editor makes it, brings its own lines.
    p->setZoneParameter (0, 0, zoneIndexOf ("Uni Enable"), 1.0f, true);
    const auto withUnison = watch.getGrowth();
    CHECK (withUnison - prepared >= unisonBytes);

    p->setParameter (hostIndexOf (*p, "Efx Rev"), 1.0f);
    CHECK (watch.getGrowth() - withUnison >= reverbBytes);
}

TEST_CASE ("Effect lines: reverb and unison switched on after the prepare sound as when the bank had them from the start", "[render]")
{
    enum class Way { fromTheStart, switchedOn, loaded, never };

    // Each processor made, prepared and played from the same point of this thread's
    // random sequence (the unison drift draws from it).
    auto play = [] (Way way)
    {
        VoiceRandom::seed (1);
        Zorna p;
        fillBank (p);
        auto& program = *p.getProgramRecord (0);

        if (way == Way::fromTheStart)
        {
            program.efx_rev = 1;
            program.get_zone_unchecked (0).unison_enable = 1;
        }

        prepare (p);

        if (way == Way::switchedOn)
        {
            // As the editor switches them.
            p.setParameter (hostIndexOf (p, "Efx Rev"), 1.0f);
            p.setZoneParameter (0, 0, zoneIndexOf ("Uni Enable"), 1.0f, true);
        }
        else if (way == Way::loaded)
        {
            // A bank brought in whole, as a load or a restore does, behind a suspension.
            const Zorna::SuspendProcessingGuard guard (p);
            program.efx_rev = 1;
            program.get_zone_unchecked (0).unison_enable = 1;
        }

        return render (p);
    };

    const auto reference = play (Way::fromTheStart);
    CHECK (reference.getMagnitude (0, 0, reference.getNumSamples()) > 0.01f);
    CHECK (sameSamples (reference, play (Way::switchedOn)));
    CHECK (sameSamples (reference, play (Way::loaded)));

    // Without them the sound differs, so the comparisons above see them.
    CHECK_FALSE (sameSamples (reference, play (Way::never)));
}
