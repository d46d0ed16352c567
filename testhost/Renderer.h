#pragma once

#include "MidiEventFile.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>
#include <vector>

namespace testhost
{

// The transport a host reports: playing from sample 0 at a fixed tempo in 4/4.
class SimplePlayHead final : public juce::AudioPlayHead
{
public:
    SimplePlayHead (double tempoToReport, double sampleRateToUse) : tempo (tempoToReport), sampleRate (sampleRateToUse) {}

    void setPosition (juce::int64 samplePosition) noexcept  { position = samplePosition; }
    juce::Optional<PositionInfo> getPosition() const override;

private:
    double tempo, sampleRate;
    juce::int64 position = 0;
};

struct RenderSettings
{
    double sampleRate = 44100.0;
    int blockSize = 512;
    juce::int64 numSamples = 0;
    double tempo = 120.0;
    bool withPlayHead = true;
    int channelsToWrite = -1;      // -1: all
    juce::File wavFile;            // none: do not write
    int idleMs = 0;                // message-loop time between blocks, at most every 20 ms
};

struct ChannelLevels
{
    double peak = 0.0;
    double sumOfSquares = 0.0;
    juce::int64 numFinite = 0;
    juce::int64 numNonFinite = 0;

    double getRms() const noexcept;
};

struct RenderResult
{
    std::vector<ChannelLevels> channels;   // every output channel of the processing buffer
    int midiEventsSent = 0;
    int midiEventsReturned = 0;
    int channelsWritten = 0;               // to the WAV file

    juce::int64 getNumNonFinite() const noexcept;
};

// Drives prepareToPlay, processBlock and releaseResources as a host's audio
// callback would, feeding the MIDI events at their sample positions.
class Renderer
{
public:
    Renderer (juce::AudioPluginInstance& instanceToUse, const RenderSettings& settingsToUse)
        : instance (instanceToUse), settings (settingsToUse) {}

    juce::Result render (const std::vector<TimedMidiEvent>& events, RenderResult& result);

private:
    juce::AudioPluginInstance& instance;
    RenderSettings settings;

    std::unique_ptr<juce::AudioFormatWriter> createWriter (int numChannels, juce::String& error) const;
};

// Prints "render:" and one "level:" line per output channel.
void printRenderReport (const juce::AudioPluginInstance& instance, const RenderSettings& settings, const RenderResult& result);

} // namespace testhost
