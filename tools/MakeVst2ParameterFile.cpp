// Writes the parameter description VST2 hosts read beside the plug-in
// (Vst2ParameterFile.h). Run by the build after linking the VST2 plug-in:
//     zorna_vst2_parameter_file <path of Zorna64.vstxml>
#include "processor/Vst2ParameterFile.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: zorna_vst2_parameter_file <file.vstxml>\n";
        return 2;
    }

    const juce::File target (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! createVst2ParameterDescription()->writeTo (target))
    {
        std::cerr << "cannot write " << target.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}
