/*
 * Plays a list of MIDI events through a plug-in block by block, measures each output channel and
 * can write the sound to a WAV file. render() settles channel counts and the file before it
 * prepares the plug-in, then for each block feeds events, moves the play head, processes and
 * gathers levels. RenderResult carries the figures on to printRenderReport(). Channel counts are
 * taken once at the start, so the bus layout must be set beforehand and stay unchanged during the
 * render.
 */
#include "Renderer.h"
#include "PluginSession.h"
#include "Report.h"

#include <cmath>

namespace testhost
{

juce::Optional<juce::AudioPlayHead::PositionInfo> SimplePlayHead::getPosition() const
{
    PositionInfo info;
    info.setTimeInSamples (position);
    info.setTimeInSeconds ((double) position / sampleRate);
    info.setBpm (tempo);
    info.setTimeSignature (TimeSignature { 4, 4 });

    if (std::isfinite (tempo))
    {
        // Quarter notes since the start. At 48000 Hz and tempo 120, position 144000 is 3 seconds,
        // so ppq is 6 and the last bar began at floor(6 / 4) * 4 = 4. A tempo that is not finite
        // leaves both fields unset.
        const auto ppq = (double) position / sampleRate * tempo / 60.0;
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
    }

    info.setIsPlaying (true);
    return info;
}

double ChannelLevels::getRms() const noexcept
{
    // Divides by the finite samples only, and a channel without any reports 0 instead of dividing
    // by zero.
    return numFinite > 0 ? std::sqrt (sumOfSquares / (double) numFinite) : 0.0;
}

juce::int64 RenderResult::getNumNonFinite() const noexcept
{
    juce::int64 total = 0;

    for (auto& c : channels)
        total += c.numNonFinite;

    return total;
}

std::unique_ptr<juce::AudioFormatWriter> Renderer::createWriter (int numChannels, juce::String& error) const
{
    // An output stream on an existing file would continue at its end, so the old file has to go
    // first.
    settings.wavFile.deleteFile();
    auto stream = settings.wavFile.createOutputStream();

    if (stream == nullptr)
    {
        error = "cannot create " + settings.wavFile.getFullPathName();
        return {};
    }

    juce::WavAudioFormat wav;
    // JUCE writes 32-bit WAV data as floating point, so levels above full scale survive. The
    // writer takes over the stream only on success; on failure the unique_ptr still frees it.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), settings.sampleRate,
                                                                          juce::AudioChannelSet::discreteChannels (numChannels),
                                                                          32, {}, 0));
    if (writer == nullptr)
        error = "cannot write a " + juce::String (numChannels) + "-channel WAV file";
    else
        stream.release();   // now owned by the writer

    return writer;
}

juce::Result Renderer::render (const std::vector<TimedMidiEvent>& events, RenderResult& result)
{
    // Inputs and outputs share one buffer in processBlock(), so it needs the larger of the two
    // counts.
    const int numChannels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    const int numOutputs = instance.getTotalNumOutputChannels();
    const int numToWrite = settings.channelsToWrite < 0 ? numOutputs : settings.channelsToWrite;

    // Comes before createWriter(), so a rejected count leaves an existing WAV file untouched.
    if (numToWrite > numOutputs)
        return juce::Result::fail ("--channels " + juce::String (numToWrite) + ": the plug-in has "
                                    + juce::String (numOutputs) + " output channels in this layout");

    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (settings.wavFile != juce::File())
    {
        juce::String error;

        if ((writer = createWriter (numToWrite, error)) == nullptr)
            return juce::Result::fail (error);
    }

    SimplePlayHead playHead (settings.tempo, settings.sampleRate);
    instance.setPlayHead (settings.withPlayHead ? &playHead : nullptr);
    instance.setRateAndBufferSizeDetails (settings.sampleRate, settings.blockSize);
    instance.prepareToPlay (settings.sampleRate, settings.blockSize);

    juce::AudioBuffer<float> buffer (juce::jmax (1, numChannels), settings.blockSize);
    juce::MidiBuffer midi;
    MidiEventFeeder feeder (events);
    result = {};
    result.channels.resize ((size_t) numOutputs);
    bool writeFailed = false;
    auto lastIdle = juce::Time::getMillisecondCounter();

    for (juce::int64 start = 0; start < settings.numSamples; start += settings.blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 give 512 and then 488.
        const int n = (int) juce::jmin ((juce::int64) settings.blockSize, settings.numSamples - start);

        // A host hands the plug-in a buffer of exactly the block's length.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
        // Silences the inputs, which would otherwise carry the previous block's output.
        block.clear();
        // The buffer still holds what the plug-in returned last time, which would be sent back to
        // it as input.
        midi.clear();
        result.midiEventsSent += feeder.fillBlock (start, n, midi);
        playHead.setPosition (start);

        instance.processBlock (block, midi);

        result.midiEventsReturned += midi.getNumEvents();

        for (int ch = 0; ch < numOutputs; ++ch)
        {
            auto& levels = result.channels[(size_t) ch];
            const float* data = block.getReadPointer (ch);

            for (int i = 0; i < n; ++i)
            {
                const double v = data[i];

                // Counted but kept out of the sums, as a single NaN or infinity would spoil the
                // channel's figures for good.
                if (! std::isfinite (v))
                {
                    ++levels.numNonFinite;
                    continue;
                }

                levels.peak = juce::jmax (levels.peak, std::abs (v));
                levels.sumOfSquares += v * v;
                ++levels.numFinite;
            }
        }

        // After a failed write the render goes on without writing, and the failure is returned at
        // the end.
        if (writer != nullptr && ! writeFailed)
            writeFailed = ! writer->writeFromFloatArrays (block.getArrayOfReadPointers(), numToWrite, n);

        // With idleMs above zero, the message loop gets 1 ms once at least 20 ms of real time have
        // passed since its last turn.
        if (settings.idleMs > 0 && juce::Time::getMillisecondCounter() - lastIdle >= 20)
        {
            runMessageLoop (1);
            lastIdle = juce::Time::getMillisecondCounter();
        }
    }

    instance.releaseResources();
    // The play head is a local object, so the instance must let go of it before this function
    // returns.
    instance.setPlayHead (nullptr);

    if (feeder.getNumRemaining() > 0)
        printError ("warning: " + juce::String (feeder.getNumRemaining()) + " MIDI events lie after the end of the render and were not sent");

    if (writer != nullptr)
    {
        // flush() stands on the left so that it runs even after an earlier write has failed.
        writeFailed = ! writer->flush() || writeFailed;
        writer.reset();

        if (writeFailed)
            return juce::Result::fail ("writing " + settings.wavFile.getFullPathName() + " failed");

        // Set only after a successful close, and the report prints its wav line only when this is
        // above zero.
        result.channelsWritten = numToWrite;
    }

    return juce::Result::ok();
}

void printRenderReport (const juce::AudioPluginInstance& instance, const RenderSettings& settings, const RenderResult& result)
{
    printLine ("render: rate=" + formatReal (settings.sampleRate)
               + " block=" + juce::String (settings.blockSize)
               + " samples=" + juce::String (settings.numSamples)
               + " channels=" + juce::String ((int) result.channels.size())
               + " midi-in=" + juce::String (result.midiEventsSent)
               + " midi-out=" + juce::String (result.midiEventsReturned));

    for (size_t ch = 0; ch < result.channels.size(); ++ch)
    {
        int bus = -1;
        // Called for the bus index it stores in bus; with two stereo outputs, channel 3 belongs to
        // bus 1.
        instance.getOffsetInBusBufferForAbsoluteChannelIndex (false, (int) ch, bus);
        const auto& levels = result.channels[ch];

        printLine ("level: " + juce::String ((int) ch)
                   + " bus=" + juce::String (bus)
                   + " peak=" + formatReal (levels.peak)
                   + " rms=" + formatReal (levels.getRms())
                   + " nonfinite=" + juce::String (levels.numNonFinite));
    }

    if (result.channelsWritten > 0)
        printLine ("wav: file=" + quoted (settings.wavFile.getFullPathName()) + " channels=" + juce::String (result.channelsWritten));
}

} // namespace testhost
