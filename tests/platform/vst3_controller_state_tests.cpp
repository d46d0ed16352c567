// Carla restores a VST3 plug-in by giving its state to the component's setState
// and then the same stream to the controller's setState, and never calls
// setComponentState. The framework's controller learnt nothing of the restore (a
// restore reports no edits), so the host went on showing the controller's old
// values while the sound had the restored ones.

#include "support/TestHost.h"

#include <catch2/catch.hpp>

TEST_CASE ("After a restore in Carla's order (component's setState, then the controller's, no setComponentState) the VST3 controller shows the restored values, reporting no edit",
           "[plugin][vst3][state]")
{
    for (const auto* name : { "Mst Vol", "Mst Pan" })
    {
        const auto result = TestHost::run ({ TestHost::getVst3File().getFullPathName(), "--restore-as-carla", name });
        INFO (result.describe());
        REQUIRE (result.succeeded());

        const auto restore = result.linesStartingWith ("restore: ");
        REQUIRE (restore.size() == 1);
        INFO (restore[0]);

        const auto saved = TestHost::getField (restore[0], "saved").getDoubleValue();
        REQUIRE (std::abs (saved - TestHost::getField (restore[0], "default").getDoubleValue()) > 0.1);
        CHECK (std::abs (TestHost::getField (restore[0], "controller").getDoubleValue() - saved) < 1.0e-4);
        CHECK (TestHost::getField (restore[0], "edits") == "0");

        // In the SDK's order nothing more is asked of the host than setComponentState asks.
        const auto standard = result.linesStartingWith ("restore-with-component-state: ");
        REQUIRE (standard.size() == 1);
        INFO (standard[0]);
        CHECK (std::abs (TestHost::getField (standard[0], "controller").getDoubleValue() - saved) < 1.0e-4);
        CHECK (TestHost::getField (standard[0], "edits") == "0");
        CHECK (TestHost::getField (standard[0], "restarts") == "1");
    }
}
