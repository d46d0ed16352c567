// The VST2 interface our shim headers give JUCE's hosting code: a plug-in built
// with JUCE, loaded by hand, writes its pin properties into the host's record,
// and nothing past the record.

#include <catch2/catch.hpp>

#include "support/HostedPluginFixtures.h"

#include <juce_core/juce_core.h>
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <array>
#include <cstring>

namespace vst2interface
{
    constexpr unsigned char untouched = 0xAB;

    VstIntPtr hostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float)
    {
        return opcode == (int) audioMasterVersion ? 2400 : 0;
    }

    using EntryPoint = AEffect* (*) (audioMasterCallback);
}

TEST_CASE ("A VST2 plug-in's pin properties fit the host's record, short label and all", "[host]")
{
    using namespace vst2interface;

    // Layout of the interface: shortLabel at 72, then 48 reserved bytes.
    CHECK (offsetof (VstPinProperties, shortLabel) == 72);
    CHECK (sizeof (VstPinProperties) == 128);

    // The stereo fixture's output pins are "Output L" and "Output R": eight
    // characters and the terminator in the short label.
    juce::DynamicLibrary library;
    REQUIRE (library.open (hostedfixtures::plugin ("ZornaTestSine", hostedfixtures::Format::vst2).getFullPathName()));
    const auto entry = (EntryPoint) library.getFunction ("VSTPluginMain");
    REQUIRE (entry != nullptr);
    AEffect* effect = entry (hostCallback);
    REQUIRE (effect != nullptr);
    effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0.0f);

    for (int pin = 0; pin < 2; ++pin)
    {
        INFO ("output " << pin);
        std::array<unsigned char, sizeof (VstPinProperties) + 64> bytes;
        bytes.fill (untouched);
        auto* properties = reinterpret_cast<VstPinProperties*> (bytes.data());

        CHECK (effect->dispatcher (effect, effGetOutputProperties, pin, 0, properties, 0.0f) == 1);
        CHECK (juce::String (properties->label) == (pin == 0 ? "Output L" : "Output R"));
        CHECK (std::memchr (properties->shortLabel, 0, sizeof (properties->shortLabel) + 1) != nullptr);

        for (size_t i = sizeof (VstPinProperties); i < bytes.size(); ++i)
            CHECK ((int) bytes[i] == (int) untouched);
    }

    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
}
