#pragma once

/*  The short check names of the self-check case files. Only those files include
    this header; a file that also sees the test suite's check framework must use
    the SELFCHECK_ names instead.
*/

#include "selfcheck/framework/CheckAssertions.h"

#if defined (REQUIRE) || defined (REQUIRE_FALSE)
 #error "another check framework's REQUIRE is in scope: use SELFCHECK_REQUIRE"
#endif

#define REQUIRE(...)        SELFCHECK_REQUIRE (__VA_ARGS__)
#define REQUIRE_FALSE(...)  SELFCHECK_REQUIRE_FALSE (__VA_ARGS__)
