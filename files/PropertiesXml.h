#pragma once

#include <juce_core/juce_core.h>

/*  The XML of a framework properties file (a root "PROPERTIES" holding one
    "VALUE" per key, with the attributes "name" and "val"), as theme files and
    Settings.xml hold it, from files that may come from anywhere.

    The framework's properties reader parses whatever the file holds with its
    XML parser (which loops for good or overflows the stack on some texts) and
    adds the keys at a cost that grows with the square of their number. These
    files are small: a larger one, or one with more keys, is damaged and is
    refused before anything parses it.
*/
namespace propertiesxml
{
    /** Largest file accepted, in bytes. */
    constexpr juce::int64 maxFileBytes = 1 << 20;

    /** Most keys accepted (elements of the document, the root not counted). */
    constexpr int maxValues = 4096;

    /** Checks the file's size and its text (XmlTextGuard) without parsing it.
        Ok for a file that does not exist; else the reason it is refused, such
        as "not a regular file", "file too large", "too many elements" or "processing instruction". */
    juce::Result checkFile (const juce::File& file);

    /** Reads the keys after the same check, as the framework's properties reader
        does: keys as written (case counts), the value of "val", or of a value's
        first child element as one line of XML; a later key replaces an earlier
        one. Fails with the check's reason, "cannot read the file" or "not a
        properties file"; values then stays empty. */
    juce::Result readFile (const juce::File& file, juce::StringPairArray& values);

    /** Writes the keys as the framework's properties file does (a value that is
        an element's XML as that element), through a temporary file renamed over
        the target: whatever was there, a damaged file or a pipe, is replaced. */
    juce::Result writeFile (const juce::File& file, const juce::StringPairArray& values);
}
