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
    // Every note lands on the block's first sample, so a key let go before the block
    // that took its press (a quick tap) would end the note before any of it sounded.
    // Its release, and what came after it, waits for the next block: the note plays
    // for at least a block, and the order of the notes is kept.
    std::bitset<128> pressedHere;
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);
    int taken = 0;

    for (; taken < size1 + size2; ++taken)
    {
        const auto& event = events[(size_t) (taken < size1 ? start1 + taken : start2 + taken - size1)];
        const auto message = event[0] & 0xf0;
        const auto key = (size_t) (event[1] & 0x7f);

        if (message == 0x90 && event[2] != 0)
            pressedHere.set (key);
        else if ((message == 0x80 || message == 0x90) && pressedHere[key])
            break;

        midi.addEvent (event.data(), 3, 0);
    }

    fifo.finishedRead (taken);
}

void KeyboardNoteQueue::clear() noexcept
{
    fifo.reset();
}
