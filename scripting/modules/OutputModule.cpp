// rprint (a table printer for debugging, to the standard output) and logger.log
// (a line in the activity log).

#include "scripting/modules/ScriptModules.h"
#include "scripting/binding/ProtectedCall.h"
#include "engine/log/ActivityLog.h"

#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>
#include <string>

namespace scripting::modules
{

namespace
{
    // Deeper levels only come from a script passing one: they would only indent.
    constexpr double maximumLevel = 1000.0;

    void printLine (const std::string& line)
    {
        std::fwrite (line.data(), 1, line.size(), stdout);
        std::fflush (stdout);
    }

    // The global tostring of the value at index, called by name so a script may replace it.
    std::string globalToString (lua_State* L, int index)
    {
        if (index < 0)
            index = lua_gettop (L) + index + 1;

        lua_getglobal (L, "tostring");
        lua_pushvalue (L, index);
        lua_call (L, 1, 1);
        size_t length = 0;
        const char* text = lua_tolstring (L, -1, &length);

        if (text == nullptr)
            luaL_error (L, "'tostring' must return a string to 'rprint'");

        std::string result (text, length);
        lua_pop (L, 1);
        return result;
    }

    std::string keyText (lua_State* L, int index)
    {
        switch (lua_type (L, index))
        {
            case LUA_TNUMBER:
            {
                std::ostringstream stream;
                stream.imbue (std::locale::classic());
                stream << lua_tonumber (L, index);
                return "[" + stream.str() + "]";
            }

            case LUA_TSTRING:
            {
                size_t length = 0;
                const char* text = lua_tolstring (L, index, &length);
                return std::string (text, length);
            }

            default:
                return "[custom]";
        }
    }

    int rprint (lua_State* L)
    {
        int level = 0;

        if (lua_gettop (L) == 2)
        {
            const double requested = std::trunc (luaL_checknumber (L, 2));
            level = requested > 0.0 ? (int) std::fmin (requested, maximumLevel) : 0;
        }

        const std::string prefix ((size_t) level * 2, ' ');

        if (! lua_istable (L, 1))
        {
            printLine (globalToString (L, 1) + "\n");
            return 0;
        }

        lua_settop (L, 1);
        lua_pushnil (L);

        while (lua_next (L, 1) != 0)
        {
            // keyText must not convert a number key in place: it works on the value only.
            const std::string key = keyText (L, -2);

            if (lua_istable (L, -1))
            {
                printLine (prefix + key + ": {\n");
                lua_getglobal (L, "rprint");
                lua_pushvalue (L, -2);
                lua_pushnumber (L, level + 1);
                lua_call (L, 2, 0);
                printLine (prefix + "}\n");
            }
            else
            {
                printLine (prefix + key + ": " + globalToString (L, -1) + "\n");
            }

            lua_pop (L, 1);
        }

        return 0;
    }

    int logText (lua_State* L)
    {
        if (lua_isnoneornil (L, 1))
            return 0;

        const auto text = toJuceString (L, (luaL_checkstring (L, 1), 1));

        if (isLoggingEnabled())
            writeLogLine ("Zorna> " + text);

        return 0;
    }
}

void openOutput (lua_State* L)
{
    lua_pushcfunction (L, guarded<rprint>);
    lua_setglobal (L, "rprint");

    const luaL_Reg logger[] = { { "log", guarded<logText> }, { nullptr, nullptr } };
    addToGlobalTable (L, "logger", logger);
}

} // namespace scripting::modules
