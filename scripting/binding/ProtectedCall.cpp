/*
 * Runs C++ work under two nested protected calls: runProtected enters protectedEntry through
 * lua_cpcall, which runs protectedWorker through lua_pcall. The outcome travels back in the
 * caller's ProtectedWork, handed through Lua as a light userdata. The other functions turn error
 * values into text, add tracebacks and convert strings, and they need a protected caller wherever
 * they can raise.
 */
#include "scripting/binding/ProtectedCall.h"

namespace scripting
{

namespace
{
    // Runs the work; a std::exception becomes a Lua error with its text.
    int protectedWorker (lua_State* L)
    {
        auto* context = static_cast<detail::ProtectedWork*> (lua_touserdata (L, 1));
        // Removes the context pointer, so the work starts on an empty stack.
        lua_settop (L, 0);
        std::string message;

        try
        {
            context->invoke (context->work, L);
            return 0;
        }
        catch (const std::exception& e)
        {
            message = e.what();
        }

        // Raised after the catch block, when the C++ exception is already gone; lua_error itself
        // leaves by throwing.
        lua_pushlstring (L, message.data(), message.size());
        return lua_error (L);
    }

    // The outer call: runs the worker and describes its error while still protected,
    // since describing may run a script's __tostring.
    int protectedEntry (lua_State* L)
    {
        auto* context = static_cast<detail::ProtectedWork*> (lua_touserdata (L, 1));
        lua_pushcfunction (L, protectedWorker);
        lua_pushlightuserdata (L, context);

        if (lua_pcall (L, 1, 0, 0) != 0)
        {
            context->failed = true;
            context->error = describeErrorValue (L, -1);
        }

        return 0;
    }
}

juce::Result detail::runProtected (lua_State* L, ProtectedWork& context)
{
    if (L == nullptr)
        return juce::Result::fail ("No lua state available !");

    const int top = lua_gettop (L);

    // lua_cpcall pushes the function and its argument under protection, so even running out of
    // memory there comes back as a status.
    if (lua_cpcall (L, protectedEntry, &context) != 0)
    {
        // Describing the error failed as well (no memory, or a failing __tostring).
        context.failed = true;

        // A description already stored wins. Only a real string is read, since converting another
        // value could raise an error outside protection.
        if (context.error.isEmpty() && lua_type (L, -1) == LUA_TSTRING)
            context.error = toJuceString (L, -1);
    }

    lua_settop (L, top);

    if (! context.failed)
        return juce::Result::ok();

    return juce::Result::fail (context.error.isNotEmpty() ? context.error : juce::String ("(empty error message)"));
}

void detail::raiseWithPosition (lua_State* L, const std::string& text)
{
    // Level 1 is the function that called the running C function.
    luaL_where (L, 1);
    lua_pushlstring (L, text.data(), text.size());
    lua_concat (L, 2);
    lua_error (L);
    std::terminate();   // lua_error never returns
}

juce::String describeErrorValue (lua_State* L, int index)
{
    // Makes a relative index absolute, because the pushes below would shift it: -1 with three
    // values becomes 3. Pseudo-indices stay as they are.
    index = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop (L) + index + 1 : index;
    const int type = lua_type (L, index);

    if (type == LUA_TSTRING || type == LUA_TNUMBER)
    {
        lua_pushvalue (L, index);   // a number converts in place: convert a copy
        auto text = toJuceString (L, -1);
        lua_pop (L, 1);
        return text;
    }

    if (luaL_callmeta (L, index, "__tostring"))
    {
        if (lua_type (L, -1) == LUA_TSTRING)
        {
            auto text = toJuceString (L, -1);
            lua_pop (L, 1);
            return text;
        }

        lua_pop (L, 1);
    }

    return "(error object is a " + juce::String (lua_typename (L, type)) + " value)";
}

int tracebackHandler (lua_State* L)
{
    if (! lua_isstring (L, 1))
        return 1;

    lua_getglobal (L, "debug");

    if (! lua_istable (L, -1))
    {
        lua_pop (L, 1);
        return 1;
    }

    lua_getfield (L, -1, "traceback");

    if (! lua_isfunction (L, -1))
    {
        lua_pop (L, 2);
        return 1;
    }

    lua_pushvalue (L, 1);
    lua_pushinteger (L, 2);
    lua_call (L, 2, 1);
    return 1;
}

void callWithTraceback (lua_State* L, int numArguments, int numResults)
{
    // The slot of the function to call: with 5 values and 2 arguments it is 3. The handler goes in
    // there and moves the function to 4, so results or the error land from 4 up, and removing the
    // handler shifts them down to 3.
    const int base = lua_gettop (L) - numArguments;
    lua_pushcfunction (L, tracebackHandler);
    lua_insert (L, base);
    const int status = lua_pcall (L, numArguments, numResults, base);
    lua_remove (L, base);

    if (status != 0)
        lua_error (L);
}

juce::String toJuceString (lua_State* L, int index)
{
    size_t length = 0;

    // lua_tolstring turns a number into a string in its stack slot, and gives null for other
    // non-strings, which end as an empty text.
    if (const char* text = lua_tolstring (L, index, &length))
        return juce::String::fromUTF8 (text, (int) juce::jmin (length, (size_t) std::numeric_limits<int>::max()));

    return {};
}

void pushString (lua_State* L, const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    lua_pushlstring (L, bytes, std::strlen (bytes));
}

} // namespace scripting
