#pragma once

#include "engine/records/FieldNotes.h"
#include "engine/records/Modes.h"

#include <cstring>

#include <juce_core/juce_core.h>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

//==============================================================================
/** A normalised setting (0..1) with its velocity sense (-1..1). */
struct SensedValue
{
    float value = 0.0f;
    float sense = 0.0f;
};

//==============================================================================
/** One set of MIDI limits. A zone has a lower and an upper one; a note and the
    live MIDI values must lie between them (bounds inclusive) for the zone to play.
*/
struct InputState
{
    // Defaults and ranges are stated in InputStateFields (ZoneFields.h).
    int midi_key = 0;         // 0..119
    int midi_vel = 0;         // 0..127
    int midi_bend = 0;        // -8192..8192
    int midi_chanaft = 0;     // 0..127
    int midi_polyaft = 0;     // 0..127
    int midi_cc[128] = {};    // each 0..127

    /** The defaults of a zone's lower limits. */
    static InputState lower() noexcept;

    /** The defaults of a zone's upper limits. */
    static InputState upper() noexcept;

    /** Limits every field to its range. */
    void sanitise() noexcept;
};

//==============================================================================
/** The live MIDI values the processor keeps and the zones are matched against. */
struct LiveInputState
{
    juce::uint8 last_note = 60;
    juce::uint8 last_velocity = 127;
    juce::uint8 previous_note = 60;
    juce::uint8 previous_velocity = 127;
    juce::uint8 channel_pressure = 0;
    juce::uint8 poly_pressure = 0;
    juce::int16 pitch_bend = 0;              // -8192..8192
    juce::uint8 controllers[128] = {};
};

//==============================================================================
/** Routing of one envelope or LFO output.

    index 0 is no destination; 1 amplitude, 2 pitch, 3..5 filter 1 frequency,
    resonance and drive, 6..8 the same of filter 2, 9 and 10 the LFO rates,
    11 loop start, 12 loop end, 13 pan. flags[k] is 1 exactly when index is k
    (k = 1..12) and flags[0] exactly when index is 13, which is the layout the
    voice reads.
*/
struct ModDestination
{
    static constexpr int numDestinations = 14;
    static constexpr int numFlags = 13;

    int index = 0;
    float value = 1.0f / 28.0f;
    float flags[numFlags] = {};

    /** Stores x (limited to 0..1; NaN counts as 0) and derives index and flags from it. */
    void set_value (float x) noexcept;
};

//==============================================================================
/** The plain settings of a zone: everything except the sample data.

    Kept trivially copyable so that a voice can take a snapshot of its zone at
    note start with one assignment, without touching the sample buffers.
*/
struct ZoneSettings
{
    /** A new zone's settings: every field at the new default of its row in
        ZoneFields.h, which states each field's defaults and range once. */
    ZoneSettings() noexcept;

    /** Limits the gain to -96..96 dB and keeps mp_gain_linear in step. */
    void set_mp_gain (int dB) noexcept;

    /** Limits the pan to -100..100 and keeps mp_pan_position in step. */
    void set_mp_pan (int pan) noexcept;

    char name[64];                       // UTF-8, at most 63 bytes and a NUL
    char path[256];                      // UTF-8, at most 255 bytes and a NUL
    int num_channels;
    int num_samples;
    int sample_rate;
    int mp_num_ticks;
    int mp_synchro;
    int mp_gain;                         // dB, -96..96
    int mp_pan;                          // -100..100
    int loop_mode;                       // 0..6
    int loop_start;
    int loop_end;
    float loop_crossfade_len;
    InputState lo_input_range;
    InputState hi_input_range;
    int midi_trigger;                    // 0 note-on, 1 note-off
    int midi_root_key;                   // 0..119
    int midi_fine_tune;                  // cents, -50..50
    int midi_coarse_tune;                // semitones, -36..36
    int midi_keycents;                   // 0..1200
    int audio_out;                       // 0 main, 1..4 "Out A".."Out D"
    int cue_stop;
    int cue_white;
    int cue_pos[128];
    int num_cues;                        // 0..128
    int res_group;                       // 0..999
    int res_offby;                       // 0..999
    double view_offset;
    double view_length;
    double select_offset;
    double select_length;
    int select_mode;                     // 0 all channels, 1 first, 2 second
    int pitch_mode;
    float sys_pit_rng;
    float stretch_factor;
    float vel_mod;
    float vel_amp;
    float mp_gain_linear;                // always 10^(mp_gain / 20)
    float mp_pan_position;               // always mp_pan / 100 * 0.5 + 0.5
    int glide_auto;
    SensedValue glide;

    int flt1_type;
    float flt1_kbd_trk;
    float flt1_vel_trk;
    SensedValue flt1_cut_frq;
    SensedValue flt1_res_amt;
    SensedValue flt1_drv_amt;
    int flt1_boost;
    int flt2_type;
    int flt2_mode;
    float flt2_kbd_trk;
    float flt2_vel_trk;
    SensedValue flt2_cut_frq;
    SensedValue flt2_res_amt;
    SensedValue flt2_drv_amt;
    int flt2_boost;

    SensedValue amp_env_att;
    SensedValue amp_env_att_shp;
    SensedValue amp_env_dec;
    SensedValue amp_env_dec_shp;
    SensedValue amp_env_sus;
    SensedValue amp_env_rel;
    SensedValue amp_env_rel_shp;
    SensedValue amp_env_amt;
    ModDestination amp_env_dest1;
    SensedValue amp_env_dest1amt;
    ModDestination amp_env_dest2;
    SensedValue amp_env_dest2amt;

    SensedValue mod_env_att;
    SensedValue mod_env_att_shp;
    SensedValue mod_env_dec;
    SensedValue mod_env_dec_shp;
    SensedValue mod_env_sus;
    SensedValue mod_env_rel;
    SensedValue mod_env_rel_shp;
    SensedValue mod_env_amt;
    ModDestination mod_env_dest1;
    SensedValue mod_env_dest1amt;
    ModDestination mod_env_dest2;
    SensedValue mod_env_dest2amt;

    int mod_lfo1_type;
    int mod_lfo1_syn;
    ModDestination mod_lfo1_dest;
    SensedValue mod_lfo1_del;
    SensedValue mod_lfo1_phs;
    SensedValue mod_lfo1_rat;
    SensedValue mod_lfo1_amt;

    int mod_lfo2_type;
    int mod_lfo2_syn;
    ModDestination mod_lfo2_dest;
    SensedValue mod_lfo2_del;
    SensedValue mod_lfo2_phs;
    SensedValue mod_lfo2_rat;
    SensedValue mod_lfo2_amt;

    int unison_enable;
    int unison_voices;                   // 2..8
    float unison_detune;                 // cents, 10..200
    int efx_chr_enable;
    SensedValue efx_chr_lev;
    int efx_del_enable;
    SensedValue efx_del_lev;
    int efx_rev_enable;
    SensedValue efx_rev_lev;
};

static_assert (std::is_trivially_copyable<ZoneSettings>::value, "voices copy zone settings as plain bytes");

//==============================================================================
/** One sample of a program with everything that decides when and how it plays.

    The zone owns its sample data: one float buffer per channel, with
    numGuardSamples zero samples before frame 0 and after the last frame, so that
    interpolators may read a little past either end.

    Zones are movable (the source is left at its defaults) but not copyable:
    duplicating sample data is always explicit (copy_from, copy_samples).
    num_channels and num_samples describe the buffers; code that writes them
    directly (the file readers) must call sanitise() before the engine sees the
    zone, which makes them match the buffers again.
*/
class Zone : public ZoneSettings
{
public:
    static constexpr int numGuardSamples = 256;
    static constexpr int maxCues = 128;
    static constexpr int maxChannels = 64;
    static constexpr int maxFrames = 1 << 30;                           // per channel
    static constexpr juce::int64 maxTotalFrames = (juce::int64) 1 << 31;  // over all channels
    static constexpr int numLoopModes = ::numLoopModes;
    static constexpr int numOutputs = 5;

    Zone() = default;
    ~Zone() = default;

    /** Takes every field and the buffers of the other zone, which is left at its defaults. */
    Zone (Zone&& other) noexcept;
    Zone& operator= (Zone&& other) noexcept;

    Zone (const Zone&) = delete;
    Zone& operator= (const Zone&) = delete;

    /** Every field to its default, no sample data. */
    void init() noexcept;

    /** Releases the sample data, then init(). */
    void clear() noexcept;

    /** Copies text into the name as UTF-8, whole characters only, at most 63 bytes;
        null fills the name with zeros. */
    void set_name (const char* text) noexcept;
    void set_name (const juce::String& text) noexcept;

    /** The same for the path, at most 255 bytes. */
    void set_path (const char* text) noexcept;
    void set_path (const juce::String& text) noexcept;

    juce::String get_name() const;
    juce::String get_path() const;

    int get_num_channels() const noexcept   { return num_channels; }
    int get_num_samples() const noexcept    { return num_samples; }
    int get_sample_rate() const noexcept    { return sample_rate; }

    /** Same as move assignment: clears this zone, takes everything of the other,
        leaves the other at its defaults. */
    void move_from (Zone& other) noexcept;

    /** Deep copy of the settings and the sample data. Returns false (and leaves
        this zone without sample data, settings copied) when memory ran out. */
    bool copy_from (const Zone& other);

    /** Releases every channel buffer; num_channels and num_samples become 0. */
    void free_samples() noexcept;

    /** Replaces the sample data by channels buffers of frames frames plus the
        guard samples, which are zeroed; the frames are zeroed only when clear is
        true. Refuses (returns false, zone unchanged) a negative or oversized
        shape and reports a failed allocation the same way. */
    bool allocate_samples (int channels, int frames, bool clear);

    /** Releases its own buffers and takes the other zone's buffers, channel and
        frame count; the other zone is left without sample data. No other field moves. */
    void take_samples (Zone& other) noexcept;

    /** allocate_samples with the other zone's shape, then copies every buffer
        whole, guard samples included. No other field is copied. */
    bool copy_samples (const Zone& other);

    /** Frame 0 of a channel, or nullptr when the channel is out of range. The
        numGuardSamples floats before it and after the last frame are zero. */
    float* get_channel_data (int channel) noexcept;
    const float* get_channel_data (int channel) const noexcept;

    /** True when the zone holds sample data of at least one channel. */
    bool has_samples() const noexcept       { return ! ppwavedata.empty(); }

    /** Names the sample data the zone holds, unique in the process: buffers that are
        allocated, copied, freed or taken from another zone get a new id, and a zone
        that is moved keeps its own. An edit that let go of the zone for a while (a
        progress window's message loop) compares it to learn whether the zone still
        holds the data it read. */
    juce::uint64 get_sample_id() const noexcept  { return sampleId; }

    /** For an edit that rewrote frames in place: the zone's data now count as new
        (a new sample id), so whatever was computed from the old frames is redone. */
    void samples_rewritten() noexcept            { sampleId = newSampleId(); }

    /** The selection in frames. Returns true when at least one frame is selected;
        otherwise the whole sample (whole_if_none) or nothing. A zone without
        samples gives false, length 0 and offset -1. */
    bool get_selection (int& offset, int& length, int& mode, bool whole_if_none) const noexcept;

    /** Limits the positions of the slices in use to 0..num_samples. */
    void clamp_cues() noexcept;

    /** Inserts a slice at the position (limited to 0..num_samples) before the first
        slice at or after it, keeping ascending lists ascending. With maxCues slices
        the last one drops off, or the new one is ignored when it would come last. */
    void insert_cue (int position) noexcept;

    /** Removes every slice in from..to (both included); the later ones move down
        and the freed entries become 0. With shift, every remaining slice at or
        after from moves back by to - from (limited to 0..num_samples): the cut
        calls this after shortening the sample. */
    void remove_cues (int from, int to, bool shift) noexcept;

    /** Limits loop_start to 0..num_samples-1 and loop_end to 1..num_samples and
        orders them; a zone without samples gets 0 and 0. */
    void clamp_loop() noexcept;

    /** The crossfade length of loop mode 5 ("Crossfade") in frames:
        ((1 - loop_crossfade_len) x 0.4 + 0.1) x (loop_end - loop_start),
        truncated; 0 for a loop that is empty or reversed. */
    int get_loop_crossfade_length() const noexcept;

    /** Frames first .. first + count - 1 of every channel with the loop crossfade
        baked in, written to out[channel] (the zone is not changed). Towards the
        loop end the sample fades into the audio that follows the loop start, and
        past the loop end that continuation fades back into the sample. Frames
        outside the sample are not written; in any other loop mode, or when the
        crossfade is shorter than one frame, the frames are copied unchanged. */
    void render_loop_crossfade (int first, int count, float* const* out) const noexcept;

    /** One line for lists and menus: "Untitled | C-4 | 000 127". */
    juce::String get_description() const;

    /** Limits every field a file or script can set to its range, makes the
        channel and frame counts match the buffers and keeps loop and slice
        points inside the sample. Values in range are left as they are. */
    void sanitise() noexcept;

    /** The same, noting every number it changed under the zone's index. */
    void sanitise (FieldNotes* notes, int zoneIndex);

private:
    // One buffer of bufferFrames + 2 * numGuardSamples floats per channel.
    std::vector<juce::HeapBlock<float>> ppwavedata;
    int bufferFrames = 0;
    juce::uint64 sampleId = newSampleId();

    static juce::uint64 newSampleId() noexcept;
};

//==============================================================================
/** True when the zone plays for this key, velocity and trigger (0 note-on,
    1 note-off) with the current live MIDI values. */
bool zoneAcceptsNote (const Zone& zone, int key, int velocity, int trigger, const LiveInputState& live) noexcept;

/** Note name to semitone: "C" 0, "C#" 1, "Db" 1 .. "B" 11 (17 entries), built once. */
const std::map<std::string, int>& getNoteNameTable();

/** The root key named at the start of a text ("c#3 piano" gives 37, octave 0
    starts at key 0), or -1 when the text names no key in 0..127. */
int rootKeyFromName (const juce::String& text);

/** Copies UTF-8 text into a fixed field of fieldSize bytes: whole characters only,
    at most fieldSize - 1 bytes, zero filled; null text fills the field with zeros.
    Malformed byte sequences are dropped. */
void copyUTF8ToField (char* field, size_t fieldSize, const char* text) noexcept;

/** Re-validates a fixed text field in place: keeps it NUL-terminated and drops
    malformed sequences; well-formed text is left byte for byte. */
template <size_t size>
void sanitiseTextField (char (&field)[size]) noexcept
{
    char copy[size];
    std::memcpy (copy, field, size);
    copy[size - 1] = 0;
    copyUTF8ToField (field, size, copy);
}
