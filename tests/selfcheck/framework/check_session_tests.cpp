// The self-check framework: how cases end, what is counted and how the report
// and the per-case results read.

#include "selfcheck/framework/CheckSession.h"
#include "selfcheck/SelfCheckRegistry.h"

#include <catch2/catch.hpp>
#include <sstream>
#include <stdexcept>

namespace
{
    // Counts how often failingCase gets past its failing check. It stays 0 as long as a failure
    // leaves the function at once.
    int checksAfterFailure = 0;

    void passingCase()
    {
        SELFCHECK_REQUIRE (1 + 1 == 2);
        SELFCHECK_REQUIRE_FALSE (2 < 1);
    }

    // Ends at its second check, so the session counts two assertions for it, one passed and one
    // failed.
    void failingCase()
    {
        const int channels = 2;
        SELFCHECK_REQUIRE (channels == 2);
        SELFCHECK_REQUIRE (channels == 0);
        ++checksAfterFailure;
        SELFCHECK_REQUIRE (channels == 2);
    }

    void failingFalseCase()
    {
        const bool working = true;
        SELFCHECK_REQUIRE_FALSE (working);
    }

    // Throws outside a check, so there is no expression to report. The session still counts one
    // assertion and gives the place the case was registered with, Cases.cpp:40.
    void throwingCase()
    {
        throw std::runtime_error ("out of samples");
    }

    int throwingValue()
    {
        throw std::runtime_error ("bad index");
    }

    // Here the exception comes from inside a checked expression, so the failure names the line of
    // the check and quotes the expression together with the message.
    void throwingExpressionCase()
    {
        SELFCHECK_REQUIRE (throwingValue() == 1);
    }

    // The folders in the paths are there to be dropped, as the report shows Cases.cpp:20 for the
    // second case. Each case has its own line number, which tells their places apart.
    std::vector<selfcheck::CheckCase> mixedCases()
    {
        return {
            { "passes",             "[t]", "/some/folder/Cases.cpp", 10, passingCase },
            { "fails",              "[t]", "/some/folder/Cases.cpp", 20, failingCase },
            { "fails false",        "[t]", "/some/folder/Cases.cpp", 30, failingFalseCase },
            { "throws",             "[t]", "/some/folder/Cases.cpp", 40, throwingCase },
            { "expression throws",  "[t]", "/some/folder/Cases.cpp", 50, throwingExpressionCase },
        };
    }
}

TEST_CASE ("A self-check session runs every case, and a failing check ends only its own case", "[selfcheck]")
{
    std::ostringstream report;
    selfcheck::CheckSession session (report);
    std::vector<selfcheck::CheckSession::CaseResult> results;
    // A global shared with the other test that runs failingCase, so it is reset before the session
    // starts.
    checksAfterFailure = 0;

    const auto cases = mixedCases();
    // The callback receives the result of every case, passed or not, and the return value is the
    // number of failed cases, not of failed assertions.
    const int failures = session.run (cases, [&] (const auto& r) { results.push_back (r); });

    CHECK (failures == 4);
    CHECK (checksAfterFailure == 0);
    CHECK (session.getNumCases() == 5);
    CHECK (session.getNumFailedCases() == 4);
    // In the order of the cases: two passing checks, one passing and one failing check, then one
    // failure each for the last three.
    CHECK (session.getNumAssertions() == 2 + 2 + 1 + 1 + 1);

    REQUIRE (results.size() == 5);

    struct Expected { const char* name; bool passed; int assertions; const char* failure; };
    const Expected expected[] = {
        { "passes",            true,  2, "" },
        { "fails",             false, 2, "check_session_tests.cpp:" },
        { "fails false",       false, 1, "check_session_tests.cpp:" },
        { "throws",            false, 1, "Cases.cpp:40: unexpected exception with message: out of samples" },
        { "expression throws", false, 1, "check_session_tests.cpp:" },
    };

    // The size was required to be 5 above, which keeps the index inside both lists.
    for (size_t i = 0; i < results.size(); ++i)
    {
        INFO (expected[i].name);
        CHECK (std::string (results[i].checkCase->name) == expected[i].name);
        CHECK (results[i].passed == expected[i].passed);
        CHECK (results[i].assertions == expected[i].assertions);
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // prefix test. The prefixes for this file stop at the colon, so moving code around in it
        // does not break them.
        CHECK (results[i].failure.rfind (expected[i].failure, 0) == 0);
    }

    CHECK (results[1].failure.find ("REQUIRE( channels == 0 ) with expansion: 2 == 0") != std::string::npos);
    CHECK (results[2].failure.find ("REQUIRE_FALSE( working ) with expansion: !true") != std::string::npos);
    CHECK (results[4].failure.find ("REQUIRE( throwingValue() == 1 ) due to unexpected exception with message: bad index") != std::string::npos);

    const auto text = report.str();
    // A failed case is headed by its name, a rule of 79 dashes and its registered place.
    CHECK (text.find ("fails\n" + std::string (79, '-') + "\nCases.cpp:20\n") != std::string::npos);
    CHECK (text.find ("FAILED:\n  REQUIRE( channels == 0 )\nwith expansion:\n  2 == 0\n") != std::string::npos);
    CHECK (text.find ("passes\n") == std::string::npos);   // passing cases get no section
    // Of the seven assertions three pass, two in the first case and one in the second; each of the
    // four failed cases adds one failed assertion.
    CHECK (text.find ("test cases: 5 | 1 passed | 4 failed\nassertions: 7 | 3 passed | 4 failed\n") != std::string::npos);
}

TEST_CASE ("A self-check session of passing cases reports the totals only", "[selfcheck]")
{
    std::ostringstream report;
    selfcheck::CheckSession session (report);
    // The same function under two names: two checks in each case give the 4 assertions of the
    // report.
    const std::vector<selfcheck::CheckCase> cases {
        { "one", "[t]", "Cases.cpp", 1, passingCase },
        { "two", "[t]", "Cases.cpp", 2, passingCase },
    };

    CHECK (session.run (cases) == 0);
    CHECK (report.str() == std::string (79, '=') + "\nAll tests passed (4 assertions in 2 test cases)\n\n");
}

TEST_CASE ("A check outside a session throws the failure with its place and values", "[selfcheck]")
{
    // No session exists at this point, so the check macros have to work without one.
    CHECK_NOTHROW (passingCase());

    try
    {
        failingCase();
        // Reached only if nothing was thrown. Catch's own exception from FAIL is not a
        // CheckFailed, so the handler below does not swallow it.
        FAIL ("the failing check did not end the case");
    }
    catch (const selfcheck::CheckFailed& failure)
    {
        // The same failure that the report spreads over several lines is a single line here,
        // starting with its place.
        CHECK_THAT (failure.what(), Catch::Matchers::StartsWith ("check_session_tests.cpp:")
                                        && Catch::Matchers::EndsWith ("REQUIRE( channels == 0 ) with expansion: 2 == 0"));
    }
}

TEST_CASE ("The instrument's self-check cases are registered in their order and pass", "[selfcheck]")
{
    struct Registered { const char* name; const char* tags; const char* file; };
    const Registered expected[] = {
        { "Tarn Functions and Classes testing", "[GlobalFunctions]", "tarn_UnitTesting.cpp" },
        { "STORAGE Classes: Macro",             "[Zorna]",           "ZornaUnitTesting.cpp" },
        { "STORAGE Classes: Zone",              "[Zorna]",           "ZornaUnitTesting.cpp" },
        { "STORAGE Classes: Programs",          "[Zorna]",           "ZornaUnitTesting.cpp" },
        { "DSP Classes: Voice",                 "[Zorna]",           "ZornaUnitTesting.cpp" },
        { "DSP Classes: Envelope",              "[Zorna]",           "ZornaUnitTesting.cpp" },
    };

    const auto& cases = getSelfCheckCases();
    // Has to hold before the loop, which uses one index for both lists.
    REQUIRE (cases.size() == std::size (expected));

    for (size_t i = 0; i < cases.size(); ++i)
    {
        INFO (expected[i].name);
        CHECK (std::string (cases[i].name) == expected[i].name);
        CHECK (std::string (cases[i].tags) == expected[i].tags);
        // Only the file name is compared, so the result does not depend on the folder the sources
        // were built in.
        CHECK (selfcheck::fileNameOf (cases[i].file) == expected[i].file);
        CHECK (cases[i].line > 0);
    }

    std::ostringstream report;
    selfcheck::CheckSession session (report);
    CHECK (session.run (cases) == 0);
    CHECK (report.str().find ("All tests passed") != std::string::npos);
    // The number of assertions in front of this text is left open, so checks can be added to a
    // case without touching this test; adding a case does change it.
    CHECK (report.str().find ("in 6 test cases") != std::string::npos);
}
