#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/*  Looks over XML text from outside before the framework's parser sees it.

    The framework's parser recurses once per nested element, expands entities
    declared in a document type (recursively, and without a bound), loops for
    good on a processing instruction followed by text inside an element, reads
    past the end of the text on some malformed character references, and adds
    attributes to a value tree at a cost that grows with the square of their
    number. None of that may be reachable from a damaged file or host state.

    The check accepts well-formed XML of the shape the instrument writes: an
    optional XML declaration, comments, elements with quoted attributes, text
    and CDATA sections, and character references that are one of the five
    predefined entities or a numeric reference to a legal character. It refuses
    a document type (and so every entity declaration), processing instructions
    after the declaration, any other reference, mismatched or unterminated tags,
    and documents beyond the limits. A text it accepts is read by the parser as
    the same tree of elements it counted, so the limits hold while parsing too.
    Anything after the root element is ignored, as the parser ignores it.

    Other samplers' files may carry a document type that only names the root
    (and an external identifier), and processing instructions; two options let
    those through for them. A document type is then accepted without an
    internal subset only, so no entity is ever declared. Processing
    instructions are noted instead of refused: the text must reach the parser
    without them (withoutProcessingInstructions), as one followed by text
    inside an element makes the parser loop for good.
*/
class XmlTextGuard
{
public:
    struct Limits
    {
        int maxDepth = 64;             // elements inside each other, the root counting 1
        int maxAttributes = 1024;      // per element
        int maxElements = 1 << 22;     // in the whole document
        int maxTextBytes = 1 << 16;    // per attribute value, text run or CDATA section

        bool allowPlainDocumentType = false;       // one "<!DOCTYPE name ...>" without "[" before the root
        bool skipProcessingInstructions = false;   // noted for removal instead of refused
    };

    /** Checks the text; the deepest nesting met is counted also when it is refused. */
    XmlTextGuard (const juce::String& text, const Limits& limits);

    /** The same on UTF-8 bytes ending in a zero, read where they lie (a bank's
        text can be hundreds of megabytes); they must outlive the guard. */
    XmlTextGuard (const char* zeroTerminatedText, const Limits& limits);

    /** Ok, or a short reason such as "document type declaration". */
    const juce::Result& getResult() const noexcept    { return result; }

    /** The deepest element nesting met, self-closed elements not counted. */
    int getDeepestNesting() const noexcept            { return deepest; }

    /** Whether a character reference names a character XML allows. */
    static bool isLegalCharacter (juce::int64 c) noexcept
    {
        return c == 0x9 || c == 0xa || c == 0xd
            || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff);
    }

    /** True when processing instructions were noted (skipProcessingInstructions). */
    bool hasProcessingInstructions() const noexcept   { return ! processingInstructions.empty(); }

    /** The text with every noted processing instruction cut out (the XML
        declaration at the start stays); the text itself when none was noted. */
    juce::String withoutProcessingInstructions() const;

private:
    juce::Result check();
    juce::Result checkProlog();
    juce::Result checkElementTree();
    juce::Result checkStartTag (bool& opened);
    juce::Result checkQuotedValue();
    juce::Result checkText (const char* terminator, bool isText);
    juce::Result checkReference();
    juce::Result checkDocumentType();
    juce::Result skipProcessingInstruction();
    juce::Result skipPast (const char* terminator, const char* whatIsUnterminated);
    using Name = std::pair<const char*, size_t>;   // where it lies in the text, and its bytes
    bool readName (Name& name);
    void skipWhitespace() noexcept;
    bool startsWith (const char* prefix) const noexcept;

    const juce::String source;
    const char* text = nullptr;                    // the start of what is checked
    const char* p = nullptr;
    const char* end = nullptr;
    Limits limits;
    std::vector<Name> openTags;
    int deepest = 0, elements = 0;
    bool documentTypeSeen = false;
    std::vector<std::pair<size_t, size_t>> processingInstructions;   // byte offsets: start, end
    juce::Result result { juce::Result::ok() };

    JUCE_DECLARE_NON_COPYABLE (XmlTextGuard)
};
