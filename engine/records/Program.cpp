/*
 * Edits a program's zones and macros, moves and copies whole programs, and limits values that may
 * have come from a damaged file. Macro links name zones by position, so inserting or deleting
 * zones also rewrites or drops links in the same call. Settings are plain data in the base class
 * and go across by slice assignment, while zones and links sit in vectors that are moved or
 * rebuilt. Program::sanitise passes the current zone count to each macro, which uses it to decide
 * which links still have a target.
 */
#include "engine/records/Program.h"
#include "engine/records/ProgramFields.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
    // NaN needs its own branch: each comparison in jlimit is false for it, so it would pass
    // through unlimited. Infinities compare normally and end at lo or hi.
    template <typename Float>
    void limitReal (Float& v, Float lo, Float hi, Float fallback) noexcept
    {
        v = std::isnan (v) ? fallback : juce::jlimit (lo, hi, v);
    }

    void limitInt (int& v, int lo, int hi) noexcept
    {
        v = juce::jlimit (lo, hi, v);
    }

    // strnlen stops at the array's end, so a field filled to its last byte without a NUL is still
    // read within bounds.
    template <size_t size>
    juce::String textFromField (const char (&field)[size])
    {
        return juce::String::fromUTF8 (field, (int) strnlen (field, size));
    }
}

//==============================================================================
void Macro::init (int index)
{
    char text[16];
    std::snprintf (text, sizeof (text), "Macro %d", index + 1);
    set_name (text);
    value = 0.0f;
    sense = 0.0f;
    plinks.clear();
}

void Macro::set_name (const char* text) noexcept            { copyUTF8ToField (name, sizeof (name), text); }
void Macro::set_name (const juce::String& text) noexcept    { set_name (text.toRawUTF8()); }
juce::String Macro::get_name() const                        { return textFromField (name); }

// The cast through unsigned turns a negative index into a huge one (-1 becomes 4294967295), so the
// one comparison refuses both ends of the range.
MacroLink* Macro::get_link (int index) noexcept
{
    return (size_t) (unsigned) index < plinks.size() ? &plinks[(size_t) index] : nullptr;
}

const MacroLink* Macro::get_link (int index) const noexcept
{
    return (size_t) (unsigned) index < plinks.size() ? &plinks[(size_t) index] : nullptr;
}

MacroLink& Macro::add_link()
{
    plinks.push_back (MacroLink());
    return plinks.back();
}

void Macro::remove_link (int index)
{
    if ((size_t) (unsigned) index < plinks.size())
        plinks.erase (plinks.begin() + index);
}

// The old links go before the count is checked, which is why a refusal also leaves the macro
// empty. 65536 is still accepted, 65537 is not.
bool Macro::set_num_links (int n)
{
    plinks.clear();

    if (n > maxLinks)
        return false;

    if (n > 0)
        plinks.resize ((size_t) n);

    return true;
}

// Works in two passes: the first limits and notes links without moving them, the second erases
// those without a target. Zone indices are not altered in between, so the links erased are exactly
// the ones noted.
void Macro::sanitise (int numZones, FieldNotes* notes, int macroIndex)
{
    // A negative link number stands for the macro itself: macro index 0 gives "macro1 value", and
    // with link 2 "macro1 link3 min_value".
    const auto note = [&] (int link, const char* key)
    {
        if (notes != nullptr)
            notes->add (FieldNotes::Kind::outOfRange, [&]
            {
                const auto macro = "macro" + juce::String (macroIndex + 1) + " ";
                return link < 0 ? macro + key : macro + "link" + juce::String (link + 1) + " " + key;
            });
    };

    const auto changed = [] (float before, float after) { return std::memcmp (&before, &after, sizeof (float)) != 0; };

    sanitiseTextField (name);
    const float valueBefore = value, senseBefore = sense;
    limitReal (value, 0.0f, 1.0f, 0.0f);
    limitReal (sense, -1.0f, 1.0f, 0.0f);

    // Value and sense share one note, as they are stored together as one SensedValue.
    if (changed (valueBefore, value) || changed (senseBefore, sense))
        note (-1, "value");

    // A link to a zone that does not exist targets nothing: drop it. Links are
    // named by their place as read, before any is dropped.
    const auto targetsNothing = [numZones] (const MacroLink& link)
    {
        // -1 stays, as it addresses every zone. With 3 zones, 0 to 2 stay as well, while -2 and 3
        // are dropped.
        return link.zone_index < -1 || link.zone_index >= numZones;
    };

    for (size_t i = 0; i < plinks.size(); ++i)
    {
        auto& link = plinks[i];

        // A link about to be dropped gets this one note; its other fields are neither limited nor
        // reported.
        if (targetsNothing (link))
        {
            note ((int) i, "zone_index");
            continue;
        }

        const auto before = link;
        limitInt (link.parameter_index, 0, Program::numZoneParameters - 1);
        limitReal (link.min_value, 0.0f, 1.0f, 0.0f);
        // The NaN fallbacks 0 and 1 are a new link's defaults. A minimum above the maximum is left
        // alone: mapped_value then falls as the macro rises.
        limitReal (link.max_value, 0.0f, 1.0f, 1.0f);

        if (link.parameter_index != before.parameter_index)
            note ((int) i, "param_index");

        if (changed (before.min_value, link.min_value))
            note ((int) i, "min_value");

        if (changed (before.max_value, link.max_value))
            note ((int) i, "max_value");
    }

    plinks.erase (std::remove_if (plinks.begin(), plinks.end(), targetsNothing), plinks.end());
}

//==============================================================================
Program::Program()
{
    init();
}

// Moving a macro empties its link vector but only copies its name, value and sense, so init() is
// needed to bring the source back to its defaults.
Program::Program (Program&& other) noexcept
    : ProgramSettings (other),
      pzones (std::move (other.pzones))
{
    for (int i = 0; i < numMacros; ++i)
        macros[i] = std::move (other.macros[i]);

    other.init();
}

Program& Program::operator= (Program&& other) noexcept
{
    move_from (*this, other);
    return *this;
}

void Program::init()
{
    // The qualified call assigns the settings part alone; macros and zones are reset separately
    // below.
    ProgramSettings::operator= (ProgramSettings());

    for (int i = 0; i < numMacros; ++i)
        macros[i].init (i);

    pzones.clear();
}

void Program::clear()
{
    init();
}

void Program::set_name (const char* text) noexcept            { copyUTF8ToField (name, sizeof (name), text); }
void Program::set_name (const juce::String& text) noexcept    { set_name (text.toRawUTF8()); }
juce::String Program::get_name() const                        { return textFromField (name); }

//==============================================================================
Zone* Program::get_zone (int index) noexcept
{
    return (size_t) (unsigned) index < pzones.size() ? &pzones[(size_t) index] : nullptr;
}

const Zone* Program::get_zone (int index) const noexcept
{
    return (size_t) (unsigned) index < pzones.size() ? &pzones[(size_t) index] : nullptr;
}

Zone& Program::add_zone()
{
    pzones.emplace_back();
    return pzones.back();
}

// Links at or behind the new zone move up by one: inserting at 1 turns links 0, 1, 2 into 0, 2, 3.
// A link of -1 is never shifted, because the limited index is at least 0.
Zone& Program::insert_zone (int index)
{
    index = juce::jlimit (0, get_num_zones(), index);
    pzones.emplace (pzones.begin() + index);

    for (auto& macro : macros)
        for (auto& link : macro.plinks)
            if (link.zone_index >= index)
                ++link.zone_index;

    return pzones[(size_t) index];
}

void Program::delete_zone (int index)
{
    delete_zones (&index, 1);
}

// Reduces the list to sorted, distinct, valid indices, moves the surviving zones into a new vector
// in their old order, then drops or renumbers the links. With 5 zones and the list 3, 1, 3, 9,
// zones 1 and 3 go and 0, 2, 4 become 0, 1, 2.
void Program::delete_zones (const int* indices, int count)
{
    const int numZones = get_num_zones();

    if (numZones == 0 || indices == nullptr || count <= 0)
        return;

    // A repeated or invalid index must not count as a deleted zone.
    std::vector<int> doomed;
    doomed.reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
        if (indices[i] >= 0 && indices[i] < numZones)
            doomed.push_back (indices[i]);

    // Sorting serves the duplicate removal here and the binary searches below, which give wrong
    // answers on an unsorted list.
    std::sort (doomed.begin(), doomed.end());
    doomed.erase (std::unique (doomed.begin(), doomed.end()), doomed.end());

    if (doomed.empty())
        return;

    if ((int) doomed.size() >= numZones)
    {
        delete_all_zones();
        return;
    }

    // Allocated before anything is changed, so running out of memory here leaves zones and links
    // as they were.
    std::vector<Zone> kept ((size_t) numZones - doomed.size());
    size_t next = 0;

    for (int i = 0; i < numZones; ++i)
        if (! std::binary_search (doomed.begin(), doomed.end(), i))
            kept[next++] = std::move (pzones[(size_t) i]);

    pzones = std::move (kept);

    for (auto& macro : macros)
    {
        auto& links = macro.plinks;

        // Links to deleted zones must go before the renumbering, which would otherwise point them
        // at a surviving neighbour.
        links.erase (std::remove_if (links.begin(), links.end(),
                                     [&doomed] (const MacroLink& link)
                                     {
                                         return link.zone_index >= 0
                                             && std::binary_search (doomed.begin(), doomed.end(), link.zone_index);
                                     }),
                     links.end());

        // The position lower_bound finds equals the number of deleted zones in front of the link's
        // zone. With 1 and 3 deleted, a link to 4 drops by 2 to zone 2, and a link to 2 drops by 1
        // to zone 1.
        for (auto& link : links)
            if (link.zone_index >= 0)
                link.zone_index -= (int) (std::lower_bound (doomed.begin(), doomed.end(), link.zone_index) - doomed.begin());
    }
}

void Program::delete_zones (const std::vector<int>& indices)
{
    delete_zones (indices.data(), (int) indices.size());
}

// Keeps the links with a negative index, since -1 names no single zone and still holds when the
// zones change.
void Program::removeLinksToZones()
{
    for (auto& macro : macros)
    {
        auto& links = macro.plinks;
        links.erase (std::remove_if (links.begin(), links.end(),
                                     [] (const MacroLink& link) { return link.zone_index >= 0; }),
                     links.end());
    }
}

void Program::delete_all_zones()
{
    pzones.clear();
    removeLinksToZones();
}

// Drops links to individual zones even when n equals the present count, so set the zones up before
// adding such links.
bool Program::set_num_zones (int n)
{
    delete_all_zones();

    if (n > maxZones)
        return false;

    if (n > 0)
        pzones.resize ((size_t) n);

    return true;
}

// Takes only zones; settings and macros of both programs stay as they are. This program's links
// remain right because its own zones keep their positions: appending to 2 zones makes the other's
// zone 0 zone 2 here.
void Program::append_zones (Program& other)
{
    if (&other == this || other.pzones.empty())
        return;

    // Reserving first means the loop does not reallocate, so a failed allocation comes before any
    // zone has been moved.
    pzones.reserve (pzones.size() + other.pzones.size());

    for (auto& zone : other.pzones)
        pzones.push_back (std::move (zone));
}

//==============================================================================
void Program::move_from (Program& destination, Program& source) noexcept
{
    // Without this check, a move onto itself would clear the program before reading from it.
    if (&destination == &source)
        return;

    destination.clear();
    static_cast<ProgramSettings&> (destination) = source;

    for (int i = 0; i < numMacros; ++i)
        destination.macros[i] = std::move (source.macros[i]);

    destination.pzones = std::move (source.pzones);
    source.init();
}

bool Program::copy_from (Program& destination, const Program& source)
{
    if (&destination == &source)
        return true;

    try
    {
        // Build everything first, so that running out of memory leaves the destination untouched.
        std::vector<Zone> zones ((size_t) source.get_num_zones());

        for (size_t i = 0; i < zones.size(); ++i)
            if (! zones[i].copy_from (source.pzones[i]))
                return false;

        Macro macroCopies[numMacros];

        for (int i = 0; i < numMacros; ++i)
            macroCopies[i] = source.macros[i];

        // From here on nothing allocates: the settings are plain data and the vectors only change
        // owner, so the destination cannot end up half copied.
        static_cast<ProgramSettings&> (destination) = source;
        destination.pzones = std::move (zones);

        for (int i = 0; i < numMacros; ++i)
            destination.macros[i] = std::move (macroCopies[i]);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    return true;
}

// Multiplies and sums in 64 bits, then limits the total to the int range. Each zone is rounded
// down by itself, so two zones of 1500 samples in one channel give 1 + 1 = 2, not 3.
int Program::get_size_in_units() const noexcept
{
    juce::int64 units = 0;

    for (const auto& zone : pzones)
        units += ((juce::int64) zone.num_samples * (juce::int64) zone.num_channels) / 1000;

    return (int) juce::jlimit ((juce::int64) 0, (juce::int64) INT_MAX, units);
}

//==============================================================================
void Program::sanitise (FieldNotes* notes)
{
    const int numZones = get_num_zones();

    // The limiting call stands first in the condition, so it also runs when no notes are wanted.
    for (const auto& field : ProgramFields::all())
        if (ProgramFields::sanitise (field, *this, numZones) && notes != nullptr)
            notes->add (FieldNotes::Kind::outOfRange, juce::String (field.key));

    for (int i = 0; i < numMacros; ++i)
        macros[i].sanitise (numZones, notes, i);

    for (int i = 0; i < numZones; ++i)
        pzones[(size_t) i].sanitise (notes, i);
}
