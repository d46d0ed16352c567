#pragma once

// Host states of the processor that host a plug-in, made in the test's own
// process, for the built plug-ins in the test host.

#include <catch2/catch.hpp>

#include "bench/HostStateFormat.h"
#include "processor/Zorna.h"
#include "support/HostedPluginFixtures.h"

namespace hostedstates
{
    /** The processor's own state with the instrument in its slot (checked and
        loaded here, at 44100 Hz and 512 samples). */
    inline juce::MemoryBlock hostingInstrument (const juce::File& instrument)
    {
        Zorna processor;
        processor.setRateAndBufferSizeDetails (44100.0, 512);
        processor.prepareToPlay (44100.0, 512);
        auto& host = processor.getSamplerHost();
        host.setScanTimeLimit (hostedfixtures::workingPluginScanLimitMs);

        juce::String error;
        host.loadHostedPlugin (host.instrumentSlot, error, instrument);
        REQUIRE (error == "");

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        REQUIRE (state.getSize() > 0);
        return state;
    }

    /** The state as a host's project keeps it, for the test host's --load-state. */
    inline juce::MemoryBlock asProjectKeepsIt (const juce::MemoryBlock& state, hostedfixtures::Format format)
    {
        return format == hostedfixtures::Format::vst2 ? hoststate::wrapForVst2 (state, 0x5a524e31, 0x10800, Zorna::numPrograms)
                                                      : hoststate::wrapForVst3 (state);
    }
}
