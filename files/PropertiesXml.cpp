/*
 * Moves a flat set of keys and values between a StringPairArray and XML text, with reads capped in
 * bytes and in elements. The check and the reader fetch text through the same capped read and hand
 * over the same limits, so one cannot drift from the other. Reading collects into a local array
 * and hands it over at the very end. Writing builds the whole tree in memory first and passes
 * finished text to writeFileSafely. Nothing is kept between calls.
 */
#include "files/PropertiesXml.h"
#include "files/ArchiveWriter.h"
#include "files/XmlValues.h"
#include "platform/Platform.h"

namespace
{
    XmlTextGuard::Limits propertiesLimits()
    {
        XmlTextGuard::Limits limits;
        // The extra one leaves room for the root, which is an element but not a key: 4096 keys and
        // the root make 4097.
        limits.maxElements = propertiesxml::maxValues + 1;
        return limits;
    }

    /** At most one byte more than the limit is read, so a growing file cannot
        make the read unbounded. */
    juce::Result readText (const juce::File& file, juce::String& text)
    {
        // A pipe named like a properties file would hold its reader for good.
        if (! platform::isRegularFile (file))
            return juce::Result::fail (file.exists() ? "not a regular file" : "cannot read the file");

        juce::FileInputStream in (file);

        if (! in.openedOk())
            return juce::Result::fail ("cannot read the file");

        juce::MemoryBlock bytes;
        // The extra byte tells a file of exactly 1048576 bytes, which passes, from a longer one,
        // which yields 1048577 and is refused instead of being cut short unnoticed.
        in.readIntoMemoryBlock (bytes, (ssize_t) propertiesxml::maxFileBytes + 1);

        if ((juce::int64) bytes.getSize() > propertiesxml::maxFileBytes)
            return juce::Result::fail ("file too large");

        text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
        return juce::Result::ok();
    }
}

namespace propertiesxml
{
    juce::Result checkFile (const juce::File& file)
    {
        // A missing file passes here but fails in readFile, because readText refuses it.
        if (! file.exists())
            return juce::Result::ok();

        juce::String text;
        const auto read = readText (file, text);

        if (read.failed())
            return read;

        const XmlTextGuard guard (text, propertiesLimits());
        return guard.getResult();
    }

    juce::Result readFile (const juce::File& file, juce::StringPairArray& values)
    {
        // Cleared before anything can fail, so no early return leaves the caller's old keys in
        // place.
        values.clear();
        juce::String text;
        const auto opened = readText (file, text);

        if (opened.failed())
            return opened;

        juce::String whyRefused;
        const auto xml = xmlvalue::parseUntrustedXml (text, propertiesLimits(), &whyRefused);

        if (xml == nullptr)
            return juce::Result::fail (whyRefused.isNotEmpty() ? whyRefused : juce::String ("not a properties file"));

        if (! xml->hasTagName ("PROPERTIES"))
            return juce::Result::fail ("not a properties file");

        // False makes the comparison of keys case sensitive; otherwise "gain" would replace
        // "Gain".
        juce::StringPairArray keys (false);

        for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
        {
            const auto name = e->getStringAttribute ("name");

            // A child element wins over "val". Its text has no XML header, so it starts with the
            // element's own '<', which writeFile looks for to turn it back into an element.
            if (name.isNotEmpty())
                keys.set (name, e->getFirstChildElement() != nullptr
                                    ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                    : e->getStringAttribute ("val"));
        }

        values = keys;
        return juce::Result::ok();
    }

    juce::Result writeFile (const juce::File& file, const juce::StringPairArray& values)
    {
        juce::XmlElement root ("PROPERTIES");

        for (int i = 0; i < values.size(); ++i)
        {
            auto* e = root.createNewChildElement ("VALUE");
            const auto& value = values.getAllValues()[i];
            e->setAttribute ("name", values.getAllKeys()[i]);

            // A value read as a child element goes back as one.
            auto child = value.startsWithChar ('<') ? juce::parseXML (value) : nullptr;

            // Text that starts with '<' but does not parse is kept as a plain attribute. The root
            // takes ownership of the child, hence the release.
            if (child != nullptr)
                e->addChildElement (child.release());
            else
                e->setAttribute ("val", value);
        }

        const auto text = root.toString();
        return writeFileSafely (file, [&] (juce::OutputStream& out)
        {
            // Written as UTF-8 without a byte order mark, with "\n" line ends on every platform.
            return out.writeText (text, false, false, "\n") ? juce::Result::ok()
                                                             : juce::Result::fail ("cannot write the file");
        });
    }
}
