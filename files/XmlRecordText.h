#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstring>
#include <string>
#include <vector>

/*  The elements and attributes of a program or bank file's XML text, found in
    one pass and pointing into the text. A bank of ten thousand zones carries
    about two million attributes: the framework's element tree and value tree
    cost an allocation (and a string-pool lookup) for each, this costs none.

    It reads only the plain shape the instrument writes: an XML declaration,
    comments and white space outside the elements, ASCII names, quoted attribute
    values with the five named character references. For any other text (a
    numeric reference, text or CDATA inside an element, invalid UTF-8, a
    "base64:" attribute the value tree would decode...) parse() returns false,
    and the caller reads the text with the framework's parser instead; so every
    text gives the same records either way. The caller still checks the text
    with XmlTextGuard first: that decides what is refused.

    A node answers the questions the record readers ask a juce::ValueTree, with
    the value tree's answers: the first attribute of a name wins, attributes
    of the same name all count, children are elements in their order.
*/
class XmlRecordText
{
public:
    class Node
    {
    public:
        Node() = default;

        bool isValid() const noexcept                   { return owner != nullptr; }
        bool hasType (juce::StringRef type) const noexcept;
        juce::String getType() const;

        int getNumChildren() const noexcept;
        /** An invalid node when the index is out of range. */
        Node getChild (int index) const noexcept;
        /** The first child of that type, or an invalid node. */
        Node getChildWithName (juce::StringRef type) const noexcept;

        int getNumProperties() const noexcept;
        bool hasProperty (juce::StringRef name) const noexcept   { return findValue (name) != nullptr; }

        /** The value text of the first attribute of that name, or nullptr. The
            character after the value is never part of a number (it is the
            closing quote or a terminating zero), so number readers may run on. */
        const char* findValue (juce::StringRef name, size_t* length = nullptr) const noexcept;

        /** The element as the framework's parser reads it, for the few small
            elements that are kept as value trees (a host state's "status"). */
        juce::ValueTree toValueTree() const;

    private:
        friend class XmlRecordText;
        Node (const XmlRecordText* o, int i) noexcept : owner (o), index (i) {}

        const XmlRecordText* owner = nullptr;
        int index = -1;
    };

    XmlRecordText() = default;
    XmlRecordText (XmlRecordText&&) = default;              // the nodes' pointers move along
    XmlRecordText& operator= (XmlRecordText&&) = default;
    XmlRecordText (const XmlRecordText&) = delete;
    XmlRecordText& operator= (const XmlRecordText&) = delete;

    /** Reads the text (which it keeps); false when the text is not of the plain
        shape above or has no root element. */
    bool parse (const juce::String& text);

    /** The same on a file's bytes, which must end in a zero (the text ends at
        the first). Only ASCII text is read in place: on success the bytes move
        here without a copy and the block is left empty; on failure it is left
        as it was. */
    bool parse (juce::MemoryBlock& zeroTerminatedUtf8);

    /** The root element (invalid before a successful parse). */
    Node getRoot() const noexcept   { return elements.empty() ? Node() : Node (this, 0); }

private:
    // Offsets, not pointers: a bank's two million attributes are 16 bytes each.
    struct Attribute
    {
        juce::uint32 name, value;                   // into the text; a value with decodedFlag into decoded
        juce::uint32 nameLength, valueLength;
    };

    static constexpr juce::uint32 decodedFlag = 0x80000000u;

    const char* nameOf (const Attribute& a) const noexcept    { return begin + a.name; }
    const char* valueOf (const Attribute& a) const noexcept
    {
        return (a.value & decodedFlag) != 0 ? decoded.data() + (a.value & ~decodedFlag) : begin + a.value;
    }

    struct Element
    {
        const char* name;
        unsigned nameLength;
        size_t start = 0, end = 0;                  // byte offsets of "<" and after ">"
        unsigned firstAttribute = 0, numAttributes = 0;
        unsigned firstChild = 0, numChildren = 0;   // into children
        unsigned firstSlot = 0, numSlots = 0;       // its lookup table in slots
        int parent = -1;
    };

    void clear();
    bool parseText (bool asciiOnly);
    bool readStartTag (const char*& p, int parent, bool& selfClosed);
    bool readValue (const char*& p, char quote, Attribute& attribute);
    void indexChildren();

    juce::String source;                            // the text, when given as a string
    juce::MemoryBlock bytes;                        // or as bytes
    const char* begin = nullptr;
    const char* end = nullptr;                      // of the source's bytes
    std::vector<Element> elements;                  // document order
    std::vector<Attribute> attributes;              // each element's together
    static constexpr juce::uint16 noSlot = 0xffff;
    std::vector<juce::uint16> slots;                // per element: its attributes (from its first) by name hash
    std::vector<unsigned> children;
    std::string decoded;                            // values with character references, decoded, each ending in a zero

    friend class Node;
};

namespace xmlvalue
{
    // The attribute readers of a value tree (XmlValues.h), on a node of the text.
    int readInt (const XmlRecordText::Node& node, juce::StringRef name, int defaultValue);
    float readFloat (const XmlRecordText::Node& node, juce::StringRef name, float defaultValue);
    double readDouble (const XmlRecordText::Node& node, juce::StringRef name, double defaultValue);
    bool readBool (const XmlRecordText::Node& node, juce::StringRef name, bool defaultValue);
    juce::String readText (const XmlRecordText::Node& node, juce::StringRef name, const juce::String& defaultValue);
}
