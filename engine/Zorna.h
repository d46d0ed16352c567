/*
 * Presents an instrument to the host that accepts and reports MIDI, plays silence, has one unnamed
 * program and saves no settings.
 */
#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

// The plug-in processor: one per plug-in instance, owner of everything the instrument holds.
class Zorna : public juce::AudioProcessor
{
public:
    Zorna();
    ~Zorna() override;

    const juce::String getName() const override { return "Zorna"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    // The buffer arrives holding input or old data, so it must be cleared for silence. The MIDI
    // buffer is left alone, so incoming events pass on unchanged.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    bool isBusesLayoutSupported (const BusesLayout&) const override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    // Must agree with createEditor(), which returns null: change the two together.
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    // Static, so it can be called while the base class is still being constructed.
    static BusesProperties makeBusesProperties();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Zorna)
};
