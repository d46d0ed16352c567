/*
 * Exercises a plug-in instance through the calls a host makes on it: choosing a program, reading
 * and setting program names, and vendor queries. Notifications travel by the message loop, so the
 * program test makes its calls, checks that the view has heard nothing, then runs the loop and
 * looks at what its two listeners recorded. The activity log is shared by the whole process, so
 * its on/off setting is put back afterwards. The vendor test first calls the handlers directly,
 * then goes through the processor's own entry points.
 */
#include <catch2/catch.hpp>

#include "engine/log/ActivityLog.h"
#include "processor/Zorna.h"
#include "processor/NksCallbacks.h"

#include <cstring>

namespace
{
    struct SelectionView final : public Zorna::Listener
    {
        void globalParameterChanged (int, float) override {}
        void programOrZoneChanged (int program, int zone, bool) override   { seen.push_back ({ program, zone }); }
        std::vector<std::pair<int, int>> seen;
    };

    void pump (int milliseconds = 60)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    struct HostListener final : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            programChanges += details.programChanged ? 1 : 0;
        }

        int programChanges = 0;
    };
}

TEST_CASE ("Selecting a program stops the voices, resets the zone and tells the views and the host", "[files]")
{
    Zorna processor;
    SelectionView view;
    HostListener host;
    processor.addView (&view);
    processor.addListener (&host);

    processor.getProgramRecord (5)->set_name ("Five");
    processor.setCurrentZone (3);
    // Setup itself may notify the view, so whatever it posted is delivered and cleared here;
    // `seen` then holds only what the selection causes. Starting from zone 3 makes the reset to
    // zone 0 visible.
    pump();
    view.seen.clear();

    auto log = getLogFile();
    // Lines still queued from earlier work have to be written before the file is emptied, or they
    // could land among the ones compared below.
    flushActivityLog();
    REQUIRE (log.replaceWithText (""));
    const bool wasLogging = isLoggingEnabled();
    setLoggingEnabled (true);

    processor.setCurrentProgram (5);
    processor.setCurrentProgram (5);   // already current: nothing at all
    // Programs run from 0 to 127, so 128 and -1 lie just outside and must change, log and announce
    // nothing.
    processor.setCurrentProgram (128);
    processor.setCurrentProgram (-1);
    flushActivityLog();
    setLoggingEnabled (wasLogging);

    CHECK (processor.getCurrentProgram() == 5);
    CHECK (processor.getCurrentZone() == 0);
    CHECK (processor.getSuspensionDepth() == 0);
    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());
    lines.removeEmptyStrings();
    CHECK (lines == juce::StringArray { "Zorna> Plugin: Setting current program to (5) Five..." });
    CHECK (view.seen.empty());   // the views hear of it on the message thread

    pump();
    CHECK (view.seen == std::vector<std::pair<int, int>> { { 5, 0 } });
    CHECK (host.programChanges == 1);

    // From another thread, as a host's own thread or the render would.
    std::thread other ([&] { processor.setCurrentProgram (9); });
    other.join();
    CHECK (processor.getCurrentProgram() == 9);
    pump();
    CHECK (view.seen.back() == std::pair<int, int> { 9, 0 });

    // The listeners are declared after the processor and so are destroyed before it; they must be
    // unregistered first.
    processor.removeListener (&host);
    processor.removeView (&view);
}

TEST_CASE ("Program names are read and set by index", "[files]")
{
    Zorna processor;
    processor.changeProgramName (5, juce::String::repeatedString ("a", 70));
    CHECK (processor.getProgramName (5) == juce::String::repeatedString ("a", 63));

    // The limit is 63 bytes of UTF-8: 62 letters plus the two-byte é make 64, and the whole
    // character is dropped rather than cut in half.
    processor.changeProgramName (6, juce::String::repeatedString ("a", 62) + juce::String::fromUTF8 (u8"é"));
    CHECK (processor.getProgramName (6) == juce::String::repeatedString ("a", 62));

    processor.changeProgramName (7, juce::String::fromUTF8 (u8"Stríngs ☃"));
    CHECK (processor.getProgramName (7) == juce::String::fromUTF8 (u8"Stríngs ☃"));

    processor.changeProgramName (128, "ignored");
    CHECK (processor.getProgramName (128).isEmpty());
    CHECK (processor.getProgramName (-1).isEmpty());
    CHECK (processor.getNumPrograms() == 128);
}

TEST_CASE ("NKS vendor calls are answered from the table", "[files]")
{
    auto index = [] (const char* tag, int query)
    {
        // 'N' is 0x4E and 'I' is 0x49, so "NI" with query 12 packs to 0x4E49000C.
        return (juce::int32) (((juce::uint32) (juce::uint8) tag[0] << 24) | ((juce::uint32) (juce::uint8) tag[1] << 16) | (juce::uint32) query);
    };

    struct Case { const char* tag; int query; juce::pointer_sized_int result; std::vector<juce::uint8> bytes; };
    // An "NI" row expects the value itself, an "Ni" row that value's size in eight little-endian
    // bytes and then a flag byte, which is 1 for 13 and 32, the queries the "ni" calls below take
    // a value for.
    const Case cases[] = {
        { "NI", 12, 1, { 3, 0, 0, 0 } },
        { "NI", 13, 1, { 0, 0, 0, 0 } },
        { "NI", 28, 1, { 1 } },
        { "NI", 32, 1, { 1, 0, 0, 0, 0, 0, 0, 0 } },
        { "NI", 14, 0, {} },
        { "Ni", 12, 1, { 4, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "Ni", 13, 1, { 4, 0, 0, 0, 0, 0, 0, 0, 1 } },
        { "Ni", 28, 1, { 1, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "Ni", 32, 1, { 8, 0, 0, 0, 0, 0, 0, 0, 1 } },
        { "Ni", 33, 0, {} },
        { "XY", 12, 0, {} },
    };

    for (const auto& c : cases)
    {
        INFO (c.tag << " " << c.query);
        juce::uint8 buffer[16];
        // No expected byte is 0xee, and the longest answer takes nine of the sixteen bytes, so the
        // byte after it is still inside the buffer and shows an overrun.
        std::memset (buffer, 0xee, sizeof (buffer));
        CHECK (handleNksVendorSpecific (index (c.tag, c.query), 0, buffer, 0.0f) == c.result);

        for (size_t i = 0; i < c.bytes.size(); ++i)
            CHECK ((int) buffer[i] == (int) c.bytes[i]);

        CHECK ((int) buffer[c.bytes.size()] == 0xee);   // nothing written beyond the value
    }

    // Without a pointer a value cannot be given; how it is passed is answered all the same.
    CHECK (handleNksVendorSpecific (index ("NI", 12), 0, nullptr, 0.0f) == 0);
    CHECK (handleNksVendorSpecific (index ("Ni", 12), 0, nullptr, 0.0f) == 1);

    // The host tells its view mode and version; they are taken only with the right size.
    juce::int32 mode = 2;
    juce::int64 version = 3;
    CHECK (handleNksVendorSpecific (index ("ni", 13), 4, &mode, 0.0f) == 1);
    CHECK (handleNksVendorSpecific (index ("ni", 13), 8, &mode, 0.0f) == 0);
    CHECK (handleNksVendorSpecific (index ("ni", 32), 8, &version, 0.0f) == 1);
    CHECK (handleNksVendorSpecific (index ("ni", 32), 8, nullptr, 0.0f) == 0);
    CHECK (handleNksVendorSpecific (index ("ni", 12), 4, &mode, 0.0f) == 0);

    CHECK (handleNksCanDo ("NKSCallbacks") == 1);
    CHECK (handleNksCanDo ("nkscallbacks") == 0);
    CHECK (handleNksCanDo (nullptr) == 0);

    Zorna processor;
    juce::uint8 flag = 0;
    CHECK (processor.handleVstManufacturerSpecific (index ("NI", 28), 0, &flag, 0.0f) == 1);
    CHECK (flag == 1);
    CHECK (processor.handleVstPluginCanDo (0, 0, (void*) "NKSCallbacks", 0.0f) == 1);
}
