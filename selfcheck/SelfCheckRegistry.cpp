/*
 * Builds the self-check suite's case list on the first call, tarn case first, then the cases of
 * the storage and DSP classes, and returns that same static vector afterwards.
 */
#include "selfcheck/SelfCheckRegistry.h"
#include "selfcheck/cases/ZornaUnitTesting.h"
#include "tarn/tarn_UnitTesting.h"

const std::vector<selfcheck::CheckCase>& getSelfCheckCases()
{
    static const std::vector<selfcheck::CheckCase> cases = []
    {
        std::vector<selfcheck::CheckCase> all {
            { "Tarn Functions and Classes testing", "[GlobalFunctions]", "tarn_UnitTesting.cpp",
              tarn::testTarnGlobalFunctionsLine, tarn::testTarnGlobalFunctions }
        };

        for (const auto& c : getZornaUnitTestingCases())
            all.push_back (c);

        return all;
    }();

    return cases;
}
