#include "engine/records/Zone.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
    // Zone settings a file or script can push out of range are brought back with
    // these; NaN takes the field's default, infinities the nearest bound.
    void limitInt (int& v, int lo, int hi) noexcept
    {
        v = juce::jlimit (lo, hi, v);
    }

    template <typename Float>
    void limitReal (Float& v, Float lo, Float hi, Float fallback) noexcept
    {
        v = std::isnan (v) ? fallback : juce::jlimit (lo, hi, v);
    }

    void limitSensed (SensedValue& v, const SensedValue& fallback) noexcept
    {
        limitReal (v.value, 0.0f, 1.0f, fallback.value);
        limitReal (v.sense, -1.0f, 1.0f, fallback.sense);
    }

    // Rounds a frame position to nearest (ties to even, the default rounding mode)
    // and limits it without ever converting an out-of-range double to int.
    int toFrame (double x, int lo, int hi) noexcept
    {
        if (std::isnan (x))
            return lo;

        const double r = std::nearbyint (x);
        if (r <= (double) lo)  return lo;
        if (r >= (double) hi)  return hi;
        return (int) r;
    }

    bool isContinuation (juce::uint8 c) noexcept   { return (c & 0xc0) == 0x80; }

    // Length of the well-formed UTF-8 sequence at p, or 0 when the bytes there
    // are not one (stray continuation, overlong form, surrogate, beyond U+10FFFF).
    size_t utf8SequenceLength (const juce::uint8* p) noexcept
    {
        const auto c = p[0];

        if (c < 0x80)
            return 1;

        if (c >= 0xc2 && c <= 0xdf)
            return isContinuation (p[1]) ? 2 : 0;

        if (c >= 0xe0 && c <= 0xef)
        {
            if (! isContinuation (p[1]) || ! isContinuation (p[2]))
                return 0;
            if ((c == 0xe0 && p[1] < 0xa0) || (c == 0xed && p[1] >= 0xa0))
                return 0;
            return 3;
        }

        if (c >= 0xf0 && c <= 0xf4)
        {
            if (! isContinuation (p[1]) || ! isContinuation (p[2]) || ! isContinuation (p[3]))
                return 0;
            if ((c == 0xf0 && p[1] < 0x90) || (c == 0xf4 && p[1] >= 0x90))
                return 0;
            return 4;
        }

        return 0;
    }

    const ZoneSettings& defaultZoneSettings() noexcept
    {
        static const ZoneSettings defaults;
        return defaults;
    }

    bool isCSpace (char c) noexcept
    {
        return c == ' ' || (c >= '\t' && c <= '\r');
    }

    bool isDigit (char c) noexcept
    {
        return c >= '0' && c <= '9';
    }

    char asciiLower (char c) noexcept
    {
        return (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c;
    }
}

//==============================================================================
void copyUTF8ToField (char* field, size_t fieldSize, const char* text) noexcept
{
    if (field == nullptr || fieldSize == 0)
        return;

    std::memset (field, 0, fieldSize);

    if (text == nullptr)
        return;

    const auto* p = reinterpret_cast<const juce::uint8*> (text);
    size_t written = 0;

    while (*p != 0)
    {
        const auto length = utf8SequenceLength (p);

        if (length == 0)
        {
            ++p;
            continue;
        }

        if (written + length > fieldSize - 1)
            break;

        std::memcpy (field + written, p, length);
        written += length;
        p += length;
    }
}

//==============================================================================
InputState InputState::lower() noexcept
{
    return {};
}

InputState InputState::upper() noexcept
{
    InputState s;
    s.midi_key = 119;
    s.midi_vel = 127;
    s.midi_bend = 8192;
    s.midi_chanaft = 127;
    s.midi_polyaft = 127;

    for (auto& cc : s.midi_cc)
        cc = 127;

    return s;
}

void InputState::sanitise() noexcept
{
    limitInt (midi_key, 0, 119);
    limitInt (midi_vel, 0, 127);
    limitInt (midi_bend, -8192, 8192);
    limitInt (midi_chanaft, 0, 127);
    limitInt (midi_polyaft, 0, 127);

    for (auto& cc : midi_cc)
        limitInt (cc, 0, 127);
}

//==============================================================================
void ModDestination::set_value (float x) noexcept
{
    // A stored value outside 0..1 would give an index outside the flag table.
    value = std::isnan (x) ? 0.0f : juce::jlimit (0.0f, 1.0f, x);
    index = juce::jmin ((int) (value * (float) numDestinations), numDestinations - 1);

    for (auto& f : flags)
        f = 0.0f;

    if (index >= 1 && index < numFlags)
        flags[index] = 1.0f;
    else if (index == numFlags)
        flags[0] = 1.0f;
}

//==============================================================================
Zone::Zone (Zone&& other) noexcept
    : ZoneSettings (other),
      ppwavedata (std::move (other.ppwavedata)),
      bufferFrames (other.bufferFrames)
{
    other.init();
}

Zone& Zone::operator= (Zone&& other) noexcept
{
    if (this != &other)
    {
        ZoneSettings::operator= (other);
        ppwavedata = std::move (other.ppwavedata);
        bufferFrames = other.bufferFrames;
        other.init();
    }

    return *this;
}

void Zone::init() noexcept
{
    ZoneSettings::operator= (defaultZoneSettings());
    ppwavedata.clear();
    bufferFrames = 0;
}

void Zone::clear() noexcept
{
    free_samples();
    init();
}

void Zone::set_name (const char* text) noexcept               { copyUTF8ToField (name, sizeof (name), text); }
void Zone::set_name (const juce::String& text) noexcept       { set_name (text.toRawUTF8()); }
void Zone::set_path (const char* text) noexcept               { copyUTF8ToField (path, sizeof (path), text); }
void Zone::set_path (const juce::String& text) noexcept       { set_path (text.toRawUTF8()); }

juce::String Zone::get_name() const
{
    return juce::String::fromUTF8 (name, (int) strnlen (name, sizeof (name)));
}

juce::String Zone::get_path() const
{
    return juce::String::fromUTF8 (path, (int) strnlen (path, sizeof (path)));
}

void Zone::set_mp_gain (int dB) noexcept
{
    mp_gain = juce::jlimit (-96, 96, dB);
    mp_gain_linear = std::pow (10.0f, (float) mp_gain / 20.0f);
}

void Zone::set_mp_pan (int pan) noexcept
{
    mp_pan = juce::jlimit (-100, 100, pan);
    mp_pan_position = (float) mp_pan / 100.0f * 0.5f + 0.5f;
}

void Zone::move_from (Zone& other) noexcept
{
   #if ZORNA_TEST_BREAK_ZONE_MOVE
    // Only a test build defines this: a move that forgets to reset its source,
    // which the built-in self-check must report.
    ZoneSettings::operator= (other);
    ppwavedata = std::move (other.ppwavedata);
    bufferFrames = other.bufferFrames;
   #else
    *this = std::move (other);
   #endif
}

bool Zone::copy_from (const Zone& other)
{
    if (this == &other)
        return true;

    ZoneSettings::operator= (other);
    return copy_samples (other);
}

//==============================================================================
void Zone::free_samples() noexcept
{
    ppwavedata.clear();
    bufferFrames = 0;
    num_channels = 0;
    num_samples = 0;
}

bool Zone::allocate_samples (int channels, int frames, bool clear)
{
    if (channels < 0 || channels > maxChannels || frames < 0 || frames > maxFrames
         || (juce::int64) channels * (juce::int64) frames > maxTotalFrames)
        return false;

    // Sizes in 64 bits: a frame count from a file header must not wrap around.
    const auto floatsPerChannel = (juce::uint64) frames + 2 * (juce::uint64) numGuardSamples;

    if (floatsPerChannel > (juce::uint64) (std::numeric_limits<size_t>::max() / sizeof (float)))
        return false;

    const auto size = (size_t) floatsPerChannel;
    std::vector<juce::HeapBlock<float>> buffers;

    try
    {
        buffers.resize ((size_t) channels);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    for (auto& buffer : buffers)
    {
        if (clear)
            buffer.calloc (size);
        else
            buffer.malloc (size);

        if (buffer.get() == nullptr)
            return false;

        if (! clear)
        {
            std::fill_n (buffer.get(), numGuardSamples, 0.0f);
            std::fill_n (buffer.get() + numGuardSamples + frames, numGuardSamples, 0.0f);
        }
    }

    ppwavedata = std::move (buffers);
    bufferFrames = channels > 0 ? frames : 0;
    num_channels = channels;
    num_samples = bufferFrames;
    return true;
}

void Zone::take_samples (Zone& other) noexcept
{
    if (this == &other)
        return;

    ppwavedata = std::move (other.ppwavedata);
    bufferFrames = other.bufferFrames;
    num_channels = (int) ppwavedata.size();
    num_samples = num_channels > 0 ? bufferFrames : 0;

    other.free_samples();
}

bool Zone::copy_samples (const Zone& other)
{
    if (this == &other)
        return true;

    if (! other.has_samples())
    {
        free_samples();
        return true;
    }

    if (! allocate_samples ((int) other.ppwavedata.size(), other.bufferFrames, false))
    {
        free_samples();
        return false;
    }

    const auto size = (size_t) bufferFrames + 2 * (size_t) numGuardSamples;

    for (size_t ch = 0; ch < ppwavedata.size(); ++ch)
        std::memcpy (ppwavedata[ch].get(), other.ppwavedata[ch].get(), size * sizeof (float));

    return true;
}

float* Zone::get_channel_data (int channel) noexcept
{
    if ((unsigned) channel >= (unsigned) num_channels || (size_t) channel >= ppwavedata.size())
        return nullptr;

    return ppwavedata[(size_t) channel].get() + numGuardSamples;
}

const float* Zone::get_channel_data (int channel) const noexcept
{
    return const_cast<Zone*> (this)->get_channel_data (channel);
}

//==============================================================================
bool Zone::get_selection (int& offset, int& length, int& mode, bool whole_if_none) const noexcept
{
    const int n = num_samples;
    mode = select_mode;

    if (n <= 0)
    {
        offset = -1;
        length = 0;
        return false;
    }

    double start = 0.0, size = whole_if_none ? 1.0 : 0.0;
    bool selected = false;

    if (select_length >= 1.0 / n)
    {
        start = select_offset;
        size = select_length;
        selected = true;
    }

    offset = toFrame ((double) n * start, 0, n - 1);
    // Offset and length are rounded on their own; keep their sum inside the sample.
    length = toFrame ((double) n * size, 0, n - offset);
    return selected;
}

void Zone::clamp_cues() noexcept
{
    const int count = juce::jlimit (0, maxCues, num_cues);
    const int n = juce::jmax (0, num_samples);

    for (int i = 0; i < count; ++i)
        cue_pos[i] = juce::jlimit (0, n, cue_pos[i]);
}

void Zone::clamp_loop() noexcept
{
    const int n = num_samples;

    if (n <= 0)
    {
        loop_start = 0;
        loop_end = 0;
        return;
    }

    loop_start = loop_start < 0 ? 0 : juce::jmin (loop_start, n - 1);
    loop_end = loop_end <= 0 ? 1 : juce::jmin (loop_end, n);

    if (loop_end < loop_start)
        std::swap (loop_start, loop_end);
}

juce::String Zone::get_description() const
{
    static constexpr const char* noteText = "C-C#D-D#E-F-F#G-G#A-A#B-";

    // A root key from a file may lie outside the keyboard; never index outside the text.
    const int root = juce::jlimit (0, 119, midi_root_key);
    const int pos = 2 * (root % 12);

    char tail[64];
    std::snprintf (tail, sizeof (tail), " | %c%c%d | %03d %03d",
                   noteText[pos], noteText[pos + 1], root / 12,
                   lo_input_range.midi_vel, hi_input_range.midi_vel);

    return get_name() + static_cast<const char*> (tail);
}

//==============================================================================
void Zone::sanitise() noexcept
{
    const auto& def = defaultZoneSettings();

    sanitiseTextField (name);
    sanitiseTextField (path);

    // The buffers are the authority on the shape of the sample data.
    num_channels = (int) ppwavedata.size();
    num_samples = num_channels > 0 ? bufferFrames : 0;

    if (sample_rate <= 0)
        sample_rate = def.sample_rate;
    limitInt (sample_rate, 1, 1536000);

    mp_num_ticks = juce::jmax (0, mp_num_ticks);
    limitInt (mp_synchro, 0, 1);
    set_mp_gain (mp_gain);
    set_mp_pan (mp_pan);

    limitInt (loop_mode, 0, numLoopModes - 1);
    limitReal (loop_crossfade_len, 0.0f, 1.0f, def.loop_crossfade_len);

    lo_input_range.sanitise();
    hi_input_range.sanitise();

    limitInt (midi_trigger, 0, 1);
    limitInt (midi_root_key, 0, 119);
    limitInt (midi_fine_tune, -50, 50);
    limitInt (midi_coarse_tune, -36, 36);
    limitInt (midi_keycents, 0, 1200);
    limitInt (audio_out, 0, numOutputs - 1);
    limitInt (cue_stop, 0, 1);
    limitInt (cue_white, 0, 1);
    limitInt (num_cues, 0, maxCues);
    limitInt (res_group, 0, 999);
    limitInt (res_offby, 0, 999);

    if (has_samples())
    {
        clamp_loop();
        clamp_cues();
    }
    else
    {
        // Nothing to play; keep the points a missing sample file had, minus the impossible ones.
        loop_start = juce::jmax (0, loop_start);
        loop_end = juce::jmax (0, loop_end);

        for (int i = 0; i < num_cues; ++i)
            cue_pos[i] = juce::jmax (0, cue_pos[i]);
    }

    limitReal (view_offset, 0.0, 1.0, def.view_offset);
    limitReal (view_length, 0.0, 1.0, def.view_length);
    limitReal (select_offset, 0.0, 1.0, def.select_offset);
    limitReal (select_length, 0.0, 1.0, def.select_length);
    limitInt (select_mode, 0, 2);

    // Only pitch mode 0 is defined; the voice has no playback for any other.
    pitch_mode = 0;

    limitReal (sys_pit_rng, 0.0f, 1.0f, def.sys_pit_rng);
    if (! std::isfinite (stretch_factor) || stretch_factor <= 0.0f)
        stretch_factor = def.stretch_factor;
    limitReal (vel_mod, 0.0f, 1.0f, def.vel_mod);
    limitReal (vel_amp, 0.0f, 1.0f, def.vel_amp);

    limitInt (glide_auto, 0, 1);
    limitSensed (glide, def.glide);

    limitInt (flt1_type, 0, 6);
    limitReal (flt1_kbd_trk, 0.0f, 1.0f, def.flt1_kbd_trk);
    limitReal (flt1_vel_trk, 0.0f, 1.0f, def.flt1_vel_trk);
    limitSensed (flt1_cut_frq, def.flt1_cut_frq);
    limitSensed (flt1_res_amt, def.flt1_res_amt);
    limitSensed (flt1_drv_amt, def.flt1_drv_amt);
    limitInt (flt1_boost, 0, 1);
    limitInt (flt2_type, 0, 6);
    limitInt (flt2_mode, 0, 1);
    limitReal (flt2_kbd_trk, 0.0f, 1.0f, def.flt2_kbd_trk);
    limitReal (flt2_vel_trk, 0.0f, 1.0f, def.flt2_vel_trk);
    limitSensed (flt2_cut_frq, def.flt2_cut_frq);
    limitSensed (flt2_res_amt, def.flt2_res_amt);
    limitSensed (flt2_drv_amt, def.flt2_drv_amt);
    limitInt (flt2_boost, 0, 1);

    limitSensed (amp_env_att, def.amp_env_att);
    limitSensed (amp_env_att_shp, def.amp_env_att_shp);
    limitSensed (amp_env_dec, def.amp_env_dec);
    limitSensed (amp_env_dec_shp, def.amp_env_dec_shp);
    limitSensed (amp_env_sus, def.amp_env_sus);
    limitSensed (amp_env_rel, def.amp_env_rel);
    limitSensed (amp_env_rel_shp, def.amp_env_rel_shp);
    limitSensed (amp_env_amt, def.amp_env_amt);
    amp_env_dest1.set_value (amp_env_dest1.value);
    limitSensed (amp_env_dest1amt, def.amp_env_dest1amt);
    amp_env_dest2.set_value (amp_env_dest2.value);
    limitSensed (amp_env_dest2amt, def.amp_env_dest2amt);

    limitSensed (mod_env_att, def.mod_env_att);
    limitSensed (mod_env_att_shp, def.mod_env_att_shp);
    limitSensed (mod_env_dec, def.mod_env_dec);
    limitSensed (mod_env_dec_shp, def.mod_env_dec_shp);
    limitSensed (mod_env_sus, def.mod_env_sus);
    limitSensed (mod_env_rel, def.mod_env_rel);
    limitSensed (mod_env_rel_shp, def.mod_env_rel_shp);
    limitSensed (mod_env_amt, def.mod_env_amt);
    mod_env_dest1.set_value (mod_env_dest1.value);
    limitSensed (mod_env_dest1amt, def.mod_env_dest1amt);
    mod_env_dest2.set_value (mod_env_dest2.value);
    limitSensed (mod_env_dest2amt, def.mod_env_dest2amt);

    limitInt (mod_lfo1_type, 0, 4);
    limitInt (mod_lfo1_syn, 0, 1);
    mod_lfo1_dest.set_value (mod_lfo1_dest.value);
    limitSensed (mod_lfo1_del, def.mod_lfo1_del);
    limitSensed (mod_lfo1_phs, def.mod_lfo1_phs);
    limitSensed (mod_lfo1_rat, def.mod_lfo1_rat);
    limitSensed (mod_lfo1_amt, def.mod_lfo1_amt);

    limitInt (mod_lfo2_type, 0, 4);
    limitInt (mod_lfo2_syn, 0, 1);
    mod_lfo2_dest.set_value (mod_lfo2_dest.value);
    limitSensed (mod_lfo2_del, def.mod_lfo2_del);
    limitSensed (mod_lfo2_phs, def.mod_lfo2_phs);
    limitSensed (mod_lfo2_rat, def.mod_lfo2_rat);
    limitSensed (mod_lfo2_amt, def.mod_lfo2_amt);

    limitInt (unison_enable, 0, 1);
    limitInt (unison_voices, 2, 8);
    limitReal (unison_detune, 10.0f, 200.0f, def.unison_detune);
    limitInt (efx_chr_enable, 0, 1);
    limitSensed (efx_chr_lev, def.efx_chr_lev);
    limitInt (efx_del_enable, 0, 1);
    limitSensed (efx_del_lev, def.efx_del_lev);
    limitInt (efx_rev_enable, 0, 1);
    limitSensed (efx_rev_lev, def.efx_rev_lev);
}

//==============================================================================
bool zoneAcceptsNote (const Zone& zone, int key, int velocity, int trigger, const LiveInputState& live) noexcept
{
    const auto& lo = zone.lo_input_range;
    const auto& hi = zone.hi_input_range;

    const auto within = [] (int v, int low, int high) { return low <= v && v <= high; };

    if (trigger != zone.midi_trigger)
        return false;

    if (! within (key, lo.midi_key, hi.midi_key))
        return false;

    // Release-triggered zones ignore velocity.
    if (trigger == 0 && ! within (velocity, lo.midi_vel, hi.midi_vel))
        return false;

    if (! within ((int) live.pitch_bend, lo.midi_bend, hi.midi_bend))
        return false;

    if (! within ((int) live.channel_pressure, lo.midi_chanaft, hi.midi_chanaft))
        return false;

    if (! within ((int) live.poly_pressure, lo.midi_polyaft, hi.midi_polyaft))
        return false;

    for (int cc = 0; cc < 128; ++cc)
        if (! within ((int) live.controllers[cc], lo.midi_cc[cc], hi.midi_cc[cc]))
            return false;

    return true;
}

const std::map<std::string, int>& getNoteNameTable()
{
    static const std::map<std::string, int> table {
        { "C", 0 },  { "C#", 1 }, { "Db", 1 }, { "D", 2 },   { "D#", 3 }, { "Eb", 3 },
        { "E", 4 },  { "F", 5 },  { "F#", 6 }, { "Gb", 6 },  { "G", 7 },  { "G#", 8 },
        { "Ab", 8 }, { "A", 9 },  { "A#", 10 }, { "Bb", 10 }, { "B", 11 }
    };

    return table;
}

int rootKeyFromName (const juce::String& text)
{
    const char* const utf8 = text.toRawUTF8();

    for (const auto& [noteName, semitone] : getNoteNameTable())
    {
        const char* p = utf8;
        bool matches = true;

        for (const char c : noteName)
        {
            if (asciiLower (*p) != asciiLower (c))
            {
                matches = false;
                break;
            }

            ++p;
        }

        if (! matches)
            continue;

        // An integer read like "%d": leading white space, an optional sign, digits.
        while (isCSpace (*p))
            ++p;

        bool negative = false;

        if (*p == '+' || *p == '-')
            negative = (*p++ == '-');

        if (! isDigit (*p))
            continue;

        // Saturate instead of overflowing: anything this large names no key anyway.
        juce::int64 octave = 0;

        for (; isDigit (*p); ++p)
            octave = juce::jmin ((juce::int64) 1000000, octave * 10 + (*p - '0'));

        if (negative)
            octave = -octave;

        const auto key = (juce::int64) semitone + 12 * octave;

        if (key >= 0 && key <= 127)
            return (int) key;
    }

    return -1;
}
