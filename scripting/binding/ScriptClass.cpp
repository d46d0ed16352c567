/*
 * Puts C++ objects into Lua as tagged userdata boxes and routes field access, construction and
 * collection to C functions. ClassBuilder keeps five tables on the Lua stack at fixed offsets from
 * base while constructor, method and property fill them; addTo then wires them into metamethods
 * and must come last, as it clears them off the stack. pushObject and checkObject meet through the
 * registry, where the metatable sits under the ScriptClass address, so a descriptor must stay at
 * one address while the state uses it. addTableProperties reuses the same lookup functions for
 * plain tables, without boxes.
 */
#include "scripting/binding/ScriptClass.h"
#include "scripting/binding/ProtectedCall.h"

namespace scripting
{

namespace
{
    // Marks the userdata this layer made: a script can hand any userdata to a
    // metamethod (debug.getmetatable gives the functions away), and other
    // libraries' userdata of the same size hold anything at all.
    const char boxTag = 0;

    struct Box
    {
        const void* tag;
        const ScriptClass* scriptClass;
        // Owned by the box: nullptr until pushObject has finished and again after collectObject.
        ObjectHolder* holder;
    };

    /** The box at index, or nullptr when the value is not one this layer made. */
    Box* toBox (lua_State* L, int index)
    {
        // Type and size come first: reading the tag of a smaller block would run past its end.
        if (lua_type (L, index) != LUA_TUSERDATA || lua_objlen (L, index) != sizeof (Box))
            return nullptr;

        auto* box = static_cast<Box*> (lua_touserdata (L, index));
        return box->tag == &boxTag ? box : nullptr;
    }

    // Leaves nil on the stack when the class was not registered in this state.
    void pushClassMetatable (lua_State* L, const ScriptClass& scriptClass)
    {
        lua_pushlightuserdata (L, const_cast<ScriptClass*> (&scriptClass));
        lua_rawget (L, LUA_REGISTRYINDEX);
    }

    // __index of objects and property tables. Upvalues: methods (or nil), getters.
    int indexField (lua_State* L)
    {
        // Methods are looked up before getters, so a method hides a property of the same name.
        if (lua_istable (L, lua_upvalueindex (1)))
        {
            lua_pushvalue (L, 2);
            lua_rawget (L, lua_upvalueindex (1));

            if (! lua_isnil (L, -1))
                return 1;

            lua_pop (L, 1);
        }

        lua_pushvalue (L, 2);
        lua_rawget (L, lua_upvalueindex (2));

        if (lua_isnil (L, -1))
            return 1;

        // The getter is on top; it gets the receiver as its one argument, and its result becomes
        // the field's value.
        lua_pushvalue (L, 1);
        lua_call (L, 1, 1);
        return 1;
    }

    // __newindex. Upvalues: getters, setters, label, whether other fields may be set.
    int setField (lua_State* L)
    {
        lua_pushvalue (L, 2);
        lua_rawget (L, lua_upvalueindex (2));

        if (! lua_isnil (L, -1))
        {
            lua_pushvalue (L, 1);
            lua_pushvalue (L, 3);
            lua_call (L, 2, 0);
            return 0;
        }

        // No setter: a name found among the getters is read-only, one found in neither table is an
        // ordinary field.
        lua_pop (L, 1);
        lua_pushvalue (L, 2);
        lua_rawget (L, lua_upvalueindex (1));
        const bool isProperty = ! lua_isnil (L, -1);
        lua_pop (L, 1);

        const char* label = lua_tostring (L, lua_upvalueindex (3));
        const char* key = lua_isstring (L, 2) ? lua_tostring (L, 2) : luaL_typename (L, 2);

        if (isProperty)
            return luaL_error (L, "'%s' is a read-only property of %s", key, label);

        if (lua_toboolean (L, lua_upvalueindex (4)) && lua_istable (L, 1))
        {
            // Drops the leftovers so that key and value are on top for lua_rawset. The raw write
            // stores the field without calling setField again.
            lua_settop (L, 3);
            lua_rawset (L, 1);
            return 0;
        }

        return luaL_error (L, "%s has no property '%s'", label, key);
    }

    int collectObject (lua_State* L)
    {
        if (auto* box = toBox (L, 1))
        {
            delete box->holder;
            // Clearing the pointer makes a second call harmless and lets checkObject report the
            // object as gone.
            box->holder = nullptr;
        }

        return 0;
    }

    int describeObject (lua_State* L)
    {
        auto* box = toBox (L, 1);
        lua_pushfstring (L, "%s: %p", box != nullptr ? box->scriptClass->name : luaL_typename (L, 1), lua_topointer (L, 1));
        return 1;
    }

    // __call of a class table: the constructor without the class table.
    int callConstructor (lua_State* L)
    {
        // Class(a, b) arrives as class, a, b. Removing the class and inserting the function gives
        // function, a, b: a top of 3, hence 2 arguments.
        lua_remove (L, 1);
        lua_pushvalue (L, lua_upvalueindex (1));
        lua_insert (L, 1);
        lua_call (L, lua_gettop (L) - 1, LUA_MULTRET);
        return lua_gettop (L);
    }

    void pushAccessors (lua_State* L, int getters, int setters, const char* label, bool allowOtherFields)
    {
        lua_pushvalue (L, getters);
        lua_pushvalue (L, setters);
        lua_pushstring (L, label);
        lua_pushboolean (L, allowOtherFields ? 1 : 0);
        lua_pushcclosure (L, setField, 4);
    }
}

//==============================================================================
ClassBuilder::ClassBuilder (lua_State* state, const ScriptClass& c)
    : L (state), scriptClass (c)
{
    // With two values already on the stack, base is 3, methods are at 4, getters at 5, setters at
    // 6 and the metatable at 7. The other calls rely on these positions, so the stack must be
    // level between them.
    base = lua_gettop (L) + 1;
    lua_newtable (L);   // class table
    lua_newtable (L);   // methods
    lua_newtable (L);   // getters
    lua_newtable (L);   // setters
    lua_newtable (L);   // metatable of the objects

    // The metatable is registered while still empty; addTo fills this same table later.
    lua_pushlightuserdata (L, const_cast<ScriptClass*> (&scriptClass));
    lua_pushvalue (L, -2);
    lua_rawset (L, LUA_REGISTRYINDEX);
}

ClassBuilder& ClassBuilder::constructor (lua_CFunction function)
{
    lua_newtable (L);
    lua_pushcfunction (L, function);
    lua_pushcclosure (L, callConstructor, 1);
    lua_setfield (L, -2, "__call");
    // The class table itself stays empty; methods are reached from it through __index, as in
    // Class.method.
    lua_pushvalue (L, base + 1);
    lua_setfield (L, -2, "__index");
    lua_pushboolean (L, 0);
    lua_setfield (L, -2, "__metatable");
    lua_setmetatable (L, base);
    return *this;
}

ClassBuilder& ClassBuilder::method (const char* name, lua_CFunction function)
{
    lua_pushcfunction (L, function);
    lua_setfield (L, base + 1, name);
    return *this;
}

ClassBuilder& ClassBuilder::property (const Property& p)
{
    lua_pushcfunction (L, p.getter);
    lua_setfield (L, base + 2, p.name);

    // Without a setter the name stays in the getters alone, which is how setField recognises a
    // read-only property.
    if (p.setter != nullptr)
    {
        lua_pushcfunction (L, p.setter);
        lua_setfield (L, base + 3, p.name);
    }

    return *this;
}

// With base at 3, an index of -1 becomes 2, the value that was on top before the builder.
// Pseudo-indices such as LUA_GLOBALSINDEX pass unchanged.
void ClassBuilder::addTo (int tableIndex)
{
    // A relative index counts from the top as it was before the builder pushed its tables.
    if (tableIndex < 0 && tableIndex > LUA_REGISTRYINDEX)
        tableIndex = base + tableIndex;

    const int metatable = base + 4;

    lua_pushvalue (L, base + 1);
    lua_pushvalue (L, base + 2);
    lua_pushcclosure (L, indexField, 2);
    lua_setfield (L, metatable, "__index");

    pushAccessors (L, base + 2, base + 3, scriptClass.name, false);
    lua_setfield (L, metatable, "__newindex");

    lua_pushcfunction (L, collectObject);
    lua_setfield (L, metatable, "__gc");
    lua_pushcfunction (L, describeObject);
    lua_setfield (L, metatable, "__tostring");
    // A false __metatable is what getmetatable returns to scripts, and it makes setmetatable raise
    // an error.
    lua_pushboolean (L, 0);
    lua_setfield (L, metatable, "__metatable");

    lua_pushvalue (L, base);
    lua_setfield (L, tableIndex, scriptClass.name);
    // Removes the five tables; the named field, the registry and the closures' upvalues keep them
    // alive.
    lua_settop (L, base - 1);
}

//==============================================================================
void addTableProperties (lua_State* L, int tableIndex, const char* label, std::initializer_list<Property> properties)
{
    // Made absolute before anything is pushed: with four values on the stack, -1 becomes 4.
    tableIndex = tableIndex > 0 ? tableIndex : lua_gettop (L) + tableIndex + 1;
    lua_newtable (L);   // getters
    lua_newtable (L);   // setters
    const int getters = lua_gettop (L) - 1, setters = getters + 1;

    for (auto& p : properties)
    {
        lua_pushcfunction (L, p.getter);
        lua_setfield (L, getters, p.name);

        if (p.setter != nullptr)
        {
            lua_pushcfunction (L, p.setter);
            lua_setfield (L, setters, p.name);
        }
    }

    lua_newtable (L);
    // nil in place of the methods table makes indexField go straight to the getters.
    lua_pushnil (L);
    lua_pushvalue (L, getters);
    lua_pushcclosure (L, indexField, 2);
    lua_setfield (L, -2, "__index");
    pushAccessors (L, getters, setters, label, true);
    lua_setfield (L, -2, "__newindex");
    lua_pushboolean (L, 0);
    lua_setfield (L, -2, "__metatable");
    lua_setmetatable (L, tableIndex);
    lua_pop (L, 2);
}

// The holder changes owner last, after the calls that can raise an error. Released earlier, it
// would be lost when the class is not registered, because the box would then have no __gc to
// delete it.
void pushObject (lua_State* L, const ScriptClass& scriptClass, std::unique_ptr<ObjectHolder> holder)
{
    auto* box = static_cast<Box*> (lua_newuserdata (L, sizeof (Box)));
    box->tag = &boxTag;
    box->scriptClass = &scriptClass;
    box->holder = nullptr;

    pushClassMetatable (L, scriptClass);

    if (! lua_istable (L, -1))
        luaL_error (L, "script class %s is not registered", scriptClass.name);

    lua_setmetatable (L, -2);
    box->holder = holder.release();
}

void* checkObject (lua_State* L, int index, const ScriptClass& scriptClass)
{
    auto* box = toBox (L, index);
    // Classes are compared by descriptor address, so two classes with the same name stay distinct.
    bool matches = box != nullptr && box->scriptClass == &scriptClass;

    if (matches)
    {
        // The metatable decides too: debug.setmetatable could dress up another userdata.
        lua_getmetatable (L, index);
        pushClassMetatable (L, scriptClass);
        matches = lua_rawequal (L, -1, -2) != 0;
        lua_pop (L, 2);
    }

    // luaL_typerror does not return, so box is valid below.
    if (! matches)
        luaL_typerror (L, index, scriptClass.name);

    // Asked afresh at each check, since a tracked object may have gone since the last one.
    void* object = box->holder != nullptr ? box->holder->get() : nullptr;

    if (object == nullptr)
        luaL_error (L, "%s object is no longer valid", scriptClass.name);

    return object;
}

} // namespace scripting
