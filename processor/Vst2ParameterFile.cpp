/*
 * Builds an XML tree in memory from the host parameter table, one Param element per index in
 * ascending order, and passes ownership to the caller.
 */
#include "processor/Vst2ParameterFile.h"
#include "engine/parameters/HostParameterInfo.h"
#include "engine/parameters/ParameterTexts.h"
#include "files/XmlValues.h"

std::unique_ptr<juce::XmlElement> createVst2ParameterDescription()
{
    auto root = std::make_unique<juce::XmlElement> ("VSTPluginProperties");
    // The root owns this child, so the raw pointer stays valid while the root lives.
    auto* structure = root->createNewChildElement ("VSTParametersStructure");

    for (int i = 0; i < HostParameters::numParameters; ++i)
    {
        const auto& info = HostParameters::get (i);
        auto* param = structure->createNewChildElement ("Param");
        param->setAttribute ("id", i);
        param->setAttribute ("defaultValue", xmlvalue::formatReal (HostParameters::defaultValue (i)));

        // Compares the list's address, not its texts: a toggle with another list falls through to
        // numberOfStates, and other kinds get neither attribute.
        if (info.kind == HostParameterKind::toggle && info.names == &ParameterNameLists::switches)
            param->setAttribute ("type", "switch");
        else if (info.kind == HostParameterKind::toggle || info.kind == HostParameterKind::list)
            param->setAttribute ("numberOfStates", info.numSteps);
    }

    return root;
}
