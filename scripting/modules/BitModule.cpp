// bit: bit operations on 32-bit integers with LuaBitOp's interface and results.
// Arguments are normalised to their low 32 bits (through the 1.5 * 2^52 addition,
// so numbers up to +-2^51 wrap as integers would); results are signed 32-bit
// numbers; shift and rotate counts use their low 5 bits.

#include "scripting/modules/ScriptModules.h"
#include "scripting/binding/ProtectedCall.h"

#include <cstdint>
#include <cstring>

namespace scripting::modules
{

namespace
{
    std::uint32_t bitArgument (lua_State* L, int index)
    {
        const double sum = luaL_checknumber (L, index) + 6755399441055744.0;
        std::uint64_t bits = 0;
        std::memcpy (&bits, &sum, sizeof (bits));
        return (std::uint32_t) bits;
    }

    int pushBits (lua_State* L, std::uint32_t bits)
    {
        lua_pushnumber (L, (lua_Number) (std::int32_t) bits);
        return 1;
    }

    int tobit (lua_State* L)   { return pushBits (L, bitArgument (L, 1)); }
    int bnot (lua_State* L)    { return pushBits (L, ~bitArgument (L, 1)); }
    int bswap (lua_State* L)
    {
        const auto x = bitArgument (L, 1);
        return pushBits (L, (x >> 24) | ((x >> 8) & 0xff00u) | ((x & 0xff00u) << 8) | (x << 24));
    }

    template <typename Combine>
    int fold (lua_State* L, Combine combine)
    {
        auto result = bitArgument (L, 1);

        for (int i = 2, n = lua_gettop (L); i <= n; ++i)
            result = combine (result, bitArgument (L, i));

        return pushBits (L, result);
    }

    int bor (lua_State* L)    { return fold (L, [] (std::uint32_t a, std::uint32_t b) { return a | b; }); }
    int band (lua_State* L)   { return fold (L, [] (std::uint32_t a, std::uint32_t b) { return a & b; }); }
    int bxor (lua_State* L)   { return fold (L, [] (std::uint32_t a, std::uint32_t b) { return a ^ b; }); }

    template <typename Shift>
    int shift (lua_State* L, Shift apply)
    {
        const auto x = bitArgument (L, 1);
        const auto count = bitArgument (L, 2) & 31u;
        return pushBits (L, apply (x, count));
    }

    int lshift (lua_State* L)  { return shift (L, [] (std::uint32_t x, std::uint32_t n) { return x << n; }); }
    int rshift (lua_State* L)  { return shift (L, [] (std::uint32_t x, std::uint32_t n) { return x >> n; }); }
    int arshift (lua_State* L)
    {
        return shift (L, [] (std::uint32_t x, std::uint32_t n)
        {
            // Replicates the sign bit without relying on the shift of a negative value.
            const std::uint32_t sign = (x & 0x80000000u) != 0 ? ~(0xffffffffu >> n) : 0u;
            return (x >> n) | sign;
        });
    }
    int rol (lua_State* L)  { return shift (L, [] (std::uint32_t x, std::uint32_t n) { return (x << n) | (x >> ((32u - n) & 31u)); }); }
    int ror (lua_State* L)  { return shift (L, [] (std::uint32_t x, std::uint32_t n) { return (x >> n) | (x << ((32u - n) & 31u)); }); }

    // The low 4*|n| bits as |n| hex digits (at most 8): lower case for n > 0,
    // upper case for n < 0; 8 lower-case digits by default.
    int tohex (lua_State* L)
    {
        auto x = bitArgument (L, 1);
        std::int64_t digits = lua_isnone (L, 2) ? 8 : (std::int64_t) (std::int32_t) bitArgument (L, 2);
        const char* alphabet = "0123456789abcdef";

        if (digits < 0)
        {
            digits = -digits;
            alphabet = "0123456789ABCDEF";
        }

        if (digits > 8)
            digits = 8;

        char text[8];

        for (auto i = digits; --i >= 0;)
        {
            text[i] = alphabet[x & 15u];
            x >>= 4;
        }

        lua_pushlstring (L, text, (size_t) digits);
        return 1;
    }
}

void openBit (lua_State* L)
{
    const luaL_Reg functions[] = { { "tobit", guarded<tobit> },   { "tohex", guarded<tohex> },
                                   { "bnot", guarded<bnot> },     { "band", guarded<band> },
                                   { "bor", guarded<bor> },       { "bxor", guarded<bxor> },
                                   { "lshift", guarded<lshift> }, { "rshift", guarded<rshift> },
                                   { "arshift", guarded<arshift> }, { "rol", guarded<rol> },
                                   { "ror", guarded<ror> },       { "bswap", guarded<bswap> },
                                   { nullptr, nullptr } };
    luaL_register (L, "bit", functions);
    lua_pop (L, 1);
}

} // namespace scripting::modules
