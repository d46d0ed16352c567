/*
 * Turns the program's effect switches and settings into calls on the effect units, working in
 * place on the main stereo pair. For each piece clearSends() comes first, the voices then add into
 * the sends, and process() runs the units on them and mixes the results in. Both calls index the
 * sends by SendChannel, left before right. Other threads may change a program field at any moment,
 * so two reads of one field can differ.
 */
#include "engine/effects/MasterChain.h"
#include "tarn/RelaxedAccess.h"
#include "tarn/TarnMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
    /** A program setting: host automation and the editor write them in place on
        other threads, so the render reads each with one relaxed load. */
    template <typename T>
    inline T setting (const T& field) noexcept
    {
        return tarn::loadRelaxed (field);
    }
}

MasterEffectsState::MasterEffectsState (ReverbUnit::Lines reverbLines)
    : reverb (reverbLines)
{
    // Sets the units up before the host rate is known; a later prepare() call replaces this.
    prepare (44100.0);
}

void MasterEffectsState::prepare (double hostSampleRate)
{
    const double rate = tarn::validRate (hostSampleRate);

    chorus.prepare (rate);
    // The equalisers get the rate rounded to single precision, the chorus the full double. A whole
    // rate such as 44100 comes through unchanged.
    equaliserLeft.prepare ((double) (float) rate);
    equaliserRight.prepare ((double) (float) rate);
}

void MasterEffectsState::reset() noexcept
{
    chorus.reset();
    delay.clear();
    reverb.reset();
    saturation.clear();
}

void MasterEffectsState::clearSends (const Program& program, float* const* sends, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    auto clearPair = [&] (int first)
    {
        juce::FloatVectorOperations::clear (sends[first], numSamples);
        juce::FloatVectorOperations::clear (sends[first + 1], numSamples);
    };

    // A send whose effect is off is left as it is; process() neither runs nor adds it while the
    // switch is off.
    if (setting (program.efx_chr) != 0)  clearPair (chorusLeft);
    if (setting (program.efx_del) != 0)  clearPair (delayLeft);
    if (setting (program.efx_rev) != 0)  clearPair (reverbLeft);
}

void MasterEffectsState::runInsertStages (const Program& p, int position, float* left, float* right,
                                          int numSamples, float sampleRate) noexcept
{
    // The position is 0 before the sends are mixed in and 1 after. A field holding another value
    // matches neither call, so that stage does not run.
    if (setting (p.efx_bitsreducer) != 0 && setting (p.efx_bitsreducer_pre) == position)
        bitReducer.process (left, right, numSamples, BitReducer::bitsForAmount (setting (p.efx_bitsreducer_bits)));

    if (setting (p.efx_dft) != 0 && setting (p.efx_dft_pre) == position && numSamples > 0)
    {
        PhaserStage::processPair (phaserLeft, phaserRight, left, right, numSamples);
    }

    if (setting (p.efx_softsat) != 0 && setting (p.efx_softsat_pre) == position)
        saturation.process (left, right, numSamples, setting (p.efx_softsat_drv), sampleRate);
}

void MasterEffectsState::process (const Program& p, float* left, float* right, float* const* sends,
                                  int numSamples, float sampleRate, float tempo) noexcept
{
    if (numSamples <= 0)
        return;

    // Set once per piece, ahead of both insert passes, so the coefficients are current whichever
    // position the phaser has.
    if (setting (p.efx_dft) != 0)
    {
        phaserLeft.updateCoefficients (setting (p.efx_dft_frq), sampleRate);
        phaserRight.updateCoefficients (setting (p.efx_dft_frq), sampleRate);
    }

    runInsertStages (p, 0, left, right, numSamples, sampleRate);

    auto addToMain = [&] (int first)
    {
        juce::FloatVectorOperations::add (left, sends[first], numSamples);
        juce::FloatVectorOperations::add (right, sends[first + 1], numSamples);
    };

    if (setting (p.efx_chr) != 0)
    {
        chorus.process (sends[chorusLeft], sends[chorusRight], numSamples,
                        setting (p.efx_chr_del), setting (p.efx_chr_rat), setting (p.efx_chr_dep), setting (p.efx_chr_fdb), setting (p.efx_chr_pha), 1.0f);
        addToMain (chorusLeft);
    }

    if (setting (p.efx_del) != 0)
    {
        DelayUnit::Settings settings;
        settings.timeLeft = setting (p.efx_del_del_l);
        settings.timeRight = setting (p.efx_del_del_r);
        settings.feedbackLeft = setting (p.efx_del_fdb_l);
        settings.feedbackRight = setting (p.efx_del_fdb_r);
        settings.syncLeft = setting (p.efx_del_syn_l);
        settings.syncRight = setting (p.efx_del_syn_r);
        settings.filterFrequency = setting (p.efx_del_frq);
        settings.filterResonance = setting (p.efx_del_res);
        settings.cross = setting (p.efx_del_cro);

        delay.process (sends[delayLeft], sends[delayRight], numSamples, settings, sampleRate, tempo);
        addToMain (delayLeft);
    }

    if (setting (p.efx_rev) != 0)
    {
        // Asked again on each piece until the lines exist. Relaxed order is enough because the
        // flag carries no data: hasLines() reads the storage pointer itself with acquire.
        if (! reverb.hasLines())
            reverbLinesWanted.store (true, std::memory_order_relaxed);

        // The unit keeps a setting only when it changed; a new size clears its tank.
        reverb.setParameter (ReverbUnit::damping, setting (p.efx_rev_dam));
        reverb.setParameter (ReverbUnit::density, setting (p.efx_rev_den));
        reverb.setParameter (ReverbUnit::inputFrequency, setting (p.efx_rev_frq));
        reverb.setParameter (ReverbUnit::decay, setting (p.efx_rev_dec));
        reverb.setParameter (ReverbUnit::preDelay, setting (p.efx_rev_pre));
        reverb.setParameter (ReverbUnit::size, setting (p.efx_rev_siz));
        reverb.setParameter (ReverbUnit::earlyReflections, setting (p.efx_rev_ear));
        reverb.setParameter (ReverbUnit::mix, 1.0f);

        reverb.process (sends[reverbLeft], sends[reverbRight], sends[reverbLeft], sends[reverbRight], numSamples);
        addToMain (reverbLeft);
    }

    runInsertStages (p, 1, left, right, numSamples, sampleRate);

    // Read once into a local, so the test and setAngle() see the same value even if automation
    // moves it in between.
    if (const float angle = setting (p.efx_stereo_rotation); angle != 0.0f)
    {
        rotation.setAngle ((double) angle);
        rotation.process (left, right, numSamples);
    }

    if (setting (p.efx_rck) != 0)
    {
        EqualiserDynamics::processPair (equaliserLeft, equaliserRight, left, right, numSamples);
    }

    if (setting (p.efx_softclip) != 0)
        softClip (left, right, numSamples);
}

double MasterEffectsState::softClip (double x, double threshold, double ceiling) noexcept
{
    const double knee = ceiling - threshold;

    if (x > threshold)
        return ceiling - knee * knee / (ceiling - 2.0 * threshold + x);

    if (x < -threshold)
        return -(ceiling - knee * knee / (ceiling - 2.0 * threshold - x));

    return x;
}

void MasterEffectsState::softClip (float* left, float* right, int numSamples) const noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        left[i]  = (float) tarn::flush (softClip ((double) left[i],  clipThresholdLeft,  clipCeilingLeft));
        right[i] = (float) tarn::flush (softClip ((double) right[i], clipThresholdRight, clipCeilingRight));
    }
}
