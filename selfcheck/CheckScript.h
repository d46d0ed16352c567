#pragma once

/*  The optional check script "test.lua" runs through the processor's script
    engine. While the engine is a build without a way to run script files, the
    suite logs that it skipped the script instead of claiming a result.
*/

#include "scripting/engine/ZornaScriptEngine.h"

#include <juce_core/juce_core.h>
#include <optional>
#include <type_traits>
#include <utility>

namespace selfcheck
{

template <typename Engine, typename = void>
struct CanRunScriptFiles : std::false_type {};

template <typename Engine>
struct CanRunScriptFiles<Engine, std::void_t<decltype (juce::String (std::declval<Engine&>().execute (std::declval<const juce::File&>())))>>
    : std::true_type {};

/** True when the instrument's script engine can run a script file. */
constexpr bool scriptEngineRunsScripts = CanRunScriptFiles<ZornaScriptEngine>::value;

/** Runs the script file: its error text, empty on success; nothing when the
    engine cannot run scripts. */
template <typename Engine>
std::optional<juce::String> runCheckScript (Engine& engine, const juce::File& script)
{
    if constexpr (CanRunScriptFiles<Engine>::value)
        return juce::String (engine.execute (script));
    else
        return std::nullopt;
}

/** Where the optional check script lives: "Scripts/test.lua" in the data folder. */
juce::File getCheckScriptFile();

} // namespace selfcheck
