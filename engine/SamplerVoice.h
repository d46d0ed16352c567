#pragma once

/** One playing voice. The processor holds a fixed set of them, each on either
    the free stack or the active list. */
class SamplerVoice
{
public:
    SamplerVoice() = default;

    void setIndex (int newIndex) noexcept { index = newIndex; }
    int getIndex() const noexcept { return index; }

    /** Silences the voice at once. */
    void stop() noexcept {}

private:
    int index = 0;
};
