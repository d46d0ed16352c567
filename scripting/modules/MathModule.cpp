// Additions to Lua's math table: rounding to even, truncation and clamping.

#include "scripting/modules/ScriptModules.h"
#include "scripting/binding/ProtectedCall.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace scripting::modules
{

namespace
{
    // Adding 1.5 * 2^52 leaves the integer part, rounded to even, in the low
    // bits of the sum; the low 32 of them are the result as a signed integer.
    int round (lua_State* L)
    {
        const double sum = luaL_checknumber (L, 1) + 6755399441055744.0;
        std::uint64_t bits = 0;
        std::memcpy (&bits, &sum, sizeof (bits));
        lua_pushnumber (L, (lua_Number) (std::int32_t) (std::uint32_t) bits);
        return 1;
    }

    // Truncated toward zero, held in the 32-bit range (NaN gives 0): converting a
    // value out of range is undefined in C++.
    int trunc (lua_State* L)
    {
        const double x = luaL_checknumber (L, 1);
        std::int32_t result = 0;

        if (x >= 2147483647.0)
            result = 2147483647;
        else if (x <= -2147483648.0)
            result = (std::int32_t) -2147483648LL;
        else if (x == x)
            result = (std::int32_t) x;

        lua_pushnumber (L, (lua_Number) result);
        return 1;
    }

    int limit (lua_State* L)
    {
        const double lo = luaL_checknumber (L, 1);
        const double hi = luaL_checknumber (L, 2);
        const double x = luaL_checknumber (L, 3);
        lua_pushnumber (L, lo > x ? lo : (hi < x ? hi : x));
        return 1;
    }
}

void openMath (lua_State* L)
{
    const luaL_Reg functions[] = { { "round", guarded<round> },
                                   { "trunc", guarded<trunc> },
                                   { "limit", guarded<limit> },
                                   { nullptr, nullptr } };
    addToGlobalTable (L, "math", functions);
}

} // namespace scripting::modules
