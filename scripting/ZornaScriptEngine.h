#pragma once

/*  The processor's Lua script engine. Scripting is not built yet: no script runs
    and no import format is registered, so a foreign program file is refused. */

#include <juce_core/juce_core.h>

class Zorna;

class ZornaScriptEngine
{
public:
    explicit ZornaScriptEngine (Zorna*) {}

    /** Prepares the interpreter; without scripting there is nothing to prepare. */
    void initialise() {}
    bool isInitialised() const noexcept { return false; }

    /** Registers the import formats of the "Formats" scripts: none yet. */
    void registerProgramFormats() {}
    juce::String getFormatWildcards() const { return {}; }
};
