#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

namespace testhost
{

// A MIDI event at an absolute sample position of the render.
struct TimedMidiEvent
{
    juce::int64 samplePosition = 0;
    juce::MidiMessage message;
};

// Reads the plain-text event list (format in --help). Events come back sorted by
// position, events at the same position in file order. Errors name file and line.
juce::Result readMidiEventFile (const juce::File& file, std::vector<TimedMidiEvent>& events);
juce::Result parseMidiEventText (const juce::String& text, const juce::String& sourceName,
                                 std::vector<TimedMidiEvent>& events);

// Hands out the events of consecutive blocks.
class MidiEventFeeder
{
public:
    explicit MidiEventFeeder (const std::vector<TimedMidiEvent>& eventsToSend) : events (eventsToSend) {}

    // Adds the events in [blockStart, blockStart + numSamples) to the buffer at their
    // offsets within the block; returns how many were added.
    int fillBlock (juce::int64 blockStart, int numSamples, juce::MidiBuffer& buffer);

    void rewind() noexcept              { next = 0; }
    int getNumRemaining() const noexcept { return (int) (events.size() - next); }

private:
    const std::vector<TimedMidiEvent>& events;
    size_t next = 0;
};

} // namespace testhost
