#pragma once

#include "engine/records/FieldNotes.h"
#include "engine/records/Zone.h"

//==============================================================================
/** One target of a macro: a zone parameter set to
    min_value + (max_value - min_value) * macro value, limited to 0..1.
*/
struct MacroLink
{
    int zone_index = -1;        // -1: every zone of the program
    int parameter_index = 0;    // zone parameter slot 0..136
    float min_value = 0.0f;
    float max_value = 1.0f;

    /** The zone parameter value for a macro position 0..1. */
    float mapped_value (float macroValue) const noexcept
    {
        return juce::jlimit (0.0f, 1.0f, (max_value - min_value) * macroValue + min_value);
    }
};

//==============================================================================
/** One of a program's eight macros with its links, in the order they were added. */
class Macro
{
public:
    static constexpr int maxLinks = 65536;

    Macro()                                  { init (0); }

    /** Name "Macro " and index + 1, value and sense 0, no links. */
    void init (int index);

    char name[64] = {};
    float value = 0.0f;     // position 0..1
    float sense = 0.0f;     // stored with the value as one SensedValue

    void set_name (const char* text) noexcept;
    void set_name (const juce::String& text) noexcept;
    juce::String get_name() const;

    int get_num_links() const noexcept                  { return (int) plinks.size(); }

    /** The link at the index, or nullptr when there is none. */
    MacroLink* get_link (int index) noexcept;
    const MacroLink* get_link (int index) const noexcept;

    MacroLink& get_link_unchecked (int index) noexcept              { return plinks[(size_t) index]; }
    const MacroLink& get_link_unchecked (int index) const noexcept  { return plinks[(size_t) index]; }

    /** Appends the link {-1, 0, 0, 1} and returns it. */
    MacroLink& add_link();

    /** Removes the link at the index, keeping the order of the others; ignores invalid indices. */
    void remove_link (int index);

    /** Replaces the links by n default links for the caller to fill (none for n <= 0).
        Refuses more than maxLinks: returns false and leaves the macro without links. */
    bool set_num_links (int n);

    /** Limits value, sense and link values to their ranges and drops links to
        zones the program does not have; notes what it changed, when given notes,
        under the macro's index. */
    void sanitise (int numZones, FieldNotes* notes = nullptr, int macroIndex = 0);

private:
    friend class Program;
    std::vector<MacroLink> plinks;
};

//==============================================================================
/** The plain settings of a program: everything except its zones and macros. */
struct ProgramSettings
{
    static constexpr int currentVersion = 0x10800;   // 1.8.0

    /** A new program's settings: every field at the new default of its row in
        ProgramFields.h, which states each field's defaults and range once. */
    ProgramSettings() noexcept;

    int version;
    char name[64];                         // UTF-8, at most 63 bytes and a NUL
    int solo_zone;                         // zone that plays alone, -1 none
    float zone_selection;
    int ply_mode;                          // 0..2

    int efx_dft;
    int efx_dft_pre;
    float efx_dft_frq;
    int efx_chr;
    float efx_chr_del;
    float efx_chr_fdb;
    float efx_chr_rat;
    float efx_chr_dep;
    float efx_chr_pha;
    int efx_del;
    float efx_del_del_l;
    float efx_del_del_r;
    float efx_del_fdb_l;
    float efx_del_fdb_r;
    float efx_del_frq;
    float efx_del_res;
    int efx_del_syn_l;
    int efx_del_syn_r;
    int efx_del_cro;
    int efx_rev;
    float efx_rev_dam;
    float efx_rev_den;
    float efx_rev_frq;
    float efx_rev_dec;
    float efx_rev_pre;
    float efx_rev_siz;
    float efx_rev_ear;
    int efx_softsat;
    int efx_softsat_pre;
    float efx_softsat_drv;
    int efx_bitsreducer;
    int efx_bitsreducer_pre;
    float efx_bitsreducer_bits;
    float efx_stereo_rotation;             // degrees, -90..90
    int efx_rck;
    int efx_softclip;
};

static_assert (std::is_trivially_copyable<ProgramSettings>::value, "program settings are plain data");

//==============================================================================
/** One program of the bank: its zones, eight macros with their links, play mode
    and master-effect settings.

    The program owns its zones and, through its macros, the link arrays. Macro
    links follow the zones through every operation that renumbers them. Zone
    identity is positional: a pointer or reference to a zone is valid only until
    the next structural change of its program. Structural changes run only while
    audio processing is suspended.

    Programs are movable (the source is left at its defaults) but not copyable:
    deep copies, which duplicate all sample data, go through copy_from.
*/
class Program : public ProgramSettings
{
public:
    static constexpr int numMacros = 8;
    static constexpr int numZoneParameters = 137;
    static constexpr int maxZones = 65536;
    static constexpr int numPlayModes = ::numPlayModes;

    Program();
    ~Program() = default;

    Program (Program&& other) noexcept;
    Program& operator= (Program&& other) noexcept;

    Program (const Program&) = delete;
    Program& operator= (const Program&) = delete;

    Macro macros[numMacros];

    /** Every field to its default, macros "Macro 1".."Macro 8" without links, no zones. */
    void init();

    /** Releases every zone and link, then init(). */
    void clear();

    /** Copies text into the name as UTF-8, whole characters only, at most 63 bytes;
        null fills the name with zeros. */
    void set_name (const char* text) noexcept;
    void set_name (const juce::String& text) noexcept;
    juce::String get_name() const;

    int get_num_zones() const noexcept                      { return (int) pzones.size(); }

    /** The zone at the index, or nullptr when there is none (negative indices included). */
    Zone* get_zone (int index) noexcept;
    const Zone* get_zone (int index) const noexcept;

    Zone& get_zone_unchecked (int index) noexcept               { return pzones[(size_t) index]; }
    const Zone& get_zone_unchecked (int index) const noexcept   { return pzones[(size_t) index]; }

    /** Appends one default zone and returns it. */
    Zone& add_zone();

    /** Inserts one default zone at the index, limited to 0..get_num_zones(), and returns it. */
    Zone& insert_zone (int index);

    /** Deletes the zone at the index; invalid indices are ignored. */
    void delete_zone (int index);

    /** Deletes the listed zones. Repeated and invalid indices are ignored, so the
        list may come in any order. */
    void delete_zones (const int* indices, int count);
    void delete_zones (const std::vector<int>& indices);

    /** Deletes every zone; only the links to all zones remain. */
    void delete_all_zones();

    /** delete_all_zones, then n default zones (none for n <= 0). Refuses more than
        maxZones: returns false and leaves the program without zones. */
    bool set_num_zones (int n);

    /** Moves every zone of the other program behind this program's zones. The
        other keeps its zone count, holding default zones, for its caller to clear. */
    void append_zones (Program& other);

    /** Clears the destination, hands it everything of the source and leaves the
        source at its defaults. */
    static void move_from (Program& destination, Program& source) noexcept;
    void move_from (Program& source) noexcept                           { move_from (*this, source); }
    static void move_to (Program& source, Program& destination) noexcept  { move_from (destination, source); }

    /** Deep copy: the destination gets every field, its own copies of the zones with
        their sample data, and its own link arrays. Returns false when memory ran
        out, leaving the destination as it was. */
    static bool copy_from (Program& destination, const Program& source);
    bool copy_from (const Program& source)                                  { return copy_from (*this, source); }
    static bool copy_to (const Program& source, Program& destination)       { return copy_from (destination, source); }

    /** Size of the sample data for the undo history: the sum over the zones of
        num_samples * num_channels / 1000 (integer division per zone). */
    int get_size_in_units() const noexcept;

    /** Limits every field a file or script can set to its range, in the program,
        its macros and links and every zone. Values in range are left as they are;
        the notes, when given, name every number that was changed. */
    void sanitise (FieldNotes* notes = nullptr);

private:
    void removeLinksToZones();

    std::vector<Zone> pzones;
};
