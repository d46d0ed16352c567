#pragma once

#include "selfcheck/framework/CheckCase.h"

#include <vector>

/** Every self-check case of the instrument, in the order the suite runs them:
    the tarn module's case first, then the storage and DSP cases. */
const std::vector<selfcheck::CheckCase>& getSelfCheckCases();
