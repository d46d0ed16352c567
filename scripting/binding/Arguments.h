#pragma once

/*  Argument conversions shared by the instrument's bindings. Each raises Lua's
    standard argument error for a value of the wrong type; call them inside a C
    function that scripts call.
*/

#include "scripting/binding/LuaHeaders.h"

#include <optional>
#include <string>

namespace scripting
{

/** Truncated toward zero and held in the 32-bit range; NaN gives 0. Converting
    an out-of-range double to int is undefined in C++, so the range comes first. */
int toInteger (double value) noexcept;

/** The number argument at index, as toInteger converts it. */
int checkInteger (lua_State*, int index);

/** A text argument: a string or a number as bytes; nil or nothing is no text. */
std::optional<std::string> optionalText (lua_State*, int index);

/** A required string argument with any bytes in it. */
std::string checkBytes (lua_State*, int index);

} // namespace scripting
