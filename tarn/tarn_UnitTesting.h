#pragma once

namespace tarn
{

/** Body of the module's self-check case ("Tarn Functions and Classes testing",
    tag "[GlobalFunctions]"). The first failing check ends the case by throwing
    selfcheck::CheckFailed; inside a self-check session the failure is also
    counted and reported.
*/
void testTarnGlobalFunctions();

/** The line of tarn_UnitTesting.cpp where the case starts, as the report gives it. */
constexpr int testTarnGlobalFunctionsLine = 18;

} // namespace tarn
