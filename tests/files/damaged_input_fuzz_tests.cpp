// Damaged plug-in states and per-program states, generated from good ones with a
// fixed seed: hostile XML (document types, entities, processing instructions,
// deep nesting, huge attribute lists), sample entries whose headers claim more
// than they hold or that are cut short (FLAC and Ogg Vorbis), huge zone counts,
// broken VST3 trailers, and random byte damage. Each is restored into a
// processor that holds another bank and then rendered: nothing may crash or
// hang, a refusal leaves the bank before loaded and playing, and an accepted
// state plays.
#include <catch2/catch.hpp>

#include "support/FilesFixture.h"
#include "support/SampleFileFixtures.h"
#include "processor/Zorna.h"
#include "files/ArchiveWriter.h"
#include "files/ProgramFiles.h"
#include "files/ZipArchiveReader.h"

#include <cmath>

namespace
{
    using Entries = std::vector<std::pair<juce::String, juce::MemoryBlock>>;

    // Picks the loader the test calls: bank goes to loadBank, program to loadCompressedProgram for
    // slot 5, and bankWithTrailer to setStateInformation, which hands back no result.
    enum class Target { bank, program, bankWithTrailer };

    // One case for the test loop. A false mustBeRefused does not demand acceptance: either outcome
    // may follow, and the loop then checks what that outcome requires.
    struct DamagedInput
    {
        juce::String family;
        Target target;
        juce::MemoryBlock data;
        bool mustBeRefused;
    };

    // Unpacks an archive in its stored order. A REQUIRE that fails here ends the whole test case,
    // since no damaged input can be built without good entries.
    Entries readEntries (const juce::MemoryBlock& archiveData)
    {
        // The false means the stream reads archiveData in place without a copy, so the block has
        // to outlive the reader.
        juce::MemoryInputStream in (archiveData, false);
        ZipArchiveReader archive (in);
        REQUIRE (archive.isValid());
        Entries entries;

        for (int i = 0; i < archive.getNumEntries(); ++i)
        {
            juce::MemoryBlock bytes;
            REQUIRE (archive.readEntry (i, bytes, 1 << 28).wasOk());
            entries.emplace_back (archive.getEntryName (i), std::move (bytes));
        }

        return entries;
    }

    juce::MemoryBlock writeEntries (const Entries& entries)
    {
        ArchiveWriter archive;

        // XML under 1 MiB is written with 9, the rest with 0. The default juce::Time is the epoch
        // rather than the current time, so the entry date does not depend on when the test runs.
        for (const auto& [name, bytes] : entries)
            archive.addEntry (name, bytes, name.endsWith (".xml") && bytes.getSize() < (1 << 20) ? 9 : 0, juce::Time());

        juce::MemoryBlock data;
        {
            // The stream grows its block ahead of need and trims it to the written length when
            // destroyed, so this scope must close before data is returned.
            juce::MemoryOutputStream out (data, false);
            REQUIRE (archive.writeTo (out).wasOk());
        }
        return data;
    }

    using filesfixture::textBlock;

    // The reference points into the vector, so it holds only until entries are added or removed.
    juce::MemoryBlock& entryOf (Entries& entries, const juce::String& name)
    {
        for (auto& entry : entries)
            if (entry.first == name)
                return entry.second;

        // FAIL throws, so the return below it only gives the function a value on every path.
        FAIL ("no entry " << name);
        return entries.front().second;
    }

    /** The archive with one entry replaced (or added when it was not there). */
    juce::MemoryBlock withEntry (Entries entries, const juce::String& name, const juce::MemoryBlock& bytes)
    {
        // The entries came in by value, so replacing one here leaves the good set as it was for
        // the next input.
        for (auto& entry : entries)
        {
            if (entry.first == name)
            {
                entry.second = bytes;
                return writeEntries (entries);
            }
        }

        // A new entry goes to the front, ahead of the entries already there.
        entries.insert (entries.begin(), { name, bytes });
        return writeEntries (entries);
    }

    /** A FLAC stream whose header states another total length. */
    juce::MemoryBlock withClaimedFrames (juce::MemoryBlock flac, juce::uint64 frames, size_t keepBytes)
    {
        // 42 bytes are the "fLaC" marker (4), a block header (4) and the STREAMINFO block (34).
        // The total length is a 36-bit big-endian field: the low half of byte 21, then bytes 22 to
        // 25. The high half of byte 21 belongs to the sample size and is kept. For 2^30 frames the
        // low half of byte 21 becomes 0, byte 22 becomes 0x40 and the other three 0. Keeping 42
        // bytes leaves a header with no audio at all.
        REQUIRE (flac.getSize() > 42);
        auto* b = static_cast<juce::uint8*> (flac.getData());
        REQUIRE (std::memcmp (b, "fLaC", 4) == 0);
        b[21] = (juce::uint8) ((b[21] & 0xf0) | ((frames >> 32) & 0x0f));
        b[22] = (juce::uint8) (frames >> 24);
        b[23] = (juce::uint8) (frames >> 16);
        b[24] = (juce::uint8) (frames >> 8);
        b[25] = (juce::uint8) frames;
        flac.setSize (juce::jmin (keepBytes, flac.getSize()));
        return flac;
    }

    /** A short mono WAV file with a "bext" chunk that states the given size. */
    juce::MemoryBlock wavWithBext (juce::uint32 bextSize)
    {
        juce::MemoryBlock wav;
        {
            // The writer takes ownership of this stream. Its destructor completes the WAV header
            // and releases the stream, so wav may be read only after the scope closes.
            auto* out = new juce::MemoryOutputStream (wav, false);
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out, 44100.0, 1, 16, {}, 0));
            REQUIRE (writer != nullptr);
            juce::AudioBuffer<float> tone (1, 2000);

            for (int i = 0; i < 2000; ++i)
                tone.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));

            REQUIRE (writer->writeFromAudioSampleBuffer (tone, 0, 2000));
        }

        juce::MemoryOutputStream damaged;
        // The first 12 bytes are "RIFF", the size and "WAVE"; the new chunk goes between them and
        // the first original chunk. It states bextSize but holds 64 bytes, and the RIFF size stays
        // at its old value, 72 less than fits the longer file.
        damaged.write (wav.getData(), 12);
        damaged.write ("bext", 4);
        damaged.writeInt ((int) bextSize);
        damaged.writeRepeatedByte ('x', 64);
        damaged.write (static_cast<const char*> (wav.getData()) + 12, wav.getSize() - 12);
        return damaged.getMemoryBlock();
    }

    // Appends what the JUCE VST3 wrapper puts after a plug-in's state: eight zero bytes, a value
    // tree, the tree's size as a 64-bit number, and a closing marker text. Only the size is
    // falsified. The cast keeps the bit pattern, so 2^63 reads back as a negative number.
    juce::MemoryBlock withTrailer (const juce::MemoryBlock& state, juce::uint64 statedSize)
    {
        juce::MemoryOutputStream out;
        out.write (state.getData(), state.getSize());
        out.writeInt64 (0);
        juce::ValueTree privateData ("JUCEPrivateData");
        privateData.setProperty ("Bypass", false, nullptr);
        privateData.writeToStream (out);
        out.writeInt64 ((juce::int64) statedSize);
        out << "JUCEPrivateData";
        return out.getMemoryBlock();
    }

    // For "a" and depth 2 this gives <a><a></a></a>: well-formed at any depth, so the depth is the
    // only trouble with it.
    juce::String nested (const juce::String& tag, int depth)
    {
        return juce::String::repeatedString ("<" + tag + ">", depth) + juce::String::repeatedString ("</" + tag + ">", depth);
    }

    /** The XML text with a piece inserted just after the opening tag of the n-th element. */
    juce::String insertIntoElement (const juce::String& xml, int n, const juce::String& piece)
    {
        // n counts from 0, the root element. The inner loop steps over declarations and closing
        // tags, which are not elements. When it runs past the last closing tag, position drops to
        // -1 and counting goes on from the start of the text, so a large n still finds a place.
        int position = -1;

        for (int found = 0; found <= n; ++found)
        {
            const auto next = xml.indexOfChar (position + 1, '<');

            if (next < 0)
                break;

            position = next;

            while (xml[position + 1] == '?' || xml[position + 1] == '/')
                position = xml.indexOfChar (position + 1, '<');
        }

        // After a self-closing element the piece lands beside it, in the parent: n = 1 with "t"
        // turns <a><b/></a> into <a><b/>t</a>.
        const auto end = xml.indexOfChar (position, '>');
        return xml.substring (0, end + 1) + piece + xml.substring (end + 1);
    }

    juce::MemoryBlock flipBytes (juce::MemoryBlock data, juce::Random& random, int count)
    {
        auto* b = static_cast<juce::uint8*> (data.getData());

        // The mask is 1 to 255, never 0, so each step changes its byte, though two hits on one
        // byte can cancel out. The size test keeps nextInt from getting a bound of 0.
        for (int i = 0; i < count && data.getSize() > 0; ++i)
            b[random.nextInt ((int) data.getSize())] ^= (juce::uint8) (1 + random.nextInt (255));

        return data;
    }

    /** XML text with random damage of one of several kinds. */
    juce::String damageText (const juce::String& xml, juce::Random& random)
    {
        // Markup cut off midway, plus references to characters that XML does not allow: code point
        // 0, one beyond the Unicode range, and 55296 (0xD800), a lone surrogate.
        const char* const pieces[] = { "<", ">", "&", "&#", "&#x", "&x;", "\"", "'", "/>", "</", "<!", "<?", "]]>",
                                       "<![CDATA[", "<!--", "=", "&#0;", "&#xFFFFFFFF;", "&#55296;" };
        const int length = xml.length();
        // An earlier round may have left the text empty, and nextInt needs a bound of at least 1;
        // at is then 0, where the cases below still work.
        const int at = random.nextInt (juce::jmax (1, length));

        switch (random.nextInt (5))
        {
            case 0:  return xml.substring (0, at) + pieces[random.nextInt ((int) std::size (pieces))] + xml.substring (at);
            // Drops 1 to 40 characters, fewer at the end of the text.
            case 1:  return xml.substring (0, at) + xml.substring (juce::jmin (length, at + 1 + random.nextInt (40)));
            case 2:  return xml.substring (0, at);
            case 3:  return xml.substring (0, at) + xml.substring (at, at + 200) + xml.substring (at);
            // Puts in a printable ASCII character, 32 to 126. It can equal the one it replaces, so
            // a damaged text may still be good, one reason why these inputs are not required to
            // fail.
            default: return xml.replaceSection (at, 1, juce::String::charToString ((juce::juce_wchar) (32 + random.nextInt (95))));
        }
    }

    //==============================================================================
    struct GoodStates
    {
        // The two undamaged states, with their entries, XML and one FLAC stream already unpacked.
        // The input builders copy from here and change only the copy.
        juce::MemoryBlock bank, program;
        Entries bankEntries, programEntries;
        juce::String bankXml, programXml;
        juce::MemoryBlock flac;
    };

    GoodStates makeGoodStates()
    {
        Zorna source;

        for (int slot : { 0, 5 })
            filesfixture::fillProgram (*source.getProgramRecord (slot), "Good " + juce::String (slot));

        // Must come before the per-program state is taken: that call saves the current program,
        // and slot 5 is one of the two that were filled.
        source.setCurrentProgram (5);
        GoodStates good;
        source.getStateInformation (good.bank);
        source.getCurrentProgramStateInformation (good.program);
        good.bankEntries = readEntries (good.bank);
        good.programEntries = readEntries (good.program);
        good.bankXml = entryOf (good.bankEntries, "bank.xml").toString();
        good.programXml = entryOf (good.programEntries, "program.xml").toString();
        good.flac = entryOf (good.bankEntries, "program_005/zone_000.flac");
        return good;
    }

    // All families but one draw from the same generator, so adding, removing or moving a draw
    // changes every random input after it, though a given version of the list repeats exactly from
    // run to run.
    std::vector<DamagedInput> makeDamagedInputs (const GoodStates& good, juce::Random& random)
    {
        std::vector<DamagedInput> inputs;

        // Refusal is the default here and in programXml; the random families pass false.
        auto bankXml = [&] (const juce::String& family, const juce::String& xml, bool mustBeRefused = true)
        {
            inputs.push_back ({ family, Target::bank, withEntry (good.bankEntries, "bank.xml", textBlock (xml)), mustBeRefused });
        };

        auto programXml = [&] (const juce::String& family, const juce::String& xml, bool mustBeRefused = true)
        {
            inputs.push_back ({ family, Target::program, withEntry (good.programEntries, "program.xml", textBlock (xml)), mustBeRefused });
        };

        // Runs the builder once per root name, so a random draw inside it happens twice and the
        // bank and the program get different numbers.
        auto both = [&] (const juce::String& family, const std::function<juce::String (const juce::String&)>& make)
        {
            bankXml (family, make ("bank"));
            programXml (family, make ("program"));
        };

        const juce::String declaration ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");

        // A document type with an internal subset, then deep nesting.
        for (int depth : { 10000, 100000, 10000 + random.nextInt (200000) })
            both ("doctype and nesting", [&] (const juce::String& root)
            {
                return declaration + "<!DOCTYPE " + root + " [<!ELEMENT a ANY>]>" + nested (root, depth);
            });

        // About 13 MB of tags, ten times deeper than the fixed depths above.
        bankXml ("doctype and nesting", declaration + "<!DOCTYPE bank [<!ELEMENT a ANY>]>" + nested ("bank", 1000000));

        // The bracket is never closed. A scan that ends the document type at the first ">" meets
        // 50000 levels after it, while one that waits for "]" finds no element at all.
        both ("doctype hiding nesting", [&] (const juce::String& root) { return "<!DOCTYPE x [>" + nested (root, 50000); });
        // The tags in the quotes and in the comment are not elements and must not count towards
        // the depth; the nesting after them, at least 20000 levels, must.
        both ("nesting in comments and quotes", [&] (const juce::String& root)
        {
            return "<" + root + " a=\"<b>\"><!-- <c> -->" + nested ("d", 20000 + random.nextInt (1000)) + "</" + root + ">";
        });

        // Entities: recursive, exponential, many references, in attributes and text.
        both ("recursive entity", [&] (const juce::String& root)
        {
            return "<!DOCTYPE " + root + " [<!ENTITY a \"&a;\">]><" + root + " name=\"&a;\"/>";
        });
        both ("recursive entity in text", [&] (const juce::String& root)
        {
            return "<!DOCTYPE " + root + " [<!ENTITY a \"<x>&a;</x>\">]><" + root + ">&a;</" + root + ">";
        });
        // Each entity holds ten of the one before, so e11 stands for 10^11 copies of a
        // three-letter word from a few hundred characters of declarations, and it is used twice.
        both ("exponential entities", [&] (const juce::String& root)
        {
            juce::String dtd ("<!ENTITY e0 \"lol\">");

            for (int i = 1; i < 12; ++i)
                dtd << "<!ENTITY e" << i << " \"" << juce::String::repeatedString ("&e" + juce::String (i - 1) + ";", 10) << "\">";

            return "<!DOCTYPE " + root + " [" + dtd + "]><" + root + " name=\"&e11;\">&e11;</" + root + ">";
        });
        // No recursion and little depth: the cost lies in the count. Each of the 100000 references
        // expands to ten more, a million characters in the end.
        both ("ten references to one entity", [&] (const juce::String& root)
        {
            return "<!DOCTYPE " + root + " [<!ENTITY a \"x\"><!ENTITY b \"" + juce::String::repeatedString ("&a;", 10)
                 + "\">]><" + root + ">" + juce::String::repeatedString ("&b;", 100000) + "</" + root + ">";
        });
        both ("undeclared entity", [&] (const juce::String& root) { return "<" + root + " name=\"&nope;\"/>"; });

        // A processing instruction followed by text inside an element.
        both ("processing instruction and text", [&] (const juce::String& root)
        {
            return "<" + root + "><?x?>b</" + root + ">";
        });

        // Starting from 1 leaves out the root element, so the piece goes in after some element
        // below it, in text that is otherwise good.
        for (int i = 0; i < 6; ++i)
        {
            bankXml ("processing instruction in the bank", insertIntoElement (good.bankXml, 1 + random.nextInt (300), "<?x?>b"));
            programXml ("processing instruction in the program", insertIntoElement (good.programXml, 1 + random.nextInt (100), "<?x y?>t"));
        }

        // Huge attribute lists and texts.
        auto manyAttributes = [] (const juce::String& root, int count)
        {
            juce::MemoryOutputStream xml;
            xml << "<" << root;

            for (int i = 0; i < count; ++i)
                xml << " a" << i << "=\"" << i << "\"";

            xml << "/>";
            return xml.toString();
        };

        bankXml ("a million attributes", manyAttributes ("bank", 1000000));
        programXml ("many attributes", manyAttributes ("program", 20000 + random.nextInt (100000)));
        both ("a huge attribute value", [&] (const juce::String& root)
        {
            return "<" + root + " name=\"" + juce::String::repeatedString ("x", 1 << 20) + "\"/>";
        });

        // Sample entries whose headers claim more than they hold, or that are cut short.
        const auto flacName = juce::String ("program_005/zone_000.flac");

        // Just below 2^30, exactly 2^30, the largest value the 36-bit field can hold, and a random
        // length of at least 2^20. Each is tried with the header alone and with all the real audio
        // behind it.
        for (juce::uint64 frames : { ((juce::uint64) 1 << 30) - 1, (juce::uint64) 1 << 30, ((juce::uint64) 1 << 36) - 1,
                                      (juce::uint64) (1 << 20) + (juce::uint64) random.nextInt (1 << 28) })
        {
            inputs.push_back ({ "FLAC claims a huge length", Target::bank,
                                withEntry (good.bankEntries, flacName, withClaimedFrames (good.flac, frames, 42)), true });
            inputs.push_back ({ "FLAC claims a huge length", Target::bank,
                                withEntry (good.bankEntries, flacName, withClaimedFrames (good.flac, frames, good.flac.getSize())), true });
        }

        {
            // Sixteen header-only entries in slot 9, each claiming 2^30 frames.
            Entries entries;
            juce::String programs;

            // Each claim adds up with the others: 16 times 2^30 is 2^34 frames, at least 64 GiB as
            // mono floats, from 42 bytes per entry.
            for (int z = 0; z < 16; ++z)
                entries.emplace_back (makeSampleEntryName (9, z, "flac"), withClaimedFrames (good.flac, 1 << 30, 42));

            // Nine empty programs come first, so the one with sixteen zones has index 9, as in the
            // entry names.
            for (int slot = 0; slot < 9; ++slot)
                programs << "<program><zones/></program>";

            programs << "<program num_zones=\"16\"><zones>" << juce::String::repeatedString ("<zone/>", 16) << "</zones></program>";
            entries.emplace_back ("bank.xml", textBlock ("<bank><programs>" + programs + "</programs></bank>"));
            inputs.push_back ({ "sixteen header-only FLAC entries", Target::bank, writeEntries (entries), true });
        }

        // The random length runs from 43 to two bytes short of the whole, so it never repeats the
        // header-only cut or the cut by one byte.
        for (size_t keep : { (size_t) 42, good.flac.getSize() / 2, good.flac.getSize() - 1,
                             (size_t) (43 + random.nextInt ((int) good.flac.getSize() - 44)) })
        {
            juce::MemoryBlock cut (good.flac.getData(), keep);
            inputs.push_back ({ "FLAC cut short", Target::bank, withEntry (good.bankEntries, flacName, cut), true });
            inputs.push_back ({ "FLAC cut short", Target::program,
                                withEntry (good.programEntries, "program_000/zone_000.flac", cut), true });
        }

        // One byte past the 42-byte header changes, and the mask is never 0, so it really differs.
        // FLAC frames end in a checksum, so even a single wrong byte in one can be noticed, and
        // refusal is demanded.
        for (int i = 0; i < 12; ++i)
        {
            auto flac = good.flac;
            auto* b = static_cast<juce::uint8*> (flac.getData());
            const int at = 42 + random.nextInt ((int) flac.getSize() - 42);
            b[at] ^= (juce::uint8) (1 + random.nextInt (255));
            inputs.push_back ({ "FLAC frame damaged", Target::bank, withEntry (good.bankEntries, flacName, flac), true });
        }

        // Ogg Vorbis entries cut short or damaged, in place of the FLAC ones.
        {
            const auto ogg = samplefiles::makeOggVorbis (2, 88200);
            auto damagedOgg = samplefiles::damagedOggVorbis (ogg);

            juce::Random cuts (0x0995eed);   // its own, so that the draws of the other families stay as they were

            // The length is 0 to one less than the whole, so the complete stream never comes up,
            // but an empty entry can. The entries keep their .flac names while holding Ogg data.
            for (int i = 0; i < 4; ++i)
                damagedOgg.push_back ({ "Ogg Vorbis cut short", juce::MemoryBlock (ogg.getData(), (size_t) cuts.nextInt ((int) ogg.getSize())) });

            for (const auto& [what, bytes] : damagedOgg)
            {
                inputs.push_back ({ what, Target::bank, withEntry (good.bankEntries, flacName, bytes), true });
                inputs.push_back ({ what, Target::program, withEntry (good.programEntries, "program_000/zone_000.flac", bytes), true });
            }
        }

        // As signed 32-bit numbers the first is -1 and the second the largest possible. Every size
        // here is far beyond the 64 bytes that the chunk holds.
        for (juce::uint32 size : { 0xffffffffu, 0x7fffffffu, 0x10000000u, 100000u + (juce::uint32) random.nextInt (1 << 30) })
            inputs.push_back ({ "WAV with a huge bext chunk", Target::bank, withEntry (good.bankEntries, flacName, wavWithBext (size)), true });

        // A huge zone count: 65000 empty zones, each with an empty entry.
        {
            juce::MemoryOutputStream xml;
            xml << "<program version=\"67584\" num_zones=\"65000\"><zones>";

            for (int z = 0; z < 65000; ++z)
                xml << "<zone num_samples=\"0\"/>";

            xml << "</zones></program>";
            Entries entries;

            for (int z = 0; z < 65000; ++z)
                entries.emplace_back (makeSampleEntryName (0, z, "flac"), juce::MemoryBlock());

            entries.emplace_back ("program.xml", textBlock (xml.toString()));
            inputs.push_back ({ "65000 empty zone entries", Target::program,
                                writeEntries (entries), false });
        }

        // Both counts fit a signed 32-bit integer, whose limit is 2147483647, but the elements
        // they promise are not there.
        programXml ("too many zones", "<program num_zones=\"2000000000\"><zones/></program>");
        programXml ("too many links", "<program><macros><macro1 num_links=\"2000000000\"/></macros><zones/></program>");

        // The VST3 wrapper's trailer with sizes that do not fit.
        for (juce::uint64 size : { (juce::uint64) 99636, ((juce::uint64) 1 << 31) - 1, ((juce::uint64) 1 << 32) - 1,
                                   (juce::uint64) 1 << 62, (juce::uint64) 1 << 63, ~(juce::uint64) 0,
                                   (juce::uint64) random.nextInt64() })
            inputs.push_back ({ "VST3 trailer size", Target::bankWithTrailer, withTrailer (good.bank, size), false });

        // Random damage: to the XML texts (re-zipped, so it reaches the parser), to
        // the sample entries and to the archives' bytes.
        for (int i = 0; i < 80; ++i)
        {
            auto xml = good.bankXml;

            // Runs one to three rounds, each on the result of the last.
            for (int n = 1 + random.nextInt (3); --n >= 0;)
                xml = damageText (xml, random);

            bankXml ("random XML damage", xml, false);
        }

        for (int i = 0; i < 40; ++i)
            programXml ("random program XML damage", damageText (good.programXml, random), false);

        for (int i = 0; i < 40; ++i)
            inputs.push_back ({ "random archive damage", Target::bank, flipBytes (good.bank, random, 1 + random.nextInt (8)), false });

        for (int i = 0; i < 20; ++i)
            inputs.push_back ({ "random program archive damage", Target::program, flipBytes (good.program, random, 1 + random.nextInt (8)), false });

        for (int i = 0; i < 20; ++i)
        {
            // Can be 0, which hands the loader an empty stream.
            const auto keep = (size_t) random.nextInt ((int) good.bank.getSize());
            inputs.push_back ({ "archive cut short", Target::bank, juce::MemoryBlock (good.bank.getData(), keep), false });
        }

        return inputs;
    }

    //==============================================================================
    juce::StringArray describeBank (Zorna& processor)
    {
        // One text per slot, compared as a whole list to prove that a bank is unchanged. Above 100
        // zones only the count is given, which keeps a program such as the one with 65000 zones
        // from being described zone by zone.
        juce::StringArray programs;

        for (int i = 0; i < Zorna::numPrograms; ++i)
        {
            const auto& program = *processor.getProgramRecord (i);
            programs.add (program.get_num_zones() > 100 ? juce::String (program.get_num_zones()) + " zones"
                                                        : filesfixture::describe (program));
        }

        return programs;
    }

    /** Renders a note of the current program: every sample finite; the peak level. */
    float renderNote (Zorna& processor)
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        float peak = 0.0f;
        bool allFinite = true;

        // Four blocks of 256 are 1024 samples, about 23 ms at 44100 Hz. The events are cleared
        // after the first block, or the note would start again in each one.
        for (int block = 0; block < 4; ++block)
        {
            processor.processBlock (buffer, midi);
            midi.clear();

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const auto v = buffer.getSample (ch, i);
                    // Checked apart from the peak, because a comparison with NaN is false and jmax
                    // would then keep the old peak and hide it.
                    allFinite = allFinite && std::isfinite (v);
                    peak = juce::jmax (peak, std::abs (v));
                }
            }
        }

        // Silences the note after the peak is taken, so that what the next call measures is not
        // the tail of this one.
        midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        processor.processBlock (buffer, midi);
        processor.allSoundOff();
        CHECK (allFinite);
        return peak;
    }
}

// Each input is loaded over a known bank. After a refusal that bank must be untouched and audible;
// after an acceptance it is put back, so every input starts from the same place.
TEST_CASE ("Damaged states and program states are refused or loaded whole, and never crash or hang", "[files][fuzz]")
{
    const auto good = makeGoodStates();
    juce::Random random (0x5eed2201);
    const auto inputs = makeDamagedInputs (good, random);
    // The random families alone make 200, so a drop below that means whole groups of inputs are
    // gone.
    CHECK (inputs.size() >= 200);

    // The bank a refusal must leave in place, with its own program 5 playing.
    Zorna processor;

    // Names starting with "Before" differ from the "Good" ones in the inputs, so a program that
    // slips in from a refused state shows up in the comparison.
    for (int slot : { 0, 127 })
        filesfixture::fillProgram (*processor.getProgramRecord (slot), "Before " + juce::String (slot));

    {
        // The fixture's zones answer to controller ranges only; this one plays any note.
        processor.getProgramRecord (5)->set_name ("Before 5");
        auto& zone = processor.getProgramRecord (5)->add_zone();
        REQUIRE (zone.allocate_samples (1, 4000, false));

        // 4000 samples last longer than the 1024 whose peak renderNote measures, so the sound does
        // not run out early.
        for (int i = 0; i < 4000; ++i)
            zone.get_channel_data (0)[i] = 0.5f * std::sin (0.06f * (float) i);

        zone.sample_rate = 44100;
    }

    juce::MemoryBlock before;
    processor.setCurrentProgram (5);
    processor.getStateInformation (before);

    {
        // As the bank reads back (the sanitising pass has the last word on every field).
        juce::MemoryInputStream in (before, false);
        REQUIRE (processor.loadBank (&in, true).wasOk());
        processor.setCurrentProgram (5);
    }

    // Taken after the round trip, since every later restore reads the same saved bytes and has to
    // compare equal to this.
    const auto bankBefore = describeBank (processor);
    processor.setRateAndBufferSizeDetails (44100.0, 256);
    processor.prepareToPlay (44100.0, 256);
    // Proves that the note sounds before any damage; without it, the same check after a refusal
    // would say nothing.
    REQUIRE (renderNote (processor) > 0.001f);

    int refused = 0, accepted = 0;

    for (const auto& input : inputs)
    {
        INFO (input.family << " (" << input.data.getSize() << " bytes)");
        juce::MemoryInputStream in (input.data, false);
        // Stays ok for bankWithTrailer, so those inputs always take the accepted branch.
        auto result = juce::Result::ok();

        switch (input.target)
        {
            case Target::bank:              result = processor.loadBank (&in, true); break;
            case Target::program:           result = processor.loadCompressedProgram (5, &in); break;
            case Target::bankWithTrailer:   processor.setStateInformation (input.data.getData(), (int) input.data.getSize()); break;
        }

        if (input.mustBeRefused)
            CHECK (result.failed());

        // Holds for both outcomes: a load that suspends processing has to resume it on its error
        // paths too.
        CHECK (processor.getSuspensionDepth() == 0);

        if (result.failed())
        {
            ++refused;
            CHECK (result.getErrorMessage().isNotEmpty());
            CHECK (describeBank (processor) == bankBefore);
            CHECK (processor.getCurrentProgram() == 5);
            CHECK (renderNote (processor) > 0.001f);
        }
        else
        {
            ++accepted;
            // The peak is ignored, as an accepted state may well be silent at this note;
            // renderNote still checks that every sample is finite.
            renderNote (processor);

            // Back to the bank before for the next input.
            juce::MemoryInputStream again (before, false);
            // Without this, the next refusal would be compared with a bank that this input had
            // replaced. REQUIRE stops the test here, as all later comparisons would be
            // meaningless.
            REQUIRE (processor.loadBank (&again, true).wasOk());
            processor.setCurrentProgram (5);
            REQUIRE (describeBank (processor) == bankBefore);
        }
    }

    INFO (refused << " refused, " << accepted << " accepted");
    // Guards against a loader that takes nearly everything or turns nearly everything down. The
    // seven trailer inputs always count as accepted, so more than 10 needs others to load as well.
    CHECK (refused > 100);
    CHECK (accepted > 10);
    processor.releaseResources();
    // Lets messages still waiting in the queue be delivered while the processor exists.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
