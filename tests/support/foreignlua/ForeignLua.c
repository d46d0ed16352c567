/* A foreign Lua in the process, as hosts such as Ardour carry one: every name of the
   Lua 5.1 C API is defined here, and each aborts when called. Preloaded into the test
   host, it comes first in the process's symbol lookup, so a plug-in that binds any Lua
   name outside itself ends in SIGABRT. */
#include <stdio.h>
#include <stdlib.h>

/* Tells the test that the stand-in really is in the process. */
__attribute__((constructor)) static void announce (void)
{
    fputs ("foreign Lua loaded\n", stderr);
}

static void called (const char* name)
{
    fprintf (stderr, "foreign Lua called: %s\n", name);
    abort();
}

#define FOREIGN(name) void name (void) { called (#name); }

FOREIGN(luaL_addlstring) FOREIGN(luaL_addstring) FOREIGN(luaL_addvalue) FOREIGN(luaL_argerror)
FOREIGN(luaL_buffinit) FOREIGN(luaL_callmeta) FOREIGN(luaL_checkany) FOREIGN(luaL_checkinteger)
FOREIGN(luaL_checklstring) FOREIGN(luaL_checknumber) FOREIGN(luaL_checkoption) FOREIGN(luaL_checkstack)
FOREIGN(luaL_checktype) FOREIGN(luaL_checkudata) FOREIGN(luaL_error) FOREIGN(luaL_findtable)
FOREIGN(luaL_getmetafield) FOREIGN(luaL_gsub) FOREIGN(luaL_loadbuffer) FOREIGN(luaL_loadfile)
FOREIGN(luaL_loadstring) FOREIGN(luaL_newmetatable) FOREIGN(luaL_newstate) FOREIGN(luaL_openlib)
FOREIGN(luaL_openlibs) FOREIGN(luaL_optinteger) FOREIGN(luaL_optlstring) FOREIGN(luaL_optnumber)
FOREIGN(luaL_prepbuffer) FOREIGN(luaL_pushresult) FOREIGN(luaL_ref) FOREIGN(luaL_register)
FOREIGN(luaL_typerror) FOREIGN(luaL_unref) FOREIGN(luaL_where) FOREIGN(lua_atpanic)
FOREIGN(lua_call) FOREIGN(lua_checkstack) FOREIGN(lua_close) FOREIGN(lua_concat)
FOREIGN(lua_cpcall) FOREIGN(lua_createtable) FOREIGN(lua_dump) FOREIGN(lua_equal)
FOREIGN(lua_error) FOREIGN(lua_gc) FOREIGN(lua_getallocf) FOREIGN(lua_getfenv)
FOREIGN(lua_getfield) FOREIGN(lua_gethook) FOREIGN(lua_gethookcount) FOREIGN(lua_gethookmask)
FOREIGN(lua_getinfo) FOREIGN(lua_getlocal) FOREIGN(lua_getmetatable) FOREIGN(lua_getstack)
FOREIGN(lua_gettable) FOREIGN(lua_gettop) FOREIGN(lua_getupvalue) FOREIGN(lua_insert)
FOREIGN(lua_iscfunction) FOREIGN(lua_isnumber) FOREIGN(lua_isstring) FOREIGN(lua_isuserdata)
FOREIGN(lua_lessthan) FOREIGN(lua_load) FOREIGN(lua_newstate) FOREIGN(lua_newthread)
FOREIGN(lua_newuserdata) FOREIGN(lua_next) FOREIGN(lua_objlen) FOREIGN(lua_pcall)
FOREIGN(lua_pushboolean) FOREIGN(lua_pushcclosure) FOREIGN(lua_pushfstring) FOREIGN(lua_pushinteger)
FOREIGN(lua_pushlightuserdata) FOREIGN(lua_pushlstring) FOREIGN(lua_pushnil) FOREIGN(lua_pushnumber)
FOREIGN(lua_pushstring) FOREIGN(lua_pushthread) FOREIGN(lua_pushvalue) FOREIGN(lua_pushvfstring)
FOREIGN(lua_rawequal) FOREIGN(lua_rawget) FOREIGN(lua_rawgeti) FOREIGN(lua_rawset)
FOREIGN(lua_rawseti) FOREIGN(lua_remove) FOREIGN(lua_replace) FOREIGN(lua_resume)
FOREIGN(lua_setallocf) FOREIGN(lua_setfenv) FOREIGN(lua_setfield) FOREIGN(lua_sethook)
FOREIGN(lua_setlevel) FOREIGN(lua_setlocal) FOREIGN(lua_setmetatable) FOREIGN(lua_settable)
FOREIGN(lua_settop) FOREIGN(lua_setupvalue) FOREIGN(lua_status) FOREIGN(lua_toboolean)
FOREIGN(lua_tocfunction) FOREIGN(lua_tointeger) FOREIGN(lua_tolstring) FOREIGN(lua_tonumber)
FOREIGN(lua_topointer) FOREIGN(lua_tothread) FOREIGN(lua_touserdata) FOREIGN(lua_type)
FOREIGN(lua_typename) FOREIGN(lua_xmove) FOREIGN(lua_yield) FOREIGN(luaopen_base)
FOREIGN(luaopen_debug) FOREIGN(luaopen_io) FOREIGN(luaopen_math) FOREIGN(luaopen_os)
FOREIGN(luaopen_package) FOREIGN(luaopen_string) FOREIGN(luaopen_table)
