#pragma once

#include "FormatRequests.h"
#include "Vst3RunLoopHost.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

namespace testhost
{

// One bus-layout request, applied on top of the layout the plug-in has at that moment.
struct LayoutRequest
{
    enum class Kind
    {
        standard,      // main stereo, every auxiliary bus stereo, no input
        monoMain,      // main output mono
        withInput,     // one stereo input bus in addition
        auxDisabled,   // auxiliary output bus `bus` disabled
        auxChannels,   // auxiliary output bus `bus` with `channels` channels
        pair           // output bus `bus` (0 = main) with the two speakers of `pair`
    };

    Kind kind = Kind::standard;
    int bus = 0;
    int channels = 0;
    SpeakerPair pair = SpeakerPair::leftRight;
    juce::String text;   // as given on the command line, for the report
};

struct ParameterSetting
{
    int index = 0;
    float value = 0.0f;
};

struct Options
{
    bool showHelp = false;
    juce::String pluginPath;

    bool listBuses = false;
    bool listParameters = false;
    std::vector<LayoutRequest> layouts;

    juce::String loadState, saveState, loadProgramState, saveProgramState;
    bool untilNamesChange = false;
    int program = -1;
    std::vector<ParameterSetting> parameters;
    juce::int64 randomParametersSeed = -1;   // -1: none
    bool resetParameters = false;

    juce::int64 renderSamples = 0;
    double sampleRate = 44100.0;
    int blockSize = 512;
    int channelsToWrite = -1;   // -1: every output channel
    juce::String midiFile;
    juce::String wavFile;
    double tempo = 120.0;
    bool withPlayHead = true;

    bool editor = false;
    juce::String screenshotFile;
    int afterMs = 1000;
    bool reportGestures = false;
    juce::String untilFile;                   // the editor stays open until this file exists
    juce::String requests;                    // meanwhile the host acts on request files in this folder
    bool listen = false;                      // and plays the plug-in as an audio device would
    bool keepHiddenEditor = false;            // a VST2's editor stays open while its window is hidden
    bool endWithEditorOpen = false;           // the host ends a VST2 instance with its editor still open
    int quietBeforeEndMs = 0;                 // giving it no idle time for this long before
    bool escapeHides = false;                 // Escape let go in the host's window hides it, as in Carla
    // What is done to the editor: groups of drags X1, Y1, X2, Y2 and clicks (both
    // ends the same), then key combinations, each group ended by a wait for the
    // plug-in's windows (--then-windows; 0 for the last group, which has none).
    struct InputGroup
    {
        std::vector<std::array<int, 4>> mouse;
        juce::StringArray keys;
        int thenWindows = 0;
    };

    std::vector<InputGroup> input { InputGroup {} };
    int waitWindows = 0;                      // then wait until the plug-in shows this many windows of its own
    juce::String waitFile;                    // and until this file exists
    std::optional<std::array<int, 2>> hostResize;   // the host's window given this size for the editor
    bool hostResizeByHand = false;            // with the mouse on the host window's frame meanwhile (--frame-resize)
    std::optional<std::array<int, 3>> lateSize;     // DELAY, W, H: a size nobody chose, once painted and the delay has passed
    bool lateSizeFromWindowManager = false;   // given to the host's window by the window manager, not by the host
    std::optional<std::array<int, 2>> openingSize;  // the size every editor is given for a moment as its window is made
    std::optional<std::array<int, 2>> waitSize;     // then wait until the editor, the host's window and the plug-in's are this size
    bool windowFirst = false;                 // the host's window is on the desktop before it takes the editor

    // The editor closed and opened again (--reopen-editor), each time with its own
    // drags, clicks, keys and waits.
    struct EditorActions
    {
        std::vector<InputGroup> input { InputGroup {} };
        int waitWindows = 0;
        juce::String waitFile;
        std::optional<std::array<int, 2>> hostResize;
    };

    std::vector<EditorActions> reopenedEditors;

    // The plug-in's own state restored on a worker thread while the first editor
    // shows, under one lock around every call into the plug-in (ThreadedRestore.h).
    juce::String restoreFromThread;
    int restores = 20;

    // A bounce rendered on a worker thread while the message thread waits
    // (ThreadedBounce.h); 0: none.
    double bounceSeconds = 0.0;
    double bounceRate = 48000.0;
    int bounceBlock = 8192;
    bool bounceRealtime = false;
    juce::String bounceRestore;            // a plug-in state each round restores first
    bool bouncePrepareFirst = false;       // each round prepares at --rate/--block after the restore
    bool bounceSettleFirst = false;        // ... and plays there until the plug-in sounds

    // Deactivations and activations at these block sizes, each followed by a
    // real-time render (ThreadedBounce.h); empty: none.
    juce::Array<std::pair<double, int>> reactivateSettings;   // rate (0: --rate), block size
    bool reactivateOnMessageThread = false;
    juce::String reactivateCount;          // a file whose lines each step counts

    // A validator's order of tests replayed with its threads (ValidatorOrder.h).
    juce::int64 validatorOrderSeed = -1;   // -1: not asked for

    // Controller moves played while the host's thread sets parameters (ValidatorOrder.h).
    juce::int64 controllerMovesSeed = -1;   // -1: not asked for

    int instances = 0;
    int alive = 1;

    // Instances deleted while their message thread loads what a restored state hosts.
    juce::String deleteDuringLoad;
    int deleteRounds = 1;

    bool ownRunLoops = false;
    RunLoopSequence runLoopSequence;
    juce::String restoreAsCarla;   // a parameter's name

    bool crash = false;
    bool untilDisplayLost = false;
    int idleMs = 20;
};

// Parses argv into options; the result's error message is meant for the user as it is.
juce::Result parseCommandLine (int argc, char* argv[], Options& options);

juce::String getHelpText();

// Strict number parsing: the whole text must be the number (C locale).
bool parseInteger (const juce::String& text, juce::int64& result);
bool parseReal (const juce::String& text, double& result);

} // namespace testhost
