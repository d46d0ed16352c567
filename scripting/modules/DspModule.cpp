// dsp: level conversions and linear mapping.

#include "scripting/modules/ScriptModules.h"
#include "scripting/binding/ProtectedCall.h"
#include "tarn/TarnMath.h"

#include <cmath>

namespace scripting::modules
{

namespace
{
    // Written with log10 and a power of ten, so whole decades come out exact
    // (10 gives 20 dB, 20 dB gives 10).
    int lin2db (lua_State* L)
    {
        const double gain = luaL_checknumber (L, 1);
        lua_pushnumber (L, gain == 1.0 ? 0.0 : (gain > 1e-12 ? 20.0 * std::log10 (gain) : -200.0));
        return 1;
    }

    int db2lin (lua_State* L)
    {
        const double level = luaL_checknumber (L, 1);
        lua_pushnumber (L, level == 0.0 ? 1.0 : (level > -200.0 ? std::pow (10.0, level / 20.0) : 0.0));
        return 1;
    }

    int lin2lin (lua_State* L)
    {
        double values[5];

        for (int i = 0; i < 5; ++i)
            values[i] = luaL_checknumber (L, i + 1);

        lua_pushnumber (L, tarn::linToLin (values[0], values[1], values[2], values[3], values[4]));
        return 1;
    }
}

void openDsp (lua_State* L)
{
    const luaL_Reg functions[] = { { "lin2db", guarded<lin2db> },
                                   { "db2lin", guarded<db2lin> },
                                   { "lin2lin", guarded<lin2lin> },
                                   { nullptr, nullptr } };
    addToGlobalTable (L, "dsp", functions);
}

} // namespace scripting::modules
