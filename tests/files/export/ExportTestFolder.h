#pragma once

// A temporary folder for the export tests, removed with everything in it.

#include <catch2/catch.hpp>
#include <juce_core/juce_core.h>

namespace exporttest
{
    struct Folder
    {
        // A name of its own: test processes run side by side, each may pick a free name at once.
        Folder() : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("zorna-export-" + juce::Uuid().toString()))
        {
            REQUIRE (root.createDirectory().wasOk());
        }

        ~Folder() { root.deleteRecursively(); }

        juce::File operator[] (const juce::String& relative) const { return root.getChildFile (relative); }

        /** The names of the files and folders directly inside, sorted. */
        juce::StringArray names (const juce::File& folder) const
        {
            juce::StringArray list;

            for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
                list.add (f.getFileName());

            list.sort (false);
            return list;
        }

        juce::File root;
    };
}
