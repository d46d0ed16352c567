/*
 * Converts numbers and truth values to and from the text of XML attributes, and turns XML text
 * from outside into an element tree. The read functions look a property up in a value tree and
 * pass it to the conversions: a missing property gives the default, while one that holds no number
 * reads as 0 and can raise the caller's flag. Real numbers are written and parsed independently of
 * the process's locale. parseUntrustedXml() lets XmlTextGuard judge the text before
 * juce::XmlDocument gets it.
 */
#include "files/XmlValues.h"

#include <cstring>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>

namespace xmlvalue
{
    namespace
    {
        juce::String formatWithPrecision (double value, int significantDigits)
        {
            // The stream would write "inf" or "nan", which parseReal() cannot read as a number.
            if (! std::isfinite (value))
                return "0";

            std::ostringstream out;
            // A new stream takes the global locale, which could write a decimal comma or group the
            // digits.
            out.imbue (std::locale::classic());
            out << std::setprecision (significantDigits) << value;
            return juce::String (out.str());
        }

        // Out of range values stop at the nearest limit instead of wrapping: 3000000000 becomes
        // 2147483647.
        int limitToInt (juce::int64 v) noexcept
        {
            return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                       (juce::int64) std::numeric_limits<int>::max(), v);
        }
    }

    // 17 significant digits already bring a double back exactly, so 20 lose nothing; 0.1 is
    // written as 0.10000000000000000555.
    juce::String formatReal (double value)      { return formatWithPrecision (value, 20); }
    juce::String formatLogReal (double value)   { return formatWithPrecision (value, 6); }

    void setReal (juce::ValueTree& tree, const juce::Identifier& name, double value)
    {
        // The property holds text rather than a double, which fixes its digits here; the readers
        // below take either kind.
        tree.setProperty (name, formatReal (value), nullptr);
    }

    int toInt (const juce::var& value) noexcept
    {
        if (value.isString())
            return textToInt (value.toString().getCharPointer());

        if (value.isInt() || value.isBool())
            return (int) value;

        if (value.isInt64())
            return limitToInt ((juce::int64) value);

        if (value.isDouble())
        {
            const double d = (double) value;

            if (! std::isfinite (d))
                return 0;

            // Converting a double outside the 64-bit range is undefined, so it is limited before
            // the cast. The cast drops the fraction (-2.9 gives -2), and 1e12 ends up as
            // 2147483647.
            return limitToInt ((juce::int64) juce::jlimit (-9.0e18, 9.0e18, d));
        }

        return 0;
    }

    int textToInt (juce::CharPointer_UTF8 text) noexcept
    {
        // A "+" before the digits is part of the number, as it is for a real.
        auto p = text.findEndOfWhitespace();

        // The digit is checked because stepping over any "+" would turn "+-5" into -5.
        if (*p == '+' && p[1] >= '0' && p[1] <= '9')
            ++p;

        return limitToInt (p.getIntValue64());
    }

    double textToDouble (juce::CharPointer_UTF8 text) noexcept
    {
        const double d = parseReal (text);
        // A number too large for a double, such as "1e999", parses as infinity and reads 0.
        return std::isfinite (d) ? d : 0.0;
    }

    // Any text that begins with a non-zero whole number is true, as is "true" in any case. "yes"
    // and "0.5" are false, since only the whole part counts.
    bool textToBool (const juce::String& text) noexcept
    {
        const auto trimmed = text.trim();
        return trimmed.getLargeIntValue() != 0 || trimmed.equalsIgnoreCase ("true");
    }

    juce::String fixedFieldText (const char* field, size_t size)
    {
        // strnlen stops at size, so a field filled to its last byte needs no terminating zero.
        return juce::String::fromUTF8 (field, (int) strnlen (field, size));
    }

    double parseReal (const juce::String& text) noexcept
    {
        return parseReal (text.getCharPointer());
    }

    // Returns 0 when there is no digit before the exponent, and infinity when the number is too
    // large; callers that need a finite value test for that.
    double parseReal (juce::CharPointer_UTF8 text) noexcept
    {
        // The leading number of the text, as a var would take it: sign, digits,
        // fraction, exponent. Parsed in the "C" locale, with every digit.
        auto p = text.findEndOfWhitespace();
        char buffer[512];
        size_t n = 0;

        // The last byte of the buffer is kept for the terminating zero.
        auto take = [&] { if (n < sizeof (buffer) - 1) buffer[n++] = (char) *p; ++p; };
        auto digits = [&] { size_t count = 0; while (*p >= '0' && *p <= '9') { take(); ++count; } return count; };

        if (*p == '-' || *p == '+')
            take();

        auto mantissaDigits = digits();

        if (*p == '.')
        {
            take();
            mantissaDigits += digits();
        }

        // Digits on either side of the point will do, so ".5" and "5." are numbers, while "-" and
        // "." alone are not.
        if (mantissaDigits == 0)
            return 0.0;

        if (*p == 'e' || *p == 'E')
        {
            const auto mark = n;
            auto q = p;
            take();

            if (*p == '-' || *p == '+')
                take();

            if (digits() == 0)
            {
                n = mark;   // "1e" is just 1
                p = q;
            }
        }

        buffer[n] = 0;
        // Plain strtod follows the process's locale, where the decimal separator may be a comma.
        // The locale object is made once, at the first call, and kept; if that fails, the
        // framework's own parser takes over.
        static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", (locale_t) nullptr);
        return cLocale != (locale_t) nullptr ? strtod_l (buffer, nullptr, cLocale) : text.getDoubleValue();
    }

    double toDouble (const juce::var& value) noexcept
    {
        double d = 0.0;

        if (value.isString())
            return textToDouble (value.toString().getCharPointer());
        else if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
            d = (double) value;

        return std::isfinite (d) ? d : 0.0;
    }

    // A numeric value is true for anything but 0, so a double of 0.5 is true although the text
    // "0.5" is not. A value that is not finite counts as 0.
    bool toBool (const juce::var& value) noexcept
    {
        if (value.isString())
            return textToBool (value.toString());

        return toDouble (value) != 0.0;
    }

    // Looks only at the beginning, as textToInt() does: "12abc" and "2.5" pass, ".5" does not.
    bool startsWithInt (juce::CharPointer_UTF8 text) noexcept
    {
        auto p = text.findEndOfWhitespace();

        if (*p == '-' || *p == '+')
            ++p;

        return *p >= '0' && *p <= '9';
    }

    // Follows the number's beginning as parseReal() accepts it, so ".5" passes and "-." does not.
    bool startsWithReal (juce::CharPointer_UTF8 text) noexcept
    {
        auto p = text.findEndOfWhitespace();

        if (*p == '-' || *p == '+')
            ++p;

        if (*p == '.')
            ++p;

        return *p >= '0' && *p <= '9';
    }

    namespace
    {
        /** toDouble's number of a value, and whether it held no finite number (a
            text without one, or with one too large for a double). */
        double realOf (const juce::var& value, bool& noNumber)
        {
            if (value.isString())
            {
                const auto text = value.toString();
                const double d = parseReal (text);
                // The parsed value alone cannot tell "abc" from "0", as both give 0, so the
                // beginning of the text is looked at too.
                noNumber = ! startsWithReal (text.getCharPointer()) || ! std::isfinite (d);
                return std::isfinite (d) ? d : 0.0;
            }

            noNumber = ! (value.isInt() || value.isInt64() || value.isBool()
                          || (value.isDouble() && std::isfinite ((double) value)));
            return toDouble (value);
        }
    }

    int readInt (const juce::ValueTree& tree, const juce::Identifier& name, int defaultValue, bool* notANumber)
    {
        const auto* v = tree.getPropertyPointer (name);

        if (v == nullptr)
            return defaultValue;

        // The flag is only ever raised, so one variable can gather the outcome of many reads; the
        // caller sets it to false before the first. A missing property leaves it alone.
        if (notANumber != nullptr)
        {
            bool noNumber = false;

            // Text is judged as a whole number here, so ".5" raises the flag although it holds a
            // real one. For other values realOf() is called for its flag alone.
            if (v->isString())
                noNumber = ! startsWithInt (v->toString().getCharPointer());
            else
                realOf (*v, noNumber);

            *notANumber = *notANumber || noNumber;
        }

        return toInt (*v);
    }

    float readFloat (const juce::ValueTree& tree, const juce::Identifier& name, float defaultValue, bool* notANumber)
    {
        const auto* v = tree.getPropertyPointer (name);

        if (v == nullptr)
            return defaultValue;

        // Narrowing a finite double beyond the float range gives infinity: such a text reads 0.
        bool noNumber = false;
        const auto f = (float) realOf (*v, noNumber);

        // "1e39" is finite as a double but not as a float, which realOf() cannot see; hence the
        // second test.
        if (notANumber != nullptr)
            *notANumber = *notANumber || noNumber || ! std::isfinite (f);

        return std::isfinite (f) ? f : 0.0f;
    }

    double readDouble (const juce::ValueTree& tree, const juce::Identifier& name, double defaultValue, bool* notANumber)
    {
        const auto* v = tree.getPropertyPointer (name);

        if (v == nullptr)
            return defaultValue;

        bool noNumber = false;
        const auto d = realOf (*v, noNumber);

        if (notANumber != nullptr)
            *notANumber = *notANumber || noNumber;

        return d;
    }

    // Text that is no truth value reads false, not the default, which stands only for a missing
    // property.
    bool readBool (const juce::ValueTree& tree, const juce::Identifier& name, bool defaultValue)
    {
        const auto* v = tree.getPropertyPointer (name);
        return v != nullptr ? toBool (*v) : defaultValue;
    }

    // An attribute that is present but empty gives empty text, not the default.
    juce::String readText (const juce::ValueTree& tree, const juce::Identifier& name, const juce::String& defaultValue)
    {
        const auto* v = tree.getPropertyPointer (name);
        return v != nullptr ? v->toString() : defaultValue;
    }

    //==============================================================================
    int findNestingDepth (const juce::String& text, int maxDepth)
    {
        XmlTextGuard::Limits limits;
        limits.maxDepth = maxDepth;
        // The guard stops at the first tag beyond the limit, so the result is at most maxDepth +
        // 1, and only that value means too deep. Text refused for another reason gives the depth
        // met up to there.
        return XmlTextGuard (text, limits).getDeepestNesting();
    }

    std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, int maxDepth, juce::String* whyRefused)
    {
        XmlTextGuard::Limits limits;
        limits.maxDepth = maxDepth;
        return parseUntrustedXml (text, limits, whyRefused);
    }

    // A null result has one of two causes: the guard refused the text and whyRefused is set, or
    // the parser failed and parseError is set. On success neither is touched.
    std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, const XmlTextGuard::Limits& limits,
                                                         juce::String* whyRefused, juce::String* parseError)
    {
        const XmlTextGuard guard (text, limits);
        auto refused = [&] (const XmlTextGuard& g) -> std::unique_ptr<juce::XmlElement>
        {
            if (whyRefused != nullptr)
                *whyRefused = g.getResult().getErrorMessage();

            return {};
        };

        if (guard.getResult().failed())
            return refused (guard);

        auto parse = [&] (const juce::String& accepted)
        {
            juce::XmlDocument document (accepted);
            // Without an input source the parser has nowhere to fetch an external document type
            // from.
            document.setInputSource (nullptr);
            // Keeps the white space between elements from becoming text elements.
            document.setEmptyTextElementsIgnored (true);
            auto root = document.getDocumentElement();

            if (root == nullptr && parseError != nullptr)
                *parseError = document.getLastParseError();

            return root;
        };

        if (! guard.hasProcessingInstructions())
            return parse (text);

        // What reaches the parser is looked over once more, exactly as it is:
        // cutting the instructions out joins the texts around them.
        auto strictLimits = limits;
        // With the default limit of 65536 bytes, two texts of 40000 bytes each pass on either side
        // of an instruction, but joined they are 80000 bytes and are refused here.
        strictLimits.skipProcessingInstructions = false;
        const auto withoutInstructions = guard.withoutProcessingInstructions();
        const XmlTextGuard again (withoutInstructions, strictLimits);

        if (again.getResult().failed())
            return refused (again);

        return parse (withoutInstructions);
    }
}
