/*
 * Implements the zone: its text fields, MIDI limits, modulation routing, sample buffers, slice and
 * loop points, and the test whether it plays for a note. The functions that allocate, copy, take
 * or free sample data keep the buffers, bufferFrames and the public counts in step and draw a new
 * sample id, while moving a whole zone carries the id along. sanitise corrects single fields
 * first, then takes the counts from the buffers, and then fits loop and slice points to those
 * counts. The note test reads limits and live values one by one with relaxed loads, so they may
 * change while it runs.
 */
#include "engine/records/Zone.h"
#include "engine/records/ZoneFields.h"
#include "platform/Platform.h"
#include "tarn/RelaxedAccess.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
    void limitInt (int& v, int lo, int hi) noexcept
    {
        v = juce::jlimit (lo, hi, v);
    }

    // Rounds a frame position to nearest (ties to even, the default rounding mode)
    // and limits it without ever converting an out-of-range double to int.
    int toFrame (double x, int lo, int hi) noexcept
    {
        // Converting a NaN to int is undefined, and it would slip past both comparisons below.
        if (std::isnan (x))
            return lo;

        const double r = std::nearbyint (x);
        // Compared as doubles, so the cast sees a value strictly between two ints. With limits 0
        // and 99, 2.5 gives 2, 3.5 gives 4 and 1e12 gives 99.
        if (r <= (double) lo)  return lo;
        if (r >= (double) hi)  return hi;
        return (int) r;
    }

    // Matches the bit pattern 10xxxxxx, 0x80..0xbf. A terminating zero does not match, and the
    // look-ahead in utf8SequenceLength relies on that.
    bool isContinuation (juce::uint8 c) noexcept   { return (c & 0xc0) == 0x80; }

    // Length of the well-formed UTF-8 sequence at p, or 0 when the bytes there
    // are not one (stray continuation, overlong form, surrogate, beyond U+10FFFF).
    size_t utf8SequenceLength (const juce::uint8* p) noexcept
    {
        const auto c = p[0];

        if (c < 0x80)
            return 1;

        // 0xc0 and 0xc1 could only start overlong forms of ASCII characters, so two-byte sequences
        // begin at 0xc2.
        if (c >= 0xc2 && c <= 0xdf)
            return isContinuation (p[1]) ? 2 : 0;

        if (c >= 0xe0 && c <= 0xef)
        {
            // The tests run left to right and stop at the first failure, so a NUL inside a cut-off
            // sequence ends them before a byte behind it is read.
            if (! isContinuation (p[1]) || ! isContinuation (p[2]))
                return 0;
            // After 0xe0 a second byte below 0xa0 encodes less than U+0800, which fits two bytes.
            // After 0xed one from 0xa0 on would be a surrogate.
            if ((c == 0xe0 && p[1] < 0xa0) || (c == 0xed && p[1] >= 0xa0))
                return 0;
            return 3;
        }

        if (c >= 0xf0 && c <= 0xf4)
        {
            if (! isContinuation (p[1]) || ! isContinuation (p[2]) || ! isContinuation (p[3]))
                return 0;
            // After 0xf0 a second byte below 0x90 encodes less than U+10000, which fits three
            // bytes. After 0xf4 one from 0x90 on lies beyond U+10FFFF.
            if ((c == 0xf0 && p[1] < 0x90) || (c == 0xf4 && p[1] >= 0x90))
                return 0;
            return 4;
        }

        return 0;
    }

    const ZoneSettings& defaultZoneSettings() noexcept
    {
        // Built once by the constructor and then copied as plain bytes by init(), which also runs
        // for each moved-from zone.
        static const ZoneSettings defaults;
        return defaults;
    }

    bool isCSpace (char c) noexcept
    {
        // The range from tab to carriage return is 9..13 in ASCII. Unlike isspace, this does not
        // depend on the locale and takes negative chars.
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

    // Supplies the final NUL and zeroes the tail, so equal texts give equal bytes. The text must
    // not lie inside the field, or it would be wiped before it is read; sanitiseTextField copies
    // it out first for that reason.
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
            // Dropping a single byte and trying again keeps what follows: 'a', 0xff, 'b' becomes
            // "ab".
            ++p;
            continue;
        }

        // One byte stays reserved for the NUL. With 62 bytes written to a 64-byte field, a
        // two-byte character no longer fits and the copy ends there, not in the middle of it.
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
    InputState s;

    for (const auto& f : InputStateFields::all())
        s.*(f.member) = f.lowerDefault;

    std::fill (std::begin (s.midi_cc), std::end (s.midi_cc), InputStateFields::controllerMinimum);
    return s;
}

InputState InputState::upper() noexcept
{
    InputState s;

    for (const auto& f : InputStateFields::all())
        s.*(f.member) = f.upperDefault;

    // Together with the minimum set in lower(), this spans the whole controller range, so a new
    // zone is not restricted by any controller.
    std::fill (std::begin (s.midi_cc), std::end (s.midi_cc), InputStateFields::controllerMaximum);
    return s;
}

// Limits each value by itself and knows nothing of the opposite set. A lower limit above its upper
// one stays that way, and the range test in zoneAcceptsNote then matches no value.
void InputState::sanitise() noexcept
{
    for (const auto& f : InputStateFields::all())
        limitInt (this->*(f.member), f.minimum, f.maximum);

    for (auto& cc : midi_cc)
        limitInt (cc, InputStateFields::controllerMinimum, InputStateFields::controllerMaximum);
}

//==============================================================================
void ModDestination::set_value (float x) noexcept
{
    // A stored value outside 0..1 would give an index outside the flag table.
    const float v = std::isnan (x) ? 0.0f : juce::jlimit (0.0f, 1.0f, x);
    // Cuts 0..1 into 14 equal steps: 0.25 gives 3.5 and so index 3, and the default 1/28 gives
    // 0.5, the middle of step 0. The jmin is for exactly 1.0, which would give 14.
    const int i = juce::jmin ((int) (v * (float) numDestinations), numDestinations - 1);
    // Index 13 has no slot of its own number and uses slot 0. Index 0 yields -1, which equals no
    // k, so every flag is cleared.
    const int flag = i >= 1 && i < numFlags ? i : (i == numFlags ? 0 : -1);

    // Automation sets it in place while voices read it: each field is one
    // relaxed store, and a flag that stays set is not cleared on the way.
    for (int k = 0; k < numFlags; ++k)
        tarn::storeRelaxed (flags[k], k == flag ? 1.0f : 0.0f);

    tarn::storeRelaxed (value, v);
    tarn::storeRelaxed (index, i);
}

//==============================================================================
Zone::Zone (Zone&& other) noexcept
    : ZoneSettings (other),
      ppwavedata (std::move (other.ppwavedata)),
      bufferFrames (other.bufferFrames),
      sampleId (other.sampleId)
{
    // The buffers are gone from the source by now, but its settings and id are still there.
    // Resetting them keeps two zones from sharing one sample id.
    other.init();
}

Zone& Zone::operator= (Zone&& other) noexcept
{
    // Without this test a self-move would end in init() and wipe the zone.
    if (this != &other)
    {
        ZoneSettings::operator= (other);
        ppwavedata = std::move (other.ppwavedata);
        bufferFrames = other.bufferFrames;
        sampleId = other.sampleId;
        other.init();
    }

    return *this;
}

juce::uint64 Zone::newSampleId() noexcept
{
    // The atomic increment gives two threads different numbers. The first id handed out is 1.
    static std::atomic<juce::uint64> last { 0 };
    return ++last;
}

void Zone::init() noexcept
{
    // Assigned through the base class, since a Zone itself cannot be copied. The sample members
    // lie outside that base and are reset one by one below.
    ZoneSettings::operator= (defaultZoneSettings());
    ppwavedata.clear();
    bufferFrames = 0;
    sampleId = newSampleId();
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
    // strnlen stops at the end of the array, so a field that lost its NUL is still read within its
    // bounds.
    return juce::String::fromUTF8 (name, (int) strnlen (name, sizeof (name)));
}

juce::String Zone::get_path() const
{
    return juce::String::fromUTF8 (path, (int) strnlen (path, sizeof (path)));
}

void ZoneSettings::set_mp_gain (int dB) noexcept
{
    mp_gain = juce::jlimit (-96, 96, dB);
    // Derived from the limited value, not from dB: -20 gives 0.1, 0 gives 1 and 20 gives 10.
    mp_gain_linear = std::pow (10.0f, (float) mp_gain / 20.0f);
}

void ZoneSettings::set_mp_pan (int pan) noexcept
{
    mp_pan = juce::jlimit (-100, 100, pan);
    // Maps -100..100 to 0..1: the centre gives 0.5, and -50 gives -0.5 x 0.5 + 0.5 = 0.25.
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
    sampleId = other.sampleId;
   #else
    *this = std::move (other);
   #endif
}

bool Zone::copy_from (const Zone& other)
{
    if (this == &other)
        return true;

    // The settings go first, because they bring the other zone's counts along. copy_samples then
    // sets the counts to match the buffers this zone really holds, 0 after a failure.
    ZoneSettings::operator= (other);
    return copy_samples (other);
}

//==============================================================================
void Zone::free_samples() noexcept
{
    ppwavedata.clear();
    bufferFrames = 0;
    sampleId = newSampleId();
    num_channels = 0;
    num_samples = 0;
}

bool Zone::allocate_samples (int channels, int frames, bool clear)
{
    // The product is formed in 64 bits, as 64 channels of 2^30 frames would overflow an int. Two
    // channels of 2^30 frames just reach the total limit and pass; three are refused.
    if (channels < 0 || channels > maxChannels || frames < 0 || frames > maxFrames
         || (juce::int64) channels * (juce::int64) frames > maxTotalFrames)
        return false;

    // Sizes in 64 bits: a frame count from a file header must not wrap around.
    const auto floatsPerChannel = (juce::uint64) frames + 2 * (juce::uint64) numGuardSamples;

    if (floatsPerChannel > (juce::uint64) (std::numeric_limits<size_t>::max() / sizeof (float)))
        return false;

    const auto size = (size_t) floatsPerChannel;
    // Filled apart from the zone and moved in at the end, so each early return leaves the old data
    // untouched. Until then old and new buffers exist side by side, and peak memory is the sum of
    // both.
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

        // calloc has zeroed the guards already; here it is done by hand. With 100 frames the
        // buffer has 612 floats and the rear guard starts at 356. The caller must write the frames
        // in between.
        if (! clear)
        {
            platform::prefaultForWriting (buffer.get(), size * sizeof (float));
            std::fill_n (buffer.get(), numGuardSamples, 0.0f);
            std::fill_n (buffer.get() + numGuardSamples + frames, numGuardSamples, 0.0f);
        }
    }

    ppwavedata = std::move (buffers);
    // Without channels there are no frames either: a request for 0 channels of 500 frames ends
    // with both counts at 0.
    bufferFrames = channels > 0 ? frames : 0;
    sampleId = newSampleId();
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
    // Unlike a whole-zone move, this does not take over the id. The other zone is freed last,
    // because that sets its bufferFrames to 0.
    sampleId = newSampleId();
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

    // The shape comes from the buffers, not from the public counts, which other code can write.
    // Nothing needs clearing, as the memcpy below covers the buffers from guard to guard.
    if (! allocate_samples ((int) other.ppwavedata.size(), other.bufferFrames, false))
    {
        // A refused allocation leaves the old data in place. It is dropped here, or the copied
        // settings would play the previous samples.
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
    // The unsigned cast turns a negative channel into a huge number, so one comparison covers both
    // ends. The second test catches a num_channels that was written directly and does not match
    // the buffers yet.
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

    // Offset and length are stored as fractions of the sample, so one frame is 1/n: with 1000
    // frames a length of 0.001 counts as a selection and 0.0005 does not.
    if (select_length >= 1.0 / n)
    {
        start = select_offset;
        size = select_length;
        selected = true;
    }

    // Stopping at n - 1 leaves room for one frame. With n = 3 and both fractions 0.5, each 1.5
    // rounds to 2, and the length is then cut to 3 - 2 = 1.
    offset = toFrame ((double) n * start, 0, n - 1);
    // Offset and length are rounded on their own; keep their sum inside the sample.
    length = toFrame ((double) n * size, 0, n - offset);
    return selected;
}

void Zone::clamp_cues() noexcept
{
    // num_cues can hold a value that was never checked, so it is limited before it bounds an index
    // into cue_pos.
    const int count = juce::jlimit (0, maxCues, num_cues);
    const int n = juce::jmax (0, num_samples);

    for (int i = 0; i < count; ++i)
        cue_pos[i] = juce::jlimit (0, n, cue_pos[i]);
}

void Zone::insert_cue (int position) noexcept
{
    const int count = juce::jlimit (0, maxCues, num_cues);
    const int n = juce::jmax (0, num_samples);

    // Finds the first slice at or after the position; later entries then move up, starting from
    // the end so that none is overwritten before it is copied. Inserting 20 into 10, 20, 30 gives
    // 10, 20, 20, 30.
    int at = 0;
    while (at < count && cue_pos[at] < position)
        ++at;

    // Happens with a full list whose entries all lie before the position. There is no slot left,
    // and writing would pass the end of the array.
    if (at == maxCues)
        return;

    // With a full list the last entry has nowhere to go and drops off.
    for (int i = juce::jmin (count, maxCues - 1); i > at; --i)
        cue_pos[i] = juce::jlimit (0, n, cue_pos[i - 1]);

    cue_pos[at] = juce::jlimit (0, n, position);
    num_cues = juce::jmin (count + 1, maxCues);
}

void Zone::remove_cues (int from, int to, bool shift) noexcept
{
    const int count = juce::jlimit (0, maxCues, num_cues);
    const int n = juce::jmax (0, num_samples);
    int kept = 0;

    // Compacts in place, which works because kept never runs ahead of i. Removing 15..25 from 10,
    // 20, 30, 40 leaves 10, 30, 40, and with shift the last two move back by 10 to 20 and 30.
    for (int i = 0; i < count; ++i)
        if (cue_pos[i] < from || cue_pos[i] > to)
            cue_pos[kept++] = cue_pos[i];

    for (int i = kept; i < count; ++i)
        cue_pos[i] = 0;

    num_cues = kept;

    if (! shift)
        return;

    // Worked out in 64 bits, as the difference of two far-apart ints can overflow.
    const auto distance = (juce::int64) to - (juce::int64) from;

    for (int i = 0; i < kept; ++i)
        if (cue_pos[i] >= from)
            cue_pos[i] = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, (juce::int64) cue_pos[i] - distance);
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

    // A reversed loop is turned round, not discarded: 80 and 20 in a sample of 100 frames become
    // 20 and 80. Both were limited above, so the swapped values still fit.
    if (loop_end < loop_start)
        std::swap (loop_start, loop_end);
}

juce::String Zone::get_description() const
{
    static constexpr const char* noteText = "C-C#D-D#E-F-F#G-G#A-A#B-";

    // A root key from a file may lie outside the keyboard; never index outside the text.
    const int root = juce::jlimit (0, 119, midi_root_key);
    // Each note takes two characters of the text. Root key 61 leaves 1 after division by 12, so
    // the position is 2, "C#", and 61 / 12 = 5 makes it C#5.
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
    // Without notes nothing here allocates.
    sanitise (nullptr, 0);
}

void Zone::sanitise (FieldNotes* notes, int zoneIndex)
{
    const auto note = [&] (const char* key)
    {
        if (notes != nullptr)
            notes->add (FieldNotes::Kind::outOfRange, [&] { return "zone " + juce::String (zoneIndex) + " " + key; });
    };

    for (const auto& field : ZoneFields::all())
        if (ZoneFields::sanitise (field, *this))
            note (field.key);

    // The buffers are the authority on the shape of the sample data.
    num_channels = (int) ppwavedata.size();
    num_samples = num_channels > 0 ? bufferFrames : 0;

    // Taken before the steps below change the points and compared at the end, so a point that
    // passes through several steps is noted at most once here.
    const int loopStart = loop_start, loopEnd = loop_end;
    int cues[maxCues];
    std::copy (std::begin (cue_pos), std::end (cue_pos), cues);

    if (has_samples())
    {
        // A loop end of 0 is a zone whose loop was never set: keep it, so that
        // a saved and restored zone is the zone that was saved.
        if (loop_end == 0)
            loop_start = juce::jlimit (0, num_samples - 1, loop_start);
        else
            clamp_loop();

        clamp_cues();
    }
    else
    {
        // Nothing to play; keep the points a missing sample file had, minus the impossible ones.
        loop_start = juce::jmax (0, loop_start);
        loop_end = juce::jmax (0, loop_end);
    }

    // Positions past the slices in use are not played, but they are saved again:
    // none of them below 0 either.
    for (auto& position : cue_pos)
        position = juce::jmax (0, position);

    if (loop_start != loopStart)
        note ("loop_start");

    if (loop_end != loopEnd)
        note ("loop_end");

    if (! std::equal (std::begin (cue_pos), std::end (cue_pos), cues))
        note ("cue_pos");
}

//==============================================================================
bool zoneAcceptsNote (const Zone& zone, int key, int velocity, int trigger, const LiveInputState& live) noexcept
{
    // The editor edits the limits in place, and host threads set the wheels:
    // every value is one relaxed load.
    using tarn::loadRelaxed;
    const auto& lo = zone.lo_input_range;
    const auto& hi = zone.hi_input_range;

    // The limits come in by reference so that the relaxed load happens on the zone's own field.
    // Passed by value, they would be read by an ordinary load at the call.
    const auto within = [] (int v, const int& low, const int& high) { return loadRelaxed (low) <= v && v <= loadRelaxed (high); };

    if (trigger != loadRelaxed (zone.midi_trigger))
        return false;

    if (! within (key, lo.midi_key, hi.midi_key))
        return false;

    // Release-triggered zones ignore velocity.
    if (trigger == 0 && ! within (velocity, lo.midi_vel, hi.midi_vel))
        return false;

    if (! within ((int) loadRelaxed (live.pitch_bend), lo.midi_bend, hi.midi_bend))
        return false;

    if (! within ((int) loadRelaxed (live.channel_pressure), lo.midi_chanaft, hi.midi_chanaft))
        return false;

    if (! within ((int) loadRelaxed (live.poly_pressure), lo.midi_polyaft, hi.midi_polyaft))
        return false;

    // The 128 controller tests come last, so a zone turned down by one of the single tests never
    // reaches them.
    for (int cc = 0; cc < 128; ++cc)
        if (! within ((int) loadRelaxed (live.controllers[cc]), lo.midi_cc[cc], hi.midi_cc[cc]))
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

    // The map visits "C" before "C#", yet "c#3" is not taken for a C: the '#' after it is no
    // digit, so the search goes on to "C#" and gives 1 + 12 x 3 = 37.
    for (const auto& [noteName, semitone] : getNoteNameTable())
    {
        const char* p = utf8;
        bool matches = true;

        for (const char c : noteName)
        {
            // A text shorter than the name fails here too, since its NUL equals no letter, and p
            // does not run past the end.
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

        // "G10" gives 7 + 120 = 127, the highest key. "G#10" gives 128 and "B-1" gives -1; both
        // are passed over, and the search ends with -1.
        if (key >= 0 && key <= 127)
            return (int) key;
    }

    return -1;
}
