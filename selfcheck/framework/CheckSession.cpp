/*
 * Runs self-check cases and turns each check's outcome into counts, report text and, on failure,
 * an exception that unwinds the case. run() publishes its session in a thread-local pointer,
 * through which the free reporting functions reach it from inside a case body. They record a
 * failure before throwing, so runCase() can drop CheckFailed without losing anything. With no
 * session published, only the throw remains.
 */
#include "selfcheck/framework/CheckSession.h"

#include <cstring>

namespace selfcheck
{

namespace
{
    // The session that counts the checks made on this thread.
    thread_local CheckSession* sessionOfThisThread = nullptr;

    const std::string reportRule (79, '-');
    const std::string reportDots (79, '.');
    const std::string reportDoubleRule (79, '=');

    // Adds the "s" for every count but 1: "0 assertions", "1 assertion", "2 assertions".
    std::string plural (int n, const char* word)
    {
        return std::to_string (n) + " " + word + (n == 1 ? "" : "s");
    }
}

//==============================================================================
std::string fileNameOf (const char* path)
{
    if (path == nullptr)
        return {};

    const char* slash = std::strrchr (path, '/');
    return slash != nullptr ? slash + 1 : path;
}

std::string describeCheck (const AssertionInfo& info)
{
    return std::string (info.macroName) + "( " + info.expression + " )";
}

void reportAssertion (const AssertionInfo& info, const ExpressionResult& result, bool negated)
{
    // A negated check passes when its expression did not hold: holds false with negated true
    // differ, so REQUIRE_FALSE succeeds.
    if (result.holds != negated)
    {
        if (sessionOfThisThread != nullptr)
            sessionOfThisThread->recordPass();

        return;
    }

    const std::string expansion = (negated ? "!" : "") + result.expansion;
    // Compares the text without the "!", so a check of the literal true, which expands to "true"
    // again, prints no expansion.
    const bool showExpansion = ! result.expansion.empty() && result.expansion != info.expression;

    std::string body = "  " + describeCheck (info) + "\n";
    std::string logText = describeCheck (info);

    if (showExpansion)
    {
        body += "with expansion:\n  " + expansion + "\n";
        logText += " with expansion: " + expansion;
    }

    if (sessionOfThisThread != nullptr)
        sessionOfThisThread->recordFailure (info, body, logText);

    throw CheckFailed (fileNameOf (info.file) + ":" + std::to_string (info.line) + ": " + logText);
}

// Takes no negated flag: an expression that threw has no truth value, so it fails REQUIRE_FALSE as
// well as REQUIRE.
void reportUnexpectedException (const AssertionInfo& info, const std::string& message)
{
    const std::string body = "  " + describeCheck (info) + "\n"
                             "due to unexpected exception with message:\n  " + message + "\n";
    const std::string logText = describeCheck (info) + " due to unexpected exception with message: " + message;

    if (sessionOfThisThread != nullptr)
        sessionOfThisThread->recordFailure (info, body, logText);

    throw CheckFailed (fileNameOf (info.file) + ":" + std::to_string (info.line) + ": " + logText);
}

//==============================================================================
CheckSession::CheckSession (std::ostream& r) : report (r) {}

CheckSession::~CheckSession() = default;

int CheckSession::run (const std::vector<CheckCase>& cases, const CaseListener& listener)
{
    // Kept so that a run started from inside another session's case hands the thread back to that
    // outer session afterwards.
    previousSession = sessionOfThisThread;
    sessionOfThisThread = this;

    for (const auto& checkCase : cases)
    {
        runCase (checkCase);

        if (listener)
            listener (current);
    }

    sessionOfThisThread = previousSession;
    writeTotals();
    report.flush();
    // The totals are not reset between calls, so a second run of the same session returns the
    // failures of both.
    return failedAssertions;
}

void CheckSession::runCase (const CheckCase& checkCase)
{
    current = {};
    current.checkCase = &checkCase;
    ++totalCases;

    try
    {
        checkCase.body();
    }
    catch (const CheckFailed&)
    {
        // Recorded by the check that threw.
    }
    catch (const std::exception& e)
    {
        // The exception came from outside any check, so the case's own position stands in. A case
        // that passed three checks and then threw counts four assertions, one of them failed.
        recordFailure ({ "", "", checkCase.file, checkCase.line }, "due to unexpected exception with message:\n  " + std::string (e.what()) + "\n",
                       std::string ("unexpected exception with message: ") + e.what());
    }
    catch (...)
    {
        recordFailure ({ "", "", checkCase.file, checkCase.line }, "due to unexpected exception with message:\n  unknown exception\n",
                       "unexpected exception with message: unknown exception");
    }

    // Tests the flag rather than adding up failures, so a case counts once however many it
    // recorded.
    if (! current.passed)
        ++failedCases;
}

void CheckSession::recordPass()
{
    ++totalAssertions;
    ++current.assertions;
}

void CheckSession::recordFailure (const AssertionInfo& info, const std::string& reportBody, const std::string& logText)
{
    ++totalAssertions;
    ++failedAssertions;
    ++current.assertions;
    ++current.failedAssertions;

    // Must precede clearing the passed flag, which marks the case's first failure; later ones then
    // add no second header.
    if (current.passed && current.checkCase != nullptr)
        writeCaseHeader (*current.checkCase);

    current.passed = false;

    const std::string where = fileNameOf (info.file) + ":" + std::to_string (info.line);

    // Keeps the first failure for the listener, while the report receives each one.
    if (current.failure.empty())
        current.failure = where + ": " + logText;

    report << where << ": FAILED:\n" << reportBody << "\n";
}

void CheckSession::writeCaseHeader (const CheckCase& checkCase)
{
    report << "\n" << reportRule << "\n"
           << checkCase.name << "\n"
           << reportRule << "\n"
           << fileNameOf (checkCase.file) << ":" << checkCase.line << "\n"
           << reportDots << "\n\n";
}

void CheckSession::writeTotals()
{
    report << reportDoubleRule << "\n";

    // A run without cases also ends here, with "0 assertions in 0 test cases".
    if (failedAssertions == 0 && failedCases == 0)
    {
        report << "All tests passed (" << plural (totalAssertions, "assertion")
               << " in " << plural (totalCases, "test case") << ")\n\n";
        return;
    }

    report << "test cases: " << totalCases << " | " << (totalCases - failedCases) << " passed | " << failedCases << " failed\n"
           << "assertions: " << totalAssertions << " | " << (totalAssertions - failedAssertions) << " passed | "
           << failedAssertions << " failed\n\n";
}

} // namespace selfcheck
