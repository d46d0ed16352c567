/*
 * A single cursor, p, walks the UTF-8 text, and the constructor does the whole job: it sets the
 * bounds, runs check() and keeps the result. What precedes the root element is checked first, then
 * the elements, with their open tags on a list. A construct's check expects p at its start and
 * leaves p just behind it on success; the first failure ends the walk with a short reason.
 * Processing instructions that the limits let through are noted as byte ranges on the way, and
 * withoutProcessingInstructions() cuts them out afterwards.
 */
#include "files/XmlTextGuard.h"

#include <cstring>

namespace
{
    /** The characters the framework's parser takes into tag and attribute names. */
    bool isNameChar (juce::juce_wchar c) noexcept
    {
        if (c < 128)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == ':' || c == '.';

        // 128 to 159 are control characters, so names beyond ASCII begin at 160.
        return c >= 160 && juce::CharacterFunctions::isLetterOrDigit (c);
    }

    juce::Result refuse (const char* reason)    { return juce::Result::fail (reason); }
}

// The class declares source before text, so text points into the guard's own String, which keeps
// the characters alive as long as the guard. Swapping the two members would read a String that is
// not constructed yet.
XmlTextGuard::XmlTextGuard (const juce::String& t, const Limits& l)
    : source (t), text (source.toRawUTF8()), limits (l)
{
    p = text;
    end = p + std::strlen (p);   // the parser, too, stops at the first zero
    result = check();
}

// source stays empty here, which is how withoutProcessingInstructions() knows that the text has to
// be taken from the caller's bytes.
XmlTextGuard::XmlTextGuard (const char* zeroTerminatedText, const Limits& l)
    : text (zeroTerminatedText), limits (l)
{
    p = text;
    end = p + std::strlen (p);
    result = check();
}

juce::Result XmlTextGuard::check()
{
    const auto prolog = checkProlog();

    if (prolog.failed())
        return prolog;

    return checkElementTree();
}

bool XmlTextGuard::startsWith (const char* prefix) const noexcept
{
    const auto length = std::strlen (prefix);
    // Comparing the lengths first keeps memcmp inside the text.
    return (size_t) (end - p) >= length && std::memcmp (p, prefix, length) == 0;
}

void XmlTextGuard::skipWhitespace() noexcept
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
}

// Searches from p, so a caller whose opening could overlap the terminator must step over that
// opening first. The search relies on the zero that ends the text; on failure p stays where it
// was.
juce::Result XmlTextGuard::skipPast (const char* terminator, const char* whatIsUnterminated)
{
    const auto* found = std::strstr (p, terminator);

    if (found == nullptr)
        return refuse (whatIsUnterminated);

    p = found + std::strlen (terminator);
    return juce::Result::ok();
}

// Takes the longest run of name characters; the first may be a digit, "-" or "." as well. The name
// points into the text without a copy, and it is left unset when the run is empty.
bool XmlTextGuard::readName (Name& name)
{
    const auto* start = p;

    while (p < end)
    {
        const auto byte = (unsigned char) *p;

        if (byte < 128)
        {
            if (! isNameChar (byte))
                break;

            ++p;
            continue;
        }

        // Beyond ASCII the decoded character decides, not its single bytes.
        juce::CharPointer_UTF8 c (p);

        if (! isNameChar (*c))
            break;

        ++c;
        p = c.getAddress();
    }

    if (p == start)
        return false;

    name = { start, (size_t) (p - start) };
    return true;
}

//==============================================================================
juce::Result XmlTextGuard::checkProlog()
{
    if (startsWith ("\xef\xbb\xbf"))
        p += 3;

    skipWhitespace();

    // The character after "<?xml" must be looked at, or an instruction such as "<?xml-stylesheet
    // ...?>" would pass for the declaration. p[5] can be read because at worst it is the
    // terminating zero.
    if (startsWith ("<?xml") && (p[5] == '?' || p[5] == ' ' || p[5] == '\t' || p[5] == '\r' || p[5] == '\n'))
    {
        const auto declaration = skipPast ("?>", "unterminated XML declaration");

        if (declaration.failed())
            return declaration;
    }

    for (;;)
    {
        skipWhitespace();

        if (p >= end)
            return refuse ("no root element");

        // The longer prefixes have to be tested before "<!" and the bare "<", which would match
        // them too. A stray "</a>" gets through as the start of an element, and checkStartTag()
        // then refuses it for its missing name.
        if (startsWith ("<!--"))
        {
            // Without this step the "-->" inside "<!-->" would close the comment that it opens.
            p += 4;
            const auto comment = skipPast ("-->", "unterminated comment");

            if (comment.failed())
                return comment;
        }
        else if (startsWith ("<!DOCTYPE"))
        {
            const auto documentType = checkDocumentType();

            if (documentType.failed())
                return documentType;
        }
        else if (startsWith ("<?"))
        {
            const auto instruction = skipProcessingInstruction();

            if (instruction.failed())
                return instruction;
        }
        else if (startsWith ("<!ENTITY"))   return refuse ("entity declaration");
        else if (startsWith ("<!"))         return refuse ("markup declaration");
        else if (*p == '<')                 return juce::Result::ok();
        else                                return refuse ("text before the root element");
    }
}

juce::Result XmlTextGuard::checkElementTree()
{
    // Iterative, with the open tags on a list of our own: this check must not
    // need the stack depth it protects the parser from.
    bool opened = false;
    auto start = checkStartTag (opened);

    // A self-closed root such as "<a/>" leaves opened false and is already the whole document, so
    // its ok result is returned.
    if (start.failed() || ! opened)
        return start;

    // Popping the root's tag ends the loop, so what follows the root is not read.
    while (! openTags.empty())
    {
        if (p >= end)
            return refuse ("unterminated element");

        if (*p != '<')
        {
            // The "<" itself is not consumed; the next round decides what it begins.
            const auto text = checkText ("<", true);

            if (text.failed())
                return text;
        }
        else if (startsWith ("</"))
        {
            p += 2;
            Name name;

            // The lengths are compared before the bytes, so "</ab>" cannot close "<a>" on a common
            // beginning.
            if (! readName (name) || name.second != openTags.back().second
                 || std::memcmp (name.first, openTags.back().first, name.second) != 0)
                return refuse ("mismatched end tag");

            skipWhitespace();

            if (p >= end || *p != '>')
                return refuse ("malformed end tag");

            ++p;
            openTags.pop_back();
        }
        else if (startsWith ("<!--"))
        {
            p += 4;
            const auto comment = skipPast ("-->", "unterminated comment");

            if (comment.failed())
                return comment;
        }
        else if (startsWith ("<![CDATA["))
        {
            p += 9;
            // A "&" or "<" is plain text in here, so checkText() with its reference check would be
            // wrong for it.
            const auto* found = std::strstr (p, "]]>");

            if (found == nullptr)
                return refuse ("unterminated CDATA section");

            if (found - p > limits.maxTextBytes)
                return refuse ("text too long");

            p = found + 3;
        }
        else if (startsWith ("<?"))
        {
            const auto instruction = skipProcessingInstruction();

            if (instruction.failed())
                return instruction;
        }
        else if (startsWith ("<!DOCTYPE"))  return refuse ("document type declaration");
        else if (startsWith ("<!ENTITY"))   return refuse ("entity declaration");
        else if (startsWith ("<!"))         return refuse ("markup declaration");
        else
        {
            start = checkStartTag (opened);

            if (start.failed())
                return start;
        }
    }

    return juce::Result::ok();
}

// opened tells the caller whether an end tag has to follow: it is true only when the tag ended in
// ">" and its name went onto openTags.
juce::Result XmlTextGuard::checkStartTag (bool& opened)
{
    opened = false;
    ++p;   // the '<'
    Name name;

    if (! readName (name))
        return refuse ("tag name missing");

    // Self-closed elements count as well, and exactly maxElements are still accepted.
    if (++elements > limits.maxElements)
        return refuse ("too many elements");

    for (int attributes = 0;; ++attributes)
    {
        // White space must separate an attribute from what comes before it: in a="1"b="2" p has
        // not moved when b is reached, and the tag is refused.
        const auto* beforeSpace = p;
        skipWhitespace();

        if (startsWith ("/>"))
        {
            p += 2;
            return juce::Result::ok();
        }

        if (p < end && *p == '>')
        {
            ++p;
            // The tag is pushed and counted before the depth is judged, so with maxDepth 64 the
            // 65th open tag is refused and getDeepestNesting() gives 65.
            openTags.push_back (name);
            deepest = juce::jmax (deepest, (int) openTags.size());
            opened = true;
            return (int) openTags.size() > limits.maxDepth ? refuse ("elements nested too deeply") : juce::Result::ok();
        }

        Name attribute;

        if (p == beforeSpace || ! readName (attribute))
            return refuse ("malformed start tag");

        if (attributes >= limits.maxAttributes)
            return refuse ("too many attributes");

        skipWhitespace();

        if (p >= end || *p != '=')
            return refuse ("malformed attribute");

        ++p;
        skipWhitespace();

        const auto value = checkQuotedValue();

        if (value.failed())
            return value;
    }
}

juce::Result XmlTextGuard::checkQuotedValue()
{
    if (p >= end || (*p != '"' && *p != '\''))
        return refuse ("unquoted attribute value");

    // checkText() takes its terminator as a string, hence the zero behind the quote character. The
    // other kind of quote may appear inside the value.
    const char quote[2] = { *p++, 0 };
    const auto text = checkText (quote, false);

    if (text.failed())
        return text;

    if (p >= end)
        return refuse ("unterminated attribute value");

    ++p;   // the closing quote
    return juce::Result::ok();
}

// Stops at the first character of the terminator without consuming it. The length is counted in
// bytes as written, so "&amp;" counts 5, and it is tested on the way so that an overlong run is
// not read to its end. For an attribute value the end of the text is left for checkQuotedValue()
// to report.
juce::Result XmlTextGuard::checkText (const char* terminator, bool isText)
{
    const auto* start = p;

    while (p < end && *p != terminator[0])
    {
        if (*p == '&')
        {
            const auto reference = checkReference();

            if (reference.failed())
                return reference;
        }
        else
        {
            ++p;
        }

        if (p - start > limits.maxTextBytes)
            return refuse ("text too long");
    }

    if (isText && p >= end)
        return refuse ("unterminated element");

    return juce::Result::ok();
}

juce::Result XmlTextGuard::checkReference()
{
    ++p;   // the '&'

    // The semicolon belongs to the names, so "&amp" without one is refused below.
    for (const char* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
    {
        if (startsWith (name))
        {
            p += std::strlen (name);
            return juce::Result::ok();
        }
    }

    if (p >= end || *p != '#')
        return refuse ("entity reference");

    ++p;
    // Only a small "x" marks hexadecimal; in "&#X41;" the "X" fails as a decimal digit.
    const bool hex = p < end && *p == 'x';

    if (hex)
        ++p;

    juce::int64 code = 0;
    int digits = 0;

    for (; p < end && *p != ';'; ++p, ++digits)
    {
        const int digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p)
                              : (*p >= '0' && *p <= '9' ? *p - '0' : -1);

        // Seven digits are enough for the highest character (1114111, or 10ffff in hexadecimal)
        // and keep code far from overflowing. Leading zeros count too.
        if (digit < 0 || digits >= 7)
            return refuse ("malformed character reference");

        code = code * (hex ? 16 : 10) + digit;
    }

    // "&#x41;" gives 4 * 16 + 1 = 65 and passes; "&#;" has no digits, and "&#0;" names no legal
    // character.
    if (p >= end || digits == 0 || ! isLegalCharacter (code))
        return refuse ("malformed character reference");

    ++p;   // the ';'
    return juce::Result::ok();
}

//==============================================================================
juce::Result XmlTextGuard::checkDocumentType()
{
    // Only a name and an external identifier: the parser reads to the first '>'
    // when no '<' comes before it, and an internal subset ('[') is where
    // entities are declared.
    if (! limits.allowPlainDocumentType || documentTypeSeen)
        return refuse ("document type declaration");

    // Remembered so that a second declaration is refused.
    documentTypeSeen = true;
    p += 9;

    for (; p < end && *p != '>'; ++p)
        if (*p == '[' || *p == '<')
            return refuse ("document type declaration");

    if (p >= end)
        return refuse ("unterminated document type declaration");

    ++p;
    return juce::Result::ok();
}

juce::Result XmlTextGuard::skipProcessingInstruction()
{
    if (! limits.skipProcessingInstructions)
        return refuse ("processing instruction");

    // Taken before the step over "<?", so that the noted range covers the instruction from its
    // first byte to the one after "?>". The XML declaration does not come through here and is
    // therefore never noted.
    const auto start = (size_t) (p - text);
    p += 2;
    const auto instruction = skipPast ("?>", "unterminated processing instruction");

    if (instruction.failed())
        return instruction;

    processingInstructions.emplace_back (start, (size_t) (p - text));
    return juce::Result::ok();
}

juce::String XmlTextGuard::withoutProcessingInstructions() const
{
    if (processingInstructions.empty())
        return source.isNotEmpty() ? source : juce::String (juce::CharPointer_UTF8 (text));

    juce::MemoryOutputStream kept;
    size_t from = 0;

    // The ranges were noted in text order and do not overlap, so one pass copies what lies between
    // them. In "<a><?x y?>b</a>" the range is 3 to 10, which leaves "<a>b</a>".
    for (const auto& [start, stop] : processingInstructions)
    {
        kept.write (text + from, start - from);
        from = stop;
    }

    kept.write (text + from, std::strlen (text + from));
    return kept.toUTF8();
}
