#pragma once

#include <stdexcept>

namespace scripting
{

/** An error raised by the script layer's C++ code. Inside a call from a script
    it becomes a Lua error with the same text; outside one (the panic handler
    of a state) it unwinds to the engine's entry, which turns it into error text.
*/
class ScriptError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace scripting
