#pragma once

#include <juce_core/juce_core.h>

#include <type_traits>

/*  What a load repaired in the values it took from a file, for its log: a value
    whose text was no finite number (read as 0), or one outside its field's
    range, or a count that named elements the file does not hold (brought into
    range). Each is named by where it sits ("solo_zone", "zone 3 cue_pos",
    "macro1 num_links"); the first few are kept by name and the rest counted,
    so a bank of damaged zones still gives short lines. One thread fills it.
*/
class FieldNotes
{
public:
    enum class Kind
    {
        notANumber,
        outOfRange
    };

    /** Notes a field; the name is made only while it is still kept by name. */
    template <typename MakeName, typename = std::enable_if_t<std::is_invocable_v<MakeName>>>
    void add (Kind kind, MakeName&& makeName)
    {
        auto& list = listOf (kind);

        if (list.names.size() < maxNamed)
            list.names.add (makeName());

        ++list.total;
    }

    void add (Kind kind, const juce::String& name)      { add (kind, [&name] { return name; }); }

    /** Takes over the other's notes after this one's, in order. */
    void append (const FieldNotes& other)
    {
        for (auto kind : { Kind::notANumber, Kind::outOfRange })
        {
            const auto& from = other.listOf (kind);

            for (const auto& name : from.names)
                add (kind, name);

            listOf (kind).total += from.total - from.names.size();
        }
    }

    int count (Kind kind) const noexcept                { return listOf (kind).total; }
    bool isEmpty() const noexcept                       { return numbers.total == 0 && ranges.total == 0; }

    /** One text per kind noted: what was done, then the fields, e.g.
        "out of range, brought into range: zone 0 cue_pos, solo_zone". */
    juce::StringArray describe() const
    {
        juce::StringArray lines;

        const auto line = [&lines] (const List& list, const char* what)
        {
            if (list.total == 0)
                return;

            auto text = juce::String (what) + ": " + list.names.joinIntoString (", ");

            if (list.total > list.names.size())
                text << " and " << (list.total - list.names.size()) << " more";

            lines.add (text);
        };

        line (numbers, "not a finite number, read as 0");
        line (ranges, "out of range, brought into range");
        return lines;
    }

    static constexpr int maxNamed = 12;

private:
    struct List
    {
        juce::StringArray names;
        int total = 0;
    };

    List& listOf (Kind kind) noexcept               { return kind == Kind::notANumber ? numbers : ranges; }
    const List& listOf (Kind kind) const noexcept   { return kind == Kind::notANumber ? numbers : ranges; }

    List numbers, ranges;
};
