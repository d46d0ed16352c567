/*
 * Checks and converts a C function's arguments; a wrong type leaves through Lua's error, so
 * nothing after the check runs.
 */
#include "scripting/binding/Arguments.h"

namespace scripting
{

int toInteger (double value) noexcept
{
    // Only NaN differs from itself.
    if (value != value)
        return 0;

    if (value >= 2147483647.0)
        return 2147483647;

    if (value <= -2147483648.0)
        return -2147483647 - 1;

    return (int) value;
}

int checkInteger (lua_State* L, int index)
{
    return toInteger (luaL_checknumber (L, index));
}

std::optional<std::string> optionalText (lua_State* L, int index)
{
    if (lua_isnoneornil (L, index))
        return std::nullopt;

    size_t length = 0;
    // The length is kept because Lua strings may contain zero bytes.
    const char* text = luaL_checklstring (L, index, &length);
    return std::string (text, length);
}

std::string checkBytes (lua_State* L, int index)
{
    // luaL_checklstring would accept a number too, hence the strict check.
    luaL_checktype (L, index, LUA_TSTRING);
    size_t length = 0;
    const char* bytes = lua_tolstring (L, index, &length);
    return std::string (bytes, length);
}

} // namespace scripting
