#include "processor/KeyboardNoteQueue.h"

KeyboardNoteQueue::KeyboardNoteQueue (juce::MidiKeyboardState& s) : state (s)
{
    state.addListener (this);
}

KeyboardNoteQueue::~KeyboardNoteQueue()
{
    state.removeListener (this);
}

void KeyboardNoteQueue::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    push (juce::MidiMessage::noteOn (channel, note, velocity));
}

void KeyboardNoteQueue::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    push (juce::MidiMessage::noteOff (channel, note, velocity));
}

void KeyboardNoteQueue::push (const juce::MidiMessage& message) noexcept
{
    const juce::SpinLock::ScopedLockType sl (producers);
    const auto scope = fifo.write (1);

    if (scope.blockSize1 == 1)
        std::copy_n (message.getRawData(), 3, events[(size_t) scope.startIndex1].begin());
}

void KeyboardNoteQueue::addTo (juce::MidiBuffer& midi) noexcept
{
    const auto scope = fifo.read (fifo.getNumReady());

    scope.forEach ([&] (int index)
    {
        midi.addEvent (events[(size_t) index].data(), 3, 0);
    });
}

void KeyboardNoteQueue::clear() noexcept
{
    fifo.reset();
}
