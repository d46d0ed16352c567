// Additions to Lua's io table: existence and the parts of a path. Both "/" and
// "\" separate folders, so paths written on Windows (in program files and in
// scripts) split the same way as Linux paths.

#include "scripting/modules/ScriptModules.h"
#include "scripting/binding/ProtectedCall.h"

#include <juce_core/juce_core.h>

#include <string>

namespace scripting::modules
{

namespace
{
    // The path argument: a text or a number; nil (or nothing) counts as an empty path.
    std::string pathArgument (lua_State* L)
    {
        if (lua_isnoneornil (L, 1))
            return {};

        size_t length = 0;
        const char* text = luaL_checklstring (L, 1, &length);
        return std::string (text, length);
    }

    size_t lastSeparator (const std::string& path)
    {
        return path.find_last_of ("/\\");
    }

    int pushText (lua_State* L, const std::string& text)
    {
        lua_pushlstring (L, text.data(), text.size());
        return 1;
    }

    int exists (lua_State* L)
    {
        const auto path = pathArgument (L);
        bool found = false;

        if (! path.empty())
            found = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.data(), (int) path.size())).exists();

        lua_pushboolean (L, found ? 1 : 0);
        return 1;
    }

    int dirname (lua_State* L)
    {
        const auto path = pathArgument (L);
        const auto separator = lastSeparator (path);

        if (separator == std::string::npos)
            return pushText (L, path);

        // A path whose only separator is its first character: the root itself.
        return pushText (L, separator == 0 ? path.substr (0, 1) : path.substr (0, separator));
    }

    int basename (lua_State* L)
    {
        const auto path = pathArgument (L);
        const auto separator = lastSeparator (path);
        return pushText (L, separator == std::string::npos ? path : path.substr (separator + 1));
    }

    int fileext (lua_State* L)
    {
        const auto path = pathArgument (L);
        const auto separator = lastSeparator (path);
        const auto dot = path.find_last_of ('.');

        if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
            return pushText (L, {});

        return pushText (L, path.substr (dot + 1));
    }

    int filenoext (lua_State* L)
    {
        const auto path = pathArgument (L);
        const auto separator = lastSeparator (path);
        const size_t start = separator == std::string::npos ? 0 : separator + 1;
        const auto dot = path.find_last_of ('.');

        // A name whose last dot is its first character (".cfg") has no extension.
        if (dot != std::string::npos && dot > start)
            return pushText (L, path.substr (start, dot - start));

        return pushText (L, path.substr (start));
    }
}

void openPath (lua_State* L)
{
    const luaL_Reg functions[] = { { "exists", guarded<exists> },
                                   { "dirname", guarded<dirname> },
                                   { "basename", guarded<basename> },
                                   { "fileext", guarded<fileext> },
                                   { "filenoext", guarded<filenoext> },
                                   { nullptr, nullptr } };
    addToGlobalTable (L, "io", functions);
}

} // namespace scripting::modules
