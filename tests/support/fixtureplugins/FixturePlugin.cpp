// The small plug-ins the hosting tests load, one source for all of them: the
// kind (ZORNA_FIXTURE_KIND) decides what the plug-in is. Their output is exact,
// so that a test can tell from a hosted plug-in's output what it was given.
//
//   1  instrument: per held note a sine of the note's pitch at 0.25 (program 0,
//      "Quarter"), 0.5 ("Half") or 0.125 ("Eighth"); output channel c carries it
//      divided by c + 1. ZORNA_FIXTURE_OUTPUTS channels. A small editor.
//      ZORNA_FIXTURE_PROGRAMS programs when given (those past the ones with a sound
//      of their own are named "Program <n>" and play like the first).
//      With ZORNA_FIXTURE_SAMPLING_PROGRAMS, programs for the sampling run follow: 3 "Velocity" plays 0.5 x velocity / 127;
//      4 "Lopsided" a sine whose upper half-waves reach 0.2 and lower ones -0.8;
//      5 "Silent low" the 0.25 sine, silent for notes below 24; 6 "Failing high"
//      the 0.25 sine, not a number for notes from 96 on.
//   2  effect: every channel times 0.5, delayed by 64 samples.
//   3  MIDI effect (takes MIDI, not an instrument): passes its input and adds 0.125
//      to every channel while a note is held.
//   4  an effect with inputs and no outputs.
//   5  effect: channel c times 0.5 / (c + 1), so that its channels differ when
//      its inputs are the same.
//
// The state of each is its current program. With ZORNA_FIXTURE_LOAD_DELAY_MS an
// instance takes that long to be made, as a big instrument takes to load; the
// environment variable ZORNA_TEST_FIXTURE_LOAD_DELAY_MS, when set, gives the time
// instead. The scanner program makes its instance at once: the time goes to the
// load in the host's own process, as with instruments that load their sounds
// only there. With ZORNA_FIXTURE_SLOW_PREPARE each prepare takes the time that
// ZORNA_TEST_FIXTURE_PREPARE_DELAY_MS gives (none when unset), and appends a line
// "prepare <rate> <block>" to the file ZORNA_TEST_FIXTURE_PREPARE_LOG names, so
// that a test can count the prepares; neither in the scanner program.

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    constexpr int kind = ZORNA_FIXTURE_KIND;
    constexpr int outputs = ZORNA_FIXTURE_OUTPUTS;
    constexpr int effectDelay = 64;
#ifndef ZORNA_FIXTURE_SAMPLING_PROGRAMS
 #define ZORNA_FIXTURE_SAMPLING_PROGRAMS 0
#endif
    // The programs with a sound of their own.
    constexpr int numSoundPrograms = ZORNA_FIXTURE_SAMPLING_PROGRAMS ? 7 : 3;
#ifdef ZORNA_FIXTURE_PROGRAMS
    constexpr int numInstrumentPrograms = ZORNA_FIXTURE_PROGRAMS;
#else
    constexpr int numInstrumentPrograms = numSoundPrograms;
#endif

    bool inScannerProgram()
    {
        return juce::File ("/proc/self/exe").getLinkedTarget().getFileName() == "zorna_plugin_scanner";
    }

#ifdef ZORNA_FIXTURE_LOAD_DELAY_MS
    /** Read by each constructor: a test sets it for the host it starts. */
    int loadDelayMs()
    {
        if (inScannerProgram())
            return 0;

        const auto given = juce::SystemStats::getEnvironmentVariable ("ZORNA_TEST_FIXTURE_LOAD_DELAY_MS", {});
        return given.isNotEmpty() ? juce::jmax (0, given.getIntValue()) : ZORNA_FIXTURE_LOAD_DELAY_MS;
    }
#endif

#ifdef ZORNA_FIXTURE_SLOW_PREPARE
    /** Read by each prepare: takes the time asked for and leaves its line. */
    void prepareAsAsked (double rate, int block)
    {
        if (inScannerProgram())
            return;

        const auto delay = juce::SystemStats::getEnvironmentVariable ("ZORNA_TEST_FIXTURE_PREPARE_DELAY_MS", {});
        juce::Thread::sleep (juce::jmax (0, delay.getIntValue()));

        const auto log = juce::SystemStats::getEnvironmentVariable ("ZORNA_TEST_FIXTURE_PREPARE_LOG", {});

        if (juce::File::isAbsolutePath (log))
            juce::File (log).appendText ("prepare " + juce::String (rate) + " " + juce::String (block) + "\n");
    }
#endif

    class FixtureEditor : public juce::AudioProcessorEditor
    {
    public:
        explicit FixtureEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)  { setSize (240, 120); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgreen); }
    };

    class FixturePlugin : public juce::AudioProcessor
    {
    public:
        FixturePlugin() : juce::AudioProcessor (makeBuses())
        {
           #ifdef ZORNA_FIXTURE_LOAD_DELAY_MS
            juce::Thread::sleep (loadDelayMs());
           #endif
        }

        const juce::String getName() const override      { return JucePlugin_Name; }
        void prepareToPlay (double rate, int block) override
        {
           #ifdef ZORNA_FIXTURE_SLOW_PREPARE
            prepareAsAsked (rate, block);
           #else
            juce::ignoreUnused (block);
           #endif
            sampleRate = rate;
            reset();
        }
        void releaseResources() override {}
        void reset() override
        {
            held.fill (false);
            phases.fill (0.0);
            delayLines.clear();
            delayLines.resize ((size_t) juce::jmax (1, getTotalNumInputChannels()), std::vector<float> (effectDelay, 0.0f));
            delayPosition = 0;
        }

        bool isBusesLayoutSupported (const BusesLayout& layout) const override
        {
            return layout == getBusesLayout();
        }

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
        {
            const int n = buffer.getNumSamples();
            int position = 0;

            for (const auto event : midi)
            {
                render (buffer, position, juce::jlimit (position, n, event.samplePosition));
                position = juce::jlimit (position, n, event.samplePosition);
                const auto message = event.getMessage();

                if (message.isNoteOn())
                {
                    held[(size_t) message.getNoteNumber()] = true;
                    phases[(size_t) message.getNoteNumber()] = 0.0;
                    velocities[(size_t) message.getNoteNumber()] = message.getVelocity();
                }
                else if (message.isNoteOff())
                {
                    held[(size_t) message.getNoteNumber()] = false;
                }
                else if (message.isAllNotesOff() || message.isAllSoundOff())
                {
                    held.fill (false);
                }
            }

            render (buffer, position, n);
            midi.clear();
        }

        juce::AudioProcessorEditor* createEditor() override { return new FixtureEditor (*this); }
        bool hasEditor() const override                     { return kind == 1; }
        bool acceptsMidi() const override                   { return kind == 1 || kind == 3; }
        bool producesMidi() const override                  { return false; }
        double getTailLengthSeconds() const override        { return 0.0; }

        int getNumPrograms() override                       { return kind == 1 ? numInstrumentPrograms : 1; }
        int getCurrentProgram() override                    { return program; }
        void setCurrentProgram (int index) override         { program = juce::jlimit (0, getNumPrograms() - 1, index); }
        const juce::String getProgramName (int index) override
        {
            static const char* names[] = { "Quarter", "Half", "Eighth", "Velocity", "Lopsided", "Silent low", "Failing high" };
            if (kind != 1 || ! juce::isPositiveAndBelow (index, numInstrumentPrograms))
                return "Default";

            return index < numSoundPrograms ? juce::String (names[index]) : "Program " + juce::String (index + 1);
        }
        void changeProgramName (int, const juce::String&) override {}
        // The state is the current program, so that a host's restore can be seen in
        // what the plug-in plays.
        void getStateInformation (juce::MemoryBlock& destination) override
        {
            destination.reset();
            destination.append ("ZFX1", 4);
            destination.append (&program, sizeof (program));
        }

        void setStateInformation (const void* data, int size) override
        {
            int restored = 0;

            if (size == 4 + (int) sizeof (restored) && std::memcmp (data, "ZFX1", 4) == 0)
            {
                std::memcpy (&restored, static_cast<const char*> (data) + 4, sizeof (restored));
                setCurrentProgram (restored);
            }
        }

    private:
        static BusesProperties makeBuses()
        {
            BusesProperties buses;
            const auto outputSet = outputs == 1 ? juce::AudioChannelSet::mono()
                                 : outputs == 2 ? juce::AudioChannelSet::stereo()
                                                : juce::AudioChannelSet::discreteChannels (outputs);

            if (kind != 1)
                buses = buses.withInput ("Input", juce::AudioChannelSet::stereo(), true);

            if (kind != 4)
                buses = buses.withOutput ("Output", outputSet, true);

            return buses;
        }

        void render (juce::AudioBuffer<float>& buffer, int start, int end)
        {
            if (end <= start)
                return;

            if (kind == 1)
                renderSines (buffer, start, end);
            else if (kind == 2)
                renderGainDelay (buffer, start, end);
            else if (kind == 5)
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch, start), 0.5f / (float) (ch + 1), end - start);
            else if (kind == 3)
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    if (anyHeld())
                        for (int i = start; i < end; ++i)
                            buffer.getWritePointer (ch)[i] += 0.125f;
        }

        bool anyHeld() const
        {
            return std::find (held.begin(), held.end(), true) != held.end();
        }

        void renderSines (juce::AudioBuffer<float>& buffer, int start, int end)
        {
            static const float levels[] = { 0.25f, 0.5f, 0.125f, 0.5f, 0.2f, 0.25f, 0.25f };
            const int sound = program < numSoundPrograms ? program : 0;

            for (int i = start; i < end; ++i)
            {
                float value = 0.0f;

                for (int note = 0; note < 128; ++note)
                {
                    if (! held[(size_t) note] || (sound == 5 && note < 24))
                        continue;

                    auto& phase = phases[(size_t) note];
                    const float wave = (float) std::sin (phase);

                    if (sound == 3)
                        value += levels[sound] * wave * (float) velocities[(size_t) note] / 127.0f;
                    else if (sound == 4)
                        value += wave >= 0.0f ? 0.2f * wave : 0.8f * wave;
                    else if (sound == 6 && note >= 96)
                        value = std::numeric_limits<float>::quiet_NaN();
                    else
                        value += levels[sound] * wave;

                    phase += juce::MathConstants<double>::twoPi * juce::MidiMessage::getMidiNoteInHertz (note) / sampleRate;
                }

                for (int ch = 0; ch < juce::jmin (outputs, buffer.getNumChannels()); ++ch)
                    buffer.getWritePointer (ch)[i] = value / (float) (ch + 1);
            }
        }

        void renderGainDelay (juce::AudioBuffer<float>& buffer, int start, int end)
        {
            const int channels = juce::jmin (buffer.getNumChannels(), (int) delayLines.size());
            int position = delayPosition;

            for (int ch = 0; ch < channels; ++ch)
            {
                auto& line = delayLines[(size_t) ch];
                auto* data = buffer.getWritePointer (ch);
                position = delayPosition;

                for (int i = start; i < end; ++i)
                {
                    const float delayed = line[(size_t) position];
                    line[(size_t) position] = data[i];
                    data[i] = 0.5f * delayed;
                    position = (position + 1) % effectDelay;
                }
            }

            delayPosition = position;
        }

        double sampleRate = 44100.0;
        int program = 0;
        std::array<bool, 128> held {};
        std::array<double, 128> phases {};
        std::array<int, 128> velocities {};
        std::vector<std::vector<float>> delayLines;
        int delayPosition = 0;
    };
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new FixturePlugin();
}
