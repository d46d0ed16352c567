#pragma once

// Where the hosting tests find the plug-ins they load: the small plug-ins built
// in tests/support/fixtureplugins, and Debian's plug-ins where installed.

#include "host/HostedSetup.h"

#include <juce_core/juce_core.h>

namespace hostedfixtures
{
    enum class Format { vst2, vst3 };

    /** The scanner's time limit for plug-ins that load: it only catches one that never
        does, so it leaves a busy or sanitized machine all the time it needs. */
    constexpr int workingPluginScanLimitMs = 180000;

    /** A fixture plug-in built with JUCE: "ZornaTestSine", "ZornaTestGainDelay"
        (both formats), "ZornaTestSineMono", "ZornaTestSineTen", "ZornaTestSineMany" (1500
        programs), "ZornaTestSineSampling", "ZornaTestMidiFx",
        "ZornaTestNoOutputs", "ZornaTestWiden" (VST2). */
    inline juce::File plugin (const juce::String& name, Format format)
    {
        const auto artefacts = juce::File (ZORNA_TEST_FIXTURE_ARTEFACTS)
                                   .getChildFile (name + "_artefacts").getChildFile (ZORNA_TEST_FIXTURE_CONFIG);
        return format == Format::vst3 ? artefacts.getChildFile ("VST3").getChildFile (name + ".vst3")
                                      : artefacts.getChildFile ("VST").getChildFile (name + ".so");
    }

    /** "ZornaTestCrash" or "ZornaTestHang": plug-ins whose entry point crashes or never returns. */
    inline juce::File badPlugin (const juce::String& name, Format format)
    {
        const juce::File dir (ZORNA_TEST_FIXTURE_BAD_DIR);
        return format == Format::vst3 ? dir.getChildFile ("VST3").getChildFile (name + ".vst3")
                                      : dir.getChildFile ("VST").getChildFile (name + ".so");
    }

    /** "ZornaTestProbe": a VST2 instrument written against the interface as plug-ins
        lay it out (fixtureplugins/Vst2Layout.h), which reports what its host gave it. */
    inline juce::File probePlugin()
    {
        return juce::File (ZORNA_TEST_FIXTURE_BAD_DIR).getChildFile ("VST").getChildFile ("ZornaTestProbe.so");
    }

    /** A VST2 plug-in of a Debian package (dpf-plugins-vst, dragonfly-reverb-vst);
        a file that does not exist when the package is not installed. */
    inline juce::File debianPlugin (const juce::String& fileName)
    {
        for (const auto* dir : { "/usr/lib/vst", "/usr/lib/lxvst" })
            if (const auto file = juce::File (dir).getChildFile (fileName); file.existsAsFile())
                return file;

        return juce::File ("/usr/lib/vst").getChildFile (fileName);
    }

    /** A host state's setup that hosts the plug-in file as the instrument. */
    inline HostedSetup instrumentSetup (const juce::File& instrument)
    {
        HostedSetup setup;
        setup.present = true;
        setup.instrument.hasPlugin = true;
        setup.instrument.path = instrument.getFullPathName();
        setup.instrument.description.name = instrument.getFileNameWithoutExtension();
        setup.instrument.description.fileOrIdentifier = instrument.getFullPathName();
        return setup;
    }

    /** A host state's setup naming an instrument and an effect that are not there. */
    inline HostedSetup missingSetup()
    {
        HostedSetup setup;
        setup.present = true;
        setup.instrument.hasPlugin = true;
        setup.instrument.path = "/nonexistent/ZornaGoneInstrument.so";
        setup.instrument.description.name = "Gone Instrument";
        setup.instrument.state.append ("ZFX1", 4);
        setup.effect.hasPlugin = true;
        setup.effect.path = "/nonexistent/ZornaGoneEffect.vst3";
        setup.effect.description.name = "Gone Effect";
        return setup;
    }
}
