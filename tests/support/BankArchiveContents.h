#pragma once

// What a bank archive holds, compared the way a saved state can be: entry by
// entry, the bank's text as XML without what the editor writes into it.

#include "files/ZipArchiveReader.h"

#include <catch2/catch.hpp>
#include <juce_core/juce_core.h>

#include <map>

namespace bankcontents
{
    /** Each entry of a bank archive by name (the entries' times differ from one
        save to the next, their contents do not). */
    inline std::map<juce::String, juce::MemoryBlock> contentsOf (const juce::MemoryBlock& archiveData)
    {
        juce::MemoryInputStream in (archiveData, false);
        ZipArchiveReader archive (in);
        REQUIRE (archive.isValid());
        std::map<juce::String, juce::MemoryBlock> contents;

        for (int i = 0; i < archive.getNumEntries(); ++i)
            REQUIRE (archive.readEntry (i, contents[archive.getEntryName (i)], 1 << 28).wasOk());

        REQUIRE (contents.count ("bank.xml") == 1);
        return contents;
    }

    /** Whether two bank.xml texts hold the same bank. The editor stores the size
        and place of its window there when it opens; that alone may differ. */
    inline bool sameBankXml (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    {
        auto parse = [] (const juce::MemoryBlock& text)
        {
            auto xml = juce::parseXML (text.toString());
            REQUIRE (xml != nullptr);

            if (auto* status = xml->getChildByName ("status"))
                status->removeAttribute ("editor_window_state");

            return xml;
        };

        return parse (a)->isEquivalentTo (parse (b).get(), false);
    }

    /** Checks that a saved bank archive holds what an earlier one held. */
    inline void checkSameBank (const juce::MemoryBlock& saved, const juce::MemoryBlock& expected)
    {
        const auto before = contentsOf (expected);
        const auto now = contentsOf (saved);
        CHECK (now.size() == before.size());

        for (const auto& [name, content] : before)
        {
            INFO (name);
            REQUIRE (now.count (name) == 1);

            if (name == "bank.xml")
                CHECK (sameBankXml (now.at (name), content));
            else
                CHECK (now.at (name) == content);
        }
    }
}
