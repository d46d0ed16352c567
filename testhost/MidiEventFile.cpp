/*
 * Turns a text of MIDI events, one per line, into a list sorted by sample position, and hands that
 * list out block by block. Reading a file ends in parseMidiEventText, which splits each line into
 * tokens and has parseLine check them and build the message. The first bad line stops the parse
 * with its source and line number. MidiEventFeeder then walks the sorted list once, from front to
 * back.
 */
#include "MidiEventFile.h"
#include "CommandLine.h"

#include <algorithm>

namespace testhost
{

namespace
{
    // One line's tokens and its place in the source. The checks return results that already name
    // that place, so callers pass them on unchanged.
    struct LineReader
    {
        juce::StringArray tokens;
        juce::String where;

        juce::Result fail (const juce::String& message) const
        {
            return juce::Result::fail (where + ": " + message);
        }

        // Reads token `index` as a whole number in [minimum, maximum].
        juce::Result number (int index, int minimum, int maximum, const char* what, int& value) const
        {
            juce::int64 parsed = 0;

            // Tested before the token is used, so a short line gives a message naming the absent
            // field.
            if (index >= tokens.size())
                return fail (juce::String ("missing ") + what);

            if (! parseInteger (tokens[index], parsed) || parsed < minimum || parsed > maximum)
                return fail (juce::String (what) + " must be " + juce::String (minimum) + ".."
                              + juce::String (maximum) + ", got \"" + tokens[index] + "\"");

            // Written only on success; after a failure the caller's value is as it was.
            value = (int) parsed;
            return juce::Result::ok();
        }

        // Rejects surplus tokens only, naming the first; missing ones are found by number().
        juce::Result expectCount (int count) const
        {
            if (tokens.size() > count)
                return fail ("unexpected \"" + tokens[count] + "\"");

            return juce::Result::ok();
        }
    };

    // Reads the position, then the kind, which decides the fields that follow. The line must have
    // at least one token, which the caller sees to by skipping empty lines.
    juce::Result parseLine (const LineReader& line, TimedMidiEvent& event)
    {
        const auto& t = line.tokens;
        juce::int64 position = 0;

        if (! parseInteger (t[0], position) || position < 0)
            return line.fail ("sample position must be a whole number of 0 or more, got \"" + t[0] + "\"");

        if (t.size() < 2)
            return line.fail ("missing event kind");

        event.samplePosition = position;
        const auto kind = t[1];
        int channel = 0, a = 0, b = 0;

        // Returns the first failure in field order. All the fields are read before this runs, even
        // after one has failed, which works because number() tests its own index.
        auto check = [] (std::initializer_list<juce::Result> results)
        {
            for (auto& r : results)
                if (r.failed())
                    return r;

            return juce::Result::ok();
        };

        juce::Result result = juce::Result::ok();

        if (kind == "note-on")
        {
            result = check ({ line.number (2, 1, 16, "channel", channel), line.number (3, 0, 127, "key", a),
                              line.number (4, 0, 127, "velocity", b), line.expectCount (5) });
            event.message = juce::MidiMessage::noteOn (channel, a, (juce::uint8) b);
        }
        else if (kind == "note-off")
        {
            // The velocity may be left out here: "480 note-off 1 60" gives velocity 0.
            result = check ({ line.number (2, 1, 16, "channel", channel), line.number (3, 0, 127, "key", a),
                              t.size() > 4 ? line.number (4, 0, 127, "velocity", b) : juce::Result::ok(),
                              line.expectCount (5) });
            event.message = juce::MidiMessage::noteOff (channel, a, (juce::uint8) b);
        }
        else if (kind == "cc")
        {
            result = check ({ line.number (2, 1, 16, "channel", channel), line.number (3, 0, 127, "controller", a),
                              line.number (4, 0, 127, "value", b), line.expectCount (5) });
            event.message = juce::MidiMessage::controllerEvent (channel, a, b);
        }
        else if (kind == "bend")
        {
            // The full 14-bit range of the pitch wheel, where 8192 is the centre and bends
            // nothing.
            result = check ({ line.number (2, 1, 16, "channel", channel), line.number (3, 0, 16383, "bend value", a),
                              line.expectCount (4) });
            event.message = juce::MidiMessage::pitchWheel (channel, a);
        }
        else if (kind == "program")
        {
            result = check ({ line.number (2, 1, 16, "channel", channel), line.number (3, 0, 127, "program", a),
                              line.expectCount (4) });
            event.message = juce::MidiMessage::programChange (channel, a);
        }
        else if (kind == "aftertouch")
        {
            result = check ({ line.number (2, 1, 16, "channel", channel), line.number (3, 0, 127, "pressure", a),
                              line.expectCount (4) });
            event.message = juce::MidiMessage::channelPressureChange (channel, a);
        }
        else if (kind == "poly-aftertouch")
        {
            result = check ({ line.number (2, 1, 16, "channel", channel), line.number (3, 0, 127, "key", a),
                              line.number (4, 0, 127, "pressure", b), line.expectCount (5) });
            event.message = juce::MidiMessage::aftertouchChange (channel, a, b);
        }
        else
        {
            result = line.fail ("unknown event kind \"" + kind + "\"");
        }

        return result;
    }
}

juce::Result parseMidiEventText (const juce::String& text, const juce::String& sourceName,
                                 std::vector<TimedMidiEvent>& events)
{
    // Earlier content is dropped even when parsing fails; the list then holds the events before
    // the bad line, unsorted.
    events.clear();
    const auto lines = juce::StringArray::fromLines (text);

    for (int i = 0; i < lines.size(); ++i)
    {
        LineReader line;
        line.where = sourceName + ":" + juce::String (i + 1);
        // Everything from a # on is a remark: "0 note-on 1 60 100 # first" leaves five tokens.
        // Lines with nothing else are skipped but still counted, so reported line numbers match
        // the text.
        line.tokens.addTokens (lines[i].upToFirstOccurrenceOf ("#", false, false), " \t\r", "");
        line.tokens.removeEmptyStrings();

        if (line.tokens.isEmpty())
            continue;

        TimedMidiEvent event;

        if (auto r = parseLine (line, event); r.failed())
            return r;

        events.push_back (event);
    }

    // Lines may come in any order. Those at the same position keep the order of the text, so a
    // note-off written before a note-on of the same key still comes first.
    std::stable_sort (events.begin(), events.end(),
                      [] (const TimedMidiEvent& x, const TimedMidiEvent& y) { return x.samplePosition < y.samplePosition; });
    return juce::Result::ok();
}

juce::Result readMidiEventFile (const juce::File& file, std::vector<TimedMidiEvent>& events)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("MIDI event file not found: " + file.getFullPathName());

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        return juce::Result::fail ("cannot read MIDI event file " + file.getFullPathName());

    return parseMidiEventText (data.toString(), file.getFullPathName(), events);
}

// Adds the events that fall in this block, at offsets counted from its start, and returns how
// many. With a start of 512 and 256 samples, an event at 600 gets offset 88 and one at 768 waits
// for the next block. Blocks must follow one another without gaps, because each event is handed
// out once and the position in the list never goes back.
int MidiEventFeeder::fillBlock (juce::int64 blockStart, int numSamples, juce::MidiBuffer& buffer)
{
    int added = 0;

    while (next < events.size() && events[next].samplePosition < blockStart + numSamples)
    {
        const auto& event = events[next++];
        jassert (event.samplePosition >= blockStart);
        buffer.addEvent (event.message, (int) (event.samplePosition - blockStart));
        ++added;
    }

    return added;
}

} // namespace testhost
