#pragma once

#include "scripting/binding/LuaHeaders.h"

namespace scripting
{

/** A value kept alive in the registry of a state, for C++ code that calls back
    into scripts later (the tables of registered formats). Release it while the
    state is still open; creating and pushing need protection.
*/
class RegistryRef
{
public:
    RegistryRef() = default;

    /** References the value at index (the stack is left as it was). */
    RegistryRef (lua_State*, int index);
    ~RegistryRef();

    RegistryRef (RegistryRef&&) noexcept;
    RegistryRef& operator= (RegistryRef&&) noexcept;
    RegistryRef (const RegistryRef&) = delete;
    RegistryRef& operator= (const RegistryRef&) = delete;

    bool isValid() const noexcept   { return state != nullptr; }

    /** Pushes the value (nil when released). */
    void push (lua_State*) const;

    /** Lets the value go. */
    void release() noexcept;

private:
    lua_State* state = nullptr;
    int reference = LUA_NOREF;
};

} // namespace scripting
