#pragma once

/*  The library modules every script finds besides Lua's standard ones. Each
    open function registers one module in the state; call them under protection.
    Their functions check their arguments with Lua's standard argument errors.
*/

#include "scripting/binding/LuaHeaders.h"

namespace scripting::modules
{

/** "bit": LuaBitOp's functions on 32-bit integers. */
void openBit (lua_State*);

/** "struct": pack, unpack and size of byte layouts, with the "S" option. */
void openStruct (lua_State*);

/** The toolkit, in this order: rprint, logger, system, math, string, io, dsp, zip, xml. */
void openToolkit (lua_State*);

void openOutput (lua_State*);   // rprint, logger.log
void openSystem (lua_State*);   // system.os, bits, little_endian, sep
void openMath (lua_State*);     // math.round, trunc, limit
void openString (lua_State*);   // string.split, replace
void openPath (lua_State*);     // io.exists, dirname, basename, fileext, filenoext
void openDsp (lua_State*);      // dsp.lin2db, db2lin, lin2lin
void openZip (lua_State*);      // zip.ZipFile
void openXml (lua_State*);      // xml.Xml

/** Adds the functions to the global table `name`, creating it when missing. */
void addToGlobalTable (lua_State*, const char* name, const luaL_Reg* functions);

} // namespace scripting::modules
