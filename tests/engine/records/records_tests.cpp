// Program, macro, link and zone records: defaults, zone-array restructuring with
// macro-link maintenance, names, moves and copies, sample buffers, selection and
// loop clamping, the note match, root keys from names and the sanitising pass.
#define CATCH_CONFIG_ENABLE_PAIR_STRINGMAKER
#include <catch2/catch.hpp>

#include "engine/records/Program.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // Five zones named "Z0".."Z4"; macro 1 links to zones 1, 2, 3 and to all
    // zones, macro 2 links to zone 3 only.
    struct FiveZoneProgram
    {
        // Public so that each test can reach the records directly; the helpers below read the
        // state back as plain lists, which lets a whole outcome be compared in one CHECK.
        Program program;

        FiveZoneProgram()
        {
            for (int i = 0; i < 5; ++i)
                program.add_zone().set_name (juce::String ("Z") + juce::String (i));

            // Array slots count from 0 while the default macro names count from 1, so slot 0 is
            // the macro called "Macro 1".
            auto& m = program.macros[0];
            for (int zoneIndex : { 1, 2, 3, -1 })
            {
                auto& link = m.add_link();
                link.zone_index = zoneIndex;
                // The value is parked in a field that renumbering leaves alone, so a link can
                // still be recognised after its zone_index has changed. Zone 3 gives 13 and the
                // all-zones link gives 9, which links() turns back into 3 and -1.
                link.parameter_index = 10 + zoneIndex;   // remembers the original target
            }

            // parameter_index keeps its default of 0 here, so links (1) reports -10 as the second
            // number of this pair. That is why the expectations for macro 2 contain -10.
            program.macros[1].add_link().zone_index = 3;
        }

        std::vector<juce::String> zoneNames() const
        {
            std::vector<juce::String> names;
            for (int i = 0; i < program.get_num_zones(); ++i)
                names.push_back (program.get_zone_unchecked (i).get_name());
            return names;
        }

        // (zone_index, original target) of every link of a macro, in order.
        std::vector<std::pair<int, int>> links (int macro) const
        {
            // The second number is a tag and not a live index: a pair such as { 2, 3 } reads as
            // "now points at zone 2, was created for zone 3".
            std::vector<std::pair<int, int>> result;
            const auto& m = program.macros[macro];
            for (int i = 0; i < m.get_num_links(); ++i)
                result.emplace_back (m.get_link_unchecked (i).zone_index, m.get_link_unchecked (i).parameter_index - 10);
            return result;
        }
    };

    using Links = std::vector<std::pair<int, int>>;
    using Names = std::vector<juce::String>;

    // Builds the expected list in the same type that zoneNames() returns, so the two compare
    // element by element and a failure prints both.
    Names names (std::initializer_list<const char*> list)
    {
        Names n;
        for (auto* s : list)
            n.push_back (s);
        return n;
    }

    // Fills every frame of every channel with a recognisable ramp.
    void fillRamp (Zone& zone, float base)
    {
        for (int ch = 0; ch < zone.get_num_channels(); ++ch)
            for (int i = 0; i < zone.get_num_samples(); ++i)
                zone.get_channel_data (ch)[i] = base + (float) ch + (float) i * 0.001f;
    }

    // Looks at the samples on both sides of each channel's audio. With 64 frames, i = 1 tests
    // data[-1] and data[64], the nearest neighbours of the first and last frame. A zone without
    // channels passes, so callers should have allocated first.
    bool guardsAreZero (const Zone& zone)
    {
        for (int ch = 0; ch < zone.get_num_channels(); ++ch)
        {
            const float* data = zone.get_channel_data (ch);
            for (int i = 1; i <= Zone::numGuardSamples; ++i)
                if (data[-i] != 0.0f || data[zone.get_num_samples() + i - 1] != 0.0f)
                    return false;
        }
        return true;
    }
}

//==============================================================================
TEST_CASE ("New programs and zones hold their defaults", "[records]")
{
    Program p;
    CHECK (p.version == 67584);
    CHECK (p.get_name() == "---");
    CHECK (p.get_num_zones() == 0);
    CHECK (p.solo_zone == -1);
    CHECK (p.ply_mode == 2);
    CHECK (p.efx_chr == 1);
    CHECK (p.efx_dft_frq == Approx (0.4f));
    CHECK (p.efx_softsat_drv == Approx (0.25f));
    CHECK (p.efx_bitsreducer_bits == Approx (0.75f));

    for (int i = 0; i < Program::numMacros; ++i)
    {
        // The loop index is zero-based and the visible name is one-based, which pins the offset
        // that Macro::init applies.
        CHECK (p.macros[i].get_name() == "Macro " + juce::String (i + 1));
        CHECK (p.macros[i].value == 0.0f);
        CHECK (p.macros[i].get_num_links() == 0);
    }

    Zone z;
    CHECK (z.get_name() == "Untitled");
    CHECK (z.get_path().isEmpty());
    CHECK (z.midi_root_key == 48);
    CHECK (z.lo_input_range.midi_key == 0);
    CHECK (z.hi_input_range.midi_key == 119);
    CHECK (z.lo_input_range.midi_vel == 0);
    CHECK (z.hi_input_range.midi_vel == 127);
    CHECK (z.lo_input_range.midi_bend == -8192);
    CHECK (z.hi_input_range.midi_bend == 8192);
    // One controller out of the array stands in for the rest; the default range spans 0 to 127, so
    // an untouched zone is not filtered by controller values.
    CHECK (z.lo_input_range.midi_cc[77] == 0);
    CHECK (z.hi_input_range.midi_cc[77] == 127);
    CHECK (z.midi_keycents == 100);
    CHECK (z.sample_rate == 44100);
    CHECK (z.view_length == 1.0);
    CHECK (z.unison_voices == 4);
    CHECK (z.unison_detune == 60.0f);
    CHECK ((z.efx_chr_enable == 1 && z.efx_del_enable == 1 && z.efx_rev_enable == 1));
    CHECK (z.mp_gain_linear == 1.0f);
    CHECK (z.mp_pan_position == 0.5f);
    CHECK (z.amp_env_dest1.index == 0);
    // 1/28 is the middle of the first of fourteen equal slots (1/28 * 14 = 0.5), so the default
    // value agrees with index 0 as ModDestination derives it.
    CHECK (z.amp_env_dest1.value == Approx (1.0f / 28.0f));
    CHECK (! z.has_samples());
    // A zone without buffers answers with null even for channel 0, so callers have to test the
    // pointer or has_samples() before reading.
    CHECK (z.get_channel_data (0) == nullptr);
}

//==============================================================================
TEST_CASE ("Zone-array changes keep macro links on their zones", "[records]")
{
    // Catch2 runs the test case from the top once for each section, so every section starts with
    // its own untouched five zones and links.
    FiveZoneProgram f;
    auto& p = f.program;

    SECTION ("delete_zones then insert_zone")
    {
        // Links to zones 1 and 3 vanish with their targets. The link to zone 2 becomes 1 because
        // one deleted zone lay before it, and -1 is not an index, so it is not renumbered.
        p.delete_zones ({ 1, 3 });
        CHECK (f.zoneNames() == names ({ "Z0", "Z2", "Z4" }));
        CHECK (f.links (0) == Links { { 1, 2 }, { -1, -1 } });
        CHECK (f.links (1).empty());

        // The insertion pushes "Z2" from position 1 to 2, and its link has to follow. The tag
        // stays 2, which proves it is the same link and not a new one.
        p.insert_zone (1).set_name ("new");
        CHECK (f.zoneNames() == names ({ "Z0", "new", "Z2", "Z4" }));
        CHECK (f.links (0) == Links { { 2, 2 }, { -1, -1 } });
    }

    SECTION ("delete_zone removes links to the zone and renumbers later ones")
    {
        // Both macros are checked because renumbering has to visit all of them: the two links to
        // zone 3, one in each macro, must both end up at 2.
        p.delete_zone (2);
        CHECK (f.zoneNames() == names ({ "Z0", "Z1", "Z3", "Z4" }));
        CHECK (f.links (0) == Links { { 1, 1 }, { 2, 3 }, { -1, -1 } });
        CHECK (f.links (1) == Links { { 2, -10 } });
    }

    SECTION ("insert_zone clamps its index; add_zone changes no link")
    {
        // -4 is treated as 0, so every existing zone moves up by one and so does each link that
        // names a zone.
        p.insert_zone (-4).set_name ("front");
        CHECK (f.zoneNames().front() == "front");
        CHECK (f.links (0) == Links { { 2, 1 }, { 3, 2 }, { 4, 3 }, { -1, -1 } });

        // 99 is limited to the current count, 6, which makes this an append. No zone changes
        // position, so the links expected further down are the same as before.
        p.insert_zone (99).set_name ("back");
        CHECK (f.zoneNames().back() == "back");

        p.add_zone();
        CHECK (p.get_num_zones() == 8);
        CHECK (f.links (0) == Links { { 2, 1 }, { 3, 2 }, { 4, 3 }, { -1, -1 } });
    }

    SECTION ("delete_all_zones and set_num_zones keep only the all-zones links")
    {
        p.delete_all_zones();
        CHECK (p.get_num_zones() == 0);
        CHECK (f.links (0) == Links { { -1, -1 } });
        CHECK (f.links (1).empty());

        // A second fixture is needed because the first one has already lost its zones and zone
        // links.
        FiveZoneProgram g;
        // Shrinking from 5 to 3 does not keep the first three zones: the names show that all of
        // them are fresh. Links to old zones are dropped for that reason, even where the index
        // would still exist.
        CHECK (g.program.set_num_zones (3));
        CHECK (g.zoneNames() == names ({ "Untitled", "Untitled", "Untitled" }));
        CHECK (g.links (0) == Links { { -1, -1 } });

        CHECK (g.program.set_num_zones (0));
        CHECK (g.program.get_num_zones() == 0);
    }

    SECTION ("deleting every zone through delete_zones")
    {
        // The indices come in descending order here and ascending above; the result must not
        // depend on the order the caller uses.
        p.delete_zones ({ 4, 3, 2, 1, 0 });
        CHECK (p.get_num_zones() == 0);
        CHECK (f.links (0) == Links { { -1, -1 } });
    }

    SECTION ("append_zones moves the other program's zones behind, links unchanged")
    {
        FiveZoneProgram other;
        // Only the first zone gets audio, so its arrival at position 5 shows that buffers travel
        // along with the settings.
        REQUIRE (other.program.get_zone_unchecked (0).allocate_samples (1, 10, true));
        fillRamp (other.program.get_zone_unchecked (0), 1.0f);

        // Existing zones keep their positions, so the receiving program's links need no change.
        // The links of the other program are not brought over: macro 1 still has its own four.
        p.append_zones (other.program);
        CHECK (p.get_num_zones() == 10);
        CHECK (f.zoneNames()[5] == "Z0");
        CHECK (p.get_zone_unchecked (5).get_num_samples() == 10);
        CHECK (f.links (0) == Links { { 1, 1 }, { 2, 2 }, { 3, 3 }, { -1, -1 } });

        // The source keeps its zone count but each zone is back to defaults and without audio. Its
        // links stay as well, so they now refer to these blank zones.
        CHECK (other.program.get_num_zones() == 5);
        CHECK (other.zoneNames() == names ({ "Untitled", "Untitled", "Untitled", "Untitled", "Untitled" }));
        CHECK (! other.program.get_zone_unchecked (0).has_samples());
        CHECK (other.links (0).size() == 4);

        // Appending a program to itself must do nothing; moving zones out of the array that is
        // being extended would otherwise blank or duplicate them.
        p.append_zones (p);
        CHECK (p.get_num_zones() == 10);
    }

    SECTION ("solo_zone is left to the caller")
    {
        // After the deletion only indices 0 to 3 exist, so 4 points past the end. Code that
        // deletes zones has to adjust solo_zone itself; sanitise() would turn such a value into
        // -1.
        p.solo_zone = 4;
        p.delete_zone (0);
        CHECK (p.solo_zone == 4);
    }
}

TEST_CASE ("delete_zones ignores repeated and invalid indices", "[records]")
{
    // links0 holds the expected links of macro 1, each with its current index first and its
    // original target second.
    struct Case { std::vector<int> indices; Names remaining; Links links0; };

    // Repeats must count once when later links are renumbered. With { 0, 0 } the link to zone 1
    // must become 0; counting the repeat would lower it by two. In the second row only 1 and 3 are
    // distinct and valid, so the link to 2 becomes 1.
    const Case cases[] = {
        { { 0, 0 },                     names ({ "Z1", "Z2", "Z3", "Z4" }), { { 0, 1 }, { 1, 2 }, { 2, 3 }, { -1, -1 } } },
        { { 3, 3, 1, -5, 99, 1 },       names ({ "Z0", "Z2", "Z4" }),       { { 1, 2 }, { -1, -1 } } },
        { { -1, 5, INT_MAX, INT_MIN },  names ({ "Z0", "Z1", "Z2", "Z3", "Z4" }), { { 1, 1 }, { 2, 2 }, { 3, 3 }, { -1, -1 } } },
        { { 4, 4, 4, 4, 4, 4 },         names ({ "Z0", "Z1", "Z2", "Z3" }), { { 1, 1 }, { 2, 2 }, { 3, 3 }, { -1, -1 } } },
    };

    for (const auto& c : cases)
    {
        FiveZoneProgram f;
        f.program.delete_zones (c.indices);
        CHECK (f.zoneNames() == c.remaining);
        CHECK (f.links (0) == c.links0);
    }

    // The smallest case where a repeat could do damage: if the second 0 were applied after the
    // first deletion, it would remove "b" as well.
    Program two;
    two.add_zone().set_name ("a");
    two.add_zone().set_name ("b");
    two.delete_zones ({ 0, 0 });
    REQUIRE (two.get_num_zones() == 1);
    CHECK (two.get_zone_unchecked (0).get_name() == "b");

    // A null pointer is ignored even though the count says 3, so the count alone does not cause a
    // read. The empty list is the other way of asking for nothing.
    two.delete_zones (nullptr, 3);
    two.delete_zones ({});
    CHECK (two.get_num_zones() == 1);
}

TEST_CASE ("Single-zone look-ups and deletions check their index", "[records]")
{
    Program p;
    p.add_zone();
    // get_zone() checks its index and answers null outside the range, unlike get_zone_unchecked(),
    // which the tests use only where the index is known to exist.
    CHECK (p.get_zone (0) != nullptr);
    CHECK (p.get_zone (1) == nullptr);
    CHECK (p.get_zone (-1) == nullptr);

    p.add_zone();
    p.delete_zone (0);
    p.delete_zone (1);   // only one zone is left: ignored
    CHECK (p.get_num_zones() == 1);
    p.delete_zone (-1);
    CHECK (p.get_num_zones() == 1);
}

TEST_CASE ("Macro links are added, looked up and removed in order", "[records]")
{
    Macro m;
    CHECK (m.get_name() == "Macro 1");

    auto& link = m.add_link();
    CHECK (m.get_num_links() == 1);
    // A new link addresses all zones and covers the full 0 to 1 range until the caller narrows it.
    CHECK (link.zone_index == -1);
    CHECK (link.parameter_index == 0);
    CHECK (link.min_value == 0.0f);
    CHECK (link.max_value == 1.0f);
    CHECK (m.get_link (0) != nullptr);
    CHECK (m.get_link (1) == nullptr);
    CHECK (m.get_link (-1) == nullptr);

    m.add_link().parameter_index = 1;
    m.add_link().parameter_index = 2;
    // Removing the first link must close the gap without reordering the rest; parameter_index
    // serves as the tag that shows it. The two calls after it use indices outside the list and
    // must change nothing.
    m.remove_link (0);
    m.remove_link (7);
    m.remove_link (-1);
    REQUIRE (m.get_num_links() == 2);
    CHECK (m.get_link_unchecked (0).parameter_index == 1);
    CHECK (m.get_link_unchecked (1).parameter_index == 2);

    CHECK (m.set_num_links (3));
    CHECK (m.get_num_links() == 3);
    // A negative count is treated as zero and still reported as success, while a count above
    // maxLinks is refused with false.
    CHECK (m.set_num_links (-2));
    CHECK (m.get_num_links() == 0);
    CHECK_FALSE (m.set_num_links (Macro::maxLinks + 1));
    CHECK (m.get_num_links() == 0);

    // init() takes the zero-based macro position, so 6 yields "Macro 7".
    m.init (6);
    CHECK (m.get_name() == "Macro 7");
}

//==============================================================================
TEST_CASE ("Names and paths keep whole UTF-8 characters within their fields", "[records]")
{
    // 100 bytes exceed the name field, which has room for 63 bytes of text and the terminating
    // zero.
    const juce::String hundred = juce::String::repeatedString ("x", 100);
    const juce::String eAcute = juce::String::fromUTF8 ("\xc3\xa9");          // 2 bytes
    const juce::String gClef = juce::String::fromUTF8 ("\xf0\x9d\x84\x9e");   // 4 bytes

    // The lengths are in bytes and not in characters, since multi-byte characters are what makes
    // the cut-off point interesting.
    struct Case { juce::String text; size_t expectedBytes; };
    // With 61 letters the two-byte character ends at byte 63 and fits. With 60 letters the
    // four-byte one would need 64, so it is dropped whole and 60 bytes remain; a plain byte cut
    // would leave half a character.
    const Case nameCases[] = {
        { hundred,                                          63 },
        { juce::String::repeatedString ("a", 62) + eAcute,  62 },   // would end at byte 64: dropped whole
        { juce::String::repeatedString ("a", 61) + eAcute,  63 },
        { juce::String::repeatedString ("a", 60) + gClef,   60 },
        { "short",                                          5 },
        { {},                                               0 },
    };

    for (const auto& c : nameCases)
    {
        Program p;
        p.set_name (c.text);
        CHECK (std::strlen (p.name) == c.expectedBytes);
        // What remains must be an unchanged beginning of the text, so shortening may cut the end
        // but not alter anything before it.
        CHECK (c.text.startsWith (p.get_name()));
        CHECK (juce::CharPointer_UTF8::isValidString (p.name, 64));

        Zone z;
        z.set_name (c.text);
        CHECK (std::strlen (z.name) == c.expectedBytes);

        Macro m;
        m.set_name (c.text);
        CHECK (std::strlen (m.name) == c.expectedBytes);
    }

    Zone z;
    // Paths follow the same rule as names with a larger field: 255 bytes of the 300 survive,
    // followed by the terminator.
    z.set_path (juce::String::repeatedString ("p", 300));
    CHECK (std::strlen (z.path) == 255);

    // No text clears the whole field.
    z.set_name (static_cast<const char*> (nullptr));
    // Each byte is tested because strlen would stop at the first zero and miss leftovers of
    // "Untitled" behind it.
    for (char c : z.name)
        CHECK (c == 0);

    // Malformed bytes are dropped, well-formed ones kept.
    z.set_name ("ab\xff" "c\xc3" "d\xc3\xa9");
    // 0xff cannot occur in UTF-8, and 0xc3 needs a continuation byte, which "d" is not, so both
    // are dropped while the letters around them stay. The input is written as several literals
    // because a hex escape would otherwise swallow the following "c" or "d" as another digit.
    CHECK (std::strcmp (z.name, "abcd\xc3\xa9") == 0);
}

//==============================================================================
TEST_CASE ("Moves hand over everything and copies are independent", "[records]")
{
    FiveZoneProgram f;
    auto& source = f.program;
    source.set_name ("Source");
    source.ply_mode = 0;
    source.efx_rev_dec = 0.9f;
    source.macros[3].value = 0.25f;
    REQUIRE (source.get_zone_unchecked (2).allocate_samples (2, 300, true));
    fillRamp (source.get_zone_unchecked (2), 0.5f);
    // Remembered so that the sections can tell a handed-over buffer, with the same address, from a
    // duplicated one.
    const float* sourceData = source.get_zone_unchecked (2).get_channel_data (1);

    SECTION ("move_from")
    {
        // The destination starts with a zone and a link of its own, to show that a move replaces
        // the old contents and does not add to them.
        Program destination;
        destination.add_zone();
        destination.macros[0].add_link();

        // The source is expected to be a usable default program afterwards, not merely a valid but
        // unspecified object, so it can be filled again right away.
        Program::move_from (destination, source);
        CHECK (destination.get_name() == "Source");
        CHECK (destination.ply_mode == 0);
        CHECK (destination.get_num_zones() == 5);
        CHECK (destination.get_zone_unchecked (2).get_channel_data (1) == sourceData);
        CHECK (destination.macros[0].get_num_links() == 4);
        CHECK (destination.macros[3].value == 0.25f);

        CHECK (source.get_name() == "---");
        CHECK (source.get_num_zones() == 0);
        CHECK (source.ply_mode == 2);
        CHECK (source.macros[0].get_num_links() == 0);
        CHECK (source.macros[3].value == 0.0f);

        Program moved (std::move (destination));
        CHECK (moved.get_num_zones() == 5);
        // Reading the moved-from object is deliberate: the move constructor also promises an empty
        // program.
        CHECK (destination.get_num_zones() == 0);

        // The argument order is the reverse of move_from: here the source comes first and the
        // destination second.
        Program::move_to (moved, source);
        CHECK (source.get_num_zones() == 5);
        CHECK (moved.get_num_zones() == 0);
    }

    SECTION ("copy_from")
    {
        Program destination;
        destination.add_zone();
        // Copying duplicates sample buffers and so can fail, hence the result is required before
        // anything is read from the destination.
        REQUIRE (Program::copy_from (destination, source));

        CHECK (destination.get_name() == "Source");
        CHECK (destination.efx_rev_dec == 0.9f);
        REQUIRE (destination.get_num_zones() == 5);
        CHECK (destination.macros[0].get_num_links() == 4);

        auto& copied = destination.get_zone_unchecked (2);
        auto& original = source.get_zone_unchecked (2);
        REQUIRE (copied.get_num_samples() == 300);
        CHECK (copied.get_channel_data (1) != original.get_channel_data (1));
        // The comparison starts at the first guard sample and runs over both guard areas, so it
        // covers numGuardSamples + 300 + numGuardSamples floats of the channel.
        CHECK (std::memcmp (copied.get_channel_data (1) - Zone::numGuardSamples,
                            original.get_channel_data (1) - Zone::numGuardSamples,
                            (300 + 2 * Zone::numGuardSamples) * sizeof (float)) == 0);

        // Each kind of content is changed in the copy (audio, zone name, link target, link count)
        // and then checked in the original, because any of them could be shared by mistake.
        copied.get_channel_data (0)[5] = 9.0f;
        copied.set_name ("changed");
        destination.macros[0].get_link_unchecked (0).zone_index = 4;
        destination.macros[0].add_link();
        CHECK (original.get_channel_data (0)[5] != 9.0f);
        CHECK (original.get_name() == "Z2");
        CHECK (source.macros[0].get_link_unchecked (0).zone_index == 1);
        CHECK (source.macros[0].get_num_links() == 4);

        // Copying onto itself must succeed and keep the zones; clearing the destination first
        // would destroy the source.
        CHECK (source.copy_from (source));
        CHECK (source.get_num_zones() == 5);
    }

    SECTION ("Zone::move_from and Zone::copy_from")
    {
        Zone& z = source.get_zone_unchecked (2);
        Zone other;
        // The equal address below shows that the audio is handed over without copying, and the
        // source drops its name and channel count along with it.
        other.move_from (z);
        CHECK (other.get_name() == "Z2");
        CHECK (other.get_channel_data (1) == sourceData);
        CHECK (z.get_name() == "Untitled");
        CHECK (! z.has_samples());
        CHECK (z.get_num_channels() == 0);

        Zone copy;
        REQUIRE (copy.copy_from (other));
        CHECK (copy.get_name() == "Z2");
        CHECK (copy.get_channel_data (1) != other.get_channel_data (1));
        // The last frame is compared since a copy that is one frame short would still match
        // everywhere else.
        CHECK (copy.get_channel_data (1)[299] == other.get_channel_data (1)[299]);
    }
}

TEST_CASE ("get_size_in_units divides per zone", "[records]")
{
    // Each zone contributes channels * frames / 1000, rounded down before adding: 3000 gives 3,
    // 999 gives 0 and 1999 gives 1. Dividing the total of 5998 once would give 5, so the order of
    // the steps matters.
    Program p;
    CHECK (p.get_size_in_units() == 0);
    REQUIRE (p.add_zone().allocate_samples (2, 1500, false));   // 3
    REQUIRE (p.add_zone().allocate_samples (1, 999, false));    // 0
    REQUIRE (p.add_zone().allocate_samples (1, 1999, false));   // 1
    CHECK (p.get_size_in_units() == 4);
}

//==============================================================================
TEST_CASE ("Sample buffers carry zero guard samples and check their shape", "[records]")
{
    Zone z;
    // The third argument asks for cleared audio. With false the frames may hold anything, but the
    // guards must still be zero, so the audio itself is not checked here.
    REQUIRE (z.allocate_samples (2, 1024, false));
    CHECK (z.get_num_channels() == 2);
    CHECK (z.get_num_samples() == 1024);
    CHECK (guardsAreZero (z));
    CHECK (z.get_channel_data (-1) == nullptr);
    CHECK (z.get_channel_data (2) == nullptr);
    REQUIRE (z.get_channel_data (1) != nullptr);

    // Allocating again replaces the earlier buffers, so shape and guards have to match the new,
    // smaller size. The sections below start from this one-channel zone of 64 frames.
    REQUIRE (z.allocate_samples (1, 64, true));
    for (int i = 0; i < 64; ++i)
        CHECK (z.get_channel_data (0)[i] == 0.0f);
    CHECK (guardsAreZero (z));

    SECTION ("take_samples moves only the data")
    {
        fillRamp (z, 2.0f);
        const float* data = z.get_channel_data (0);
        Zone other;
        other.set_name ("other");
        // Unlike move_from, this leaves the receiver's settings alone, which its unchanged name
        // shows. The giver loses its counts together with the buffer.
        other.take_samples (z);
        CHECK (other.get_channel_data (0) == data);
        CHECK (other.get_num_samples() == 64);
        CHECK (other.get_name() == "other");
        CHECK (! z.has_samples());
        CHECK (z.get_num_samples() == 0);
        CHECK (z.get_num_channels() == 0);
    }

    SECTION ("copy_samples copies whole buffers, guards included")
    {
        fillRamp (z, 2.0f);
        Zone other;
        // A marker value: it must survive copy_samples, because only audio is copied and loop
        // points belong to the settings.
        other.loop_end = 17;
        REQUIRE (other.copy_samples (z));
        CHECK (other.loop_end == 17);
        CHECK (other.get_channel_data (0) != z.get_channel_data (0));
        CHECK (other.get_channel_data (0)[63] == z.get_channel_data (0)[63]);
        CHECK (guardsAreZero (other));
    }

    SECTION ("free_samples empties the zone")
    {
        z.free_samples();
        CHECK (! z.has_samples());
        CHECK (z.get_num_channels() == 0);
        CHECK (z.get_num_samples() == 0);
        CHECK (z.get_channel_data (0) == nullptr);
    }

    SECTION ("oversized or negative shapes are refused and leave the zone as it was")
    {
        fillRamp (z, 3.0f);
        const float* data = z.get_channel_data (0);

        // The sizes near INT_MAX are there because adding guard samples to them could overflow an
        // int, so the shape has to be checked before any such sum is made.
        const std::pair<int, int> refused[] = {
            { 1, INT_MAX }, { 1, INT_MAX - 511 }, { 1, Zone::maxFrames + 1 },
            { -1, 10 }, { 1, -1 }, { Zone::maxChannels + 1, 10 }, { INT_MAX, INT_MAX }, { 3, Zone::maxFrames },
        };

        for (const auto& [channels, frames] : refused)
        {
            CHECK_FALSE (z.allocate_samples (channels, frames, false));
            CHECK (z.get_num_samples() == 64);
            // The same address proves that the old buffer was neither freed nor replaced before
            // the request was refused.
            CHECK (z.get_channel_data (0) == data);
        }
    }
}

TEST_CASE ("Gain and pan stay in range with their derived values", "[records]")
{
    struct GainCase { int dB; int stored; };
    // Gain is limited to -96..96 dB and the linear factor follows the stored value: 120 is kept as
    // 96, and 6 dB gives 10^(6/20), about 1.995.
    for (const auto& c : { GainCase { 120, 96 }, GainCase { -200, -96 }, GainCase { 6, 6 }, GainCase { 0, 0 } })
    {
        Zone z;
        z.set_mp_gain (c.dB);
        CHECK (z.mp_gain == c.stored);
        CHECK (z.mp_gain_linear == Approx (std::pow (10.0, c.stored / 20.0)).epsilon (1e-6));
    }

    struct PanCase { int pan; int stored; float position; };
    // The position maps -100..100 onto 0..1 as (pan + 100) / 200, so 50 gives 0.75. -150 is
    // limited to -100 first and therefore gives 0 and not a negative position.
    for (const auto& c : { PanCase { -150, -100, 0.0f }, PanCase { 50, 50, 0.75f }, PanCase { 300, 100, 1.0f }, PanCase { 0, 0, 0.5f } })
    {
        Zone z;
        z.set_mp_pan (c.pan);
        CHECK (z.mp_pan == c.stored);
        CHECK (z.mp_pan_position == Approx (c.position));
    }
}

//==============================================================================
TEST_CASE ("get_selection rounds fractions to frames", "[records]")
{
    // offset and length are fractions of the sample, n is its length in frames, and whole asks for
    // the entire sample when the selection is shorter than one frame.
    struct Case { int n; double offset, length; bool whole; bool result; int frameOffset, frameLength; };

    // Offset and length are rounded separately, then fitted into the sample. For n = 3 both become
    // 2, but only one frame remains from offset 2, so the length is 1. An offset of 1.5 lands on
    // the last frame, 999, and NaN counts as 0.
    const Case cases[] = {
        { 1000, 0.25,  0.0005, true,  false, 0,   1000 },   // below one frame
        { 1000, 0.25,  0.0005, false, false, 0,   0 },
        { 1000, 0.25,  0.5,    false, true,  250, 500 },
        { 1000, 0.0,   0.001,  false, true,  0,   1 },      // exactly one frame
        { 3,    0.5,   0.5,    false, true,  2,   1 },      // 1.5 -> 2 each; the length must stay inside
        { 8,    0.3125, 0.3125, false, true, 2,   2 },      // 2.5 rounds to even
        { 8,    0.4375, 0.1875, false, true, 4,   2 },      // 3.5 -> 4, 1.5 -> 2
        { 1000, 1.5,   0.2,    false, true,  999, 1 },
        { 1000, -0.5,  2.0,    false, true,  0,   1000 },
        { 1000, std::numeric_limits<double>::quiet_NaN(), 0.5, false, true, 0, 500 },
        { 1000, 1e300, 1e300,  false, true,  999, 1 },
    };

    for (const auto& c : cases)
    {
        Zone z;
        REQUIRE (z.allocate_samples (1, c.n, true));
        z.select_offset = c.offset;
        z.select_length = c.length;
        z.select_mode = 2;

        // Values that no valid result has, so the checks prove that all three outputs are written
        // even when the function returns false.
        int offset = -7, length = -7, mode = -7;
        CHECK (z.get_selection (offset, length, mode, c.whole) == c.result);
        CHECK (offset == c.frameOffset);
        CHECK (length == c.frameLength);
        CHECK (mode == 2);
    }

    Zone empty;
    empty.select_length = 0.5;
    int offset = 0, length = 9, mode = 0;
    // Asking for the whole sample cannot help when there is none: the offset becomes -1, which
    // tells this case apart from an empty selection in a zone that has audio.
    CHECK_FALSE (empty.get_selection (offset, length, mode, true));
    CHECK (offset == -1);
    CHECK (length == 0);
}

TEST_CASE ("clamp_loop and clamp_cues keep points inside the sample", "[records]")
{
    struct Case { int n, start, end, expectedStart, expectedEnd; };

    // The start is limited to 0..n-1 and the end to 1..n before the two are put in order. In the
    // first row 900 becomes 499, then swaps with 100 to give 100..499; swapping first would have
    // given 100..500.
    const Case cases[] = {
        { 500, 900, 100, 100, 499 },
        { 500, -5,  0,   0,   1 },
        { 500, 10,  600, 10,  500 },
        { 500, 499, 500, 499, 500 },
        { 1,   3,   -3,  0,   1 },
        { 0,   -5,  12,  0,   0 },      // no samples: no loop
    };

    for (const auto& c : cases)
    {
        Zone z;
        // With n = 0 nothing is allocated, so the zone stays as constructed and takes the path for
        // missing audio.
        if (c.n > 0)
            REQUIRE (z.allocate_samples (1, c.n, false));
        z.loop_start = c.start;
        z.loop_end = c.end;
        z.clamp_loop();
        CHECK (z.loop_start == c.expectedStart);
        CHECK (z.loop_end == c.expectedEnd);
    }

    Zone z;
    REQUIRE (z.allocate_samples (1, 100, false));
    z.num_cues = 3;
    z.cue_pos[0] = -4;
    z.cue_pos[1] = 50;
    z.cue_pos[2] = 400;
    z.cue_pos[3] = 400;   // not in use: untouched
    z.clamp_cues();
    // Cues may sit at the sample length itself, so 400 becomes 100 and not 99.
    CHECK (z.cue_pos[0] == 0);
    CHECK (z.cue_pos[1] == 50);
    CHECK (z.cue_pos[2] == 100);
    CHECK (z.cue_pos[3] == 400);

    z.num_cues = 1000;   // never walks past the slice table
    z.clamp_cues();
    // The last slot of the table is still 0: reaching it with an oversized num_cues is fine, going
    // on to a slot 128 would not be.
    CHECK (z.cue_pos[127] == 0);
}

//==============================================================================
TEST_CASE ("ModDestination derives index and one-hot flags from its value", "[records]")
{
    // flagSlot names the one flag expected to be 1, and -1 means that none is set.
    struct Case { float x; float value; int index; int flagSlot; };

    // The indices match x * 14 rounded down and capped at 13: 0.08 gives 1.12 and so 1, 0.9 gives
    // 12.6 and so 12, 1.0 gives 14 and so 13. Index 0 sets no flag, and index 13 sets flag 0. NaN
    // is treated as 0.
    const Case cases[] = {
        { 1.0f,        1.0f,  13, 0 },
        { 0.5f,        0.5f,  7,  7 },
        { 0.05f,       0.05f, 0,  -1 },
        { 1.0f / 28.0f, 1.0f / 28.0f, 0, -1 },
        { 0.08f,       0.08f, 1,  1 },
        { 0.9f,        0.9f,  12, 12 },
        { -0.5f,       0.0f,  0,  -1 },
        { 2.0f,        1.0f,  13, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, 0, -1 },
    };

    for (const auto& c : cases)
    {
        ModDestination d;
        // A stale flag from an earlier setting, which set_value has to clear so that two
        // destinations are not active at once.
        d.flags[5] = 1.0f;
        d.set_value (c.x);
        CHECK (d.value == Approx (c.value));
        CHECK (d.index == c.index);

        for (int k = 0; k < ModDestination::numFlags; ++k)
            CHECK (d.flags[k] == (k == c.flagSlot ? 1.0f : 0.0f));
    }
}

TEST_CASE ("zoneAcceptsNote checks trigger, keys, velocity and live MIDI limits", "[records]")
{
    // The arguments are zone, key, velocity, trigger and live state. The steps below share this
    // zone and state, so each one relies on the limits that earlier steps have set and met.
    LiveInputState live;
    Zone z;
    z.lo_input_range.midi_key = 36;
    z.hi_input_range.midi_key = 60;
    z.lo_input_range.midi_vel = 64;

    CHECK (zoneAcceptsNote (z, 48, 100, 0, live));
    CHECK (zoneAcceptsNote (z, 36, 64, 0, live));          // bounds are inclusive
    CHECK (zoneAcceptsNote (z, 60, 127, 0, live));
    CHECK_FALSE (zoneAcceptsNote (z, 48, 63, 0, live));    // velocity below the range
    CHECK_FALSE (zoneAcceptsNote (z, 35, 100, 0, live));
    CHECK_FALSE (zoneAcceptsNote (z, 61, 100, 0, live));
    CHECK_FALSE (zoneAcceptsNote (z, 48, 100, 1, live));   // trigger differs

    z.midi_trigger = 1;
    // The zone still asks for a velocity of at least 64, yet 0 is accepted, because the range is
    // skipped for trigger 1.
    CHECK (zoneAcceptsNote (z, 48, 0, 1, live));           // release zones ignore velocity
    CHECK_FALSE (zoneAcceptsNote (z, 48, 100, 0, live));
    z.midi_trigger = 0;

    // The note itself stays the same from here on; only a limit and the matching live value
    // change, so a refusal can be put down to that one input.
    z.lo_input_range.midi_cc[1] = 10;
    live.controllers[1] = 9;
    CHECK_FALSE (zoneAcceptsNote (z, 48, 100, 0, live));
    live.controllers[1] = 10;
    CHECK (zoneAcceptsNote (z, 48, 100, 0, live));

    // Lowering the upper limit to 0 makes a bend of 1 just too high, while -8192 equals the
    // default lower limit and is accepted.
    z.hi_input_range.midi_bend = 0;
    live.pitch_bend = 1;
    CHECK_FALSE (zoneAcceptsNote (z, 48, 100, 0, live));
    live.pitch_bend = -8192;
    CHECK (zoneAcceptsNote (z, 48, 100, 0, live));

    z.lo_input_range.midi_chanaft = 20;
    CHECK_FALSE (zoneAcceptsNote (z, 48, 100, 0, live));
    live.channel_pressure = 20;
    CHECK (zoneAcceptsNote (z, 48, 100, 0, live));

    // The final check, so the state may stay in its refused condition; any further step would have
    // to raise the limit or lower the pressure first.
    z.hi_input_range.midi_polyaft = 5;
    live.poly_pressure = 6;
    CHECK_FALSE (zoneAcceptsNote (z, 48, 100, 0, live));
}

TEST_CASE ("rootKeyFromName reads a note name and octave at the start of a text", "[records]")
{
    struct Case { const char* text; int key; };

    // The key is octave * 12 plus the note: "c#3" is 36 + 1 = 37 and "G10" is 127, the highest
    // MIDI key, so "G#10" fails at 128. "Gb-1" would be -6. A sign or a space may precede the
    // octave, but a name without a number gives -1.
    const Case cases[] = {
        { "c#3 piano", 37 }, { "Bb", -1 }, { "G10", 127 }, { "G#10", -1 }, { "Gb-1", -1 },
        { "C4", 48 }, { "a#3", 46 }, { "X5", -1 }, { "C0", 0 }, { "db 2", 25 }, { "E+1", 16 },
        { "C-0", 0 }, { "", -1 }, { "A", -1 }, { "C#x", -1 },
        { "C99999999999999999999", -1 },           // would overflow a plain int parse
        { "C-99999999999999999999", -1 },
        { "C2147483647", -1 }, { "B715827882", -1 },
    };

    for (const auto& c : cases)
    {
        INFO (c.text);
        CHECK (rootKeyFromName (c.text) == c.key);
    }

    const auto& table = getNoteNameTable();
    // Seven natural notes plus five sharps and five flats make 17 spellings for 12 pitches, so
    // several names share a value.
    CHECK (table.size() == 17);
    CHECK (table.at ("Db") == 1);
    CHECK (table.at ("B") == 11);
}

TEST_CASE ("get_description names the zone, its root and its velocities", "[records]")
{
    Zone z;
    // A root of 48 is octave 4, note 0. Natural notes are padded with "-" to the width of "C#", so
    // the dash is not a minus sign.
    CHECK (z.get_description() == "Untitled | C-4 | 000 127");

    struct Case { int root; int loVel, hiVel; const char* text; };
    // 37 is 3 * 12 + 1, hence "C#3", and 119 is 9 * 12 + 11, hence "B-9". The last two rows show
    // the text for roots limited to 0 and 119, and velocities are padded to three digits.
    const Case cases[] = {
        { 37,  1,  99, "Piano | C#3 | 001 099" },
        { 119, 0, 127, "Piano | B-9 | 000 127" },
        { -13, 0, 127, "Piano | C-0 | 000 127" },   // out-of-range roots never index outside the note text
        { 500, 0, 127, "Piano | B-9 | 000 127" },
    };

    for (const auto& c : cases)
    {
        z.set_name ("Piano");
        z.midi_root_key = c.root;
        z.lo_input_range.midi_vel = c.loVel;
        z.hi_input_range.midi_vel = c.hiVel;
        CHECK (z.get_description() == c.text);
    }
}

//==============================================================================
TEST_CASE ("Zone::sanitise brings file values into range and keeps valid ones", "[records]")
{
    SECTION ("valid settings are left byte for byte")
    {
        // The values below sit mostly on the edge of what is allowed, such as a loop end and a cue
        // equal to the frame count, so a limit that is one too strict would change a byte.
        Zone z;
        REQUIRE (z.allocate_samples (2, 1000, true));
        z.set_name (juce::String::fromUTF8 ("Gr\xc3\xbcn C#3"));
        z.set_path ("/samples/a.flac");
        z.loop_mode = 6;
        z.loop_start = 10;
        z.loop_end = 1000;
        z.num_cues = 128;
        z.cue_pos[127] = 1000;
        z.audio_out = 4;
        z.unison_voices = 8;
        z.unison_detune = 10.0f;
        z.midi_root_key = 119;
        z.set_mp_gain (-96);
        z.set_mp_pan (100);
        z.mod_lfo2_dest.set_value (0.5f);
        z.amp_env_dest2.set_value (1.0f);
        z.flt1_type = 6;
        z.flt2_mode = 1;
        z.mod_lfo1_type = 4;
        z.glide.sense = -1.0f;
        z.res_group = 999;
        z.select_offset = 0.5;
        z.select_length = 0.5;
        z.select_mode = 2;
        z.hi_input_range.midi_bend = -8192;

        char before[sizeof (ZoneSettings)];
        // Only the ZoneSettings part is compared. The sample buffers belong to Zone and are not
        // part of these bytes.
        std::memcpy (before, static_cast<const ZoneSettings*> (&z), sizeof (before));
        z.sanitise();
        CHECK (std::memcmp (before, static_cast<const ZoneSettings*> (&z), sizeof (before)) == 0);
    }

    SECTION ("out-of-range values are limited")
    {
        Zone z;
        REQUIRE (z.allocate_samples (1, 500, true));
        z.num_cues = 500;
        z.cue_pos[3] = 9999;
        z.audio_out = 9;
        z.unison_voices = 40;
        // NaN has no nearest limit, so the default of 60 is expected instead; the infinite
        // view_length below falls back to 1 in the same way.
        z.unison_detune = std::numeric_limits<float>::quiet_NaN();
        z.loop_mode = -3;
        // 900 is limited to 499, the last frame, and then trades places with 100, which is why the
        // expected loop is 100..499.
        z.loop_start = 900;
        z.loop_end = 100;
        z.midi_root_key = -20;
        z.midi_fine_tune = 99;
        z.midi_coarse_tune = -99;
        z.midi_keycents = 5000;
        z.midi_trigger = 7;
        z.mp_gain = 500;
        // Deliberately at odds with mp_gain: the linear factor must be worked out again from the
        // limited 96 dB, not limited by itself.
        z.mp_gain_linear = 3.0f;
        // This one goes back to 0, while most values here move to the nearest limit, such as
        // midi_trigger from 7 to 1.
        z.pitch_mode = 3;
        z.select_mode = 9;
        z.select_offset = -1.0;
        z.view_length = std::numeric_limits<double>::infinity();
        z.flt1_type = 40;
        z.flt2_mode = -1;
        z.mod_lfo2_type = 17;
        z.res_offby = 5000;
        z.sample_rate = 0;
        z.amp_env_sus.value = 4.0f;
        z.amp_env_sus.sense = -3.0f;
        z.mod_env_dest1.value = -0.5f;
        // The index is derived data, so it must agree with the value after that has been raised to
        // 0, whatever number was stored.
        z.mod_env_dest1.index = -7;
        z.lo_input_range.midi_key = -1;
        z.hi_input_range.midi_cc[5] = 1000;
        z.hi_input_range.midi_bend = 20000;

        z.sanitise();
        CHECK (z.num_cues == 128);
        CHECK (z.cue_pos[3] == 500);
        CHECK (z.audio_out == 4);
        CHECK (z.unison_voices == 8);
        CHECK (z.unison_detune == 60.0f);
        CHECK (z.loop_mode == 0);
        CHECK (z.loop_start == 100);
        CHECK (z.loop_end == 499);
        CHECK (z.midi_root_key == 0);
        CHECK (z.midi_fine_tune == 50);
        CHECK (z.midi_coarse_tune == -36);
        CHECK (z.midi_keycents == 1200);
        CHECK (z.midi_trigger == 1);
        CHECK (z.mp_gain == 96);
        CHECK (z.mp_gain_linear == Approx (std::pow (10.0, 96.0 / 20.0)).epsilon (1e-6));
        CHECK (z.pitch_mode == 0);
        CHECK (z.select_mode == 2);
        CHECK (z.select_offset == 0.0);
        CHECK (z.view_length == 1.0);
        CHECK (z.flt1_type == 6);
        CHECK (z.flt2_mode == 0);
        CHECK (z.mod_lfo2_type == 4);
        CHECK (z.res_offby == 999);
        CHECK (z.sample_rate == 44100);
        CHECK (z.amp_env_sus.value == 1.0f);
        CHECK (z.amp_env_sus.sense == -1.0f);
        CHECK (z.mod_env_dest1.value == 0.0f);
        CHECK (z.mod_env_dest1.index == 0);
        CHECK (z.lo_input_range.midi_key == 0);
        CHECK (z.hi_input_range.midi_cc[5] == 127);
        CHECK (z.hi_input_range.midi_bend == 8192);
    }

    SECTION ("channel and frame counts follow the buffers")
    {
        Zone z;
        // Counts that claim audio although nothing was allocated, as a file could. They must be
        // corrected to 0 before other code uses them as loop bounds.
        z.num_channels = 2;
        z.num_samples = 100000;
        z.loop_start = -4;
        z.loop_end = 5000;
        z.num_cues = 2;
        z.cue_pos[0] = -1;
        z.cue_pos[1] = 7000;
        z.sanitise();
        CHECK (z.num_channels == 0);
        CHECK (z.num_samples == 0);
        CHECK (z.get_channel_data (0) == nullptr);
        // Without sample data the points are only made non-negative.
        CHECK (z.loop_start == 0);
        CHECK (z.loop_end == 5000);
        CHECK (z.cue_pos[0] == 0);
        CHECK (z.cue_pos[1] == 7000);

        // Now there is a real buffer of 300 frames, and the counts are falsified again afterwards.
        REQUIRE (z.allocate_samples (1, 300, false));
        z.num_channels = 6;
        z.num_samples = 1 << 20;
        // The lookup goes by the buffers that exist and not by num_channels, so a wrong count of 6
        // gives null even before sanitise() has run.
        CHECK (z.get_channel_data (3) == nullptr);
        z.sanitise();
        CHECK (z.num_channels == 1);
        CHECK (z.num_samples == 300);
        // The loop end kept from above, 5000, can be limited now that the sample has a known
        // length.
        CHECK (z.loop_end == 300);
    }

    SECTION ("unterminated or malformed text fields are repaired")
    {
        Zone z;
        // Fills the field to its last byte so that no terminating zero is left; the repair gives
        // up one letter to make room for it.
        std::memset (z.name, 'a', sizeof (z.name));
        z.path[0] = '\xff';
        z.path[1] = 'p';
        z.sanitise();
        CHECK (std::strlen (z.name) == 63);
        CHECK (std::strcmp (z.path, "p") == 0);
    }
}

TEST_CASE ("Program::sanitise limits program, macro and link values", "[records]")
{
    FiveZoneProgram f;
    auto& p = f.program;

    SECTION ("valid values are left alone")
    {
        // The last existing zone, the highest value that may stay. In the same way 136 below is
        // the highest parameter index that sanitise() keeps.
        p.solo_zone = 4;
        p.ply_mode = 0;
        p.efx_stereo_rotation = -90.0f;
        p.macros[2].value = 1.0f;
        p.macros[2].sense = -1.0f;
        p.macros[0].get_link_unchecked (0).parameter_index = 136;

        char before[sizeof (ProgramSettings)];
        std::memcpy (before, static_cast<const ProgramSettings*> (&p), sizeof (before));
        // The links are recorded separately through the fixture, so both their order and their
        // targets are compared.
        const auto linksBefore = f.links (0);
        p.sanitise();
        CHECK (std::memcmp (before, static_cast<const ProgramSettings*> (&p), sizeof (before)) == 0);
        CHECK (f.links (0) == linksBefore);
        CHECK (f.links (1) == Links { { 3, -10 } });
    }

    SECTION ("out-of-range values are limited, links to missing zones dropped")
    {
        // With five zones the last index is 4. A solo index beyond it is switched off with -1 and
        // not moved to 4, which would solo a zone nobody chose.
        p.solo_zone = 5;
        p.ply_mode = 3;
        p.efx_chr = 2;
        p.efx_rev_dec = 1.5f;
        // Values that are not finite fall back to a fixed value, here 0.5, whereas finite ones
        // such as 400 for the rotation stop at the nearest limit.
        p.efx_del_fdb_l = std::numeric_limits<float>::quiet_NaN();
        p.efx_stereo_rotation = 400.0f;
        p.zone_selection = std::numeric_limits<float>::infinity();
        p.macros[0].value = -2.0f;
        p.macros[0].sense = 7.0f;
        // Index 5 is one past the last zone, and -2 is no valid marker because only -1 stands for
        // all zones. Both links are removed, not redirected.
        p.macros[0].get_link_unchecked (1).zone_index = 5;
        p.macros[0].get_link_unchecked (2).zone_index = -2;
        auto& link = p.macros[0].get_link_unchecked (0);
        link.parameter_index = 500;
        link.min_value = -1.0f;
        link.max_value = std::numeric_limits<float>::quiet_NaN();
        // A wrong value inside a zone, to show that the program's pass also runs over its zones.
        p.get_zone_unchecked (1).audio_out = 12;

        p.sanitise();
        CHECK (p.solo_zone == -1);
        CHECK (p.ply_mode == 2);
        CHECK (p.efx_chr == 1);
        CHECK (p.efx_rev_dec == 1.0f);
        CHECK (p.efx_del_fdb_l == 0.5f);
        CHECK (p.efx_stereo_rotation == 90.0f);
        CHECK (p.zone_selection == 0.0f);
        CHECK (p.macros[0].value == 0.0f);
        CHECK (p.macros[0].sense == 1.0f);
        // Of the four links the first and the last remain. They are looked up again here because
        // the removal has changed positions: the all-zones link moved from 3 to 1.
        REQUIRE (p.macros[0].get_num_links() == 2);
        CHECK (p.macros[0].get_link_unchecked (0).zone_index == 1);
        CHECK (p.macros[0].get_link_unchecked (0).parameter_index == 136);
        CHECK (p.macros[0].get_link_unchecked (0).min_value == 0.0f);
        CHECK (p.macros[0].get_link_unchecked (0).max_value == 1.0f);
        CHECK (p.macros[0].get_link_unchecked (1).zone_index == -1);
        CHECK (p.get_zone_unchecked (1).audio_out == 4);

        p.solo_zone = -9;
        p.sanitise();
        CHECK (p.solo_zone == -1);
    }

    SECTION ("set_num_zones refuses absurd counts")
    {
        CHECK_FALSE (p.set_num_zones (Program::maxZones + 1));
        // The refusal still empties the zone array, unlike a refused allocate_samples, so a caller
        // that gets false must not expect its old zones.
        CHECK (p.get_num_zones() == 0);
    }
}
