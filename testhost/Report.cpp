/*
 * Turns values into report text and writes whole lines, results to stdout and errors to stderr.
 */
#include "Report.h"

#include <cstdio>
#include <iomanip>
#include <locale>
#include <sstream>

namespace testhost
{

juce::String quoted (const juce::String& text)
{
    // Backslashes go first, or those the later replacements add would be doubled.
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\n", "\\n").replace ("\r", "\\r") + "\"";
}

juce::String formatReal (double value)
{
    std::ostringstream stream;
    stream.imbue (std::locale::classic());
    // Nine significant digits tell any two floats apart: 0.1f gives 0.100000001.
    stream << std::setprecision (9) << value;
    return stream.str();
}

juce::String yesNo (bool value)
{
    return value ? "yes" : "no";
}

void printLine (const juce::String& line)
{
    std::fputs ((line + "\n").toRawUTF8(), stdout);
    // Callers that report a hang call std::_Exit next, which need not flush stdio.
    std::fflush (stdout);
}

void printError (const juce::String& message)
{
    std::fputs (("testhost: " + message + "\n").toRawUTF8(), stderr);
    std::fflush (stderr);
}

} // namespace testhost
