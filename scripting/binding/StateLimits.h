#pragma once

/*  The limits of one Lua state, so that a script cannot take the host down with
    it: how much memory the state's allocator may hand out, and when a running
    script has to stop. The state's allocator data points here. Unlike the
    registry, no script can reach or replace it, so it is also where the state
    finds its owner (the engine).

    Stopping works through a count hook on every thread of the state: every
    hookInterval instructions it asks whether the call must end (its deadline
    has passed, its caller cancelled it, or everything is stopping for good) and
    then raises an error at the script's position. From then on the hook fires
    at every instruction, so a script that catches the error (pcall) meets it
    again at once. A call that stays inside one C function (a long file read)
    is stopped when it is back in Lua code.

    The memory count and the bounds of the current call belong to the thread
    that holds the engine lock; stopForGood may come from any thread.
*/

#include "scripting/binding/LuaHeaders.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace scripting
{

class StateLimits
{
public:
    /** What one state may allocate unless setMemoryLimit says otherwise. */
    static constexpr size_t defaultMemoryLimit = (size_t) 512 * 1024 * 1024;

    /** Instructions between two looks at the stop conditions: cheap enough to
        leave on for every call, short enough to stop within microseconds. */
    static constexpr int hookInterval = 10000;

    explicit StateLimits (void* owner) noexcept : owner (owner) {}

    /** A new state that allocates through these limits and runs their hook;
        nullptr without memory. The panic handler is the caller's to set. */
    lua_State* createState();

    /** The limits of a state made by createState, else nullptr. */
    static StateLimits* of (lua_State*) noexcept;

    /** What createState was given. */
    void* getOwner() const noexcept                     { return owner; }

    //==============================================================================
    void setMemoryLimit (size_t bytes) noexcept         { limit = bytes; }
    size_t getMemoryLimit() const noexcept              { return limit; }
    size_t getMemoryInUse() const noexcept              { return inUse; }

    //==============================================================================
    /** What ends a call besides stopForGood. */
    struct Bounds
    {
        double seconds = 0.0;                  // running time allowed; 0 is no limit
        std::function<bool()> cancelled;       // polled by the hook; true stops the call
    };

    /** Closes a state made by createState; the finalisers it runs have the bounds. */
    void closeState (lua_State*, Bounds);

    /** The bounds of every call into the state while it lives (the previous ones
        come back after). It also notes whether an allocation was refused, and
        collects the garbage of a call that ran out of memory when it ends.
    */
    class Scope
    {
    public:
        Scope (lua_State*, Bounds);
        ~Scope();

        /** The error text of a failed call, with the script named when the call
            ran out of memory (Lua itself only says "not enough memory"). */
        juce::String explain (const juce::String& error, const juce::String& scriptName) const;

        /** True once a call within this scope was stopped because its time was up. */
        bool ranOutOfTime() const noexcept;

    private:
        lua_State* state;
        StateLimits* limits;
        Bounds previous;
        double previousDeadline;
        bool previousRefused, previousTimedOut;

        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

    /** Stops the running call and every later one, for good (the owner is going). */
    void stopForGood() noexcept                         { stopped.store (true); }
    bool isStoppedForGood() const noexcept              { return stopped.load(); }

private:
    static void* allocate (void* ud, void* block, size_t oldSize, size_t newSize) noexcept;
    static void hook (lua_State*, lua_Debug*);

    enum class Stop { none, forGood, cancelled, timeUp };

    /** Why the current call must end, if it must. */
    Stop whyStop() const;
    juce::String describe (Stop) const;

    void* owner;
    size_t limit = defaultMemoryLimit, inUse = 0;
    bool refused = false, timedOut = false;
    std::atomic<bool> stopped { false };

    Bounds bounds;
    double deadline = 0.0;    // Time::getMillisecondCounterHiRes; 0 is none

    JUCE_DECLARE_NON_COPYABLE (StateLimits)
};

} // namespace scripting
