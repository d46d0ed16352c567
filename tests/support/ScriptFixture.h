/*
 * Builds the pieces of a script test and leaves their order to the caller: a scratch folder, then
 * Lua text written there and executed, with results gathered inside Lua. The check texts call the
 * global functions of checkPrelude, whose counters are locals those functions share, so the
 * prelude has to run first in the same Lua state and report() last. zipArchiveChecks also needs
 * the path from makeZipArchive in a variable, put into Lua form by quoted, and its expected names
 * and bytes must match what that function writes. instrumentRecordChecks needs an engine object in
 * the script.
 */
#pragma once

// Helpers for the script tests: scratch folders, running Lua text through an
// engine, and the check script of the library modules' edge cases, which runs
// both in process and inside the built plug-ins.

#include "scripting/engine/ZornaScriptEngine.h"

#include <juce_core/juce_core.h>

namespace scriptfixture
{
    /** A fresh folder in the test run's home folder. */
    inline juce::File makeScratchFolder (const juce::String& name)
    {
        // Only a free name is chosen here; nothing is on disk yet. With the name "zip", the first
        // run gets "zip", the next "zip2", then "zip3"; the false leaves out the brackets that
        // would give "zip(2)", and so keeps them out of paths handed to a shell or a script. On
        // Linux JUCE reads the home directory from the HOME variable first, so the environment of
        // the process decides where the folders land.
        auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                          .getChildFile ("scripting_tests").getNonexistentChildFile (name, "", false);
        // Creates missing parents too, so the first call also makes "scripting_tests". It has to
        // come before the next request for the same name: existing on disk is what marks a name as
        // taken, and without this step two calls would return the same path.
        folder.createDirectory();
        // A juce::File is just a path, so the folder stays on disk when the object goes. Nothing
        // here deletes it; removing it is up to the caller, and a later run steps past leftovers
        // by taking the next number.
        return folder;
    }

    /** Writes the text to a file in the folder and executes it: "" or the error text. */
    inline juce::String runScript (ScriptEngine& engine, const juce::File& folder, const juce::String& fileName,
                                   const juce::String& text)
    {
        // Only joins the paths. The folder must exist by now, because the write that follows does
        // not create it; one from makeScratchFolder does. Using the same file name twice in a
        // folder replaces the earlier script, so scripts that must exist side by side need
        // different names.
        const auto file = folder.getChildFile (fileName);
        // The two false arguments ask for plain UTF-8 instead of UTF-16 and for no byte order
        // mark. The "\n" overrides JUCE's default of "\r\n", so the lines of a script end on disk
        // as they do in the C++ literal.
        file.replaceWithText (text, false, false, "\n");
        // An empty result means only that the script ran to its end, not that its checks passed.
        // check and checkError note a mismatch in the failures table and carry on, so a wrong
        // value raises no error here; a test has to get the text of report() as well. An error
        // outside checkError, such as calling a missing function while working out an argument of
        // check, does end the script, and the checks after it do not run.
        return engine.execute (file);
    }

    /** Lua quoting of a text, for paths handed to scripts. */
    inline juce::String quoted (const juce::String& text)
    {
        // Backslashes must be doubled before the quotes are escaped. The text a\b"c first becomes
        // a\\b"c and then a\\b\"c, which Lua reads back as the original. In the other order the
        // backslash added before the quote would itself be doubled, and the quote would end the
        // string early. Line breaks are left as they are, and Lua does not accept a bare one in a
        // quoted string, so the text must be a single line. The outer quotes are included: a
        // caller adds none.
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
    }

    /** An archive made by the zip tool (with the given options, e.g. "-0" to store):
        "A/b.txt" holding "hello from b\n" and "c.bin" holding the bytes 0 to 255.
        Returns the archive, which does not exist when zip failed.
    */
    inline juce::File makeZipArchive (const juce::File& folder, const juce::String& options)
    {
        // The files to be packed get a subfolder of their own, which becomes the working directory
        // of the zip command. The archive is written next to it, not into it.
        auto content = folder.getChildFile ("content");
        // One call makes both "content" and "A" inside it, and it must come before the two writes
        // below, which need their folders to exist. The folder "A" is there to give one entry a
        // path: the checks expect "A/b.txt" to be found and "b.txt" alone to give nil.
        content.getChildFile ("A").createDirectory();
        // The explicit "\n" matters because zipArchiveChecks compares the unpacked text exactly.
        // This way the file has 13 bytes, 12 characters and the line feed; JUCE's default line
        // ending would make it 14 and the comparison would fail.
        content.getChildFile ("A/b.txt").replaceWithText ("hello from b\n", false, false, "\n");
        // Holds each byte value once, in order, so an unpacker that stops at a zero byte, converts
        // line endings or treats the data as text gives a different result. The check relies on
        // the order: Lua counts from 1, so data:byte(i) must be i - 1, from 0 at position 1 to 255
        // at position 256.
        juce::MemoryBlock bytes;

        // Appends the first byte in memory of the int. On a little-endian machine that is its low
        // byte, so i = 200 adds the byte 200; on a big-endian one it would be the high byte, which
        // is 0 for every i in this range. edgeChecks likewise expects system.little_endian to be
        // true.
        for (int i = 0; i < 256; ++i)
            bytes.append (&i, 1);

        // Written as raw data because the block contains zeros and both line ending characters,
        // which a text write could cut off or convert. The lower case name matters too: the checks
        // ask for "C.BIN" and expect nil.
        content.getChildFile ("c.bin").replaceWithData (bytes.getData(), bytes.getSize());

        // Just the path; the zip tool creates the file. Since the name is fixed and the file's
        // existence is the only sign of success, each call needs a folder without an archive in
        // it. Given an existing one, zip updates it instead of starting afresh, and it would be
        // there even if the tool had failed.
        const auto archive = folder.getChildFile ("archive.zip");
        // The cd makes zip store the names as typed, "A/b.txt" and "c.bin", and && keeps zip from
        // running elsewhere if it fails. The archive path must be absolute because the working
        // directory has changed. Naming the files, not the folder, avoids an entry for "A/" and
        // fixes the order the checks expect. -X leaves out extra file attributes. The options go
        // in unquoted, so several can be given, or none. The paths stand in single quotes, so they
        // may contain spaces but no single quote.
        const auto command = "cd '" + content.getFullPathName() + "' && zip -q -X " + options + " '"
                             + archive.getFullPathName() + "' A/b.txt c.bin";
        // Its output goes to a pipe that is not read here, which is one reason for -q in the
        // command: a child that fills the pipe would block until the wait runs out.
        juce::ChildProcess zip;

        // The shell is needed for cd and &&, which are not programs to start. Passing an array
        // hands the whole command to sh as the single argument after "-c", with its spaces and
        // quotes intact. The wait lasts at most 60000 ms, one minute, and ends as soon as the
        // process does; without it the caller could look for the archive before zip has written
        // it. If the start fails there is nothing to wait for.
        if (zip.start (juce::StringArray { "sh", "-c", command }))
            zip.waitForProcessToFinish (60000);

        // Returned in either case, without asking for the exit code, so a caller should test that
        // the file exists before using it. For zipArchiveChecks its full path has to be in the Lua
        // variable archive, and quoted turns the path into a literal for that.
        return archive;
    }

    /** Checks of the archive of makeZipArchive at the Lua variable `archive`; needs checkPrelude. */
    inline const char* const zipArchiveChecks = R"lua(
local z = zip.ZipFile(archive)
checkList("files", z:files(), {"A/b.txt", "c.bin"})
local data = z:unpack_file("c.bin")
check("c.bin size", #data, 256)
local same = true
for i = 1, 256 do if data:byte(i) ~= i - 1 then same = false end end
check("c.bin bytes", same, true)
check("b.txt", z:unpack_file("A/b.txt"), "hello from b\n")
check("name with other case", z:unpack_file("C.BIN"), nil)
check("missing name", z:unpack_file("nothing"), nil)
check("folder part needed", z:unpack_file("b.txt"), nil)
)lua";

    /** A drum kit description in the shape of a real one: 2 instruments, 3 layers. */
    inline const char* const drumkitXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- a kit -->\n<drumkit_info>\n  <name>Kit &amp; Co</name>\n"
        "  <instrumentList>\n"
        "    <instrument><id>0</id><layer><filename>Kick.wav</filename></layer>"
        "<layer><filename>Kick2.wav</filename></layer></instrument>\n"
        "    <instrument><id>1</id><layer><filename>Snare.flac</filename></layer></instrument>\n"
        "  </instrumentList>\n</drumkit_info>\n";

    /** check(label, got, expected), checkError(label, function, text) and report():
        report() returns "<n> passed, <m> failed" followed by one line per failure.
    */
    inline const char* const checkPrelude = R"lua(
local passed, failures = 0, {}

local function show(v)
  if type(v) == "string" then return string.format("%q", v) end
  return tostring(v)
end

function check(label, got, expected)
  if got == expected or (got ~= got and expected ~= expected) then
    passed = passed + 1
  else
    failures[#failures + 1] = label .. ": got " .. show(got) .. ", expected " .. show(expected)
  end
end

function checkError(label, f, text)
  local ok, message = pcall(f)
  if not ok and string.find(tostring(message), text, 1, true) then
    passed = passed + 1
  else
    failures[#failures + 1] = label .. ": expected an error with " .. show(text) .. ", got " .. show(message)
  end
end

function checkList(label, got, expected)
  check(label .. " (count)", #got, #expected)
  for i = 1, math.max(#got, #expected) do check(label .. " [" .. i .. "]", got[i], expected[i]) end
end

function report()
  return passed .. " passed, " .. #failures .. " failed\n" .. table.concat(failures, "\n")
end
)lua";

    /** The library modules' edge cases; needs checkPrelude. */
    inline const char* const edgeChecks = R"lua(
-- rounding and limits
check("round 0.5", math.round(0.5), 0)
check("round 1.5", math.round(1.5), 2)
check("round 2.5", math.round(2.5), 2)
check("round 3.5", math.round(3.5), 4)
check("round -1.5", math.round(-1.5), -2)
check("round -2.5", math.round(-2.5), -2)
check("round 2.4", math.round(2.4), 2)
check("round -2.6", math.round(-2.6), -3)
check("trunc -2.7", math.trunc(-2.7), -2)
check("trunc -0.9", math.trunc(-0.9), 0)
check("trunc 2.9", math.trunc(2.9), 2)
check("trunc nan", math.trunc(0/0), 0)
check("trunc 1e300", math.trunc(1e300), 2147483647)
check("trunc -1e300", math.trunc(-1e300), -2147483648)
check("trunc inf", math.trunc(math.huge), 2147483647)
check("trunc -inf", math.trunc(-math.huge), -2147483648)
check("limit above", math.limit(0, 10, 12), 10)
check("limit below", math.limit(0, 10, -1), 0)
check("limit inside", math.limit(0, 10, 5), 5)
check("limit crossed", math.limit(5, 1, 3), 5)
checkError("round of a text", function() return math.round("x") end, "number expected")

-- split and replace
checkList("split a,b,,c", ("a,b,,c"):split(","), {"a", "b", "", "c"})
checkList("split a,", string.split("a,", ","), {"a", ""})
checkList("split empty text", string.split("", ","), {""})
checkList("split without separator", string.split("abc", ","), {"abc"})
checkList("split a;b", ("a;b"):split(";"), {"a", "b"})
checkList("split first character only", ("a;b"):split(";;"), {"a", "b"})
checkError("split empty separator", function() return ("abc"):split("") end, "separator must not be empty")
checkError("split without separator argument", function() return string.split("abc") end, "string expected")
local text, count = ("aaa"):replace("aa", "b")
check("replace aa in aaa", text, "ba")
check("replace aa in aaa count", count, 1)
text, count = string.replace("a.b.c", ".", "%")
check("replace is plain", text, "a%b%c")
check("replace is plain count", count, 2)
text, count = string.replace("abc", "x", "y")
check("replace nothing found", text, "abc")
check("replace nothing found count", count, 0)
checkError("replace empty search", function() return string.replace("abc", "", "y") end, "search text must not be empty")

-- paths, with both separators
check("dirname backslashes", io.dirname("C:\\a\\b.wav"), "C:\\a")
check("dirname slashes", io.dirname("/a/b.wav"), "/a")
check("dirname mixed", io.dirname("C:/a\\b.wav"), "C:/a")
check("dirname no separator", io.dirname("b.wav"), "b.wav")
check("dirname root backslash", io.dirname("\\b"), "\\")
check("dirname root slash", io.dirname("/b"), "/")
check("dirname nil", io.dirname(nil), "")
check("basename backslashes", io.basename("C:\\a\\b.wav"), "b.wav")
check("basename slashes", io.basename("/a/b.wav"), "b.wav")
check("basename no separator", io.basename("b.wav"), "b.wav")
check("fileext dotted folder", io.fileext("C:\\a.dir\\file"), "")
check("fileext dotted folder slash", io.fileext("/a.dir/file"), "")
check("fileext double", io.fileext("x.tar.gz"), "gz")
check("fileext dot name", io.fileext("C:\\p\\.cfg"), "cfg")
check("filenoext dotted folder", io.filenoext("C:\\a.dir\\file"), "file")
check("filenoext slash", io.filenoext("/p/x.tar.gz"), "x.tar")
check("filenoext dot name", io.filenoext(".cfg"), ".cfg")
check("filenoext dot name in folder", io.filenoext("/p/.cfg"), ".cfg")
check("exists root", io.exists("/"), true)
check("exists missing", io.exists("/no/such/file/here"), false)
check("exists empty", io.exists(""), false)
check("exists nil", io.exists(nil), false)

-- levels
check("lin2db 1", dsp.lin2db(1), 0)
check("lin2db 10", dsp.lin2db(10), 20)
check("lin2db 0", dsp.lin2db(0), -200)
check("lin2db negative", dsp.lin2db(-1), -200)
check("lin2db nan", dsp.lin2db(0/0), -200)
check("lin2db 1e-12", dsp.lin2db(1e-12), -200)
check("db2lin 0", dsp.db2lin(0), 1)
check("db2lin 20", dsp.db2lin(20), 10)
check("db2lin -200", dsp.db2lin(-200), 0)
check("db2lin nan", dsp.db2lin(0/0), 0)
check("db2lin -6", math.abs(dsp.db2lin(-6) - 0.5011872336) < 1e-9, true)
check("lin2lin", dsp.lin2lin(5, 0, 10, 100, 200), 150)
check("lin2lin empty range", dsp.lin2lin(1, 1, 1, 0, 1), 0/0)

-- system
check("system.os", system.os, "Linux")
check("system.sep", system.sep, "/")
check("system.bits", system.bits, 64)
check("system.little_endian", system.little_endian, true)
checkError("system.os read-only", function() system.os = "Windows" end, "read-only")
check("system.os unchanged", system.os, "Linux")

-- struct: every option, "l" and "L" 4 bytes
check("size b", struct.size("b"), 1)
check("size B", struct.size("B"), 1)
check("size h", struct.size("h"), 2)
check("size H", struct.size("H"), 2)
check("size l", struct.size("l"), 4)
check("size L", struct.size("L"), 4)
check("size T", struct.size("T"), 8)
check("size i", struct.size("i"), 4)
check("size I2", struct.size("I2"), 2)
check("size f", struct.size("f"), 4)
check("size d", struct.size("d"), 8)
check("size c3", struct.size("c3"), 3)
check("size x", struct.size("x"), 1)
check("size packed", struct.size("<bi"), 5)
check("size aligned", struct.size("!4 b i"), 8)
checkError("size s", function() return struct.size("s") end, "no fixed size")
checkError("size S", function() return struct.size("S") end, "no fixed size")
check("pack l", struct.pack("<l", -2), "\254\255\255\255")
check("pack L big", struct.pack(">L", 16909060), "\1\2\3\4")
check("pack h", struct.pack("<h", -1), "\255\255")
check("pack H", struct.pack("<H", 65535), "\255\255")
check("pack T", struct.pack("<T", 2^40), "\0\0\0\0\0\1\0\0")
check("pack i3", struct.pack("<i3", 66051), "\3\2\1")
check("pack b B", struct.pack("bB", -1, 200), "\255\200")
check("pack d big", struct.pack(">d", 1.0), "\63\240\0\0\0\0\0\0")
check("pack f", struct.pack("<f", 1.5), "\0\0\192\63")
check("pack c3", struct.pack("c3", "abcdef"), "abc")
check("pack c0", struct.pack("c0", "hello"), "hello")
check("pack s", struct.pack("s", "ab"), "ab\0")
check("pack S", struct.pack("S", "ab"), "ab")
check("pack x", struct.pack("bxb", 1, 2), "\1\0\2")
check("pack aligned", struct.pack("!4 b i", 1, 2), "\1\0\0\0\2\0\0\0")
checkError("pack c too short", function() return struct.pack("c4", "ab") end, "string too short")
checkError("pack bad option", function() return struct.pack("z", 1) end, "invalid format option 'z'")
for _, format in ipairs({ "z", "<i q", "!4 bu", "9" }) do
  local option = format:sub(-1)
  local expected = "invalid format option '" .. option .. "'"
  checkError("pack refuses " .. format, function() return struct.pack(format, 1, 2) end, expected)
  checkError("unpack refuses " .. format, function() return struct.unpack(format, string.rep("\0", 16)) end, expected)
  checkError("size refuses " .. format, function() return struct.size(format) end, expected)
end
local v, p = struct.unpack("<l", "\254\255\255\255")
check("unpack l", v, -2)
check("unpack l position", p, 5)
check("unpack L", struct.unpack("<L", "\254\255\255\255"), 4294967294)
check("unpack h big", struct.unpack(">h", "\255\254"), -2)
check("unpack B", struct.unpack("B", "\200"), 200)
check("unpack b", struct.unpack("b", "\200"), -56)
check("unpack T", struct.unpack("<T", "\0\0\0\0\0\1\0\0"), 2^40)
check("unpack i3", struct.unpack("<i3", "\255\255\255"), -1)
check("unpack f", struct.unpack("<f", struct.pack("<f", 1.5)), 1.5)
check("unpack d", struct.unpack(">d", "\63\240\0\0\0\0\0\0"), 1.0)
v, p = struct.unpack("<i2", "\1\2\3\4", 3)
check("unpack from position", v, 1027)
check("unpack from position next", p, 5)
v, p = struct.unpack("s", "ab\0cd")
check("unpack s", v, "ab")
check("unpack s position", p, 4)
v, p = struct.unpack("S", "ab\0cd")
check("unpack S", v, "ab")
check("unpack S position", p, 4)
v, p = struct.unpack("S", "abc")
check("unpack S to the end", v, "abc")
check("unpack S to the end position", p, 5)
v, p = struct.unpack("c2", "abcd")
check("unpack c2", v, "ab")
check("unpack c2 position", p, 3)
v, p = struct.unpack("B c0", "\3abcd")
check("unpack c0", v, "abc")
check("unpack c0 position", p, 5)
checkError("unpack too short", function() return struct.unpack("i4", "ab") end, "data string too short")
checkError("unpack unfinished s", function() return struct.unpack("s", "ab") end, "unfinished string")
checkError("unpack bad offset", function() return struct.unpack("b", "ab", 0) end, "offset must be 1 or greater")

-- bit: the results LuaBitOp documents
check("tobit 0xffffffff", bit.tobit(0xffffffff), -1)
check("tobit wraps", bit.tobit(0xffffffff + 1), 0)
check("tobit 2^40+1234", bit.tobit(2^40 + 1234), 1234)
check("tohex 1", bit.tohex(1), "00000001")
check("tohex -1", bit.tohex(-1), "ffffffff")
check("tohex 0xffffffff", bit.tohex(0xffffffff), "ffffffff")
check("tohex upper", bit.tohex(-1, -8), "FFFFFFFF")
check("tohex 4 digits", bit.tohex(0x21, 4), "0021")
check("tohex low digits", bit.tohex(0x87654321, 4), "4321")
check("bnot 0", bit.bnot(0), -1)
check("bnot -1", bit.bnot(-1), 0)
check("bnot 0xffffffff", bit.bnot(0xffffffff), 0)
check("bnot pattern", bit.tohex(bit.bnot(0x12345678)), "edcba987")
check("bor", bit.bor(1, 2, 4, 8), 15)
check("band", bit.tohex(bit.band(0x12345678, 0xff)), "00000078")
check("bxor", bit.tohex(bit.bxor(0xa5a5f0f0, 0xaa55ff00)), "0ff00ff0")
check("lshift 0", bit.lshift(1, 0), 1)
check("lshift 8", bit.lshift(1, 8), 256)
check("lshift 40", bit.lshift(1, 40), 256)
check("rshift", bit.rshift(256, 8), 1)
check("rshift negative", bit.rshift(-256, 8), 16777215)
check("arshift", bit.arshift(256, 8), 1)
check("arshift negative", bit.arshift(-256, 8), -1)
check("lshift pattern", bit.tohex(bit.lshift(0x87654321, 12)), "54321000")
check("rshift pattern", bit.tohex(bit.rshift(0x87654321, 12)), "00087654")
check("arshift pattern", bit.tohex(bit.arshift(0x87654321, 12)), "fff87654")
check("rol", bit.tohex(bit.rol(0x12345678, 12)), "45678123")
check("ror", bit.tohex(bit.ror(0x12345678, 12)), "67812345")
check("bswap", bit.tohex(bit.bswap(0x12345678)), "78563412")
check("bswap back", bit.tohex(bit.bswap(0x78563412)), "12345678")
checkError("band of a table", function() return bit.band({}) end, "number expected")
)lua";

    /** The instrument's records seen from a script: clamps, loop rules, input
        states, references that outlive their zones; needs checkPrelude. */
    inline const char* const instrumentRecordChecks = R"lua(
local p = engine:get_program(0)
check("fresh version", p.version, 67584)
checkError("version is read-only", function() p.version = 1 end, "read-only")
check("version unchanged", p.version, 67584)
p.ply_mode = 5      check("ply_mode high", p.ply_mode, 2)
p.ply_mode = -1     check("ply_mode low", p.ply_mode, 0)
check("no zones", p:get_num_zones(), 0)
check("get_zone on empty", p:get_zone(0), nil)

local z = p:add_zone()
check("one zone", p:get_num_zones(), 1)
check("get_zone -1", p:get_zone(-1), nil)
check("get_zone count", p:get_zone(1), nil)
check("fresh zone has no samples", z.num_samples, 0)

-- property, value, stored
local clamps = {
  {"midi_root_key", 130, 119}, {"midi_root_key", 60.9, 60}, {"midi_root_key", -60.9, 0},
  {"midi_root_key", 1e300, 119}, {"midi_root_key", 0/0, 0},
  {"midi_fine_tune", -75, -50}, {"midi_coarse_tune", 40, 36}, {"midi_trigger", 3, 1},
  {"midi_keycents", 5000, 1200}, {"num_cues", 200, 128}, {"loop_mode", 9, 6},
  {"res_group", 1000, 999}, {"res_offby", -4, 0}, {"mp_gain", 200, 96}, {"mp_pan", -300, -100},
}
for _, c in ipairs(clamps) do
  z[c[1]] = c[2]
  check(c[1] .. " = " .. tostring(c[2]), z[c[1]], c[3])
end
checkError("num_samples read-only", function() z.num_samples = 5 end, "read-only")
checkError("sample_rate read-only", function() z.sample_rate = 5 end, "read-only")
checkError("a text for a number", function() z.midi_root_key = "high" end, "number expected")
checkError("unknown property", function() z.nonsense = 1 end, "no property")

-- loops without sample data
z.loop_start = 100  check("loop_start without samples", z.loop_start, -1)
z.loop_end = 100    check("loop_end without samples", z.loop_end, 0)
z.loop_end = 0      check("loop_end 0", z.loop_end, 1)

-- input ranges
z.lo_input_range.midi_key = 200
check("lo midi_key", z.lo_input_range.midi_key, 119)
z.hi_input_range.midi_vel = -5
check("hi midi_vel", z.hi_input_range.midi_vel, 0)
z.lo_input_range.midi_bend = -9000
check("lo midi_bend", z.lo_input_range.midi_bend, -8192)
z.lo_input_range:set_midi_cc(7, 300)
check("cc 7", z.lo_input_range:get_midi_cc(7), 127)
z.lo_input_range:set_midi_cc(128, 5)
check("cc 128 ignored", z.lo_input_range:get_midi_cc(128), 0)
checkError("input state read-only range", function() z.lo_input_range = 1 end, "read-only")

-- cues
check("get_cue 128", z:get_cue(128), 0)
z:set_cue(128, 5)
z:set_cue(0, -3)    check("set_cue negative", z:get_cue(0), 0)

-- names
z:set_name("Kick")
z:set_name(nil)
p:set_name(12)
z:set_path(string.rep("x", 300))

-- methods need the colon and the right receiver
checkError("dot call", function() z.set_name("x") end, "Zone expected")
checkError("wrong receiver", function() p.set_name(z, "x") end, "Program expected")
checkError("no construction", function() zorna.Zone() end, "attempt to call")

-- a zone kept across a change of its program's zones
local kept = p:get_zone(0)
local range = kept.lo_input_range
p:add_zone()
checkError("zone after add_zone", function() kept.midi_root_key = 1 end, "Zone object is no longer valid")
checkError("input state after add_zone", function() return range.midi_key end, "InputState object is no longer valid")
local again = p:get_zone(0)
check("fetched again", again.lo_input_range.midi_key, 119)
p:delete_zone(5)
check("delete_zone out of range keeps the zone object", again.midi_root_key, 0)
p:delete_zone(1)
checkError("zone after delete_zone", function() return again.midi_root_key end, "no longer valid")
local z2 = p:get_zone(0)
engine:get_program(0)
checkError("zone after get_program", function() return z2.num_samples end, "no longer valid")
check("get_program clears", p:get_num_zones(), 0)
check("get_program 128", engine:get_program(128), nil)
check("get_program -1", engine:get_program(-1), nil)
check("num_programs", engine:num_programs(), 128)

)lua";
}
