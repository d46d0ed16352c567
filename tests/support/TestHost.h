// Runs the project's command-line test host (zorna_testhost, see its --help) on the
// built plug-ins, and reads back what it wrote. For tests that need a real host:
// bus negotiation, rendering through the VST2/VST3 wrappers, host state.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <functional>
#include <optional>

namespace TestHost
{

// Where the build put the test host and the two plug-in artefacts.
juce::File getHostFile();
juce::File getVst3File();
juce::File getVst2File();

// The shared object inside the VST3 bundle, the file a VST3 host loads.
juce::File getVst3BinaryFile();

// The plug-in's output channels: five stereo buses.
constexpr int pluginOutputChannels = 10;

// A folder of that name in the test run's own temporary HOME, made when missing.
juce::File getScratchFolder (const juce::String& name);

// The same folder, emptied: a host's data folder as on a machine it never ran on.
juce::File getEmptyScratchFolder (const juce::String& name);

// The output from the first occurrence of the marker to the end of its line (empty
// when it is not there yet): the plug-in's log lines share the stream, and one may
// stand in front of the host's on the same line.
juce::String lineFrom (const juce::String& output, const juce::String& marker);

struct RunOptions
{
    // Variables added to (or replacing those of) the test's own environment, which the
    // host inherits. The test main points HOME at a fresh folder for the whole run;
    // set HOME here for a host that must start from an empty data folder.
    juce::StringPairArray environment;
    // Variables taken out of the host's environment (DISPLAY, for a host with no display).
    juce::StringArray removedEnvironment;
    int timeoutMs = 120000;

    // Called on the test's thread with the whole standard output so far, each time
    // more of it arrives: lets a test act on the world around the host while it runs.
    std::function<void (const juce::String&)> onOutput;

    // Another program of the tests to run the same way (the test binary itself, for
    // a case that needs a process of its own); empty runs the test host.
    juce::File program;

    // HOME and the settings folder of the host in that folder.
    void setHome (const juce::File& home);
};

struct RunResult
{
    juce::StringArray arguments;
    int exitCode = -1;        // set when the process exited
    int signal = 0;           // set when a signal ended it
    bool timedOut = false;    // killed after RunOptions::timeoutMs
    bool startFailed = false;
    juce::String output;      // standard output
    juce::String errors;      // standard error

    bool succeeded() const noexcept   { return ! startFailed && ! timedOut && signal == 0 && exitCode == 0; }

    // The output lines that begin with the prefix, e.g. "bus: ".
    juce::StringArray linesStartingWith (const juce::String& prefix) const;

    // Everything about the run, for a failure message.
    juce::String describe() const;
};

// Runs the test host with the arguments (without the program name) and waits for it.
RunResult run (const juce::StringArray& arguments, const RunOptions& options = {});

// The value of `key` in an output line such as `bus: output 0 name="Out A" channels=2`:
// quoted values come back unescaped. Empty when the key is absent.
juce::String getField (const juce::String& line, const juce::String& key);

struct WavFile
{
    double sampleRate = 0.0;
    unsigned int bitsPerSample = 0;
    bool usesFloatingPoint = false;
    juce::AudioBuffer<float> samples;
};

// Reads a WAV file completely; nothing when it is missing or not a WAV file.
std::optional<WavFile> readWav (const juce::File& file);

} // namespace TestHost
