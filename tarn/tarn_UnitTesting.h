#pragma once

namespace tarn
{

/** Body of the module's self-check case ("Tarn Functions and Classes testing",
    tag "[GlobalFunctions]"). Uses Catch assertions, so it must run inside a
    Catch session; the first failing check ends the case.
*/
void testTarnGlobalFunctions();

} // namespace tarn
