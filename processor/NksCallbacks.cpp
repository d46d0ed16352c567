/*
 * Answers the vendor calls by splitting the index into tag and query, then copying a fixed value
 * out through ptr or reading one the host passes in. A result of 1 means handled and 0 not
 * handled.
 */
#include "processor/NksCallbacks.h"

#include <cstring>
#include <iostream>

namespace
{
    // The first letter goes into the high byte: 'N' is 0x4e and 'I' is 0x49, so askValue is
    // 0x4e49.
    constexpr int tagOf (char a, char b)    { return ((int) (unsigned char) a << 8) | (int) (unsigned char) b; }

    constexpr int askValue = tagOf ('N', 'I');
    constexpr int askPassing = tagOf ('N', 'i');
    constexpr int tellValue = tagOf ('n', 'i');

    template <typename Value>
    juce::pointer_sized_int writeValue (void* ptr, Value value)
    {
        if (ptr == nullptr)
            return 0;

        // The type of value sets how many bytes are written, so the casts in the calls below
        // matter. memcpy also works where ptr is not aligned for that type.
        std::memcpy (ptr, &value, sizeof (value));
        return 1;
    }

    /** How a value is passed: its size as 64 bits, then a one-byte flag. */
    juce::pointer_sized_int writePassing (void* ptr, juce::int64 size, bool flag)
    {
        // Writes nine bytes. Unlike writeValue, a null ptr still gives 1.
        if (ptr != nullptr)
        {
            const auto byte = (juce::uint8) (flag ? 1 : 0);
            std::memcpy (ptr, &size, sizeof (size));
            std::memcpy (static_cast<char*> (ptr) + sizeof (size), &byte, 1);
        }

        return 1;
    }
}

juce::pointer_sized_int handleNksVendorSpecific (juce::int32 index, juce::pointer_sized_int value, void* ptr, float)
{
    // Made unsigned first, so the shift brings in no sign bits: 0x4e49000c gives tag 0x4e49 and
    // query 12.
    const int tag = (int) (((juce::uint32) index >> 16) & 0xffff);
    const int query = (int) ((juce::uint32) index & 0xffff);

    if (tag == askValue)
    {
        switch (query)
        {
            case 12: return writeValue (ptr, (juce::int32) 3);
            case 13: return writeValue (ptr, (juce::int32) 0);
            case 28: return writeValue (ptr, (juce::uint8) 1);
            case 32: return writeValue (ptr, (juce::int64) 1);
            default: return 0;
        }
    }

    if (tag == askPassing)
    {
        // The sizes must match the types written for the same queries above. The flag is true for
        // 13 and 32, the two queries that tellValue accepts below.
        switch (query)
        {
            case 12: return writePassing (ptr, 4, false);
            case 13: return writePassing (ptr, 4, true);
            case 28: return writePassing (ptr, 1, false);
            case 32: return writePassing (ptr, 8, true);
            default: return 0;
        }
    }

    if (tag == tellValue)
    {
        // Here value is the byte count, so it must equal the size read from ptr.
        if (query == 13 && ptr != nullptr && value == 4)
        {
            juce::int32 mode = 0;
            std::memcpy (&mode, ptr, sizeof (mode));
            const char* name = mode == 2 ? "compact" : (mode == 1 ? "big" : "not embedded");
            std::cout << "Set the plugin to " << name << " view" << std::endl;
            return 1;
        }

        if (query == 32 && ptr != nullptr && value == 8)
        {
            juce::int64 version = 0;
            std::memcpy (&version, ptr, sizeof (version));
            std::cout << "Current nks version of the host is: " << version << std::endl;
            return 1;
        }
    }

    return 0;
}

juce::pointer_sized_int handleNksCanDo (const char* text)
{
    return (text != nullptr && std::strcmp (text, "NKSCallbacks") == 0) ? 1 : 0;
}
