#pragma once

/*  Every entry from C++ into a Lua state goes through callProtected: an error
    raised by the state, by a script or by our own C++ code (a std::exception)
    then comes back as a failed juce::Result instead of unwinding through the
    host, and the state stays usable. The panic handler of a state is only the
    last resort for the few calls that cannot be made protected.

    C functions that scripts call are registered through guarded<>, which turns
    a std::exception into a Lua error with its text: Lua's own error handling
    would otherwise swallow it and report nothing.
*/

#include "scripting/binding/LuaHeaders.h"

#include <juce_core/juce_core.h>

#include <exception>
#include <string>
#include <type_traits>

namespace scripting
{

namespace detail
{
    struct ProtectedWork
    {
        void* work = nullptr;
        void (*invoke) (void*, lua_State*) = nullptr;
        bool failed = false;
        juce::String error;
    };

    juce::Result runProtected (lua_State*, ProtectedWork&);

    /** Raises a Lua error with the text, prefixed by the calling script's position. */
    [[noreturn]] void raiseWithPosition (lua_State*, const std::string& text);
}

/** Runs work (a callable taking the lua_State*) inside a protected call and
    restores the stack afterwards. Fails with the error's text, which
    describeErrorValue gives for values that are not texts.
*/
template <typename Work>
juce::Result callProtected (lua_State* L, Work&& work)
{
    using WorkType = std::remove_reference_t<Work>;
    detail::ProtectedWork context;
    context.work = const_cast<void*> (static_cast<const void*> (&work));
    context.invoke = [] (void* w, lua_State* state) { (*static_cast<WorkType*> (w)) (state); };
    return detail::runProtected (L, context);
}

/** The text of the error value at index: a text or a number as it is, what a
    __tostring metamethod gives, else "(error object is a <type> value)".
    Call it under protection: the metamethod is script code.
*/
juce::String describeErrorValue (lua_State*, int index);

/** The message handler of calls into script code: appends debug.traceback to
    a text message (from level 2, leaving the handler out); other values, or a
    state without debug.traceback, pass unchanged.
*/
int tracebackHandler (lua_State*);

/** Like lua_call, with tracebackHandler as the message handler: an error is
    raised again in the caller with the message and its traceback.
*/
void callWithTraceback (lua_State*, int numArguments, int numResults);

/** A Lua text as a juce::String, decoded as UTF-8 (bytes and length as they are). */
juce::String toJuceString (lua_State*, int index);

/** Pushes a juce::String as UTF-8 bytes. */
void pushString (lua_State*, const juce::String&);

/** A C function for Lua whose std::exceptions become Lua errors. */
template <lua_CFunction function>
int guarded (lua_State* L)
{
    std::string message;

    try
    {
        return function (L);
    }
    catch (const std::exception& e)
    {
        message = e.what();
    }

    detail::raiseWithPosition (L, message);
}

} // namespace scripting
