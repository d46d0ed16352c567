// zorna_hosted_phrase: renders a phrase through the processor's plug-in host, a
// hosted instrument through a hosted effect, to a stereo WAV file, for the demo.
//
//   zorna_hosted_phrase --instrument FILE --effect FILE --scanner PROGRAM
//                       --midi PHRASE --render SAMPLES --out WAV
//   zorna_hosted_phrase --instrument FILE --sample KEYSTEP --scanner PROGRAM
//                       --midi PHRASE --render SAMPLES --out WAV
//
// With --sample the instrument is first sampled into the current program (keys
// 24 to 107 every KEYSTEP keys, 1.5 s looped notes, normalised to -3 dB, the
// plug-in unloaded afterwards) and the phrase plays the sampled program on the
// processor's own voices.
//
// The phrase file holds one event a line: "sample note-on channel key velocity"
// or "sample note-off channel key" ("#" starts a comment), at 48 kHz. It runs
// with a private HOME, so that the settings the processor writes never reach
// the user's.

#include "processor/Zorna.h"

#include <cstdlib>
#include <iostream>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    juce::MidiBuffer readPhrase (const juce::File& file)
    {
        juce::MidiBuffer events;
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());

        for (auto line : lines)
        {
            line = line.upToFirstOccurrenceOf ("#", false, false).trim();
            // Columns are aligned with runs of blanks, which give empty tokens.
            auto words = juce::StringArray::fromTokens (line, true);
            words.removeEmptyStrings();

            if (words.size() >= 4 && words[1] == "note-on" && words.size() >= 5)
                events.addEvent (juce::MidiMessage::noteOn (words[2].getIntValue(), words[3].getIntValue(),
                                                            (juce::uint8) words[4].getIntValue()), words[0].getIntValue());
            else if (words.size() >= 4 && words[1] == "note-off")
                events.addEvent (juce::MidiMessage::noteOff (words[2].getIntValue(), words[3].getIntValue()),
                                 words[0].getIntValue());
        }

        return events;
    }
}

int main (int argc, char* argv[])
{
    juce::StringPairArray args;

    for (int i = 1; i + 1 < argc; i += 2)
        args.set (argv[i], juce::String::fromUTF8 (argv[i + 1]));

    const bool sample = args.containsKey ("--sample");

    for (const auto* key : { "--instrument", sample ? "--sample" : "--effect", "--scanner", "--midi", "--render", "--out" })
    {
        if (! args.containsKey (key))
        {
            std::cerr << "usage: zorna_hosted_phrase --instrument FILE (--effect FILE | --sample KEYSTEP) --scanner PROGRAM"
                         " --midi PHRASE --render SAMPLES --out WAV\n";
            return 2;
        }
    }

    const auto home = juce::File::createTempFile ("zorna-hosted-phrase");
    home.createDirectory();
    const juce::ScopeGuard removeHome { [home] { home.deleteRecursively(); } };
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_DOCUMENTS_DIR");

    const juce::ScopedJuceInitialiser_GUI messageThread;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    auto processor = std::make_unique<Zorna>();
    processor->setRateAndBufferSizeDetails (rate, block);
    processor->prepareToPlay (rate, block);

    auto& host = processor->getSamplerHost();
    host.setScannerProgram (cwd.getChildFile (args["--scanner"]));
    juce::String error;

    if (host.loadHostedPlugin (host.instrumentSlot, error, cwd.getChildFile (args["--instrument"])).isNotEmpty()
         || (! sample && host.loadHostedPlugin (host.effectSlot, error, cwd.getChildFile (args["--effect"])).isNotEmpty()))
    {
        std::cerr << "cannot host the plug-in: " << error << "\n";
        return 1;
    }

    if (sample)
    {
        HostSamplingOptions options;
        options.note_min = 24;
        options.note_max = 108;
        options.note_step = juce::jlimit (1, 48, args["--sample"].getIntValue());
        options.duration = 1.5;
        options.normalize_mode = 2;
        SamplingResult result;
        host.runSampling (options, SamplerHost::SamplingWindows::none, [&result] (SamplingResult r) { result = std::move (r); });   // without windows: at once
        std::cout << result.summary (false, false) << "\n";

        if (result.outcome != SamplingResult::Outcome::finished)
            return 1;
    }

    const auto phrase = readPhrase (cwd.getChildFile (args["--midi"]));
    const int total = args["--render"].getIntValue();
    juce::AudioBuffer<float> out (2, total);
    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), block);

    for (int start = 0; start < total; start += block)
    {
        const int n = juce::jmin (block, total - start);
        juce::MidiBuffer midi;
        midi.addEvents (phrase, start, n, -start);
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        processor->processBlock (buffer, midi);
        out.copyFrom (0, start, buffer, 0, 0, n);
        out.copyFrom (1, start, buffer, 1, 0, n);
    }

    processor.reset();

    const auto target = cwd.getChildFile (args["--out"]);
    target.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (target.createOutputStream());
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), rate, 2, 24, {}, 0));

    if (writer == nullptr)
        return 1;

    stream.release();
    return writer->writeFromAudioSampleBuffer (out, 0, total) ? 0 : 1;
}
