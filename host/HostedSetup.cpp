/*
 * Carries the hosted instrument and effect between the running host and a project archive.
 * Capturing copies what the two slots keep; writing puts each plug-in's state into its own entry
 * and the paths and descriptions into one XML entry. Reading starts from that XML, which decides
 * whether a slot's state entry is looked for at all. Both directions share the same name tables,
 * so the entry names cannot drift apart.
 */
#include "host/HostedSetup.h"
#include "host/SamplerHost.h"
#include "files/ArchiveWriter.h"
#include "files/XmlTextGuard.h"
#include "files/ZipArchiveReader.h"

namespace
{
    const juce::String setupEntry ("hosted.xml");

    /** "hosted.xml" holds two attributes and a description per slot. */
    constexpr juce::int64 maxSetupBytes = 1 << 20;

    struct SlotNames
    {
        const char* tag;
        const char* stateEntry;
    };

    constexpr SlotNames instrumentNames { "instrument", "hosted_instrument.state" };
    constexpr SlotNames effectNames     { "effect", "hosted_effect.state" };

    void writeSlot (juce::XmlElement& root, ArchiveWriter& archive, const HostedSetup::Slot& slot, const SlotNames& names)
    {
        auto* element = root.createNewChildElement (names.tag);

        // An empty slot still leaves its bare element; without a "path" attribute readSlot takes
        // it as empty.
        if (! slot.hasPlugin)
            return;

        element->setAttribute ("path", slot.path);
        // The parent element takes ownership of the child, hence the release.
        element->addChildElement (slot.description.createXml().release());
        archive.addEntry (names.stateEntry, slot.state, 6, juce::Time());
    }

    juce::Result readSlot (const juce::XmlElement& root, ZipArchiveReader& archive, HostedSetup::Slot& slot, const SlotNames& names)
    {
        const auto* element = root.getChildByName (names.tag);

        if (element == nullptr || ! element->hasAttribute ("path"))
            return juce::Result::ok();

        slot.hasPlugin = true;
        slot.path = element->getStringAttribute ("path");

        if (const auto* description = element->getChildByName ("PLUGIN"))
            slot.description.loadFromXml (*description);

        // A missing or nameless description still gives a name to show: a path ending in
        // "Foo.vst3" gives "Foo". The path is not checked, as it may not be a valid one on this
        // system.
        if (slot.description.name.isEmpty())
            slot.description.name = juce::File::createFileWithoutCheckingPath (slot.path).getFileNameWithoutExtension();

        const int index = archive.indexOf (names.stateEntry);

        // A missing state entry is no error and leaves the state empty; one that is there but
        // cannot be read, or exceeds the limit, fails the whole setup.
        if (index >= 0 && archive.readEntry (index, slot.state, HostedSetup::maxStateBytes).failed())
            return juce::Result::fail ("Cannot read the state of the hosted " + juce::String (names.tag));

        return juce::Result::ok();
    }
}

HostedSetup HostedSetup::capture (const SamplerHost& host)
{
    HostedSetup setup;
    setup.present = true;
    setup.instrument = host.instrumentSlot.getKept();
    setup.effect = host.effectSlot.getKept();
    return setup;
}

// The present flag is not looked at: with both slots empty the XML entry is still written, and it
// reads back as a present setup without plug-ins.
void HostedSetup::writeTo (ArchiveWriter& archive) const
{
    juce::XmlElement root ("hosted");
    writeSlot (root, archive, instrument, instrumentNames);
    writeSlot (root, archive, effect, effectNames);

    const auto text = root.toString (juce::XmlElement::TextFormat().singleLine());
    archive.addEntry (setupEntry, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), 6, juce::Time());
}

HostedSetup HostedSetup::readFrom (ZipArchiveReader& archive, juce::String& error)
{
    HostedSetup setup;
    error = {};
    const int index = archive.indexOf (setupEntry);

    // An archive without the entry is no error: the setup comes back with present unset and the
    // error text empty, which sets it apart from a damaged one.
    if (index < 0)
        return setup;

    juce::MemoryBlock bytes;

    if (archive.readEntry (index, bytes, maxSetupBytes).failed())
    {
        error = "Cannot read the hosted plugins";
        return setup;
    }

    const auto text = bytes.toString();

    // The text comes from a host's project: looked over before it is parsed.
    XmlTextGuard::Limits limits;
    limits.maxDepth = 8;
    limits.maxElements = 64;

    if (XmlTextGuard (text, limits).getResult().failed())
    {
        error = "Cannot read the hosted plugins";
        return setup;
    }

    const auto root = juce::parseXML (text);

    if (root == nullptr || ! root->hasTagName ("hosted"))
    {
        error = "Cannot read the hosted plugins";
        return setup;
    }

    for (const auto& [slot, names] : { std::pair<Slot*, const SlotNames*> { &setup.instrument, &instrumentNames },
                                       std::pair<Slot*, const SlotNames*> { &setup.effect, &effectNames } })
    {
        const auto result = readSlot (*root, archive, *slot, *names);

        if (result.failed())
        {
            error = result.getErrorMessage();
            // An empty setup is returned, so that an instrument already read is not handed over
            // without its effect.
            return {};
        }
    }

    // Set only once both slots are read, so no failure above returns a setup marked as present.
    setup.present = true;
    return setup;
}
