#pragma once

/*  The owner of one Lua 5.1 state. Every operation that creates, initialises,
    runs or closes the state takes the engine lock (re-entrant), so one thread at
    a time is inside the state: format registration on the thread that builds the
    processor, imports on the thread of their progress window (else the caller's), wildcard
    queries on the message thread, the check
    script on the thread that starts the self-check.

    Every call into the state is protected (callProtected): script errors, errors
    raised by the state itself and std::exceptions of our own code come back as
    text and leave the state usable. The panic handler, which throws ScriptError,
    is only the last resort.

    Every call also runs within bounds (StateLimits): the state allocates at
    most Limits::memoryBytes, and a call that nobody can cancel by hand (format
    scripts at start-up, queries, closing) is stopped after
    Limits::unattendedSeconds with a script error. stopScriptsForGood, from any
    thread, stops whatever runs now and everything after.
*/

#include "scripting/binding/LuaHeaders.h"
#include "scripting/binding/StateLimits.h"

#include <juce_core/juce_core.h>

class ScriptEngine
{
public:
    /** Creates the state (not initialised yet). Without memory the state stays none. */
    ScriptEngine();
    virtual ~ScriptEngine();

    /** Initialises the state once: libraries, bit and struct, the script toolkit,
        then the subclass's bindings. Does nothing when already initialised; a
        failure is logged and leaves the engine uninitialised.
    */
    void initialise();
    bool isInitialised() const;

    /** Runs a script file in the shared global environment. Returns "" on success,
        else the error text: "cannot open " + path (with ": not a regular file"
        for a pipe, which is never opened), the loader's message, or the run-time message followed by its
        stack traceback. The bounds say when the run is stopped; by default
        only stopScriptsForGood stops it. When stoppedForTime is given, it tells
        whether the run was stopped because the bounds' time was up.
    */
    juce::String execute (const juce::File& script, const scripting::StateLimits::Bounds& = {},
                          bool* stoppedForTime = nullptr);

    /** Closes the state (running pending finalisers). */
    void close();

    /** Closes the state and creates a fresh one, which needs initialise again. */
    void reset();

    /** Sets package.path to the patterns joined with ";". */
    void setPackagePath (const juce::StringArray& patterns);

    /** The engine that owns the state, or nullptr. */
    static ScriptEngine* getEngine (lua_State*);

    /** How long unattended calls may run, and how much memory a state may take.
        Tests lower them; a new memory limit holds from the next allocation. */
    struct Limits
    {
        double unattendedSeconds = 10.0;                                  // format scripts at start-up, queries, closing
        double unattendedImportSeconds = 120.0;                           // an import without a window to cancel it
        size_t memoryBytes = scripting::StateLimits::defaultMemoryLimit;
    };

    void setLimits (const Limits&);
    Limits getLimits() const;

    /** Stops the running script, and every later call, for good: for an owner that
        is going while another thread may still run a script. Any thread. */
    void stopScriptsForGood() noexcept;

protected:
    /** Called while initialising, after the standard libraries. */
    virtual void initialiseLibraries() {}

    /** Called last while initialising. */
    virtual void initialiseBindings() {}

    /** Called by close while the state is still open: let go of references into it. */
    virtual void stateClosing() {}

    /** The state; use it under the lock and inside callProtected. */
    lua_State* getState() const noexcept   { return state; }
    const juce::CriticalSection& getLock() const noexcept   { return lock; }

    /** The bounds of calls that nobody can cancel by hand. */
    scripting::StateLimits::Bounds unattendedBounds() const;

private:
    void createState();
    void initialiseState (lua_State*);

    bool initialised = false;
    Limits settings;
    scripting::StateLimits limits { this };
    lua_State* state = nullptr;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (ScriptEngine)
};
