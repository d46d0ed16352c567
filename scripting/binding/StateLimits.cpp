/*
 * Meters the memory of a Lua state through its allocator and interrupts long calls through a count
 * hook. createState passes this object as the allocator's user data, which is how it is found
 * again from a lua_State, also inside the hook. A Scope sets bounds and a deadline for the calls
 * made while it lives, the hook checks them, and the flags refused and timedOut carry the outcome
 * back to explain and ranOutOfTime. Ask those two before the Scope ends, as its destructor
 * restores the previous flags.
 */
#include "scripting/binding/StateLimits.h"
#include "scripting/binding/ProtectedCall.h"

#include <cmath>
#include <cstdlib>

namespace scripting
{

namespace
{
    // Room above the limit once it has been reached, so that the error can still
    // be raised, described and cleaned up after.
    constexpr size_t reserveAfterRefusal = (size_t) 1024 * 1024;

    // 2.0 gives "2"; 2.5 is first written as "2.500" and trimmed to "2.5".
    juce::String describeSeconds (double seconds)
    {
        if (std::floor (seconds) == seconds)
            return juce::String ((juce::int64) seconds);

        return juce::String (seconds, 3).trimCharactersAtEnd ("0");
    }
}

lua_State* StateLimits::createState()
{
    // Reset before lua_newstate, which already allocates through allocate.
    inUse = 0;
    refused = false;
    auto* L = lua_newstate (allocate, this);

    if (L != nullptr)
        lua_sethook (L, hook, LUA_MASKCOUNT, hookInterval);

    return L;
}

void StateLimits::closeState (lua_State* L, Bounds closingBounds)
{
    const auto saved = std::exchange (bounds, std::move (closingBounds));
    // Worked out after the exchange, so it follows the closing bounds: 5 s gives now plus 5000 ms.
    const auto savedDeadline = std::exchange (deadline, bounds.seconds > 0.0 ? juce::Time::getMillisecondCounterHiRes() + bounds.seconds * 1000.0 : 0.0);
    lua_close (L);
    bounds = saved;
    deadline = savedDeadline;
}

StateLimits* StateLimits::of (lua_State* L) noexcept
{
    void* ud = nullptr;

    // Another allocator means a state made elsewhere, whose user data is not a StateLimits.
    if (L == nullptr || lua_getallocf (L, &ud) != allocate)
        return nullptr;

    return static_cast<StateLimits*> (ud);
}

// Lua 5.1's allocator contract: newSize 0 frees; oldSize is 0 for a new block;
// a block that shrinks must not fail.
void* StateLimits::allocate (void* ud, void* block, size_t oldSize, size_t newSize) noexcept
{
    auto& self = *static_cast<StateLimits*> (ud);
    const size_t old = block != nullptr ? oldSize : 0;

    if (newSize == 0)
    {
        std::free (block);
        self.inUse -= juce::jmin (old, self.inUse);
        return nullptr;
    }

    if (newSize > old)
    {
        // With a limit of 512 MB, growth past it is refused once, and from then on 513 MB is
        // allowed. The next line avoids an unsigned wrap when the limit was lowered below what is
        // in use.
        const size_t allowed = self.limit + (self.refused ? reserveAfterRefusal : 0);
        const size_t free = allowed > self.inUse ? allowed - self.inUse : 0;

        if (newSize - old > free)
        {
            self.refused = true;
            return nullptr;
        }
    }

    auto* result = std::realloc (block, newSize);

    // When realloc fails the old block still exists, so the count stays as it was.
    if (result != nullptr)
        self.inUse = self.inUse - juce::jmin (old, self.inUse) + newSize;

    return result;
}

void StateLimits::hook (lua_State* L, lua_Debug*)
{
    auto* self = of (L);

    if (self == nullptr)
        return;

    const auto stop = self->whyStop();

    if (stop == Stop::none)
    {
        // A thread made while a call was being stopped inherited the fast pace.
        if (lua_gethookcount (L) != hookInterval)
            lua_sethook (L, hook, LUA_MASKCOUNT, hookInterval);

        return;
    }

    if (stop == Stop::timeUp)
        self->timedOut = true;

    // Must precede lua_error, which does not return. The fast pace applies to this thread; other
    // threads keep their own hook.
    lua_sethook (L, hook, LUA_MASKCOUNT, 1);
    luaL_where (L, 0);   // inside a hook, level 0 is the script's running function
    pushString (L, self->describe (stop));
    lua_concat (L, 2);
    lua_error (L);
}

StateLimits::Stop StateLimits::whyStop() const
{
    // The order decides which reason is reported when several hold at once.
    if (stopped.load())
        return Stop::forGood;

    if (bounds.cancelled != nullptr && bounds.cancelled())
        return Stop::cancelled;

    if (deadline > 0.0 && juce::Time::getMillisecondCounterHiRes() > deadline)
        return Stop::timeUp;

    return Stop::none;
}

juce::String StateLimits::describe (Stop stop) const
{
    switch (stop)
    {
        case Stop::forGood:   return "the script was stopped: the plug-in is closing";
        case Stop::cancelled: return "the script was cancelled";
        case Stop::timeUp:    return "the script was stopped after running for " + describeSeconds (bounds.seconds) + " s";
        case Stop::none:      break;
    }

    return {};
}

//==============================================================================
StateLimits::Scope::Scope (lua_State* L, Bounds b)
    : state (L), limits (of (L))
{
    if (limits == nullptr)
        return;

    // Scopes nest: the outer deadline is kept as a point in time, so the outer call's time runs on
    // during the inner one.
    previous = std::exchange (limits->bounds, std::move (b));
    previousDeadline = limits->deadline;
    previousRefused = std::exchange (limits->refused, false);
    previousTimedOut = std::exchange (limits->timedOut, false);

    const auto& now = limits->bounds;
    limits->deadline = now.seconds > 0.0 ? juce::Time::getMillisecondCounterHiRes() + now.seconds * 1000.0 : 0.0;
}

StateLimits::Scope::~Scope()
{
    if (limits == nullptr)
        return;

    // What a call that ran out of memory left behind goes now, not at some later
    // allocation that would fail for it.
    if (limits->refused)
    {
        // Runs while refused is still set, so the collection can use the reserve. An exception
        // leaving a destructor would end the process.
        try
        {
            callProtected (state, [] (lua_State* L) { lua_gc (L, LUA_GCCOLLECT, 0); });
        }
        catch (const std::exception&) {}
    }

    limits->bounds = std::move (previous);
    limits->deadline = previousDeadline;
    limits->refused = previousRefused;
    limits->timedOut = previousTimedOut;
    // Undoes the pace of one instruction that a stopped call leaves on this thread.
    lua_sethook (state, hook, LUA_MASKCOUNT, hookInterval);
}

bool StateLimits::Scope::ranOutOfTime() const noexcept
{
    return limits != nullptr && limits->timedOut;
}

juce::String StateLimits::Scope::explain (const juce::String& error, const juce::String& scriptName) const
{
    // Both tests are needed: a script may catch a refusal and then fail for another reason.
    if (limits == nullptr || ! limits->refused || ! error.startsWith ("not enough memory"))
        return error;

    const auto megabytes = juce::String ((juce::int64) (limits->limit / (1024 * 1024)));
    return "not enough memory: " + scriptName + " went past the " + megabytes + " MB a script may use";
}

} // namespace scripting
