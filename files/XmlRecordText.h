#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

/*  The elements and attributes of a program or bank file's XML text, found in
    one pass and pointing into the text. A bank of ten thousand zones carries
    about five million attributes: the framework's element tree and value tree
    cost an allocation (and a string-pool lookup) for each. Here the parse only
    checks and counts them; an element's attributes are indexed when it is first
    asked, and a reader done with a zone lets that index go.

    It reads only the plain shape the instrument writes: an XML declaration,
    comments and white space outside the elements, ASCII names, quoted attribute
    values with the five named and numeric character references. For any other
    text (text or CDATA inside an element, invalid UTF-8, a "base64:" attribute
    the value tree would decode...) parse() returns false,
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
        bool hasProperty (juce::StringRef name) const   { return findValue (name) != nullptr; }

        /** The value text of the first attribute of that name, or nullptr. The
            character after the value is never part of a number (it is the
            closing quote or a terminating zero), so number readers may run on.
            The element's lookup table is built at its first question; threads
            may ask different elements at once, never the same one. */
        const char* findValue (juce::StringRef name, size_t* length = nullptr) const;

        /** Frees the lookup tables of this element and of those inside it (a
            later question builds them again): a reader done with a zone lets
            its memory go. */
        void releaseAttributes() const noexcept;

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
    // Offsets, not pointers: a bank's zones hold millions of attributes.
    struct Attribute
    {
        juce::uint32 name, value;                   // into the text; a value with decodedFlag into the table's decoded
        juce::uint32 nameLength, valueLength;
    };

    static constexpr juce::uint32 decodedFlag = 0x80000000u;
    static constexpr juce::uint16 noSlot = 0xffff;

    /** One element's attributes, and their slots by name hash. */
    struct Table
    {
        std::vector<Attribute> attributes;
        std::vector<juce::uint16> slots;
        std::string decoded;                        // values with character references, decoded, each ending in a zero
    };

    struct Element
    {
        juce::uint32 start = 0, end = 0;            // byte offsets of "<" and after ">"; the name follows the "<"
        juce::uint32 nameLength = 0;
        juce::uint32 numAttributes = 0;
        juce::uint32 firstChild = 0, numChildren = 0;   // into children
        int parent = -1;
    };

    const char* nameOf (const Element& e) const noexcept      { return begin + e.start + 1; }

    const char* nameOf (const Attribute& a) const noexcept    { return begin + a.name; }
    const char* valueOf (const Table& t, const Attribute& a) const noexcept
    {
        return (a.value & decodedFlag) != 0 ? t.decoded.data() + (a.value & ~decodedFlag) : begin + a.value;
    }

    void clear();
    bool parseText (bool asciiOnly);
    bool readStartTag (const char*& p, int parent, bool& selfClosed);
    bool readAttributes (const char*& p, Table* table, unsigned& count, bool& selfClosed) const;
    bool readValue (const char*& p, char quote, Attribute& attribute, std::string& decoded) const;
    const Table& tableOf (int element) const;
    void indexChildren();

    juce::String source;                            // the text, when given as a string
    juce::MemoryBlock bytes;                        // or as bytes
    const char* begin = nullptr;
    const char* end = nullptr;                      // of the text
    std::vector<Element> elements;                  // document order
    std::vector<unsigned> children;
    mutable std::vector<std::unique_ptr<Table>> tables;   // per element, built when first asked

    friend class Node;
};

namespace xmlvalue
{
    // The attribute readers of a value tree (XmlValues.h), on a node of the text.
    int readInt (const XmlRecordText::Node& node, juce::StringRef name, int defaultValue, bool* notANumber = nullptr);
    float readFloat (const XmlRecordText::Node& node, juce::StringRef name, float defaultValue, bool* notANumber = nullptr);
    double readDouble (const XmlRecordText::Node& node, juce::StringRef name, double defaultValue, bool* notANumber = nullptr);
    bool readBool (const XmlRecordText::Node& node, juce::StringRef name, bool defaultValue);
    juce::String readText (const XmlRecordText::Node& node, juce::StringRef name, const juce::String& defaultValue);
}
