// Built only into a program whose zone move forgets to reset its source: the
// built-in self-check must then fail the zone case, and only that one.

#include "processor/Zorna.h"
#include "support/LogCapture.h"

#include <catch2/catch.hpp>

TEST_CASE ("A broken zone move makes exactly the zone case of the self-check fail", "[selfcheck]")
{
    Zone source, destination;
    REQUIRE (source.allocate_samples (2, 16, true));
    destination.move_from (source);
    REQUIRE (source.num_channels == 2);   // this build's move is really broken

    Zorna processor;
    LogCapture capture;
    processor.runUnitTesting();

    const juce::String unitTesting ("Zorna> UnitTesting: ");
    const auto lines = capture.linesStartingWith (unitTesting);
    REQUIRE (lines.size() == 8);

    CHECK (lines[0] == unitTesting + "Started testing...");
    CHECK (lines[1] == unitTesting + "Case \"Tarn Functions and Classes testing\" passed...");
    CHECK (lines[2] == unitTesting + "Case \"STORAGE Classes: Macro\" passed...");
    CHECK_THAT (lines[3].toStdString(),
                Catch::Matchers::StartsWith ((unitTesting + "Case \"STORAGE Classes: Zone\" failed: ZornaUnitTesting.cpp:").toStdString())
                    && Catch::Matchers::EndsWith ("REQUIRE( zone1.num_channels == 0 ) with expansion: 2 == 0..."));
    CHECK (lines[4] == unitTesting + "Case \"STORAGE Classes: Programs\" passed...");
    CHECK (lines[5] == unitTesting + "Case \"DSP Classes: Voice\" passed...");
    CHECK (lines[6] == unitTesting + "Case \"DSP Classes: Envelope\" passed...");
    CHECK (lines[7] == unitTesting + "Finished testing with errors...");
}
