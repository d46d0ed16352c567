#pragma once

/*  The path helpers of import scripts: where a foreign program file's samples
    lie. Both "/" and "\" separate folders (program files written on Windows
    store backslashes); results use "/".

    Scripts have the user's rights, so the folder and name parts are taken as
    the foreign file gives them: a relative part (".." included) counts from
    the program file's folder, and a part that starts at the root stands for
    itself. A path written on another machine (a drive letter, a user folder
    that does not exist here) is found again by findSamplePath's search by name.
*/

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace scripting::instrument
{

using OptionalText = std::optional<std::string>;

/** The program file's folder, then the folder and the name: "" without a program path. */
juce::String getSamplePath (const OptionalText& programPath, const OptionalText& folder, const OptionalText& name);

/** The file getSamplePath names, when it exists ("." and ".." resolved). Else the
    first file whose name matches its name part as a wildcard, ignoring case:
    below its folder (any depth), then below the program file's folder and
    below that folder's parent. Else getSamplePath itself. */
juce::String findSamplePath (const OptionalText& programPath, const OptionalText& folder, const OptionalText& name);

/** The file name without folder and without its last extension. */
juce::String extractName (const OptionalText& path);

/** A path from a script as a file: relative paths count from the working folder,
    and "." and ".." parts are resolved. */
juce::File fileFromScriptPath (const std::string& path);

} // namespace scripting::instrument
