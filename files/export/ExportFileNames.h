#pragma once

#include <juce_core/juce_core.h>

/*  File names made from program and zone names for the exports. Names come from
    loaded and imported files and from the user, so they may hold separators,
    control characters or nothing at all; every file an export writes must land
    inside the folder the user chose, under a name no other file of the same
    export has, and never over a file already there that the user did not agree
    to replace: programs "Pad v1.2" and "Pad v1.3" exported into one folder are
    two files, and a second export of either is a third.
*/
namespace exportnames
{
    /** The name as a single legal file name, kept whole (dots included): separators
        ("/" and "\"), NUL and other control characters, and the characters the
        common file systems refuse (":*?\"<>|") become "_"; a name made only of
        dots becomes "_"; an empty name (or one of white space only) becomes
        "Untitled". */
    juce::String cleanFileName (const juce::String& name);

    /** Where an export writes: the folder, and the one file in it the user agreed
        to replace (the existing file chosen in the save chooser, which asked
        before it closed); none when only a folder is given. */
    struct Destination
    {
        Destination (const juce::File& folderToWrite, const juce::File& agreedToReplace = {})
            : folder (folderToWrite), replaceable (agreedToReplace) {}

        juce::File folder;
        juce::File replaceable;
    };

    /** Hands out the names of one export: the cleaned name, and for a name
        already given, or already in the destination folder (letter case ignored,
        as on the file systems exports are carried to), the name with " 2",
        " 3", ... The file the destination may replace is the one exception. */
    class UniqueNames
    {
    public:
        /** Names unique within the export only. */
        UniqueNames() = default;

        /** Names unique within the export and against what the folder holds now. */
        explicit UniqueNames (const Destination&);

        /** The name to use for this file: cleaned, unique, with the extension (dot
            included) appended. */
        juce::String take (const juce::String& name, const juce::String& extension);

        /** Reserves a full file name (an export's own text file, say). */
        void reserve (const juce::String& fileName);

    private:
        bool isTaken (const juce::String& fileName) const;

        juce::StringArray used, inFolder;
        juce::File folder;
        juce::String replaceable;
    };
}
