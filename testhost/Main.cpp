// zorna_testhost: loads a plug-in build as a host does and exercises it from the
// command line (see --help). Everything runs on the main thread, which is the
// message thread, as in a real host.
#include "CommandLine.h"
#include "CrashHandler.h"
#include "EditorWindow.h"
#include "MidiEventFile.h"
#include "PluginSession.h"
#include "Renderer.h"
#include "Report.h"
#include "ThreadedBounce.h"
#include "PluginStateCalls.h"
#include "ThreadedRestore.h"
#include "ValidatorOrder.h"

#include <deque>
#include <functional>

namespace testhost
{

// What the process returns, so that a script can tell the causes apart. exitUsage covers more than
// a bad command line: an unreadable MIDI event file or a layout request that fails ends with it
// too.
enum ExitCode
{
    exitSuccess = 0,
    exitFailed = 1,
    exitUsage = 2,
    exitLoadFailed = 3,
    exitNonFinite = 4
};

namespace
{
    // Thrown by any step that ends the run and caught in run(), which prints the message and
    // returns the code. The unwinding deletes the plug-in instance, the loader and the JUCE
    // initialiser, in that order, before the message is printed.
    struct Failure
    {
        ExitCode code;
        juce::String message;
    };

    // Turns a failed result into a Failure, so that the modes below read as a plain list of steps;
    // a good result passes without effect.
    void check (const juce::Result& result, ExitCode code)
    {
        if (result.failed())
            throw Failure { code, result.getErrorMessage() };
    }

    RenderSettings makeRenderSettings (const Options& options)
    {
        RenderSettings settings;
        settings.sampleRate = options.sampleRate;
        settings.blockSize = options.blockSize;
        settings.numSamples = options.renderSamples;
        settings.tempo = options.tempo;
        settings.withPlayHead = options.withPlayHead;
        settings.channelsToWrite = options.channelsToWrite;
        settings.idleMs = options.idleMs;

        // Without a file name the setting keeps its default file; resolving an empty name would
        // give the working directory itself.
        if (options.wavFile.isNotEmpty())
            settings.wavFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.wavFile);

        return settings;
    }

    // A relative path counts from the working directory and an absolute one is taken as it is. An
    // empty path gives the directory, so callers test optional names for emptiness first.
    juce::File resolve (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // Makes one step of each group, in the same order, since the groups are parsed from the
    // command line and the editor window takes its own type.
    std::vector<EditorWindowSettings::InputStep> inputSteps (const std::vector<Options::InputGroup>& groups)
    {
        std::vector<EditorWindowSettings::InputStep> steps;

        for (const auto& group : groups)
        {
            auto& step = steps.emplace_back();
            step.keys = group.keys;
            step.thenWindows = group.thenWindows;

            // Four numbers make a line from the first pair to the second: 10, 20, 30, 40 runs from
            // (10, 20) to (30, 40).
            for (const auto& m : group.mouse)
                step.mouse.push_back (juce::Line<int> (m[0], m[1], m[2], m[3]));
        }

        return steps;
    }

    // Never returns null: a failed load throws with exitLoadFailed, so callers use the instance
    // without a test. Rate and block size are those of the command line.
    std::unique_ptr<juce::AudioPluginInstance> createInstance (PluginLoader& loader, const Options& options)
    {
        juce::String error;
        auto instance = loader.createInstance (options.sampleRate, options.blockSize, error);

        if (instance == nullptr)
            throw Failure { exitLoadFailed, "cannot load " + options.pluginPath + ": " + error };

        return instance;
    }

    // Creates the instances one after another and renders a single block with each, while at most
    // options.alive of them exist at a time. The first block with a non-finite sample ends the
    // run.
    void renderOneBlockEach (PluginLoader& loader, const Options& options, const std::vector<TimedMidiEvent>& events)
    {
        auto settings = makeRenderSettings (options);
        settings.numSamples = options.blockSize;
        // The instances share these settings, so no output file is named for them.
        settings.wavFile = juce::File();

        std::deque<std::unique_ptr<juce::AudioPluginInstance>> alive;
        size_t maxAlive = 0;

        for (int i = 0; i < options.instances; ++i)
        {
            // The oldest goes before the new one is created, so the limit holds during creation as
            // well. With instances=5 and alive=2, the third round deletes the first instance and
            // max-alive stays 2.
            if ((int) alive.size() >= options.alive)
                alive.pop_front();

            alive.push_back (createInstance (loader, options));
            maxAlive = juce::jmax (maxAlive, alive.size());

            RenderResult result;
            check (Renderer (*alive.back(), settings).render (events, result), exitFailed);

            if (const auto bad = result.getNumNonFinite(); bad > 0)
                throw Failure { exitNonFinite, "instance " + juce::String (i + 1) + " rendered "
                                                 + juce::String (bad) + " non-finite samples" };
        }

        // The last instances are deleted before the message loop runs, so what their deletion left
        // in the queue is handled before the summary line.
        alive.clear();
        runMessageLoop (options.idleMs);
        printLine ("instances: created=" + juce::String (options.instances) + " max-alive=" + juce::String ((int) maxAlive));
    }

    // Restores a state into a fresh, prepared instance and deletes it at once, round after round.
    // No message loop runs between the two calls, so a load the plug-in carries on in the
    // background meets the deletion.
    void deleteDuringLoad (PluginLoader& loader, const Options& options)
    {
        juce::MemoryBlock state;

        if (! resolve (options.deleteDuringLoad).loadFileAsData (state))
            throw Failure { exitUsage, "cannot read state file " + options.deleteDuringLoad };

        for (int round = 1; round <= options.deleteRounds; ++round)
        {
            auto instance = createInstance (loader, options);
            instance->prepareToPlay (options.sampleRate, options.blockSize);
            PluginStateCalls calls (*instance);

            if (! calls.isUsable())
                throw Failure { exitUsage, "--delete-during-load needs a VST2 or a VST3 plug-in" };

            // Three readings separate the two costs: 1000, 1004 and 1050 print restore-ms=4 and
            // delete-ms=46. The counter is unsigned, so a difference stays right when it wraps.
            const auto restoring = juce::Time::getMillisecondCounter();
            calls.set (state);
            const auto deleting = juce::Time::getMillisecondCounter();
            instance.reset();
            const auto deleted = juce::Time::getMillisecondCounter();

            printLine ("delete: round=" + juce::String (round) + " restore-ms=" + juce::String ((int) (deleting - restoring))
                        + " delete-ms=" + juce::String ((int) (deleted - deleting)));
        }
    }

    // The ordinary mode: one instance goes through whatever steps the options ask for, in the
    // fixed order below, whatever their order on the command line. A failing step throws and the
    // later ones, saving included, do not run.
    void runSession (PluginLoader& loader, const Options& options, const std::vector<TimedMidiEvent>& events)
    {
        if (loader.isVst3() && (options.loadProgramState.isNotEmpty() || options.saveProgramState.isNotEmpty()))
            throw Failure { exitUsage, "VST3 has no per-program state; use --load-state and --save-state" };

        auto instance = createInstance (loader, options);
        runMessageLoop (options.idleMs);
        PluginSession session (*instance, loader);
        session.printSummary();

        for (auto& request : options.layouts)
            check (session.requestLayout (request), exitUsage);

        // Taken after the layout requests and before any state is loaded, as the names that
        // waitForNamesToChange compares against.
        const auto namesBefore = session.parameterNames();

        if (options.loadState.isNotEmpty())
            check (session.loadState (resolve (options.loadState), false), exitFailed);

        if (options.loadProgramState.isNotEmpty())
            check (session.loadState (resolve (options.loadProgramState), true), exitFailed);

        // A plug-in may finish a restore through messages, so the loop runs before the next steps
        // build on the state.
        if (options.loadState.isNotEmpty() || options.loadProgramState.isNotEmpty())
            runMessageLoop (options.idleMs);

        if (options.untilNamesChange)
            check (session.waitForNamesToChange (namesBefore), exitFailed);

        // From here each step acts on what the one before left: program, single parameters, random
        // values, reset. A parameter given on the command line therefore overrides the program's
        // value, and is itself changed by a later reset. A negative program number means none was
        // asked for.
        if (options.program >= 0)
            check (session.selectProgram (options.program), exitFailed);

        for (auto& setting : options.parameters)
            check (session.setParameter (setting), exitFailed);

        // Zero is a valid seed; a negative one means the step was not asked for.
        if (options.randomParametersSeed >= 0)
            session.randomiseParameters (options.randomParametersSeed);

        if (options.resetParameters)
            session.resetParameters();

        if (options.listBuses)
            session.printBuses();

        if (options.listParameters)
            session.printParameters();

        // Kept as a lambda because it has two uses: called right here without an editor, or handed
        // to the editor window to run while that is open. It captures by reference, so it must not
        // outlive this function.
        const auto bounce = [&]
        {
            BounceSettings settings;
            settings.seconds = options.bounceSeconds;
            settings.sampleRate = options.bounceRate;
            settings.blockSize = options.bounceBlock;
            settings.offline = ! options.bounceRealtime;
            settings.prepareFirst = options.bouncePrepareFirst;
            settings.settleFirst = options.bounceSettleFirst;

            // Read on each call, before the bounce starts, so a missing file is reported without
            // the plug-in being touched.
            if (options.bounceRestore.isNotEmpty() && ! resolve (options.bounceRestore).loadFileAsData (settings.restore))
                return juce::Result::fail ("cannot read state file " + options.bounceRestore);

            return bounceFromThread (*instance, settings, options.sampleRate, options.blockSize);
        };

        if (options.bounceSeconds > 0.0 && ! options.editor)
            check (bounce(), exitFailed);

        if (! options.reactivateSettings.isEmpty())
        {
            ReactivationSettings settings;

            // A rate of zero or less stands for the session's own rate: with 48000 on the command
            // line, a step of 0 and 256 becomes 48000 and 256.
            for (const auto& [rate, block] : options.reactivateSettings)
                settings.steps.add ({ rate > 0.0 ? rate : options.sampleRate, block });

            settings.onMessageThread = options.reactivateOnMessageThread;
            settings.countedFile = options.reactivateCount.isNotEmpty() ? resolve (options.reactivateCount) : juce::File();
            check (reactivateFromThread (*instance, settings, options.sampleRate, options.blockSize), exitFailed);
        }

        if (options.renderSamples > 0)
        {
            const auto settings = makeRenderSettings (options);
            RenderResult result;
            check (Renderer (*instance, settings).render (events, result), exitFailed);
            printRenderReport (*instance, settings, result);

            // Tested after the report is printed, so the figures of a bad render can still be
            // read.
            if (const auto bad = result.getNumNonFinite(); bad > 0)
                throw Failure { exitNonFinite, "the output contains " + juce::String (bad) + " non-finite samples" };
        }

        if (options.editor)
        {
            EditorWindowSettings editorSettings;
            editorSettings.afterMs = options.afterMs;
            editorSettings.reportGestures = options.reportGestures;
            editorSettings.input = inputSteps (options.input);
            editorSettings.waitWindows = options.waitWindows;
            editorSettings.waitFile = options.waitFile.isNotEmpty() ? resolve (options.waitFile) : juce::File();
            // Sizes are set only when given; an unset optional tells the window that no such step
            // was asked for.
            if (options.hostResize)
                editorSettings.hostResize = juce::Point<int> ((*options.hostResize)[0], (*options.hostResize)[1]);
            editorSettings.hostResizeByHand = options.hostResizeByHand;
            if (options.lateSize)
                editorSettings.lateSize = EditorWindowSettings::LateSize { options.lateSizeFromWindowManager, (*options.lateSize)[0],
                                                                           { (*options.lateSize)[1], (*options.lateSize)[2] } };
            if (options.openingSize)
                editorSettings.openingSize = juce::Point<int> ((*options.openingSize)[0], (*options.openingSize)[1]);
            if (options.waitSize)
                editorSettings.waitSize = juce::Point<int> ((*options.waitSize)[0], (*options.waitSize)[1]);
            editorSettings.windowFirst = options.windowFirst;

            if (options.screenshotFile.isNotEmpty())
                editorSettings.screenshot = resolve (options.screenshotFile);

            if (options.endWithEditorOpen)
            {
                if (! loader.isVst2())
                    throw Failure { exitUsage, "--end-with-editor-open needs a VST2 plug-in (a VST3: --own-run-loops --view-last)" };

                // Resets this function's own pointer from inside the editor call. The null test
                // after that call depends on it, so the lambda has to capture the pointer by
                // reference.
                editorSettings.endInstance = [&instance] { instance.reset(); };
                editorSettings.quietBeforeEndMs = options.quietBeforeEndMs;
            }

            // Declared outside the branch because the lambda below refers to it and runs only
            // later, inside the editor call.
            juce::MemoryBlock restoredState;

            // There is one whileOpen slot, so a restore from a thread takes precedence over a
            // bounce when both are given.
            if (options.restoreFromThread.isNotEmpty())
            {
                if (! resolve (options.restoreFromThread).loadFileAsData (restoredState))
                    throw Failure { exitFailed, "cannot read state file " + options.restoreFromThread };

                editorSettings.whileOpen = [&] { return restoreFromThread (*instance, restoredState, options.restores); };
            }
            else if (options.bounceSeconds > 0.0)
            {
                editorSettings.whileOpen = bounce;
            }

            // With a file to wait for, the session gets its own settings type, and only what is
            // copied here reaches it.
            if (options.untilFile.isNotEmpty())
            {
                EditorSessionSettings session;
                session.requests = options.requests.isNotEmpty() ? resolve (options.requests) : juce::File();
                session.listen = options.listen;
                session.keepHiddenEditor = options.keepHiddenEditor;
                session.escapeHides = options.escapeHides;
                session.sampleRate = options.sampleRate;
                session.blockSize = options.blockSize;
                session.endInstance = editorSettings.endInstance;
                check (showEditorUntil (*instance, resolve (options.untilFile), session), exitFailed);
            }
            else
            {
                check (showEditor (*instance, editorSettings), exitFailed);
            }

            // Emptied so that the reopened editors below do not repeat the restore or the bounce.
            editorSettings.whileOpen = {};

            // Ended under its editor: nothing more is asked of it.
            if (instance == nullptr)
            {
                runMessageLoop (options.idleMs);
                return;
            }

            runMessageLoop (options.idleMs);

            // The same instance, its editor opened anew, as a host does when the
            // user opens the plug-in's window again.
            for (const auto& reopened : options.reopenedEditors)
            {
                // The settings object is used again, so what belonged to the earlier opening is
                // replaced or cleared here. Fields not named in this loop, such as afterMs,
                // openingSize and windowFirst, keep their values for each reopening.
                editorSettings.screenshot = juce::File();
                editorSettings.input = inputSteps (reopened.input);
                editorSettings.waitWindows = reopened.waitWindows;
                editorSettings.hostResize.reset();
                editorSettings.lateSize.reset();

                if (reopened.hostResize)
                    editorSettings.hostResize = juce::Point<int> ((*reopened.hostResize)[0], (*reopened.hostResize)[1]);
                editorSettings.waitFile = reopened.waitFile.isNotEmpty() ? resolve (reopened.waitFile) : juce::File();

                check (showEditor (*instance, editorSettings), exitFailed);
                runMessageLoop (options.idleMs);
            }
        }

        // Saved last, so the file holds what rendering and the editor made of the state, not just
        // what was loaded.
        if (options.saveState.isNotEmpty())
            check (session.saveState (resolve (options.saveState), false), exitFailed);

        if (options.saveProgramState.isNotEmpty())
            check (session.saveState (resolve (options.saveProgramState), true), exitFailed);

        runMessageLoop (options.idleMs);
        // Deleted by hand rather than at the end of the scope, so that the message loop can run
        // once more with the plug-in gone.
        instance.reset();
        runMessageLoop (options.idleMs);
    }

    // Picks one mode and returns the exit code. The tests run from top to bottom and the first
    // mode that applies ends the run, so their order decides when several are given. The MIDI
    // events are read first, so a mistake in that file shows before any plug-in is loaded.
    int run (const Options& options)
    {
        std::vector<TimedMidiEvent> events;

        try
        {
            if (options.midiFile.isNotEmpty())
                check (readMidiEventFile (resolve (options.midiFile), events), exitUsage);

            // Installed before the plug-in is loaded, so that the host's handler is the one
            // already in place when the plug-in arrives.
            if (options.crash)
                installOwnCrashHandler();

            // Done ahead of both the own-host modes and the JUCE initialiser, since each of them
            // may need the display.
            if (options.editor || options.ownRunLoops || options.validatorOrderSeed >= 0)
                check (prepareDisplay(), exitFailed);

            // A host of its own: JUCE's hosting calls setComponentState.
            if (options.restoreAsCarla.isNotEmpty())
            {
                check (runCarlaStateRestore (resolve (options.pluginPath), options.restoreAsCarla), exitFailed);
                return exitSuccess;
            }

            // A host of its own, not JUCE's hosting: that shares one run loop between instances.
            if (options.ownRunLoops)
            {
                // A copy, because the options are const and the resolved paths have to be filled
                // in.
                auto sequence = options.runLoopSequence;

                if (options.untilFile.isNotEmpty())
                    sequence.untilFile = resolve (options.untilFile);

                if (options.loadState.isNotEmpty())
                    sequence.componentState = resolve (options.loadState);

                check (runWithOwnRunLoops (resolve (options.pluginPath), sequence), exitFailed);
                return exitSuccess;
            }

            // Declared before the loader and all instances, so it is destroyed after them and JUCE
            // is still running while they are torn down.
            juce::ScopedJuceInitialiser_GUI juceInitialiser;
            PluginLoader loader;
            check (loader.describe (resolve (options.pluginPath)), exitLoadFailed);

            if (options.crash)
            {
                // Held in a variable so that the plug-in is still loaded when the signal is
                // raised. Getting past raiseCrash() means that some handler swallowed the signal,
                // which counts as a failure.
                auto instance = createInstance (loader, options);
                runMessageLoop (options.idleMs);
                raiseCrash();
                throw Failure { exitFailed, "SIGSEGV was raised but the process was not ended" };
            }

            // This branch has no normal return. Unless a step fails, the process stays until
            // something else ends it, such as the loss of the display.
            if (options.untilDisplayLost)
            {
                auto instance = createInstance (loader, options);
                printLine ("loaded: " + instance->getName());

                // As a host showing the plug-in's editor: its message loop, on this
                // thread, serves both its own and the plug-in's display connections.
                if (options.editor)
                    check (showEditorUntil (*instance), exitFailed);

                // As a scanner that waits for its plug-in: only the plug-in's own
                // message thread watches the display.
                for (;;)
                    juce::Thread::sleep (1000);
            }

            // The seeded modes: one instance, the replay, the instance gone.
            const auto replayOnInstance = [&] (const std::function<juce::Result (juce::AudioPluginInstance&)>& replay)
            {
                auto instance = createInstance (loader, options);
                runMessageLoop (options.idleMs);
                // The result is kept and checked only after the instance is deleted and the
                // message loop has run, so a failed replay goes through the same teardown as a
                // good one.
                const auto replayed = replay (*instance);
                instance.reset();
                runMessageLoop (options.idleMs);
                check (replayed, exitFailed);
                return exitSuccess;
            };

            if (options.validatorOrderSeed >= 0)
                return replayOnInstance ([&] (juce::AudioPluginInstance& instance)
                                         { return replayValidatorOrder (instance, loader.isVst3(), options.validatorOrderSeed, 2); });

            if (options.controllerMovesSeed >= 0)
                return replayOnInstance ([&] (juce::AudioPluginInstance& instance)
                                         { return replayControllerMoves (instance, loader.isVst3(), options.controllerMovesSeed, 50); });

            if (options.deleteDuringLoad.isNotEmpty())
            {
                deleteDuringLoad (loader, options);
                return exitSuccess;
            }

            // A count of zero means the ordinary session; the MIDI events read above go to either
            // mode.
            if (options.instances > 0)
                renderOneBlockEach (loader, options, events);
            else
                runSession (loader, options, events);
        }
        catch (const Failure& failure)
        {
            printError (failure.message);
            return failure.code;
        }

        return exitSuccess;
    }
}

} // namespace testhost

// A command line that does not parse is reported even if it also asks for help. Help goes to
// standard output and counts as success.
int main (int argc, char* argv[])
{
    testhost::Options options;
    const auto parsed = testhost::parseCommandLine (argc, argv, options);

    if (parsed.failed())
    {
        testhost::printError (parsed.getErrorMessage());
        return testhost::exitUsage;
    }

    if (options.showHelp)
    {
        std::fputs (testhost::getHelpText().toRawUTF8(), stdout);
        return testhost::exitSuccess;
    }

    return testhost::run (options);
}
