#pragma once

#include <juce_core/juce_core.h>

/*  File names made from program and zone names for the exports. Names come from
    loaded and imported files and from the user, so they may hold separators,
    control characters or nothing at all; every file an export writes must land
    inside the folder the user chose, under a name no other file of the same
    export has.
*/
namespace exportnames
{
    /** The name as a single legal file name: separators ("/" and "\"), NUL and
        other control characters, and the characters the common file systems
        refuse (":*?\"<>|") become "_"; a name made only of dots becomes "_"; an
        empty name (or one of white space only) becomes "Untitled". */
    juce::String cleanFileName (const juce::String& name);

    /** Hands out the names of one export: the cleaned name, and for a name
        already given (letter case ignored) the name with " 2", " 3", ... */
    class UniqueNames
    {
    public:
        /** The name to use for this file: cleaned, unique within the export, with
            the extension (dot included) appended. */
        juce::String take (const juce::String& name, const juce::String& extension);

        /** Reserves a full file name (an export's own text file, say). */
        void reserve (const juce::String& fileName);

    private:
        juce::StringArray used;
    };
}
