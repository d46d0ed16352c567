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

    /** The slot as it is, on the message thread: only that thread replaces a
        slot's plug-in, and plug-in formats want their state calls there. */
    HostedSetup::Slot captureSlot (SamplerHost::HostedPluginSlot& slot)
    {
        HostedSetup::Slot saved;

        if (slot.instance == nullptr)
            return saved;

        saved.hasPlugin = true;
        saved.description = slot.instance->getPluginDescription();
        saved.path = saved.description.fileOrIdentifier;
        slot.instance->getStateInformation (saved.state);
        return saved;
    }

    bool runsOnMessageThread()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm != nullptr && mm->isThisTheMessageThread();
    }

    void writeSlot (juce::XmlElement& root, ArchiveWriter& archive, const HostedSetup::Slot& slot, const SlotNames& names)
    {
        auto* element = root.createNewChildElement (names.tag);

        if (! slot.hasPlugin)
            return;

        element->setAttribute ("path", slot.path);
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

        if (slot.description.name.isEmpty())
            slot.description.name = juce::File::createFileWithoutCheckingPath (slot.path).getFileNameWithoutExtension();

        const int index = archive.indexOf (names.stateEntry);

        if (index >= 0 && archive.readEntry (index, slot.state, HostedSetup::maxStateBytes).failed())
            return juce::Result::fail ("Cannot read the state of the hosted " + juce::String (names.tag));

        return juce::Result::ok();
    }
}

HostedSetup HostedSetup::capture (SamplerHost& host)
{
    HostedSetup setup;
    setup.present = true;

    if (runsOnMessageThread())
    {
        setup.instrument = captureSlot (host.instrumentSlot);
        setup.effect = captureSlot (host.effectSlot);
        return setup;
    }

    // Empty slots need nothing of the message thread (a host may save from any
    // thread, also while nothing runs the message loop).
    if (host.instrumentSlot.outputChannels.load() == 0 && host.effectSlot.outputChannels.load() == 0)
        return setup;

    // A hosted plug-in's state is asked for on the message thread, which waits
    // for nothing the host's threads hold; holding a slot's lock meanwhile would
    // stop the message thread that a plug-in's state call waits for.
    struct Job
    {
        SamplerHost& host;
        HostedSetup& setup;
    } job { host, setup };

    juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void* data) -> void*
    {
        auto& j = *static_cast<Job*> (data);
        j.setup.instrument = captureSlot (j.host.instrumentSlot);
        j.setup.effect = captureSlot (j.host.effectSlot);
        return nullptr;
    }, &job);

    return setup;
}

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
            return {};
        }
    }

    setup.present = true;
    return setup;
}
