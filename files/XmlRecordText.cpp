/*
 * Checks an XML text once and keeps it as flat lists of elements and child indices that hold
 * offsets into the text instead of copies. parse() keeps hold of the text, parseText() walks the
 * tags with a stack of open elements, and indexChildren() then groups the children by parent.
 * Attributes are just validated and counted in that pass; tableOf() reads a tag a second time and
 * builds its lookup table when findValue() first needs it. A Node is an owner and an element
 * index, so it depends on the owner keeping its text. The xmlvalue functions convert the values
 * found and fall back to a default for absent attributes.
 */
#include "files/XmlRecordText.h"
#include "files/XmlValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    bool isSpace (char c) noexcept          { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // The framework's name characters, ASCII only (others are locale-dependent there).
    bool isAsciiNameChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.';
    }

    bool startsWith (const char* p, const char* end, const char* prefix) noexcept
    {
        const auto n = std::strlen (prefix);
        return (size_t) (end - p) >= n && std::memcmp (p, prefix, n) == 0;
    }

    /** Past the next "-->" or "?>"; false when the text ends first. */
    bool skipPast (const char*& p, const char* end, const char* terminator) noexcept
    {
        // The bound p + n <= end keeps the comparison inside the text. On failure p has already
        // moved, so callers give up instead of trying again from there.
        const auto n = std::strlen (terminator);

        for (; p + n <= end; ++p)
        {
            if (std::memcmp (p, terminator, n) == 0)
            {
                p += n;
                return true;
            }
        }

        return false;
    }

    /** White space and comments. */
    bool skipSpaceAndComments (const char*& p, const char* end) noexcept
    {
        for (;;)
        {
            while (p < end && isSpace (*p))
                ++p;

            if (! startsWith (p, end, "<!--"))
                return true;

            // The search starts behind the opening four characters, so the dashes of "<!-->"
            // cannot also close the comment.
            p += 4;

            if (! skipPast (p, end, "-->"))
                return false;
        }
    }

    /** "#233;" or "#xE9;" (after the "&") appended as UTF-8; false for anything else. */
    bool readNumericReference (const char*& q, const char* end, std::string& decoded)
    {
        if (q >= end || *q != '#')
            return false;

        ++q;
        const bool hex = q < end && (*q == 'x' || *q == 'X');
        q += hex ? 1 : 0;

        juce::int64 code = 0;
        int digits = 0;

        // Digits are limited to 8 in hex and 12 in decimal, so code cannot overflow its 64 bits.
        // "#233;" builds 2, 23, 233, and "#xE9;" builds 14, then 14 * 16 + 9 = 233.
        for (; q < end && *q != ';'; ++q, ++digits)
        {
            const int value = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *q)
                                  : (*q >= '0' && *q <= '9' ? *q - '0' : -1);

            if (value < 0 || digits >= (hex ? 8 : 12))
                return false;

            code = code * (hex ? 16 : 10) + value;
        }

        // The code point is tested while still 64 bits wide, before the casts below could cut it
        // down.
        if (q >= end || digits == 0 || ! XmlTextGuard::isLegalCharacter (code))
            return false;

        ++q;
        char bytes[4];
        const auto n = juce::CharPointer_UTF8::getBytesRequiredFor ((juce::juce_wchar) code);
        juce::CharPointer_UTF8 (bytes).write ((juce::juce_wchar) code);
        decoded.append (bytes, n);
        return true;
    }

    /** FNV-1a of a name. */
    juce::uint32 hashName (const char* name, size_t length) noexcept
    {
        juce::uint32 h = 2166136261u;

        // The cast to unsigned char gives the same hash whether char is signed or not. Building a
        // table and looking up a name both go through here, so they agree on the first slot.
        for (size_t i = 0; i < length; ++i)
            h = (h ^ (unsigned char) name[i]) * 16777619u;

        return h;
    }

    // Orders by bytes, then by length, so "ab" comes before "abc". The names in the text are not
    // zero-terminated, which is why both lengths are passed.
    int compareNames (const char* a, unsigned aLength, const char* b, size_t bLength) noexcept
    {
        const auto n = std::min ((size_t) aLength, bLength);
        const int c = n > 0 ? std::memcmp (a, b, n) : 0;

        if (c != 0)
            return c;

        return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
    }
}

//==============================================================================
void XmlRecordText::clear()
{
    // begin, end and the offsets in the lists refer to the text held by source or bytes, so all of
    // them are dropped together.
    source = {};
    bytes.reset();
    begin = end = nullptr;
    elements.clear();
    children.clear();
    tables.clear();
}

bool XmlRecordText::parse (const juce::String& text)
{
    clear();
    // Kept as a member because begin and end point into it for as long as the elements are used.
    source = text;
    begin = source.toRawUTF8();
    end = begin + source.getNumBytesAsUTF8();

    if (parseText (false))
        return true;

    clear();
    return false;
}

bool XmlRecordText::parse (juce::MemoryBlock& utf8)
{
    clear();
    const auto* data = static_cast<const char*> (utf8.getData());

    // The final zero guarantees that strlen below stops inside the block. An earlier zero ends the
    // text there, and the bytes behind it are not read.
    if (utf8.getSize() == 0 || data[utf8.getSize() - 1] != 0)
        return false;

    begin = data;
    end = data + std::strlen (data);

    if (! parseText (true))
    {
        // The caller's block has not been touched at this point, so after a failure the caller
        // still owns the text and can read it in another way.
        clear();
        return false;
    }

    bytes.swapWith (utf8);   // the heap block moves, so every pointer into it stays valid
    return true;
}

bool XmlRecordText::parseText (bool asciiOnly)
{
    const char* p = begin;

    // Offsets into the text are 31 bits.
    if ((size_t) (end - begin) >= decodedFlag)
        return false;

    if (startsWith (p, end, "<?xml") && ! skipPast (p, end, "?>"))
        return false;

    if (! skipSpaceAndComments (p, end) || p >= end || *p != '<')
        return false;

    // One pass to size the element list, so it is never copied while it grows.
    size_t numTags = 0;
    unsigned char allBits = 0;

    for (const char* q = begin; q < end; ++q)
    {
        // Counts end tags, comments and any "<" inside values too, so it is an upper limit:
        // "<a><b/></a>" gives 3 for two elements.
        numTags += *q == '<';
        // Collecting the bits of all bytes lets one test afterwards tell whether any byte was
        // outside ASCII.
        allBits |= (unsigned char) *q;
    }

    // Text the framework's string holds as it came only if it is valid UTF-8;
    // bytes read in place must be ASCII, which every string reads as it is.
    if ((allBits & 0x80) != 0 && (asciiOnly || ! juce::CharPointer_UTF8::isValidString (begin, (int) (end - begin))))
        return false;

    elements.reserve (numTags + 1);

    // The last entry is the innermost open element: it is the parent of the next start tag and the
    // one the next end tag must match.
    std::vector<int> open;   // the elements whose end tag is still to come
    bool selfClosed = false;

    if (! readStartTag (p, -1, selfClosed))
        return false;

    if (! selfClosed)
        open.push_back (0);
    else
        elements[0].end = (juce::uint32) (p - begin);

    while (! open.empty())
    {
        if (! skipSpaceAndComments (p, end) || p >= end || *p != '<')
            return false;   // text inside an element, or the text ended

        if (startsWith (p, end, "</"))
        {
            auto& element = elements[(size_t) open.back()];
            p += 2;

            // Only nameLength bytes are compared, and the check for ">" below settles the rest:
            // for "<a>" closed by "</ab>", the "a" matches but the "b" is then refused.
            if ((size_t) (end - p) < element.nameLength
                || std::memcmp (p, nameOf (element), element.nameLength) != 0)
                return false;

            p += element.nameLength;

            while (p < end && isSpace (*p))
                ++p;

            if (p >= end || *p != '>')
                return false;

            ++p;
            // The offset just past the end tag, so start to end spans the whole element.
            // toValueTree() cuts out that range and releaseAttributes() uses it to find the
            // elements inside.
            element.end = (juce::uint32) (p - begin);
            open.pop_back();
            continue;
        }

        if (p + 1 < end && (p[1] == '!' || p[1] == '?'))
            return false;   // CDATA, a document type or an instruction

        // Taken before readStartTag() appends the element, so it is the index the new element will
        // get.
        const int index = (int) elements.size();

        if (! readStartTag (p, open.back(), selfClosed))
            return false;

        if (selfClosed)
            elements.back().end = (juce::uint32) (p - begin);
        else
            open.push_back (index);
    }

    // Anything after the root element is ignored, as the framework's parser ignores it.
    indexChildren();
    // One empty slot for each element, filled by tableOf() on first use.
    tables.resize (elements.size());
    return true;
}

// Expects p at the "<" and leaves it behind the tag's ">". The end offset is left for parseText()
// to set. The attribute count has to stay below noSlot, because the lookup table stores attribute
// indices in 16 bits and uses noSlot for an empty slot.
bool XmlRecordText::readStartTag (const char*& p, int parent, bool& selfClosed)
{
    Element element;
    element.start = (juce::uint32) (p - begin);
    element.parent = parent;
    ++p;

    while (p < end && isAsciiNameChar (*p))
        ++p;

    element.nameLength = (juce::uint32) (p - nameOf (element));

    if (element.nameLength == 0)
        return false;

    // Only checked and counted here; an element's attributes are looked up
    // through a table built when they are first asked for.
    if (! readAttributes (p, nullptr, element.numAttributes, selfClosed) || element.numAttributes >= noSlot)
        return false;

    elements.push_back (element);
    return true;
}

// Serves both passes: with a null table it validates and counts, with a table it also records each
// attribute. Using the same code for both is what lets tableOf() rely on the earlier check. p must
// stand right behind the element name.
bool XmlRecordText::readAttributes (const char*& p, Table* table, unsigned& count, bool& selfClosed) const
{
    count = 0;
    // Grows over all values of the tag just as table->decoded does, so the size limit in
    // readValue() gives the same answer in both passes.
    std::string scratch;

    for (;;)
    {
        const char* const beforeSpace = p;

        while (p < end && isSpace (*p))
            ++p;

        if (p >= end)
            return false;

        if (*p == '>' || (*p == '/' && p + 1 < end && p[1] == '>'))
        {
            selfClosed = *p == '/';
            p += selfClosed ? 2 : 1;
            return true;
        }

        // White space is required before each attribute, so a="1"b="2" is refused.
        if (p == beforeSpace || ! isAsciiNameChar (*p))
            return false;

        Attribute attribute;
        const char* const name = p;
        attribute.name = (juce::uint32) (p - begin);

        while (p < end && isAsciiNameChar (*p))
            ++p;

        attribute.nameLength = (juce::uint32) (p - name);

        // The value tree would decode these from base64 and rename them.
        if (attribute.nameLength >= 7 && std::memcmp (name, "base64:", 7) == 0)
            return false;

        while (p < end && isSpace (*p))
            ++p;

        if (p >= end || *p != '=')
            return false;

        ++p;

        while (p < end && isSpace (*p))
            ++p;

        if (p >= end || (*p != '"' && *p != '\''))
            return false;

        // The value runs to the next quote of the same kind, so the other kind may appear inside
        // it.
        const char quote = *p++;

        if (! readValue (p, quote, attribute, table != nullptr ? table->decoded : scratch))
            return false;

        ++count;

        if (table != nullptr)
            table->attributes.push_back (attribute);
    }
}

// A value without "&" stays in the text and costs no copy; one with references is decoded and
// appended to decoded. In both cases p ends up behind the closing quote.
bool XmlRecordText::readValue (const char*& p, char quote, Attribute& attribute, std::string& decoded) const
{
    const char* const start = p;
    const auto* const closing = static_cast<const char*> (std::memchr (p, quote, (size_t) (end - p)));

    if (closing == nullptr)
        return false;

    p = closing + 1;
    attribute.value = (juce::uint32) (start - begin);
    attribute.valueLength = (juce::uint32) (closing - start);

    if (std::memchr (start, '&', attribute.valueLength) == nullptr)
        return true;

    // The five named references (which the framework reads in any case) and
    // numeric ones of legal characters (its writer gives every non-ASCII
    // character as one).
    static const struct { const char* name; char character; } named[] =
        { { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' } };

    std::string value;
    value.reserve (attribute.valueLength);

    // Each reference is decoded once and its result is not scanned again: "&amp;lt;" becomes the
    // four characters "&lt;".
    for (const char* q = start; q < closing;)
    {
        if (*q != '&')
        {
            value.push_back (*q++);
            continue;
        }

        ++q;
        bool found = false;

        for (const auto& entity : named)
        {
            const auto n = std::strlen (entity.name);

            // The length test comes first so that the comparison does not run past the closing
            // quote.
            if ((size_t) (closing - q) >= n && juce::CharPointer_ASCII (entity.name).compareIgnoreCaseUpTo (juce::CharPointer_ASCII (q), (int) n) == 0)
            {
                value.push_back (entity.character);
                q += n;
                found = true;
                break;
            }
        }

        if (! found && ! readNumericReference (q, closing, value))
            return false;
    }

    if (decoded.size() + value.size() + 1 >= decodedFlag)
        return false;

    // The flag marks the offset as one into decoded and not into the text. If decoded already
    // holds a one-byte value and its zero, the next value gets offset 2 with the flag set.
    attribute.value = decodedFlag | (juce::uint32) decoded.size();
    attribute.valueLength = (juce::uint32) value.size();
    decoded.append (value);
    decoded.push_back (0);   // number readers stop here, as at a closing quote
    return true;
}

// Builds the table on the first request and returns the stored one after that. Although the method
// is const, it fills the slot in tables, and it does so without a lock.
const XmlRecordText::Table& XmlRecordText::tableOf (int index) const
{
    auto& slot = tables[(size_t) index];

    if (slot != nullptr)
        return *slot;

    // The text was checked when it was parsed, so this reads it again without fail.
    const auto& element = elements[(size_t) index];
    auto table = std::make_unique<Table>();
    table->attributes.reserve (element.numAttributes);
    // The same position from which readStartTag() read the attributes.
    const char* p = nameOf (element) + element.nameLength;
    unsigned count = 0;
    bool selfClosed = false;
    readAttributes (p, table.get(), count, selfClosed);

    // An open-addressed table (twice as many slots as attributes); the first of
    // equal names keeps its slot, so a lookup finds it as the value tree does.
    const auto numSlots = 2 * (unsigned) table->attributes.size() + 1;
    // With n attributes there are 2n + 1 slots, so at least n + 1 stay empty and every probe ends.
    // An element without attributes still gets one slot, which keeps the modulo from dividing by
    // zero.
    table->slots.assign (numSlots, noSlot);

    for (unsigned i = 0; i < (unsigned) table->attributes.size(); ++i)
    {
        const auto& attribute = table->attributes[i];

        // Linear probing: with 3 attributes and 7 slots, a hash of 12 tries slot 5, then 6, then
        // 0. findValue() has to step in the same way to find what is placed here.
        for (auto s = hashName (nameOf (attribute), attribute.nameLength) % numSlots;; s = s + 1 == numSlots ? 0 : s + 1)
        {
            if (table->slots[s] == noSlot)
            {
                table->slots[s] = (juce::uint16) i;
                break;
            }

            const auto& other = table->attributes[table->slots[s]];

            if (compareNames (nameOf (other), other.nameLength, nameOf (attribute), attribute.nameLength) == 0)
                break;
        }
    }

    slot = std::move (table);
    return *slot;
}

// Counts the children of each element, gives each parent a range in one shared list, then fills
// the ranges in document order. For a root 0 with children 1 and 3, and 2 inside 1, the ranges
// start at 0, 2, 3, 3 and the list becomes 1, 3, 2.
void XmlRecordText::indexChildren()
{
    for (const auto& element : elements)
        if (element.parent >= 0)
            ++elements[(size_t) element.parent].numChildren;

    unsigned next = 0;

    for (auto& element : elements)
    {
        element.firstChild = next;
        next += element.numChildren;
        // Reset because the last loop uses it as the write position within the range; it ends at
        // the full count again.
        element.numChildren = 0;
    }

    children.assign (next, 0);

    for (size_t i = 0; i < elements.size(); ++i)
    {
        const int parent = elements[i].parent;

        if (parent >= 0)
        {
            auto& p = elements[(size_t) parent];
            children[p.firstChild + p.numChildren++] = (unsigned) i;
        }
    }
}

//==============================================================================
bool XmlRecordText::Node::hasType (juce::StringRef type) const noexcept
{
    if (owner == nullptr)
        return false;

    const auto& e = owner->elements[(size_t) index];
    return compareNames (owner->nameOf (e), e.nameLength, type.text.getAddress(), type.length()) == 0;
}

juce::String XmlRecordText::Node::getType() const
{
    if (owner == nullptr)
        return {};

    const auto& e = owner->elements[(size_t) index];
    return juce::String::fromUTF8 (owner->nameOf (e), (int) e.nameLength);
}

int XmlRecordText::Node::getNumChildren() const noexcept
{
    return owner != nullptr ? (int) owner->elements[(size_t) index].numChildren : 0;
}

XmlRecordText::Node XmlRecordText::Node::getChild (int childIndex) const noexcept
{
    if (owner == nullptr)
        return {};

    const auto& e = owner->elements[(size_t) index];

    if (! juce::isPositiveAndBelow (childIndex, (int) e.numChildren))
        return {};

    return { owner, (int) owner->children[e.firstChild + (unsigned) childIndex] };
}

// Looks at direct children only and returns the first match, or an empty node when there is none.
XmlRecordText::Node XmlRecordText::Node::getChildWithName (juce::StringRef type) const noexcept
{
    for (int i = 0; i < getNumChildren(); ++i)
    {
        const auto child = getChild (i);

        if (child.hasType (type))
            return child;
    }

    return {};
}

int XmlRecordText::Node::getNumProperties() const noexcept
{
    // Repeated names are counted too, although findValue() reaches only the first of them.
    return owner != nullptr ? (int) owner->elements[(size_t) index].numAttributes : 0;
}

// Returns null when the attribute is absent. A value left in the text is followed by its closing
// quote and not by a zero, so callers either use the length or stop at the quote themselves.
// Pointers into decoded values last until the element's table is released.
const char* XmlRecordText::Node::findValue (juce::StringRef name, size_t* length) const
{
    if (owner == nullptr)
        return nullptr;

    const auto& table = owner->tableOf (index);
    const auto* key = name.text.getAddress();
    const auto keyLength = std::strlen (key);
    const auto numSlots = (unsigned) table.slots.size();

    for (auto slot = hashName (key, keyLength) % numSlots;; slot = slot + 1 == numSlots ? 0 : slot + 1)
    {
        // An empty slot ends the search: had the name been stored, it would have taken this slot
        // or an earlier one on the probe path.
        if (table.slots[slot] == noSlot)
            return nullptr;

        const auto& attribute = table.attributes[table.slots[slot]];

        if (compareNames (owner->nameOf (attribute), attribute.nameLength, key, keyLength) != 0)
            continue;

        if (length != nullptr)
            *length = attribute.valueLength;

        return owner->valueOf (table, attribute);
    }
}

void XmlRecordText::Node::releaseAttributes() const noexcept
{
    if (owner == nullptr)
        return;

    // The element and those inside it follow each other in document order.
    const auto stop = owner->elements[(size_t) index].end;

    // Only tables are dropped, so the nodes stay usable and a later lookup builds its table again.
    for (auto i = (size_t) index; i < owner->elements.size() && owner->elements[i].start < stop; ++i)
        owner->tables[i].reset();
}

juce::ValueTree XmlRecordText::Node::toValueTree() const
{
    if (owner == nullptr)
        return {};

    const auto& e = owner->elements[(size_t) index];
    const auto* text = owner->begin;
    // The range covers the start tag to the end tag, so the slice is a complete document of its
    // own for the framework's parser.
    juce::XmlDocument document (juce::String::fromUTF8 (text + e.start, (int) (e.end - e.start)));
    document.setEmptyTextElementsIgnored (true);

    if (auto xml = document.getDocumentElement())
        return juce::ValueTree::fromXml (*xml);

    return {};
}

//==============================================================================
namespace xmlvalue
{
    // notANumber may be null. It is set to true on a bad value but not cleared otherwise, so one
    // flag can collect the result of several reads; an absent attribute leaves it alone.
    int readInt (const XmlRecordText::Node& node, juce::StringRef name, int defaultValue, bool* notANumber)
    {
        const auto* v = node.findValue (name);

        if (v == nullptr)
            return defaultValue;

        if (notANumber != nullptr && ! startsWithInt (juce::CharPointer_UTF8 (v)))
            *notANumber = true;

        return textToInt (juce::CharPointer_UTF8 (v));
    }

    namespace
    {
        // As the value tree reader: a text without a number, or with one too large
        // for a double, reads 0.
        double readRealText (const char* v, bool* notANumber)
        {
            const juce::CharPointer_UTF8 text (v);
            const double d = parseReal (text);

            if (notANumber != nullptr && (! std::isfinite (d) || ! startsWithReal (text)))
                *notANumber = true;

            return std::isfinite (d) ? d : 0.0;
        }
    }

    float readFloat (const XmlRecordText::Node& node, juce::StringRef name, float defaultValue, bool* notANumber)
    {
        const auto* v = node.findValue (name);

        if (v == nullptr)
            return defaultValue;

        // A finite double beyond the float range reads 0 too.
        const auto f = (float) readRealText (v, notANumber);

        // Needed besides the test in readRealText(): "1e39" is finite as a double but becomes
        // infinite as a float.
        if (notANumber != nullptr && ! std::isfinite (f))
            *notANumber = true;

        return std::isfinite (f) ? f : 0.0f;
    }

    double readDouble (const XmlRecordText::Node& node, juce::StringRef name, double defaultValue, bool* notANumber)
    {
        const auto* v = node.findValue (name);
        return v != nullptr ? readRealText (v, notANumber) : defaultValue;
    }

    bool readBool (const XmlRecordText::Node& node, juce::StringRef name, bool defaultValue)
    {
        size_t length = 0;
        const auto* v = node.findValue (name, &length);
        // Cut to the given length, since the characters behind a value in the text belong to the
        // rest of the tag.
        return v != nullptr ? textToBool (juce::String::fromUTF8 (v, (int) length)) : defaultValue;
    }

    juce::String readText (const XmlRecordText::Node& node, juce::StringRef name, const juce::String& defaultValue)
    {
        size_t length = 0;
        const auto* v = node.findValue (name, &length);
        // An attribute that is present but empty gives an empty string, not the default.
        return v != nullptr ? juce::String::fromUTF8 (v, (int) length) : defaultValue;
    }
}
