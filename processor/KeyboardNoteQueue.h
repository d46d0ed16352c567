#pragma once

/*  Carries the notes of the editor's keyboard player (the processor's keyboard
    state) to the audio thread without a lock on that thread: the framework's own
    hand-over takes the keyboard state's lock in every block.

    The keyboard state calls this queue on the thread that plays the note (the
    message thread; several producers are serialised by a spin lock that the audio
    thread never takes). The audio thread takes the notes out at the start of its
    block; a release of a key pressed in the same block stays for the next one, so
    a tap, however short, sounds. A full queue drops what does not fit: it holds
    far more notes than anyone plays between two blocks.
*/

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <bitset>

class KeyboardNoteQueue : private juce::MidiKeyboardState::Listener
{
public:
    explicit KeyboardNoteQueue (juce::MidiKeyboardState&);
    ~KeyboardNoteQueue() override;

    /** Audio thread: adds the queued notes at the block's first sample. */
    void addTo (juce::MidiBuffer&) noexcept;

    /** Forgets the queued notes (nothing must be reading at the same time). */
    void clear() noexcept;

private:
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void push (const juce::MidiMessage&) noexcept;

    static constexpr int capacity = 1024;

    juce::MidiKeyboardState& state;
    juce::AbstractFifo fifo { capacity };
    std::array<std::array<juce::uint8, 3>, capacity> events {};
    juce::SpinLock producers;

    JUCE_DECLARE_NON_COPYABLE (KeyboardNoteQueue)
};
