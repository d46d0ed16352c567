#pragma once

/*  One run of self-check cases: runs them in the order given, writes a console
    report of every failure and the totals, and tells a listener how each case
    ended. A failing check ends its case; the run goes on with the next one.

    A session belongs to the thread that runs it: the checks of a case report to
    the session running on their own thread.
*/

#include "selfcheck/framework/CheckAssertions.h"
#include "selfcheck/framework/CheckCase.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace selfcheck
{

class CheckSession
{
public:
    /** How one case ended. */
    struct CaseResult
    {
        const CheckCase* checkCase = nullptr;     // one of the cases run, valid as long as they are
        bool passed = true;
        int assertions = 0;
        int failedAssertions = 0;

        /** For a failed case: where and what, "ZornaUnitTesting.cpp:78: REQUIRE( a == b ) with expansion: 2 == 0". */
        std::string failure;
    };

    using CaseListener = std::function<void (const CaseResult&)>;

    /** The console report goes to report. */
    explicit CheckSession (std::ostream& report);
    ~CheckSession();

    /** Runs the cases, calling listener after each. Returns the number of failed
        checks (a case that threw counts one). */
    int run (const std::vector<CheckCase>& cases, const CaseListener& listener = {});

    int getNumAssertions() const noexcept        { return totalAssertions; }
    int getNumFailedAssertions() const noexcept  { return failedAssertions; }
    int getNumCases() const noexcept             { return totalCases; }
    int getNumFailedCases() const noexcept       { return failedCases; }

private:
    friend void reportAssertion (const AssertionInfo&, const ExpressionResult&, bool);
    friend void reportUnexpectedException (const AssertionInfo&, const std::string&);

    void recordPass();
    void recordFailure (const AssertionInfo& info, const std::string& reportBody, const std::string& logText);
    void runCase (const CheckCase& checkCase);
    void writeCaseHeader (const CheckCase& checkCase);
    void writeTotals();

    std::ostream& report;
    CaseResult current;
    CheckSession* previousSession = nullptr;
    int totalAssertions = 0, failedAssertions = 0;
    int totalCases = 0, failedCases = 0;
};

} // namespace selfcheck
