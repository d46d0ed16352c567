/*
 * Exposes the instrument's input states, zones, programs and engine to Lua, so that an import
 * script can fill programs in place. Functions that scripts call take their receiver from argument
 * 1, are wrapped in guarded, and reach the shared ImportTable through the engine. The push
 * functions hand out references made of a slot, stamps and, for zones, an index, which the table
 * resolves again on use; edits to a program's zone list must therefore be reported to the table.
 * registerBindings has to run before any script: it builds the classes and publishes the engine,
 * which gives programs, which give zones.
 */
#include "scripting/instrument/InstrumentBindings.h"
#include "scripting/instrument/ImportTable.h"
#include "scripting/binding/Arguments.h"
#include "scripting/binding/ProtectedCall.h"
#include "scripting/binding/ScriptError.h"
#include "scripting/engine/ZornaScriptEngine.h"
#include "engine/log/ActivityLog.h"

#include <cmath>
#include <functional>

namespace scripting::instrument
{

// The extern declarations in the header give these const objects external linkage, so the sample
// loaders check their arguments against the same class objects.
const ScriptClass inputStateClass { "InputState" };
const ScriptClass zoneClass { "Zone" };
const ScriptClass programClass { "Program" };
const ScriptClass engineClass { "Engine" };

namespace
{
    //==============================================================================
    // References

    ZornaScriptEngine& engineOf (lua_State* L)
    {
        // The cast gives null both when the state has no engine and when its engine is of another
        // type, so the one test below covers both cases.
        auto* engine = dynamic_cast<ZornaScriptEngine*> (ScriptEngine::getEngine (L));

        if (engine == nullptr)
            throw ScriptError ("the instrument's script engine is not available");

        return *engine;
    }

    // Captures the session but no generation, so adding or deleting zones does not by itself
    // retire a program object, unlike the zone and input objects below.
    void pushProgram (lua_State* L, ImportTable& table, int slot)
    {
        const auto session = table.getSession();
        pushTracked<Program> (L, programClass, [&table, slot, session] { return table.resolveProgram (slot, session); });
    }

    void pushZone (lua_State* L, ImportTable& table, int slot, int zone)
    {
        // Both stamps are read now and captured by value. Read inside the lambda, they would be
        // compared with themselves, and an index from before a change would still resolve.
        const auto session = table.getSession();
        const auto generation = table.getGeneration (slot);
        pushTracked<Zone> (L, zoneClass, [&table, slot, session, generation, zone]
                           { return table.resolveZone (slot, session, generation, zone); });
    }

    // The member pointer picks the low or high range of the zone. The object refers to the field
    // inside the zone and not to a copy, so what a script writes to it lands in the zone.
    template <InputState ZoneSettings::* range>
    void pushInputState (lua_State* L, ImportTable& table, int slot, int zone)
    {
        const auto session = table.getSession();
        const auto generation = table.getGeneration (slot);
        pushTracked<InputState> (L, inputStateClass, [&table, slot, session, generation, zone]() -> InputState*
        {
            // The zone is resolved first and tested, because taking the address of a member
            // through a null zone would not give a null pointer.
            auto* z = table.resolveZone (slot, session, generation, zone);
            return z != nullptr ? &(z->*range) : nullptr;
        });
    }

    Program& checkProgram (lua_State* L)   { return checkObject<Program> (L, 1, programClass); }
    Zone& checkZone (lua_State* L)         { return checkObject<Zone> (L, 1, zoneClass); }

    /** Where a zone object's zone sits: its program's slot and its index there. */
    struct ZonePlace
    {
        // A slot of -1 means that the zone was found in no program; callers test the slot before
        // they use the index.
        int slot = -1, index = -1;
    };

    // Finds a zone by its address, since checkZone gives only a reference. It relies on each
    // program keeping its zones in one contiguous array.
    ZonePlace placeOf (ImportTable& table, const Zone& zone)
    {
        for (int slot = 0; slot < ImportTable::numSlots; ++slot)
        {
            auto& program = *table.getProgram (slot);
            const int count = program.get_num_zones();

            // The zone may belong to another program's array, and the built-in < is unspecified
            // for pointers into different arrays; std::less gives a total order.
            const std::less<const Zone*> before;

            // The count is tested first because the unchecked accessors need at least one zone:
            // with none, the last index would be -1.
            if (count == 0 || before (&zone, &program.get_zone_unchecked (0)) || before (&program.get_zone_unchecked (count - 1), &zone))
                continue;

            // Subtraction is valid only now that the zone is known to lie in this array. The zone
            // two places after the first gives index 2.
            const int index = (int) (&zone - &program.get_zone_unchecked (0));
            return { slot, index };
        }

        return {};
    }

    /** set_name of zones and programs: whole characters up to 63 bytes; nil empties the name. */
    template <typename Record, Record& (*check) (lua_State*)>
    int setName (lua_State* L)
    {
        // The receiver check is a template argument, so one body serves both classes and still
        // raises the error of the right one.
        auto& record = check (L);
        const auto text = optionalText (L, 2);
        record.set_name (text ? text->c_str() : nullptr);
        return 0;
    }

    // Returns 1, the number of results Lua is to take from the stack, so a getter can return this
    // call directly.
    int pushInt (lua_State* L, int value)
    {
        lua_pushinteger (L, value);
        return 1;
    }

    //==============================================================================
    // Integer fields: read, and written clamped to low..high

    template <int ZoneSettings::* member>
    int getZoneInt (lua_State* L)
    {
        return pushInt (L, checkZone (L).*member);
    }

    // An out-of-range number is stored as the nearest limit and raises no error: with limits 0 and
    // 119, a script's 130 becomes 119.
    template <int ZoneSettings::* member, int low, int high>
    int setZoneInt (lua_State* L)
    {
        checkZone (L).*member = juce::jlimit (low, high, checkInteger (L, 2));
        return 0;
    }

    template <int InputState::* member>
    int getInputInt (lua_State* L)
    {
        return pushInt (L, checkObject<InputState> (L, 1, inputStateClass).*member);
    }

    template <int InputState::* member, int low, int high>
    int setInputInt (lua_State* L)
    {
        checkObject<InputState> (L, 1, inputStateClass).*member = juce::jlimit (low, high, checkInteger (L, 2));
        return 0;
    }

    // Read-only form, with no setter. A call that names only the member selects it, because low
    // and high of the other overload cannot be deduced.
    template <int ZoneSettings::* member>
    Property zoneInt (const char* name)
    {
        return { name, guarded<getZoneInt<member>>, nullptr };
    }

    template <int ZoneSettings::* member, int low, int high>
    Property zoneInt (const char* name)
    {
        return { name, guarded<getZoneInt<member>>, guarded<setZoneInt<member, low, high>> };
    }

    template <int InputState::* member, int low, int high>
    Property inputInt (const char* name)
    {
        return { name, guarded<getInputInt<member>>, guarded<setInputInt<member, low, high>> };
    }

    //==============================================================================
    // InputState

    int getMidiCc (lua_State* L)
    {
        auto& input = checkObject<InputState> (L, 1, inputStateClass);
        const int index = checkInteger (L, 2);
        // The cast folds two tests into one: -1 becomes 4294967295 and fails the comparison just
        // as 128 does. An index outside 0..127 reads as 0.
        return pushInt (L, (unsigned) index < 128u ? input.midi_cc[index] : 0);
    }

    int setMidiCc (lua_State* L)
    {
        auto& input = checkObject<InputState> (L, 1, inputStateClass);
        const int index = checkInteger (L, 2);
        const int value = checkInteger (L, 3);

        // A write to a controller outside 0..127 is dropped without an error, matching the read,
        // while a value outside its range is clamped and stored.
        if ((unsigned) index < 128u)
            input.midi_cc[index] = juce::jlimit (0, 127, value);

        return 0;
    }

    void registerInputState (lua_State* L)
    {
        // addTo (-1) expects the "zorna" table on top of the stack, where registerBindings leaves
        // it; the other register functions depend on the same position.
        ClassBuilder (L, inputStateClass)
            .property (inputInt<&InputState::midi_key, 0, 119> ("midi_key"))
            .property (inputInt<&InputState::midi_vel, 0, 127> ("midi_vel"))
            .property (inputInt<&InputState::midi_bend, -8192, 8192> ("midi_bend"))
            .property (inputInt<&InputState::midi_chanaft, 0, 127> ("midi_chanaft"))
            .property (inputInt<&InputState::midi_polyaft, 0, 127> ("midi_polyaft"))
            .method ("get_midi_cc", guarded<getMidiCc>)
            .method ("set_midi_cc", guarded<setMidiCc>)
            .addTo (-1);
    }

    //==============================================================================
    // Zone

    int setLoopStart (lua_State* L)
    {
        auto& zone = checkZone (L);
        const int value = checkInteger (L, 2);
        // The start is a frame index, so its upper limit is the last frame: with 1000 samples,
        // 1500 is stored as 999. The limit is taken from the sample the zone holds at the time of
        // the call, so a script should load audio first.
        zone.loop_start = value < 0 ? 0 : std::min (value, zone.num_samples - 1);
        return 0;
    }

    int setLoopEnd (lua_State* L)
    {
        auto& zone = checkZone (L);
        const int value = checkInteger (L, 2);
        // The end may equal the sample count, one past the last frame: with 1000 samples, 1500 is
        // stored as 1000 and 0 as 1. It is not compared with loop_start.
        zone.loop_end = value <= 0 ? 1 : std::min (value, zone.num_samples);
        return 0;
    }

    int setGain (lua_State* L)
    {
        // No clamp is applied here; the value goes through the zone's own setter, which decides
        // what is stored. The pan works the same way.
        checkZone (L).set_mp_gain (checkInteger (L, 2));
        return 0;
    }

    int setPan (lua_State* L)
    {
        checkZone (L).set_mp_pan (checkInteger (L, 2));
        return 0;
    }

    template <InputState ZoneSettings::* range>
    int getInputRange (lua_State* L)
    {
        // The receiver arrives as a bare reference, but the new object needs a slot and an index
        // to resolve later, so the zone's place is looked up again.
        auto& zone = checkZone (L);
        auto& table = engineOf (L).getImportTable();
        const auto place = placeOf (table, zone);

        if (place.slot < 0)
            throw ScriptError ("Zone object is no longer valid");

        pushInputState<range> (L, table, place.slot, place.index);
        return 1;
    }

    int setZonePath (lua_State* L)
    {
        auto& zone = checkZone (L);
        const auto text = optionalText (L, 2);

        // A path is never stored cut short: one that does not fit is left empty.
        if (text && text->size() >= sizeof (zone.path))
        {
            // The size counts bytes, and >= keeps one byte for the terminator. The script goes on
            // without an error, and any earlier path is cleared too, so the zone does not keep
            // naming another sample.
            zone.set_path (nullptr);

            if (isLoggingEnabled())
                writeLogLine ("Zorna> ScriptEngine: Sample path too long for a zone, left empty: "
                              + juce::String::fromUTF8 (text->data(), (int) text->size()));
            return 0;
        }

        zone.set_path (text ? text->c_str() : nullptr);
        return 0;
    }

    int getCue (lua_State* L)
    {
        auto& zone = checkZone (L);
        const int index = checkInteger (L, 2);
        // The index is checked against the array's capacity and not against num_cues, so a slot
        // beyond the current count can still be read.
        return pushInt (L, (unsigned) index < (unsigned) Zone::maxCues ? zone.cue_pos[index] : 0);
    }

    int setCue (lua_State* L)
    {
        auto& zone = checkZone (L);
        const int index = checkInteger (L, 2);
        const int frame = checkInteger (L, 3);

        // Storing a cue leaves num_cues alone; the script sets that property itself. With 1000
        // samples, a frame of 2500 is stored as 1000 and -3 as 0.
        if ((unsigned) index < (unsigned) Zone::maxCues)
            zone.cue_pos[index] = frame < 0 ? 0 : std::min (frame, zone.num_samples);

        return 0;
    }

    /** An envelope time in seconds as the zone's normalised value: 0 up to 1 ms,
        then ((t - 0.001) / (16 - 0.001)) ^ 0.25 with t held in 0.001..16. */
    float normalisedEnvelopeTime (float seconds)
    {
        // Written as a negated comparison so that NaN, for which every ordering test is false,
        // also ends here along with zero and negative times.
        if (! (seconds > 0.0f))
            return 0.0f;

        constexpr float shortest = 0.001f, longest = 16.0f;
        const float t = juce::jlimit (shortest, longest, seconds);
        const double position = ((double) t - (double) shortest) / ((double) longest - (double) shortest);
        // The fourth root gives short times more of the 0..1 range: 1 s gives 0.999 / 15.999,
        // about 0.0624, and a result of about 0.5, while 16 s gives 1.
        return std::pow ((float) position, 0.25f);
    }

    // Replaces only the value of the SensedValue; whatever else it holds stays as it was.
    template <SensedValue ZoneSettings::* member>
    int setEnvelopeTime (lua_State* L)
    {
        auto& zone = checkZone (L);
        (zone.*member).value = normalisedEnvelopeTime ((float) luaL_checknumber (L, 2));
        return 0;
    }

    template <SensedValue ZoneSettings::* member>
    int setSustain (lua_State* L)
    {
        auto& zone = checkZone (L);
        // NaN is the one number not equal to itself, so the comparison below turns it into 0
        // before it can reach the clamp. 75 is stored as 0.75 and 150 as 1.
        const float percent = (float) luaL_checknumber (L, 2);
        (zone.*member).value = percent == percent ? juce::jlimit (0.0f, 100.0f, percent) / 100.0f : 0.0f;
        return 0;
    }

    void registerZone (lua_State* L)
    {
        // The channel count, sample count and rate have no setter, so a script cannot change the
        // count that the loop and cue limits rest on by assigning to it. The two input ranges have
        // none either: a script edits the fields of the object it reads.
        ClassBuilder (L, zoneClass)
            .property (zoneInt<&ZoneSettings::num_channels> ("num_channels"))
            .property (zoneInt<&ZoneSettings::num_samples> ("num_samples"))
            .property (zoneInt<&ZoneSettings::sample_rate> ("sample_rate"))
            .property (zoneInt<&ZoneSettings::midi_root_key, 0, 119> ("midi_root_key"))
            .property (zoneInt<&ZoneSettings::midi_fine_tune, -50, 50> ("midi_fine_tune"))
            .property (zoneInt<&ZoneSettings::midi_coarse_tune, -36, 36> ("midi_coarse_tune"))
            .property (zoneInt<&ZoneSettings::midi_trigger, 0, 1> ("midi_trigger"))
            .property (zoneInt<&ZoneSettings::midi_keycents, 0, 1200> ("midi_keycents"))
            .property ({ "lo_input_range", guarded<getInputRange<&ZoneSettings::lo_input_range>> })
            .property ({ "hi_input_range", guarded<getInputRange<&ZoneSettings::hi_input_range>> })
            .property (zoneInt<&ZoneSettings::num_cues, 0, Zone::maxCues> ("num_cues"))
            .property ({ "loop_start", guarded<getZoneInt<&ZoneSettings::loop_start>>, guarded<setLoopStart> })
            .property ({ "loop_end", guarded<getZoneInt<&ZoneSettings::loop_end>>, guarded<setLoopEnd> })
            .property (zoneInt<&ZoneSettings::loop_mode, 0, numLoopModes - 1> ("loop_mode"))
            .property (zoneInt<&ZoneSettings::res_group, 0, 999> ("res_group"))
            .property (zoneInt<&ZoneSettings::res_offby, 0, 999> ("res_offby"))
            .property ({ "mp_gain", guarded<getZoneInt<&ZoneSettings::mp_gain>>, guarded<setGain> })
            .property ({ "mp_pan", guarded<getZoneInt<&ZoneSettings::mp_pan>>, guarded<setPan> })
            .method ("set_name", guarded<setName<Zone, checkZone>>)
            .method ("set_path", guarded<setZonePath>)
            .method ("get_cue", guarded<getCue>)
            .method ("set_cue", guarded<setCue>)
            .method ("set_ampenv_attack", guarded<setEnvelopeTime<&ZoneSettings::amp_env_att>>)
            .method ("set_ampenv_decay", guarded<setEnvelopeTime<&ZoneSettings::amp_env_dec>>)
            .method ("set_ampenv_sustain", guarded<setSustain<&ZoneSettings::amp_env_sus>>)
            .method ("set_ampenv_release", guarded<setEnvelopeTime<&ZoneSettings::amp_env_rel>>)
            .method ("set_modenv_attack", guarded<setEnvelopeTime<&ZoneSettings::mod_env_att>>)
            .method ("set_modenv_decay", guarded<setEnvelopeTime<&ZoneSettings::mod_env_dec>>)
            .method ("set_modenv_sustain", guarded<setSustain<&ZoneSettings::mod_env_sus>>)
            .method ("set_modenv_release", guarded<setEnvelopeTime<&ZoneSettings::mod_env_rel>>)
            .addTo (-1);
    }

    //==============================================================================
    // Program

    int getVersion (lua_State* L)   { return pushInt (L, checkProgram (L).version); }
    int getPlayMode (lua_State* L)  { return pushInt (L, checkProgram (L).ply_mode); }

    int setPlayMode (lua_State* L)
    {
        checkProgram (L).ply_mode = juce::jlimit (0, numPlayModes - 1, checkInteger (L, 2));
        return 0;
    }

    /** Runs a structural change of the receiver's zones and retires its old zone objects. */
    template <typename Change>
    int changeZones (lua_State* L, Change&& change)
    {
        // Every method here that alters the zone list must go through this function or call
        // zonesChanged itself, or old zone objects would keep resolving to whatever now sits at
        // their index.
        auto& program = checkProgram (L);
        auto& table = engineOf (L).getImportTable();
        change (program);
        table.zonesChanged (table.slotOf (program));
        return 0;
    }

    int clearProgram (lua_State* L)
    {
        return changeZones (L, [] (Program& p) { p.clear(); });
    }

    int getNumZones (lua_State* L)
    {
        return pushInt (L, checkProgram (L).get_num_zones());
    }

    int getZone (lua_State* L)
    {
        auto& program = checkProgram (L);
        // Indices start at 0, not at 1 as is usual in Lua, so the last zone is get_num_zones() -
        // 1. An index with no zone gives nil.
        const int index = checkInteger (L, 2);
        auto& table = engineOf (L).getImportTable();

        if (program.get_zone (index) == nullptr)
            lua_pushnil (L);
        else
            pushZone (L, table, table.slotOf (program), index);

        return 1;
    }

    int addZone (lua_State* L)
    {
        auto& program = checkProgram (L);

        // Tested before anything changes, so a full program keeps its zones and the script's zone
        // objects stay usable after the error.
        if (program.get_num_zones() >= Program::maxZones)
            throw ScriptError ("A program holds at most " + std::to_string (Program::maxZones) + " zones");

        changeZones (L, [] (Program& p) { p.add_zone(); });
        auto& table = engineOf (L).getImportTable();
        // Pushed after changeZones so that it captures the new generation; pushed earlier, it
        // would be retired at once. Zone objects fetched before the add are retired, so a script
        // must get them again.
        pushZone (L, table, table.slotOf (program), program.get_num_zones() - 1);
        return 1;
    }

    int deleteZone (lua_State* L)
    {
        const int index = checkInteger (L, 2);

        // An index with no zone returns early, which leaves the program untouched and does not
        // retire the zone objects a script holds.
        if (checkProgram (L).get_zone (index) == nullptr)
            return 0;

        return changeZones (L, [index] (Program& p) { p.delete_zone (index); });
    }

    int deleteAllZones (lua_State* L)
    {
        return changeZones (L, [] (Program& p) { p.delete_all_zones(); });
    }

    void registerProgram (lua_State* L)
    {
        ClassBuilder (L, programClass)
            .property ({ "version", guarded<getVersion> })
            .property ({ "ply_mode", guarded<getPlayMode>, guarded<setPlayMode> })
            .method ("set_name", guarded<setName<Program, checkProgram>>)
            .method ("clear", guarded<clearProgram>)
            .method ("get_num_zones", guarded<getNumZones>)
            .method ("get_zone", guarded<getZone>)
            .method ("add_zone", guarded<addZone>)
            .method ("delete_zone", guarded<deleteZone>)
            .method ("delete_all_zones", guarded<deleteAllZones>)
            .addTo (-1);
    }

    //==============================================================================
    // Engine: formats and programs

    [[noreturn]] void formatError (const char* text)
    {
        throw ScriptError (text);
    }

    int registerFormat (lua_State* L)
    {
        auto& engine = checkEngine (L);

        if (! lua_istable (L, 2))
            formatError ("Error argument in register_format should be a table");

        // Dropping extra arguments fixes the layout: the three fields fetched below land at
        // indices 3, 4 and 5, which the checks use directly.
        lua_settop (L, 2);
        lua_getfield (L, 2, "version");

        // A missing version is nil, so luaL_checknumber raises its own argument error and the
        // mismatch message is kept for real numbers.
        if (toInteger (luaL_checknumber (L, 3)) != ZornaScriptEngine::getScriptingVersion())
            formatError ("Error scripting engine 'version' mismatch");

        lua_getfield (L, 2, "wildcard");

        // lua_type is used because lua_isstring would also accept a number.
        if (lua_type (L, 4) != LUA_TSTRING)
            formatError ("Error 'wildcard' in register_format should be a wildcard string");

        if (lua_objlen (L, 4) == 0)
            formatError ("Error 'wildcard' in register_format should not be empty");

        lua_getfield (L, 2, "import");

        if (! lua_isfunction (L, 5))
            formatError ("Error 'import' in register_format should be a function");

        // Reached only after all the checks have passed, so a rejected table registers nothing.
        engine.addFormat (L, 2);
        return 0;
    }

    int numPrograms (lua_State* L)
    {
        // Called only for its check of the receiver; the count is a constant.
        checkEngine (L);
        return pushInt (L, ImportTable::numSlots);
    }

    int getProgram (lua_State* L)
    {
        auto& table = checkEngine (L).getImportTable();
        const int index = checkInteger (L, 2);
        auto* program = table.getProgram (index);

        if (program == nullptr)
        {
            lua_pushnil (L);
            return 1;
        }

        // Fetching a program empties it. A script should fetch each slot once and keep the object,
        // as a second call with the same index discards the zones built since the first and
        // retires their objects.
        program->clear();
        table.zonesChanged (index);
        pushProgram (L, table, index);
        return 1;
    }

    void registerEngine (lua_State* L)
    {
        ClassBuilder builder (L, engineClass);
        builder.method ("register_format", guarded<registerFormat>)
               .method ("num_programs", guarded<numPrograms>)
               .method ("get_program", guarded<getProgram>);
        // The builder is a named variable here because the sample methods are added by reference,
        // and they must be in place before addTo finishes the class.
        addSampleMethods (builder);
        builder.addTo (-1);
    }
}

ZornaScriptEngine& checkEngine (lua_State* L)
{
    return checkObject<ZornaScriptEngine> (L, 1, engineClass);
}

void registerBindings (lua_State* L, ZornaScriptEngine& engine)
{
    // An existing "zorna" table is reused, so entries already in it are kept; any other value
    // under that name is replaced.
    lua_getglobal (L, "zorna");

    if (! lua_istable (L, -1))
    {
        lua_pop (L, 1);
        lua_newtable (L);
        // lua_setglobal pops the value it stores, so a second reference stays on the stack as the
        // target for the four classes.
        lua_pushvalue (L, -1);
        lua_setglobal (L, "zorna");
    }

    registerInputState (L);
    registerZone (L);
    registerProgram (L);
    registerEngine (L);
    lua_pop (L, 1);

    // Lua gets a reference and not ownership, so the engine must outlive every use of this global.
    pushUnowned (L, engineClass, engine);
    lua_setglobal (L, "engine");
}

} // namespace scripting::instrument
