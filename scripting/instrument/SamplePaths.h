#pragma once

/*  The path helpers of import scripts: where a foreign program file's samples
    lie. Both "/" and "\" separate folders (program files written on Windows
    store backslashes); results use "/".

    The folder and name parts come from the foreign file, so they are kept
    inside the program file's folder: ".", ".." and empty parts are dropped,
    and so is a root or drive in front of them.
*/

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace scripting::instrument
{

using OptionalText = std::optional<std::string>;

/** The program file's folder, then the folder and the name: "" without a program path. */
juce::String getSamplePath (const OptionalText& programPath, const OptionalText& folder, const OptionalText& name);

/** getSamplePath when that names a file; else the first file below its folder
    (any depth) whose name matches its name part as a wildcard, ignoring case;
    else getSamplePath itself. */
juce::String findSamplePath (const OptionalText& programPath, const OptionalText& folder, const OptionalText& name);

/** The file name without folder and without its last extension. */
juce::String extractName (const OptionalText& path);

/** A path from a script as a file: relative paths count from the working folder. */
juce::File fileFromScriptPath (const std::string& path);

} // namespace scripting::instrument
