#pragma once

/*  Lua 5.1 as Debian builds it for C++ (liblua5.1-c++): a Lua error is a C++
    exception, so it unwinds our destructors, and the library's symbols are C++
    names, so they never bind to a C Lua that a host or another plug-in has
    loaded. The headers are therefore included as they are, without extern "C".

    Lua's own exception is not a std::exception: code that runs inside Lua calls
    catches std::exception only, never everything, or it would swallow Lua's.
*/

#include <lua.h>
#include <lauxlib.h>
#include <lualib.h>
