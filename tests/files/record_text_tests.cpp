// Program and bank loads read the XML text straight into the records
// (XmlRecordText) and leave every other text to the framework's parser and value
// tree: both must give the same records and the same errors for the same bytes.
#include <catch2/catch.hpp>

#include "support/FilesFixture.h"
#include "processor/Zorna.h"
#include "files/ProgramFiles.h"
#include "files/XmlRecordText.h"

namespace
{
    // What one read gave, reduced to text so that two reads of the same bytes can be compared as
    // strings. finish leaves records empty when there is an error.
    struct Outcome
    {
        juce::String error;         // empty when the read succeeded
        juce::String records;       // the program as filesfixture::describe writes it
        bool plain = false;         // read by XmlRecordText

        bool operator== (const Outcome& other) const    { return error == other.error && records == other.records; }
    };

    // The count leaves out the terminating zero, so the readers see just the text's own bytes, and
    // empty text becomes an empty block.
    juce::MemoryBlock bytesOf (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    // Turns a result and the program it filled into an Outcome. After a failure the program is not
    // described: it may be half filled, and the error text is what counts. That lets callers pass
    // an empty program when parsing fails.
    Outcome finish (const juce::Result& result, const Program& program)
    {
        Outcome outcome;
        outcome.error = result.failed() ? result.getErrorMessage() : juce::String();
        outcome.records = result.wasOk() ? filesfixture::describe (program) : juce::String();
        return outcome;
    }

    /** The framework's parser and value tree, as loads read every text before. */
    Outcome readThroughValueTree (Zorna& processor, const juce::MemoryBlock& bytes)
    {
        juce::ValueTree tree;
        const auto parsed = parseXmlDocument (bytes, tree, "Cannot parse program xml");

        if (parsed.failed())
            return finish (parsed, {});

        // Program, budget and reads are new for this call, so a case that uses up an allowance
        // cannot change the outcome of the next one.
        Program program;
        filelimits::LoadBudget budget;
        SampleReads reads;
        // program is bound by reference, so finish describes it after readProgramStructure has
        // filled it, whichever argument is evaluated first.
        return finish (readProgramStructure (processor, program, tree, {}, budget, reads), program);
    }

    /** What loads do now. */
    Outcome readAsLoadsDo (Zorna& processor, const juce::MemoryBlock& bytes)
    {
        ParsedRecordXml parsed;
        auto consumed = bytes;
        const auto result = parseRecordXml (consumed, parsed, "Cannot parse program xml");

        if (result.failed())
            return finish (result, {});

        Program program;
        filelimits::LoadBudget budget;
        SampleReads reads;
        // parsed.plain picks the overload: the root of the record text when the direct reader took
        // the bytes, else the value tree. Budget and reads start as in readThroughValueTree, so a
        // difference in the outcome comes from the reader.
        auto outcome = finish (parsed.plain ? readProgramStructure (processor, program, parsed.text.getRoot(), {}, budget, reads)
                                            : readProgramStructure (processor, program, parsed.tree, {}, budget, reads),
                               program);
        outcome.plain = parsed.plain;
        return outcome;
    }

    juce::String writtenProgram()
    {
        Program program;
        filesfixture::fillProgram (program);
        return filesfixture::describe (program);
    }

    // Puts depth nested d elements into one zone. With the program, zones and zone elements around
    // them, 50 gives 53 levels and 70 gives 73, one on either side of the limit the cases name.
    juce::String deepText (int depth)
    {
        juce::String open, close;

        for (int i = 0; i < depth; ++i)
        {
            open << "<d>";
            close = "</d>" + close;
        }

        return "<program num_zones='1'><zones><zone>" + open + close + "</zone></zones></program>";
    }
}

// Holds no expected records or errors of its own: what the value tree gives for the bytes is the
// expectation. Odd input, such as num_zones='1' without a zones element, has to give the same
// outcome both ways, whatever that outcome is.
TEST_CASE ("The direct reader and the value tree give the same records and errors for the same bytes", "[files][xml]")
{
    struct Case
    {
        const char* what;
        juce::String text;
        bool plain;     // the direct reader takes it (else the framework's parser does)
    };

    const auto written = writtenProgram();
    // Leaves zones and program open, so a case that uses it closes both. It states three zones
    // while those cases give fewer zone elements.
    const juce::String zoneOf3 = "<program num_zones='3'><zones>";

    // Texts marked true keep to what the direct reader takes, such as 50 nested levels or numeric
    // references with digits. Those marked false are either left to the framework's parser, such
    // as a value of 70000 characters, or broken, such as an unclosed element.
    const Case cases[] = {
        { "a program as the instrument writes it, names with references", written, true },
        { "the same with an XML declaration and comments", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- a -->"
              + written.replace ("<zones>", "<zones><!-- zones -->\n  "), true },
        { "nothing but the elements", "<program><zones/></program>", true },
        { "fewer zone elements than zones, and one of another name", zoneOf3 + "<zone name='a'/><other name='b'/></zones></program>", true },
        { "the first of two equal attributes wins and both count",
              zoneOf3 + "<zone name='first' name='second' mp_gain='3' mp_gain='9'><cue_pos val0='5' val0='7' val1='9'/></zone></zones></program>", true },
        { "numbers as a value tree reads them",
              zoneOf3 + "<zone mp_gain=' 12' mp_pan='3.9' loop_start='abc' loop_end='-0' sample_rate='1e3' midi_root_key='99999999999'"
                        " loop_crossfade_len='1e400' flt1_cut_frq='nan' amp_env_att='.5e-1x' glide='-1.5e2'>"
                        "<lo_input_range midi_key='4' midi_key='5'><midi_cc val0='3' val1='x'/></lo_input_range>"
                        "<amp_env_att_sense value='0.25'/></zone></zones></program>", true },
        { "single quotes, spaces around '=', upper-case references",
              zoneOf3 + "<zone name = \"a&AMP;b&quot;'\" path='&lt;x&gt;'  ></zone ></zones></program>", true },
        { "text and macros with links", written.replace ("num_links=\"", "num_links = \""), true },
        { "numeric references", zoneOf3 + "<zone name='&#233;t&#xE9;&#x1F600;&#10;' path='&#X41;'/></zones></program>", true },
        { "UTF-8 characters in a value", zoneOf3 + juce::String (juce::CharPointer_UTF8 ("<zone name='\xc3\xa9t\xc3\xa9'/></zones></program>")), true },
        { "a value longer than the text check allows", zoneOf3 + "<zone name='" + juce::String::repeatedString ("a", 70000) + "'/></zones></program>", false },
        { "a numeric reference of no character goes to the framework's parser", zoneOf3 + "<zone name='a&#xD800;'/></zones></program>", false },
        { "a numeric reference without digits goes to the framework's parser", zoneOf3 + "<zone name='a&#;'/></zones></program>", false },
        { "a base64 attribute goes to the framework's parser", zoneOf3 + "<zone base64:name='QUJD'/></zones></program>", false },
        { "attributes without space between them", zoneOf3 + "<zone name='a'mp_gain='4'/></zones></program>", false },
        { "another root", "<bank><zones/></bank>", true },
        { "a newer version", "<program version='999999999'><zones/></program>", true },
        { "no zones element", "<program num_zones='1'/>", true },
        { "more zones than a load may make", "<program num_zones='70000'><zones/></program>", true },
        { "more links than a load may make", "<program><macros><macro1 num_links='2000000'/></macros><zones/></program>", true },
        { "an unclosed element", "<program><zones></program>", false },
        { "mismatched end tags", "<program><zones></zone></program>", false },
        { "a document type", "<!DOCTYPE program [<!ENTITY a 'b'>]><program><zones/></program>", false },
        { "nesting beyond the limit", deepText (70), false },
        { "nesting within the limit", deepText (50), true },
        { "an unquoted attribute", "<program num_zones=1><zones/></program>", false },
        { "an unknown reference", "<program name='&bogus;'><zones/></program>", false },
        { "empty text", "", false },
    };

    // Catch enters one section per run of the test case, so the processor and the table are made
    // anew for each of them.
    Zorna processor;

    for (const auto& c : cases)
    {
        DYNAMIC_SECTION (c.what)
        {
            const auto bytes = bytesOf (c.text);
            const auto before = readThroughValueTree (processor, bytes);
            const auto now = readAsLoadsDo (processor, bytes);

            INFO (c.text.substring (0, 300));
            CHECK (now.error == before.error);
            CHECK (now.records == before.records);
            // The route is checked where a true mark meets a successful read. A read that ends in
            // a parse error returns before plain is set, and a text marked false may take either
            // route without failing here.
            if (c.plain && before.error.isEmpty())
                CHECK (now.plain);
        }
    }
}

// Reads four values, lets attributes go on one element and then on the root, and reads the values
// again after each step. They must not depend on an index still being there.
TEST_CASE ("An element's attributes read the same after the reader let their index go", "[files][xml]")
{
    XmlRecordText text;
    REQUIRE (text.parse (juce::String ("<program><zones><zone name='a&amp;b' mp_gain='3'><cue_pos val0='5'/></zone>"
                                       "<zone name='c'/></zones></program>")));
    const auto zones = text.getRoot().getChildWithName ("zones");
    const auto zone = zones.getChild (0);
    // Gathers the zone's text and number, its child's number and the next zone's text in one
    // string, so that a single comparison covers an element, a child and a sibling. The first name
    // is written with a reference and must come back resolved.
    const auto read = [&]
    {
        return xmlvalue::readText (zone, "name", {}) + "|" + juce::String (xmlvalue::readInt (zone, "mp_gain", 0)) + "|"
             + juce::String (xmlvalue::readInt (zone.getChildWithName ("cue_pos"), "val0", 0)) + "|"
             + xmlvalue::readText (zones.getChild (1), "name", {});
    };

    CHECK (read() == "a&b|3|5|c");
    zone.releaseAttributes();
    CHECK (read() == "a&b|3|5|c");
    text.getRoot().releaseAttributes();
    CHECK (read() == "a&b|3|5|c");
    CHECK (zone.getNumProperties() == 2);
}

TEST_CASE ("Bytes that are not UTF-8 read the same records through either reader", "[files][xml]")
{
    // "\xC3(" is not a UTF-8 sequence; the framework's string makes something of it.
    const char raw[] = "<program num_zones='1'><zones><zone name='a\xC3(b' mp_gain='2'/></zones></program>";
    // The size leaves out the array's terminating zero. The byte C3 announces a two-byte
    // character, but the bracket after it, 28 in hex, is no continuation byte.
    juce::MemoryBlock bytes (raw, sizeof (raw) - 1);
    Zorna processor;

    const auto before = readThroughValueTree (processor, bytes);
    const auto now = readAsLoadsDo (processor, bytes);
    CHECK (now.error == before.error);
    CHECK (now.records == before.records);
}

TEST_CASE ("A bank read directly loads the same records, status and selection as one the framework parses", "[files][xml]")
{
    // The same bank twice: once as written, once with one character of a program
    // name written as a numeric reference, which only the framework's parser reads.
    juce::MemoryBlock plain;

    {
        Zorna source;

        for (int slot : { 0, 5, 127 })
        {
            auto& program = *source.getProgramRecord (slot);
            // The slot number goes into the name. Slot 5 thus becomes "Slot A5", which the
            // rewriting of bank.xml and the last check look for.
            filesfixture::fillProgram (program, "Slot A" + juce::String (slot));

            for (int i = 0; i < 3; ++i)
            {
                auto& zone = program.add_zone();
                filesfixture::fillZone (zone, i);
                filesfixture::fillSamples (zone, 1 + i % 2, 200 + 31 * i, 16, slot + i);
            }
        }

        source.setCurrentProgram (5);
        juce::MemoryOutputStream out (plain, false);
        REQUIRE (source.saveBank (out, true, true).wasOk());
    }

    // Rebuild the archive with the changed bank.xml and the same sample entries.
    juce::MemoryBlock referenced;

    {
        juce::MemoryInputStream in (plain, false);
        juce::ZipFile zip (in);
        juce::ZipFile::Builder builder;
        // Holds the unpacked entries until the archive is written: the builder's streams refer to
        // these blocks without copying and are read in writeToStream.
        juce::OwnedArray<juce::MemoryBlock> keep;

        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            const auto* entry = zip.getEntry (i);
            std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));
            REQUIRE (stream != nullptr);
            auto* data = keep.add (new juce::MemoryBlock());
            stream->readIntoMemoryBlock (*data);

            if (entry->filename == "bank.xml")
            {
                auto text = data->toString();
                // Without this, a name written some other way would leave replace with nothing to
                // do, and the two banks would be equal for no reason.
                REQUIRE (text.contains ("Slot A5"));
                // 65 is the code of the letter A, so the reference stands for the same name and
                // both archives must load alike.
                text = text.replace ("Slot A5", "Slot &#65;5");
                *data = juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
            }

            builder.addEntry (new juce::MemoryInputStream (*data, false), 9, entry->filename, entry->fileTime);
        }

        juce::MemoryOutputStream out (referenced, false);
        REQUIRE (builder.writeToStream (out, nullptr));
    }

    Zorna direct, framework;

    {
        juce::MemoryInputStream in (plain, false);
        REQUIRE (direct.loadBank (&in, true).wasOk());
    }

    {
        juce::MemoryInputStream in (referenced, false);
        REQUIRE (framework.loadBank (&in, true).wasOk());
    }

    CHECK (filesfixture::describeBank (direct) == filesfixture::describeBank (framework));
    CHECK (filesfixture::sameBankSamples (direct, framework));
    CHECK (direct.getCurrentProgram() == 5);
    CHECK (framework.getCurrentProgram() == 5);
    // A fixed value beside the comparisons, which two equally wrong banks would pass.
    CHECK (direct.getProgramRecord (5)->get_name() == "Slot A5");
}
