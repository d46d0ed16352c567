#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include "files/XmlTextGuard.h"

/*  Value texts of the program, bank and settings files.

    Reals are written in general notation with 20 significant digits and read
    back to the identical float or double, whatever the process locale. Every
    attribute read from a file arrives as text; the readers below convert it the
    way a juce::var would (a fractional part of an int is cut off, text without
    leading digits reads 0), except that out-of-range integers are limited to the
    int range and a real that is not finite reads 0.
*/
namespace xmlvalue
{
    /** 0.5 -> "0.5", 1.0 -> "1", 0.1f widened -> "0.10000000149011611938". */
    juce::String formatReal (double value);

    /** A float as the log shows it: at most six significant digits ("1.5", "0.8"). */
    juce::String formatLogReal (double value);

    /** Sets an attribute to formatReal (value). */
    void setReal (juce::ValueTree& tree, const juce::Identifier& name, double value);

    /** The number at the start of the text (0 when there is none), in any locale. */
    double parseReal (const juce::String& text) noexcept;
    double parseReal (juce::CharPointer_UTF8 text) noexcept;

    /** An attribute's text as toInt, toDouble and toBool read it. The text ends at
        the first character that cannot continue a number. */
    int textToInt (juce::CharPointer_UTF8 text) noexcept;
    double textToDouble (juce::CharPointer_UTF8 text) noexcept;
    bool textToBool (const juce::String& text) noexcept;

    /** A record's fixed-size UTF-8 text field, up to its first zero. */
    juce::String fixedFieldText (const char* field, size_t size);

    int toInt (const juce::var& value) noexcept;
    double toDouble (const juce::var& value) noexcept;
    bool toBool (const juce::var& value) noexcept;

    /** True when the text begins (after white space) with what the number readers
        take as a number: an optional "-" and a digit for an int; an optional sign,
        then a digit or "." and a digit for a real. */
    bool startsWithInt (juce::CharPointer_UTF8 text) noexcept;
    bool startsWithReal (juce::CharPointer_UTF8 text) noexcept;

    // Attribute readers: the default when the attribute is missing (or the tree is invalid).
    // When given, notANumber is set (never cleared) for an attribute that holds no
    // number, or no finite one, for which the reader gave 0.
    int readInt (const juce::ValueTree& tree, const juce::Identifier& name, int defaultValue, bool* notANumber = nullptr);
    float readFloat (const juce::ValueTree& tree, const juce::Identifier& name, float defaultValue, bool* notANumber = nullptr);
    double readDouble (const juce::ValueTree& tree, const juce::Identifier& name, double defaultValue, bool* notANumber = nullptr);
    bool readBool (const juce::ValueTree& tree, const juce::Identifier& name, bool defaultValue);
    juce::String readText (const juce::ValueTree& tree, const juce::Identifier& name, const juce::String& defaultValue);

    /** The deepest element nesting of an XML text as the parser would read it,
        counted without parsing (XmlTextGuard). Stops counting once maxDepth is
        passed or the text is found not to be well-formed. */
    int findNestingDepth (const juce::String& text, int maxDepth);

    /** Parses an XML document from text that may come from outside. Returns
        nullptr when the text is not a document or XmlTextGuard refuses it
        (nested deeper than maxDepth, a document type, entities, processing
        instructions...); whyRefused then gets the reason when given. */
    std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, int maxDepth,
                                                         juce::String* whyRefused = nullptr);

    /** The same with every limit and option of XmlTextGuard given (scripts read
        larger foreign files). Processing instructions the options let through
        are cut out before the parser sees the text. When the guard accepts the
        text but the parser fails, parseError gets the parser's own error text. */
    std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, const XmlTextGuard::Limits& limits,
                                                         juce::String* whyRefused = nullptr,
                                                         juce::String* parseError = nullptr);
}
