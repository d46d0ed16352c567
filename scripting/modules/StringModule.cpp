// Additions to Lua's string table (and so to the methods of texts): splitting at a
// character and plain replacement.

#include "scripting/modules/ScriptModules.h"
#include "scripting/binding/ProtectedCall.h"

#include <cstring>
#include <string>

namespace scripting::modules
{

namespace
{
    // Only the first character of the separator counts; the piece after the last
    // separator is always there, empty or not.
    int split (lua_State* L)
    {
        size_t length = 0, separatorLength = 0;
        const char* text = luaL_checklstring (L, 1, &length);
        const char* separator = luaL_checklstring (L, 2, &separatorLength);
        luaL_argcheck (L, separatorLength > 0, 2, "the separator must not be empty");

        lua_newtable (L);
        int count = 0;
        size_t start = 0;

        for (;;)
        {
            const auto* found = static_cast<const char*> (std::memchr (text + start, separator[0], length - start));
            const size_t end = found != nullptr ? (size_t) (found - text) : length;
            lua_pushlstring (L, text + start, end - start);
            lua_rawseti (L, -2, ++count);

            if (found == nullptr)
                break;

            start = end + 1;
        }

        return 1;
    }

    // Plain byte comparison, left to right, without overlaps.
    int replace (lua_State* L)
    {
        size_t length = 0, searchLength = 0, replacementLength = 0;
        const char* text = luaL_checklstring (L, 1, &length);
        const char* search = luaL_checklstring (L, 2, &searchLength);
        const char* replacement = luaL_checklstring (L, 3, &replacementLength);
        luaL_argcheck (L, searchLength > 0, 2, "the search text must not be empty");

        const std::string source (text, length), pattern (search, searchLength);
        std::string result;
        lua_Integer count = 0;
        size_t position = 0;

        for (auto found = source.find (pattern); found != std::string::npos; found = source.find (pattern, position))
        {
            result.append (source, position, found - position).append (replacement, replacementLength);
            position = found + searchLength;
            ++count;
        }

        result.append (source, position, std::string::npos);
        lua_pushlstring (L, result.data(), result.size());
        lua_pushinteger (L, count);
        return 2;
    }
}

void openString (lua_State* L)
{
    const luaL_Reg functions[] = { { "split", guarded<split> },
                                   { "replace", guarded<replace> },
                                   { nullptr, nullptr } };
    addToGlobalTable (L, "string", functions);
}

} // namespace scripting::modules
