#pragma once

/*  The binding layer's classes: C++ objects that scripts hold as userdata.

    A script class is described once (a static ScriptClass) and registered per
    state with ClassBuilder: constructor, methods and properties. Its metatable
    lives in the registry under the descriptor's address and is hidden from
    scripts. Every method and property checks its receiver (a method called
    with "." instead of ":" raises the standard argument error), writing a
    read-only property raises an error naming it, and an object whose C++
    side has gone (a tracked reference) raises "<Class> object is no longer
    valid" instead of touching freed memory.

    Every function here calls the Lua API: call them under protection.
*/

#include "scripting/binding/LuaHeaders.h"

#include <functional>
#include <memory>

namespace scripting
{

/** What a script object's userdata holds: the way to its C++ object. */
class ObjectHolder
{
public:
    virtual ~ObjectHolder() = default;

    /** The object, or nullptr once it no longer exists. */
    virtual void* get() const = 0;
};

/** A script class: its name, as scripts and error texts see it. */
struct ScriptClass
{
    const char* name;
};

/** A property: reading calls the getter with the receiver; writing calls the
    setter with the receiver and the value, or fails when there is none.
*/
struct Property
{
    const char* name;
    lua_CFunction getter;
    lua_CFunction setter = nullptr;
};

/** Registers a script class in a state. */
class ClassBuilder
{
public:
    ClassBuilder (lua_State*, const ScriptClass&);

    /** Makes the class callable: Class(arguments) calls the function with the arguments only. */
    ClassBuilder& constructor (lua_CFunction);
    ClassBuilder& method (const char* name, lua_CFunction);
    ClassBuilder& property (const Property&);

    /** Finishes the class and stores its class table as field `name` of the table at
        tableIndex (a relative index counts from the top before the builder started).
    */
    void addTo (int tableIndex);

private:
    lua_State* L;
    const ScriptClass& scriptClass;
    int base;   // stack: class table, methods, getters, setters, class metatable
};

/** Gives the table at tableIndex properties: reading an absent field calls the
    getter, writing one calls the setter; a property without setter raises
    "'<name>' is a read-only property of <label>". Other fields stay plain.
*/
void addTableProperties (lua_State*, int tableIndex, const char* label, std::initializer_list<Property>);

/** Pushes a new script object of the class. The class must be registered. */
void pushObject (lua_State*, const ScriptClass&, std::unique_ptr<ObjectHolder>);

/** The receiver or argument at index: raises the standard argument error when
    it is not an object of the class, and an error when its object has gone.
*/
void* checkObject (lua_State*, int index, const ScriptClass&);

template <typename Type>
Type& checkObject (lua_State* L, int index, const ScriptClass& scriptClass)
{
    return *static_cast<Type*> (checkObject (L, index, scriptClass));
}

//==============================================================================
/** An object the script owns: destroyed when the script object is collected. */
template <typename Type>
class OwnedObject final : public ObjectHolder
{
public:
    explicit OwnedObject (std::unique_ptr<Type> o) : object (std::move (o)) {}
    void* get() const override   { return object.get(); }

private:
    std::unique_ptr<Type> object;
};

/** An object that outlives the state (the engine itself). */
template <typename Type>
class UnownedObject final : public ObjectHolder
{
public:
    explicit UnownedObject (Type& o) : object (&o) {}
    void* get() const override   { return object; }

private:
    Type* object;
};

/** An object owned elsewhere that may go away: the resolver finds it at every
    access and gives nullptr once it has gone.
*/
template <typename Type>
class TrackedObject final : public ObjectHolder
{
public:
    explicit TrackedObject (std::function<Type*()> r) : resolve (std::move (r)) {}
    void* get() const override   { return resolve(); }

private:
    std::function<Type*()> resolve;
};

template <typename Type>
void pushOwned (lua_State* L, const ScriptClass& scriptClass, std::unique_ptr<Type> object)
{
    pushObject (L, scriptClass, std::make_unique<OwnedObject<Type>> (std::move (object)));
}

template <typename Type>
void pushUnowned (lua_State* L, const ScriptClass& scriptClass, Type& object)
{
    pushObject (L, scriptClass, std::make_unique<UnownedObject<Type>> (object));
}

template <typename Type>
void pushTracked (lua_State* L, const ScriptClass& scriptClass, std::function<Type*()> resolve)
{
    pushObject (L, scriptClass, std::make_unique<TrackedObject<Type>> (std::move (resolve)));
}

} // namespace scripting
