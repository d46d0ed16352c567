/*
    Self-check case of the tarn module's numeric helpers.

    The check suite registers testTarnGlobalFunctions as a case whose origin
    is line 18 of this file, and a failing check is reported with its own
    line, so the checks below keep their places: add new ones at the end.
*/

#include "tarn_UnitTesting.h"
#include "TarnMath.h"

#include "selfcheck/framework/CheckMacros.h"

namespace tarn
{

// clang-format off
void testTarnGlobalFunctions()
{
    REQUIRE(linToDb(1.0) == 0.0);
    REQUIRE(linToDb(0.0) == -200.0);

    REQUIRE(dBToLin(0.0) == 1.0);
    REQUIRE(dBToLin(-200.0) == 0.0);

    REQUIRE(dBToLin(-200.0) == 0.0);

    const float arrayF[4] = { 0.5f, -1.0f, 2.0f, 3.0f };
    REQUIRE(arrayMaxIndex(arrayF, 4) == 3);

    const double arrayD[4] = { 1.0, -4.0, 0.0, 2.5 };
    REQUIRE(arrayMinIndex(arrayD, 4) == 1);

    REQUIRE(isEven(2) == true);
    REQUIRE(isEven(3) == false);
    REQUIRE(isOdd(2) == false);
    REQUIRE(isOdd(3) == true);

    REQUIRE(isPowerOfTwo(0) == false);
    REQUIRE(isPowerOfTwo(1) == true);
    REQUIRE(isPowerOfTwo(2) == true);
    REQUIRE(isPowerOfTwo(4) == true);
    REQUIRE(isPowerOfTwo(5) == false);

    REQUIRE(linToLin(0.0, 0.0, 1.0, -100.0, 100.0) == -100.0);
    REQUIRE(linToLin(1.0, 0.0, 1.0, -100.0, 100.0) == 100.0);
    REQUIRE(linToLin(0.5, 0.0, 1.0, -100.0, 100.0) == 0.0);
}
// clang-format on

} // namespace tarn
