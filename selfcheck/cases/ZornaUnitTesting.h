#pragma once

#include "selfcheck/framework/CheckCase.h"

#include <vector>

/** The self-check cases of the storage records (Macro, Zone, Program) and of two
    DSP classes (SamplerVoice, Envelope), in the order they run. Each case builds
    its own records and touches no processor.
*/
std::vector<selfcheck::CheckCase> getZornaUnitTestingCases();
