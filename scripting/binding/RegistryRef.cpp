/*
 * Keeps a Lua value from being collected by holding it in a registry slot, which moves hand on and
 * release gives back. A null state marks an object that holds nothing.
 */
#include "scripting/binding/RegistryRef.h"

#include <utility>

namespace scripting
{

RegistryRef::RegistryRef (lua_State* L, int index)
{
    // luaL_ref pops what it stores, so a copy is pushed to leave the caller's stack unchanged.
    lua_pushvalue (L, index);
    reference = luaL_ref (L, LUA_REGISTRYINDEX);
    state = L;
}

RegistryRef::~RegistryRef()
{
    release();
}

RegistryRef::RegistryRef (RegistryRef&& other) noexcept
    : state (std::exchange (other.state, nullptr)),
      reference (std::exchange (other.reference, LUA_NOREF))
{
}

RegistryRef& RegistryRef::operator= (RegistryRef&& other) noexcept
{
    // Moving onto itself would otherwise free the slot.
    if (this != &other)
    {
        release();
        state = std::exchange (other.state, nullptr);
        reference = std::exchange (other.reference, LUA_NOREF);
    }

    return *this;
}

void RegistryRef::push (lua_State* L) const
{
    if (state != nullptr)
        lua_rawgeti (L, LUA_REGISTRYINDEX, reference);
    else
        lua_pushnil (L);
}

void RegistryRef::release() noexcept
{
    // The state must still be open here.
    if (state != nullptr)
        luaL_unref (state, LUA_REGISTRYINDEX, reference);

    state = nullptr;
    reference = LUA_NOREF;
}

} // namespace scripting
