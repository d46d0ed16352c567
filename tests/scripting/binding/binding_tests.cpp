// The binding layer on a bare Lua state: protected calls, script classes with
// properties and receiver checks, and references whose objects go away.

#include "scripting/binding/ProtectedCall.h"
#include "scripting/binding/RegistryRef.h"
#include "scripting/binding/ScriptClass.h"
#include "scripting/binding/ScriptError.h"

#include <catch2/catch.hpp>

using namespace scripting;

namespace
{
    // The same object goes to ClassBuilder, pushOwned, pushTracked and checkObject, and its name
    // is the text that the error checks below look for, as in "Counter expected, got table".
    const ScriptClass counterClass { "Counter" };

    struct Counter
    {
        explicit Counter (int* d = nullptr) : destroyed (d) {}
        ~Counter()   { if (destroyed != nullptr) ++*destroyed; }

        int value = 0;
        // Counts destructions for the ownership test; null in counters made by create. The int it
        // points to must outlive the object, since the destructor writes to it.
        int* destroyed;
    };

    int create (lua_State* L)
    {
        auto counter = std::make_unique<Counter>();
        // A missing argument gives 0, so test.Counter() is as valid as test.Counter(5).
        counter->value = (int) luaL_optinteger (L, 1, 0);
        pushOwned (L, counterClass, std::move (counter));
        return 1;
    }

    int getValue (lua_State* L)   { lua_pushinteger (L, checkObject<Counter> (L, 1, counterClass).value); return 1; }
    // The object itself is not needed here: the call is made for its check, so that a wrong or
    // dead receiver raises an error instead of giving a name.
    int getName (lua_State* L)    { checkObject<Counter> (L, 1, counterClass); lua_pushliteral (L, "counter"); return 1; }

    int setValue (lua_State* L)
    {
        checkObject<Counter> (L, 1, counterClass).value = (int) luaL_checkinteger (L, 2);
        return 0;
    }

    // With c:add(3) Lua passes c as argument 1 and 3 as argument 2, which is why the number is
    // read at index 2.
    int add (lua_State* L)
    {
        auto& counter = checkObject<Counter> (L, 1, counterClass);
        counter.value += (int) luaL_checkinteger (L, 2);
        lua_pushinteger (L, counter.value);
        return 1;
    }

    int fail (lua_State*)   { throw ScriptError ("thrown by C++"); }

    struct State
    {
        // The set-up runs inside callProtected because a Lua error raised outside a protected call
        // ends the process through Lua's panic handler.
        State()
        {
            REQUIRE (L != nullptr);
            REQUIRE (callProtected (L, [] (lua_State* s)
            {
                luaL_openlibs (s);
                lua_newtable (s);
                // The class goes into the new table at the top of the stack, which then becomes
                // the global "test". "name" gets no setter, and that makes it read-only.
                ClassBuilder (s, counterClass)
                    .constructor (guarded<create>)
                    .method ("add", guarded<add>)
                    .method ("fail", guarded<fail>)
                    .property ({ "value", guarded<getValue>, guarded<setValue> })
                    .property ({ "name", guarded<getName> })
                    .addTo (-1);
                lua_setglobal (s, "test");
            }).wasOk());
        }

        ~State()   { if (L != nullptr) lua_close (L); }

        /** Runs Lua text; "" or the error text. */
        juce::String run (const char* code)
        {
            const auto result = callProtected (L, [code] (lua_State* s)
            {
                // A failed load leaves its message on top of the stack, and lua_error raises that
                // value, so syntax errors and run-time errors come back from callProtected in the
                // same way.
                if (luaL_loadstring (s, code) != 0)
                    lua_error (s);

                callWithTraceback (s, 0, 0);
            });

            return result.wasOk() ? juce::String() : result.getErrorMessage();
        }

        // Initialised before the constructor body runs, so the check there sees the finished
        // state.
        lua_State* L = luaL_newstate();
    };
}

TEST_CASE ("Script classes give properties, methods and clear errors", "[scripting][binding]")
{
    State state;
    // The value goes 5, then 7, then 7 + 3 = 10. c is a global, so the later checks in this state
    // use the same object.
    CHECK (state.run ("c = test.Counter(5)\nassert(c.value == 5)\nc.value = 7\nassert(c:add(3) == 10)\nassert(c.name == 'counter')") == "");
    CHECK (state.run ("c.name = 'other'").contains ("'name' is a read-only property of Counter"));
    CHECK (state.run ("c.colour = 1").contains ("Counter has no property 'colour'"));
    // The dot instead of a colon makes 3 the receiver, which is what the message about argument #1
    // reports.
    CHECK (state.run ("c.add(3)").contains ("bad argument #1 to 'add' (Counter expected, got number)"));
    CHECK (state.run ("test.Counter.add({}, 1)").contains ("Counter expected, got table"));
    CHECK (state.run ("c.value = 'x'").contains ("number expected, got string"));
    CHECK (state.run ("assert(getmetatable(c) == false)") == "");
    // Reading an unknown name gives nil, as with a plain table, while writing one raises an error.
    CHECK (state.run ("assert(c.nothing == nil)") == "");
}

TEST_CASE ("C++ exceptions inside script calls become script errors", "[scripting][binding]")
{
    State state;
    const auto error = state.run ("local c = test.Counter()\nc:fail()");
    CHECK (error.contains ("thrown by C++"));
    CHECK (error.contains ("stack traceback:"));

    // These two throw from the work itself, with no guarded function between: an exception gives
    // its what() text, and an error value without a text gives the name of its type.
    CHECK (callProtected (state.L, [] (lua_State*) { throw std::runtime_error ("from the work"); }).getErrorMessage() == "from the work");
    CHECK (callProtected (state.L, [] (lua_State* s) { lua_newtable (s); lua_error (s); }).getErrorMessage()
           == "(error object is a table value)");
    CHECK (state.run ("x = 1") == "");
}

TEST_CASE ("A reference to an object that went away raises an error instead of reaching it", "[scripting][binding]")
{
    State state;
    auto counter = std::make_unique<Counter>();
    counter->value = 3;
    Counter* live = counter.get();

    REQUIRE (callProtected (state.L, [&live] (lua_State* L)
    {
        // The inner lambda refers to the test's own variable, not to a copy, so setting live to
        // null later is seen at the next access from Lua.
        pushTracked<Counter> (L, counterClass, [&live] { return live; });
        lua_setglobal (L, "tracked");
    }).wasOk());

    CHECK (state.run ("assert(tracked.value == 3)\ntracked.value = 4") == "");
    CHECK (counter->value == 4);

    counter.reset();
    live = nullptr;
    CHECK (state.run ("return tracked.value").contains ("Counter object is no longer valid"));
    CHECK (state.run ("tracked:add(1)").contains ("Counter object is no longer valid"));
}

TEST_CASE ("Objects a script owns are destroyed with the script object", "[scripting][binding]")
{
    // Declared outside the block, since lua_close at its end destroys the second counter and still
    // writes here.
    int destroyed = 0;
    {
        State state;
        REQUIRE (callProtected (state.L, [&destroyed] (lua_State* L)
        {
            pushOwned (L, counterClass, std::make_unique<Counter> (&destroyed));
            lua_setglobal (L, "first");
            pushOwned (L, counterClass, std::make_unique<Counter> (&destroyed));
            lua_setglobal (L, "second");
        }).wasOk());

        // Clearing the global leaves the first counter unreachable, and the full collection
        // destroys it at once. The second is still held by its global.
        CHECK (state.run ("first = nil\ncollectgarbage()") == "");
        CHECK (destroyed == 1);
    }
    CHECK (destroyed == 2);
}

TEST_CASE ("Registry references keep values until released", "[scripting][binding]")
{
    State state;
    // Declared after state and therefore destroyed before the state is closed.
    RegistryRef reference;
    REQUIRE (callProtected (state.L, [&reference] (lua_State* L)
    {
        lua_newtable (L);
        lua_pushliteral (L, "kept");
        lua_setfield (L, -2, "text");
        reference = RegistryRef (L, -1);
    }).wasOk());

    // Once the protected call has ended, the reference is what keeps the table alive through this
    // full collection.
    CHECK (state.run ("collectgarbage()") == "");
    juce::String text;
    REQUIRE (callProtected (state.L, [&] (lua_State* L)
    {
        reference.push (L);
        lua_getfield (L, -1, "text");
        text = toJuceString (L, -1);
    }).wasOk());
    CHECK (text == "kept");

    RegistryRef moved (std::move (reference));
    CHECK_FALSE (reference.isValid());
    CHECK (moved.isValid());
    moved.release();
    CHECK_FALSE (moved.isValid());
}
