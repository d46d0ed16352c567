/*
 * Exercises the processor through its public calls: defaults, bus layouts, shared resources, view
 * notices, suspension, background work, undo history and log output. Each case builds its own
 * processors as locals, so state held in an instance starts fresh. State outside the instances is
 * handled by the cases that touch it: one requires the count of shared-resource users to be zero
 * before it begins, and the last prepares the log and settings files on disk and deletes them. The
 * helpers at the top feed the message loop, record notices and edits in variables owned by the
 * test, and assemble bus layouts.
 */
#include <catch2/catch.hpp>
#include "processor/Zorna.h"
#include "engine/log/ActivityLog.h"

namespace
{
    // Runs the JUCE message loop on the calling thread, which must be the message thread. Timers
    // and posted messages are delivered through that loop, so a plain sleep would leave them
    // waiting.
    void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // Several views can write to the same vector, which makes the order between views visible and
    // not just the order within one. The vector is held by reference and must outlive the view.
    struct RecordingView : Zorna::Listener
    {
        RecordingView (std::vector<juce::String>& l, juce::String n) : log (l), name (std::move (n)) {}
        void globalParameterChanged (int, float) override {}
        void programOrZoneChanged (int program, int zone, bool byNote) override
        {
            // Program 0 and zone 0 heard by view B give "B 0 0"; a choice made by a note gives "B
            // 0 0 note".
            log.push_back (name + " " + juce::String (program) + " " + juce::String (zone) + (byNote ? " note" : ""));
        }
        void zoneAdded (int, int zone) override { log.push_back (name + " added " + juce::String (zone)); }

        std::vector<juce::String>& log;
        juce::String name;
    };

    // The position in each list becomes the bus index. Leaving the inputs out gives a layout with
    // no input bus at all, which is a different case from one input bus that is disabled.
    juce::AudioProcessor::BusesLayout layoutWith (std::initializer_list<juce::AudioChannelSet> outputs,
                                                   std::initializer_list<juce::AudioChannelSet> inputs = {})
    {
        juce::AudioProcessor::BusesLayout layout;
        for (auto& set : outputs) layout.outputBuses.add (set);
        for (auto& set : inputs) layout.inputBuses.add (set);
        return layout;
    }

    /** An edit that records how often it ran; it may offer a repeat of itself. */
    struct CountingAction : ActionBase
    {
        CountingAction (Zorna& p, int& c, bool r) : ActionBase (p), counter (c), repeatable (r) {}
        // Since revert takes back what apply added, the counter shows how many edits are in
        // effect: 1 after the first edit, 2 after a repeat, 1 after an undo, 2 after a redo.
        bool apply() override { ++counter; return true; }
        bool revert() override { --counter; return true; }
        // A null result means that the edit offers no repeat. Otherwise the copy shares the same
        // counter, so a repeated edit shows up in the test's own variable.
        std::unique_ptr<ActionBase> createRepeatAction() override
        {
            if (! repeatable)
                return {};
            return std::make_unique<CountingAction> (processor, counter, repeatable);
        }

        int& counter;
        bool repeatable;
    };
}

TEST_CASE ("A new processor holds its defaults", "[processor]")
{
    Zorna processor;

    CHECK (processor.getName() == "Zorna");
    CHECK (processor.getNumPrograms() == 128);
    // Valid program numbers run from 0 to 127. The numbers just outside, -1 and 128, must give
    // null.
    CHECK (processor.getProgramRecord (-1) == nullptr);
    CHECK (processor.getProgramRecord (128) == nullptr);
    CHECK (processor.getProgramRecord (127) != nullptr);
    CHECK (processor.getCurrentProgramRecord() == processor.getProgramRecord (0));

    const auto& free = processor.getFreeVoices();
    // The pool of free voices starts full and in index order, so the voice at position i reports
    // index i, and none is active yet.
    REQUIRE (free.size() == Zorna::numVoices);
    for (int i = 0; i < free.size(); ++i)
        CHECK (free[i]->getIndex() == i);
    CHECK (processor.getActiveVoices().isEmpty());

    // Left and right start equal, and their squares add up to 1 (0.5 + 0.5). The tolerance is
    // relative, to allow for float rounding.
    CHECK (processor.getLeftGain() == Approx (0.70710678f).epsilon (1e-6));
    CHECK (processor.getRightGain() == Approx (0.70710678f).epsilon (1e-6));

    CHECK (processor.getTotalNumInputChannels() == 0);
    // This must stop the case on failure, because the loop below dereferences the bus at each
    // index up to 4.
    REQUIRE (processor.getBusCount (false) == 5);
    const char* names[] = { "Main", "Out A", "Out B", "Out C", "Out D" };
    for (int i = 0; i < 5; ++i)
    {
        CHECK (processor.getBus (false, i)->getName() == names[i]);
        CHECK (processor.getBus (false, i)->getDefaultLayout() == juce::AudioChannelSet::stereo());
    }

    CHECK (processor.getFormatManager().getNumKnownFormats() >= 4);
    CHECK (processor.getLookAndFeel() != nullptr);
    CHECK (processor.getSettings().isUndoEnabled());
}

TEST_CASE ("The bus rule accepts stereo outputs and disabled auxiliaries only", "[processor]")
{
    Zorna processor;
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();
    const auto off = juce::AudioChannelSet::disabled();
    const auto six = juce::AudioChannelSet::create5point1();

    // Two-channel sets that are not a left and right pair, as hosts name them.
    const auto pair = [] (juce::AudioChannelSet::ChannelType first, juce::AudioChannelSet::ChannelType second)
    {
        // These sets have as many channels as stereo, so a rule that merely counted channels would
        // let them through. The rows built from them hold the rule to the channel types.
        juce::AudioChannelSet set;
        set.addChannel (first);
        set.addChannel (second);
        return set;
    };

    using CT = juce::AudioChannelSet::ChannelType;
    const auto centreLfe = pair (CT::centre, CT::LFE);
    const auto surround = pair (CT::leftSurround, CT::rightSurround);
    const auto side = pair (CT::leftSurroundSide, CT::rightSurroundSide);
    const auto rear = pair (CT::leftSurroundRear, CT::rightSurroundRear);
    const auto centres = pair (CT::leftCentre, CT::rightCentre);
    const auto unnamed = juce::AudioChannelSet::discreteChannels (2);

    struct Case { const char* what; juce::AudioProcessor::BusesLayout layout; bool accepted; };
    // In each row the first output is Main and the next four are Out A to Out D. A sixth output or
    // an input is accepted when it is disabled and refused when it is enabled, while Main itself
    // must be enabled.
    const Case cases[] = {
        { "all stereo",          layoutWith ({ stereo, stereo, stereo, stereo, stereo }), true },
        { "Out C disabled",      layoutWith ({ stereo, stereo, stereo, off, stereo }), true },
        { "main only",           layoutWith ({ stereo, off, off, off, off }), true },
        { "mono main",           layoutWith ({ mono, stereo, stereo, stereo, stereo }), false },
        { "main disabled",       layoutWith ({ off, stereo, stereo, stereo, stereo }), false },
        { "six-channel aux",     layoutWith ({ stereo, six, stereo, stereo, stereo }), false },
        { "an input bus",        layoutWith ({ stereo, stereo, stereo, stereo, stereo }, { stereo }), false },
        { "extra bus enabled",   layoutWith ({ stereo, stereo, stereo, stereo, stereo, stereo }), false },
        { "extra bus disabled",  layoutWith ({ stereo, stereo, stereo, stereo, stereo, off }), true },
        { "a disabled input",    layoutWith ({ stereo, stereo, stereo, stereo, stereo }, { off }), true },
        { "centre/LFE main",     layoutWith ({ centreLfe, stereo, stereo, stereo, stereo }), false },
        { "surround main",       layoutWith ({ surround, stereo, stereo, stereo, stereo }), false },
        { "side main",           layoutWith ({ side, stereo, stereo, stereo, stereo }), false },
        { "rear main",           layoutWith ({ rear, stereo, stereo, stereo, stereo }), false },
        { "centre pair main",    layoutWith ({ centres, stereo, stereo, stereo, stereo }), false },
        { "unnamed pair main",   layoutWith ({ unnamed, stereo, stereo, stereo, stereo }), false },
        { "centre/LFE Out A",    layoutWith ({ stereo, centreLfe, stereo, stereo, stereo }), false },
        { "surround Out B",      layoutWith ({ stereo, stereo, surround, stereo, stereo }), false },
        { "side Out D",          layoutWith ({ stereo, stereo, stereo, stereo, side }), false },
        { "unnamed pair Out C",  layoutWith ({ stereo, stereo, stereo, unnamed, stereo }), false },
    };

    for (auto& c : cases)
    {
        // Names the row in the report if a check in this pass of the loop fails.
        INFO (c.what);
        // The rule itself: the framework's check would refuse other bus counts before asking it.
        CHECK (processor.isBusesLayoutSupported (c.layout) == c.accepted);

        // Of the 20 rows, 16 pass this condition and are asked both ways. The two with a sixth
        // output and the two with an input bus are left to the rule alone.
        if (c.layout.outputBuses.size() == processor.getBusCount (false) && c.layout.inputBuses.isEmpty())
            CHECK (processor.checkBusesLayoutSupported (c.layout) == c.accepted);
    }
}

TEST_CASE ("Instances share one set of interface resources", "[processor]")
{
    // The count spans all instances in the process, so the figures 2, 1 and 0 below hold only if
    // no processor is left over from elsewhere.
    REQUIRE (SharedUIResources::getNumUsers() == 0);
    auto first = std::make_unique<Zorna>();
    auto second = std::make_unique<Zorna>();
    CHECK (&first->getSharedUIResources() == &second->getSharedUIResources());
    CHECK (SharedUIResources::getNumUsers() == 2);
    first.reset();
    CHECK (SharedUIResources::getNumUsers() == 1);
    // Read after the first instance has gone: the resources have to last as long as any user
    // remains, not just as long as the instance that came first.
    CHECK (second->getSharedUIResources().getMenuFont().getHeight() == 16.0f);
    second.reset();
    CHECK (SharedUIResources::getNumUsers() == 0);
}

TEST_CASE ("Views hear the processor newest first, and a note-selected zone once", "[processor]")
{
    Zorna processor;
    // Delivered while no view is registered, so it cannot end up in the log that the checks below
    // compare.
    pumpMessages (20);   // the construction's settings notice
    std::vector<juce::String> log;
    RecordingView a (log, "A"), b (log, "B");

    processor.addView (&a);
    processor.addView (&b);
    // Adding a view again neither doubles its notices nor moves it to the front: the refresh below
    // logs A once, and still after B.
    processor.addView (&a);

    processor.refreshViews();
    CHECK (log == std::vector<juce::String> { "B 0 0", "A 0 0" });

    log.clear();
    processor.setCurrentZone (0);   // unchanged: nothing
    CHECK (log.empty());

    processor.notifyZoneAdded (0, 3);
    CHECK (log == std::vector<juce::String> { "B added 3", "A added 3" });

    log.clear();
    // With B gone, the single entry expected at the end also shows that a removed view hears
    // nothing more.
    processor.removeView (&b);
    processor.markZoneSelectedByNote();

    // Told by the 40 ms timer, which a loaded machine runs late; then a few more
    // ticks, in which no second notice may come.
    for (const auto start = juce::Time::getMillisecondCounter();
         log.empty() && juce::Time::getMillisecondCounter() - start < 30000;)
        pumpMessages (10);

    // 120 ms spans about three timer periods. A repeated notice would add a second entry and break
    // the comparison of the whole vector.
    pumpMessages (120);
    CHECK (log == std::vector<juce::String> { "A 0 0 note" });

    // The views are locals that the processor knows by pointer, so each is removed before it goes
    // out of scope.
    processor.removeView (&a);
}

TEST_CASE ("Suspension guards nest", "[processor]")
{
    Zorna processor;
    CHECK_FALSE (processor.isSuspended());
    {
        // The guards count: the depth goes 1, 2, 1, 0 as the scopes open and close, and the
        // processor stays suspended while it is above zero.
        Zorna::SuspendProcessingGuard outer (processor);
        CHECK (processor.isSuspended());
        {
            Zorna::SuspendProcessingGuard inner (processor);
            CHECK (processor.getSuspensionDepth() == 2);
        }
        CHECK (processor.isSuspended());   // the outer edit is still running
    }
    CHECK_FALSE (processor.isSuspended());

    processor.setOversample (2);          // suspends inside and resumes again
    CHECK (processor.getSettings().getOversample() == 2);
    CHECK_FALSE (processor.isSuspended());
}

TEST_CASE ("Background work runs at once without an editor", "[processor]")
{
    Zorna processor;
    // A non-null marker that is never dereferenced. Had it started as null, the check below would
    // pass even if the work had not run.
    juce::ThreadWithProgressWindow* seen = reinterpret_cast<juce::ThreadWithProgressWindow*> (1);
    auto result = juce::Result::ok();
    processor.runInBackground ("Loading Program", [&] (juce::ThreadWithProgressWindow* w)
    {
        seen = w;
        return juce::Result::fail ("No valid program.xml file found in program");
    },
    [&result] (juce::Result r) { result = r; });   // called before the call returns
    CHECK (seen == nullptr);
    CHECK (result.getErrorMessage() == "No valid program.xml file found in program");

    // From a thread that is not the message thread the work runs on that thread too.
    std::thread::id ranOn, doneOn;
    // A default thread id matches no running thread, so the comparisons fail if either callback
    // was not called. The main thread goes straight to join, which keeps the assertions of the two
    // threads from overlapping; Catch2 does not support concurrent ones.
    std::thread worker ([&]
    {
        processor.runInBackground ("Saving Bank", [&] (juce::ThreadWithProgressWindow*)
        {
            ranOn = std::this_thread::get_id();
            return juce::Result::ok();
        },
        [&doneOn] (juce::Result) { doneOn = std::this_thread::get_id(); });
        CHECK (ranOn == std::this_thread::get_id());
        CHECK (doneOn == std::this_thread::get_id());
    });
    worker.join();
}

TEST_CASE ("Undo, redo and repeat follow the history", "[processor][undo]")
{
    Zorna processor;
    auto& undo = processor.getUndoManager();
    int counter = 0;

    CHECK_FALSE (processor.canUndo());
    processor.undoLastAction();   // nothing to undo: nothing happens
    CHECK_FALSE (processor.canRepeatLastAction());

    // Catch2 runs the case from the top for each section, so each one starts with a fresh
    // processor, this one edit in the history and the counter at 1.
    undo.beginNewTransaction ("fade in");
    undo.perform (new CountingAction (processor, counter, true), "fade in");
    CHECK (counter == 1);
    CHECK (processor.getUndoDescription() == "fade in");

    SECTION ("repeat runs a copy in a new transaction of the same name")
    {
        REQUIRE (processor.canRepeatLastAction());
        processor.repeatLastAction();
        CHECK (counter == 2);
        CHECK (processor.getUndoDescription() == "fade in");
        // The counter falls from 2 to 1 and not to 0, which shows that the repeat had a
        // transaction of its own.
        processor.undoLastAction();
        CHECK (counter == 1);
        CHECK (processor.getRedoDescription() == "fade in");
        processor.redoLastAction();
        CHECK (counter == 2);
    }

    SECTION ("no repeat once a new transaction has begun")
    {
        // Beginning the transaction is enough to end the repeat, although no edit has been
        // performed in it yet.
        undo.beginNewTransaction ("next");
        CHECK_FALSE (processor.canRepeatLastAction());
    }

    SECTION ("no repeat with undo switched off")
    {
        // The edit already made stays in effect, with the counter still at 1, but it can no longer
        // be undone or repeated.
        processor.setUndoEnabled (false);
        processor.repeatLastAction();
        CHECK (counter == 1);
        CHECK_FALSE (processor.canUndo());
    }

    SECTION ("no repeat for an edit that offers none")
    {
        undo.beginNewTransaction ("load program");
        undo.perform (new CountingAction (processor, counter, false), "load program");
        CHECK_FALSE (processor.canRepeatLastAction());
        // Takes back the load alone: it becomes the edit to redo, and the earlier "fade in" is
        // again the one to undo.
        processor.undoLastAction();
        CHECK (processor.getRedoDescription() == "load program");
        CHECK (processor.getUndoDescription() == "fade in");
    }
}

TEST_CASE ("Start-up and shut-down write their log lines in order", "[processor][log]")
{
    auto logFile = getLogFile();
    REQUIRE (logFile.getParentDirectory().isDirectory());
    // Emptied first, so that the searches below find lines from this run alone.
    REQUIRE (logFile.replaceWithText (""));
    const auto settingsFile = logFile.getSiblingFile ("Settings.xml");
    REQUIRE (settingsFile.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<PROPERTIES><VALUE name=\"logging\" val=\"1\"/></PROPERTIES>\n"));
    // Logging has to be on before the processor exists, because lines are expected ahead of the
    // one about loading settings. The settings file written above carries the logging value for
    // the load itself.
    setLoggingEnabled (true);

    {
        // The inner scope destroys the processor before the file is read, so the shut-down lines
        // are part of the text.
        Zorna processor;
        // Asked twice on purpose: the line naming the folder may appear just once, as checked
        // further down.
        processor.getDataDirectory();
        processor.getDataDirectory();
    }
    flushActivityLog();

    const auto text = logFile.loadFileAsString();
    CHECK (text.contains ("\r\n"));
    // With the CR LF pairs taken out, any line feed that remains would be a bare one.
    CHECK_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    const char* expected[] = {
        "Version:  Zorna v1.8.0 build ",
        "Zorna> Plugin: Running under ",
        "Zorna> Plugin: Registering sample formats for import...",
        "Zorna> Plugin: Creating LUA scripting engine...",
        "Zorna> Plugin: Loading settings...",
        "Zorna> Plugin: Initialization complete...",
        "Zorna> Plugin: Saving settings...",
        "Zorna> Plugin: Exiting...",
    };

    int position = 0;
    for (auto* line : expected)
    {
        INFO (line);
        // Each search starts at the last hit, so a line that occurs only earlier in the text
        // counts as missing. A miss gives -1, and jmax then keeps the old position, so the
        // remaining lines are still checked from there.
        const int found = text.indexOf (position, line);
        CHECK (found >= 0);
        position = juce::jmax (position, found);
    }

    // Equal first and last positions rule out a second occurrence, but they would also be equal at
    // -1 if the text were absent. The next check covers that case.
    CHECK (text.indexOf ("as data directory...") == text.lastIndexOf ("as data directory..."));
    CHECK (text.contains ("Zorna> Plugin: Using " + getZornaDataFolder().getFullPathName() + " as data directory..."));
    logFile.deleteFile();
    settingsFile.deleteFile();
}
