/*
    The built-in self-check: parameter 33333 starts it once per process. It runs
    on a thread of its own, never the caller's (which may be the audio thread),
    and the processor that started it waits for it before it goes. The cases
    build their own records and share nothing with the processor; only the
    check script runs in the processor's script engine, under the engine's lock.
*/

#include "processor/Zorna.h"
#include "engine/log/ActivityLog.h"
#include "selfcheck/CheckScript.h"
#include "selfcheck/SelfCheckRegistry.h"
#include "selfcheck/framework/CheckSession.h"

#include <atomic>
#include <iostream>
#include <limits>

namespace
{
    // The suite runs at most once per process, whichever instance asks.
    std::atomic<bool> selfCheckStarted { false };

    void logCheck (const juce::String& text)
    {
        logLine ("UnitTesting: " + text);
    }

    juce::String describeResult (const selfcheck::CheckSession::CaseResult& result)
    {
        const juce::String name = "Case \"" + juce::String::fromUTF8 (result.checkCase->name) + "\" ";

        if (result.passed)
            return name + "passed...";

        return name + "failed: " + juce::String::fromUTF8 (result.failure.c_str()) + "...";
    }

    class SelfCheckThread : public juce::Thread
    {
    public:
        explicit SelfCheckThread (Zorna& p) : juce::Thread ("Zorna self-check"), processor (p) {}

        // The run never checks for an exit request: let it finish.
        ~SelfCheckThread() override     { stopThread (-1); }

        void run() override             { processor.runUnitTesting(); }

    private:
        Zorna& processor;
    };
}

//==============================================================================
juce::File selfcheck::getCheckScriptFile()
{
    return getZornaDataFolder().getChildFile ("Scripts").getChildFile ("test.lua");
}

void Zorna::startUnitTesting()
{
    if (selfCheckStarted.exchange (true))
    {
        logCheck ("Testing already ran in this process...");
        return;
    }

    selfCheckThread = std::make_unique<SelfCheckThread> (*this);
    selfCheckThread->startThread();
}

void Zorna::waitForUnitTesting()
{
    if (selfCheckThread != nullptr)
        selfCheckThread->waitForThreadToExit (-1);
}

void Zorna::runUnitTesting()
{
    logCheck ("Started testing...\n");

    selfcheck::CheckSession session (std::cout);
    int failures = 0;

    try
    {
        failures = session.run (getSelfCheckCases(), [] (const selfcheck::CheckSession::CaseResult& result)
        {
            logCheck (describeResult (result));
        });
    }
    catch (...)
    {
        failures = std::numeric_limits<int>::max();
    }

    logCheck (juce::String ("Finished testing with ") + (failures != 0 ? "errors" : "no errors") + "...");

    const auto script = selfcheck::getCheckScriptFile();

    if (! script.existsAsFile())
        return;

    logCheck ("Started testing LUA...");
    const auto error = scriptEngine.execute (script);
    logCheck ("Finished testing LUA with " + (error.isEmpty() ? juce::String ("no errors") : error) + "...");
}
