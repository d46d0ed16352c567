#pragma once

/*  The assertions of the self-check cases. A failing check ends its case: it is
    recorded with the check session running on this thread and then thrown as
    CheckFailed, which the session catches. Outside a session (a case body run
    directly, for instance by the test suite) the failure is only thrown; its
    message says which check failed.
*/

#include "selfcheck/framework/CheckExpression.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace selfcheck
{

/** Where a check stands and how it reads: "REQUIRE", its expression text, file and line. */
struct AssertionInfo
{
    const char* macroName;
    const char* expression;
    const char* file;
    int line;
};

/** Ends the case whose check failed. */
class CheckFailed : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/** "file.cpp" for "/some/folder/file.cpp": reports name sources without their folders. */
std::string fileNameOf (const char* path);

/** "REQUIRE( a == b )" */
std::string describeCheck (const AssertionInfo& info);

/** Counts the check with this thread's session; throws CheckFailed when it did not hold. */
void reportAssertion (const AssertionInfo& info, const ExpressionResult& result, bool negated);

/** Counts the check as failed because its expression threw; always throws CheckFailed. */
[[noreturn]] void reportUnexpectedException (const AssertionInfo& info, const std::string& message);

template <typename Evaluate>
void evaluateCheck (const AssertionInfo& info, bool negated, Evaluate&& evaluate)
{
    ExpressionResult result;

    try
    {
        result = std::forward<Evaluate> (evaluate)();
    }
    catch (const CheckFailed&)
    {
        throw;
    }
    catch (const std::exception& e)
    {
        reportUnexpectedException (info, e.what());
    }
    catch (...)
    {
        reportUnexpectedException (info, "unknown exception");
    }

    reportAssertion (info, result, negated);
}

} // namespace selfcheck

#define SELFCHECK_EVALUATE_CHECK_(macroName, negated, ...) \
    ::selfcheck::evaluateCheck ({ macroName, #__VA_ARGS__, __FILE__, __LINE__ }, negated, \
                                [&] { return ::selfcheck::toExpressionResult (::selfcheck::Decomposer() <= __VA_ARGS__); })

/** The check holds, or the case ends here. */
#define SELFCHECK_REQUIRE(...)        SELFCHECK_EVALUATE_CHECK_ ("REQUIRE", false, __VA_ARGS__)

/** The check does not hold, or the case ends here. */
#define SELFCHECK_REQUIRE_FALSE(...)  SELFCHECK_EVALUATE_CHECK_ ("REQUIRE_FALSE", true, __VA_ARGS__)
