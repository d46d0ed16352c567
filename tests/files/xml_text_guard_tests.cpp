// XML text from files and host states is looked over before the framework's parser
// sees it: whatever would make that parser recurse without bound, expand entities,
// loop for good or read past the text is refused.
#include <catch2/catch.hpp>

#include "support/FilesFixture.h"
#include "files/XmlTextGuard.h"
#include "files/XmlValues.h"

namespace
{
    // Gives the guard's verdict as text, so that a table of cases can name the expected reason and
    // a failure prints the one it got. Without limits the guard's defaults apply, among them the
    // depth of 64 that the tests below rely on.
    juce::String refusal (const juce::String& text, const XmlTextGuard::Limits& limits = {})
    {
        const XmlTextGuard guard (text, limits);
        return guard.getResult().failed() ? guard.getResult().getErrorMessage() : juce::String ("accepted");
    }

    // A depth of 2 gives <a><a></a></a>: well formed, so nothing but its depth can be refused.
    juce::String nested (int depth)
    {
        return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
    }
}

TEST_CASE ("XML with a document type, entities or processing instructions is refused", "[files]")
{
    // Where a text breaks several rules, the table expects the one met first: the document type
    // wins over the entity inside it and over the 1000 levels after it. The names of the
    // predefined entities are case-sensitive, so &AMP; is not one of them. A character reference
    // must name a real character: 0 is not allowed in XML, D800 is half of a surrogate pair,
    // 110000 is one past the last code point, and 99999999999 does not fit in 32 bits.
    const std::pair<juce::String, const char*> cases[] = {
        { "<!DOCTYPE bank [<!ENTITY a \"&a;\">]><bank name=\"&a;\"/>",                     "document type declaration" },
        { "<?xml version=\"1.0\"?>\n<!DOCTYPE x [>" + nested (1000),                         "document type declaration" },
        { "<!ENTITY a \"b\"><bank/>",                                                        "entity declaration" },
        { "<bank><!DOCTYPE x></bank>",                                                       "document type declaration" },
        { "<bank><!ELEMENT x ANY></bank>",                                                   "markup declaration" },
        { "<?xml version=\"1.0\"?><?style x?><bank/>",                                       "processing instruction" },
        { "<bank><?x?>b</bank>",                                                             "processing instruction" },
        { "<bank><program><?x y?></program></bank>",                                         "processing instruction" },
        { "<bank name=\"&a;\"/>",                                                            "entity reference" },
        { "<bank>&lol9;</bank>",                                                             "entity reference" },
        { "<bank name=\"&AMP;\"/>",                                                          "entity reference" },
        { "<bank name=\"x &amp y\"/>",                                                       "entity reference" },
        { "<bank>&#x",                                                                       "malformed character reference" },
        { "<bank name=\"&#x",                                                                "malformed character reference" },
        { "<bank>&#0;</bank>",                                                               "malformed character reference" },
        { "<bank>&#xD800;</bank>",                                                           "malformed character reference" },
        { "<bank>&#x110000;</bank>",                                                         "malformed character reference" },
        { "<bank>&#99999999999;</bank>",                                                     "malformed character reference" },
        { "<bank>&#;</bank>",                                                                "malformed character reference" },
        { "<bank><a></bank></a>",                                                            "mismatched end tag" },
        { "<bank><a>",                                                                       "unterminated element" },
        { "<bank name=x/>",                                                                  "unquoted attribute value" },
        { "<bank name=\"x/>",                                                                "unterminated attribute value" },
        { "<bank name/>",                                                                    "malformed attribute" },
        { "<bank<a/>",                                                                       "malformed start tag" },
        { "< bank/>",                                                                        "tag name missing" },
        { "<bank><!-- x </bank>",                                                            "unterminated comment" },
        { "<bank><![CDATA[ x </bank>",                                                       "unterminated CDATA section" },
        { "bank<bank/>",                                                                     "text before the root element" },
        { "   ",                                                                             "no root element" },
        { nested (65),                                                                       "elements nested too deeply" },
        { "<bank><b/>" + nested (100000) + "</bank>",                                        "elements nested too deeply" },
    };

    for (const auto& [text, reason] : cases)
    {
        // Only the start is printed, because the deepest text is more than 700,000 characters
        // long.
        INFO (text.substring (0, 80));
        // The reason is compared in full, so a text refused on other grounds than the intended one
        // fails too.
        CHECK (refusal (text) == reason);

        // Refused texts never reach the parser (several would hang or crash it).
        CHECK (xmlvalue::parseUntrustedXml (text, 64) == nullptr);
    }
}

TEST_CASE ("XML limits on attributes, text and elements hold while the text is looked over", "[files]")
{
    XmlTextGuard::Limits limits;
    // Small limits let each rule be tried just at its border and one step past it with short
    // texts.
    limits.maxAttributes = 8;
    limits.maxTextBytes = 100;
    limits.maxElements = 10;

    // For n = 2 this gives <bank a0="0" a1="1"/>. The names differ, so the count is the only thing
    // that can be refused.
    auto attributes = [] (int n)
    {
        juce::String text ("<bank");

        for (int i = 0; i < n; ++i)
            text << " a" << i << "=\"" << i << "\"";

        return text + "/>";
    };

    // The limit is inclusive: 8 attributes pass and the ninth is refused. The text limit of 100
    // bytes works the same way in the checks below.
    CHECK (refusal (attributes (8), limits) == "accepted");
    CHECK (refusal (attributes (9), limits) == "too many attributes");
    CHECK (refusal ("<b n=\"" + juce::String::repeatedString ("x", 100) + "\"/>", limits) == "accepted");
    CHECK (refusal ("<b n=\"" + juce::String::repeatedString ("x", 101) + "\"/>", limits) == "text too long");
    // Text is measured as written, not as decoded: 30 references of five bytes make 150 bytes,
    // although they stand for only 30 characters.
    CHECK (refusal ("<b>" + juce::String::repeatedString ("&amp;", 30) + "</b>", limits) == "text too long");
    // The content of a CDATA section counts against the same text limit as attribute values and
    // plain text.
    CHECK (refusal ("<b><![CDATA[" + juce::String::repeatedString ("x", 101) + "]]></b>", limits) == "text too long");
    // The root counts as an element, so nine children make 10 and pass, while ten children make
    // 11.
    CHECK (refusal ("<b>" + juce::String::repeatedString ("<c/>", 9) + "</b>", limits) == "accepted");
    CHECK (refusal ("<b>" + juce::String::repeatedString ("<c/>", 10) + "</b>", limits) == "too many elements");

    // The defaults: a million attributes on one element would take the value tree minutes.
    CHECK (refusal (attributes (1025)) == "too many attributes");
}

TEST_CASE ("Well-formed XML of the shape the instrument writes is accepted and parses to the same elements", "[files]")
{
    // One document gathers the forms that must not be refused by mistake: both kinds of quotes,
    // predefined and numeric references, a tag inside a value, an undefined entity inside a CDATA
    // section, names with dots, dashes and colons, and a space before the end of a closing tag.
    // The last line would be refused inside the document, but looking stops once the root element
    // is closed.
    const juce::String handWritten (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- a comment -->\n"
        "<bank a=\"1\" b='x &amp; &lt;&gt;&quot;&apos; &#233;&#xE9;' c=\"<not a tag>\">\n"
        "  <programs/>\n"
        "  <t>text &amp; more<!-- inside --><![CDATA[<x>&nope;]]></t>\n"
        "  <e-1.x x:y.z-w_v=\"1\"></e-1.x >\n"
        "</bank>\n"
        "anything after the root <?x?> is never read <!DOCTYPE");

    CHECK (refusal (handWritten) == "accepted");
    // The deepest elements are the children of bank. The tags in the value of c and in the CDATA
    // section add nothing.
    CHECK (xmlvalue::findNestingDepth (handWritten, 64) == 2);
    auto xml = xmlvalue::parseUntrustedXml (handWritten, 64);
    REQUIRE (xml != nullptr);
    // &#233; and &#xE9; are the same character in decimal and hexadecimal, so é appears twice,
    // each time as the UTF-8 bytes c3 a9.
    CHECK (xml->getStringAttribute ("b") == juce::String::fromUTF8 ("x & <>\"' \xc3\xa9\xc3\xa9"));
    // The children are programs, t and e-1.x. The line breaks between them do not become text
    // elements.
    CHECK (xml->getNumChildElements() == 3);

    // What the writer makes of a program, with names full of characters to escape.
    Program program;
    filesfixture::fillProgram (program);
    const auto written = filesfixture::describe (program);
    CHECK (refusal (written) == "accepted");
    auto parsed = xmlvalue::parseUntrustedXml (written, 64);
    REQUIRE (parsed != nullptr);
    // Writing the parsed tree again must give the same text character for character, so a name
    // that was escaped or decoded wrongly would show here.
    CHECK (juce::ValueTree::fromXml (*parsed).toXmlString() == written);

    // This is the accepted side of the border whose refused side, 65 levels, is in the table of
    // refusals above.
    CHECK (refusal (nested (64)) == "accepted");
}

TEST_CASE ("Foreign XML: a plain document type passes, processing instructions are cut out before parsing", "[files]")
{
    XmlTextGuard::Limits foreign;
    // Only these two options differ from the defaults, so the limits on depth, text, attributes
    // and entities stay in force for foreign files.
    foreign.allowPlainDocumentType = true;
    foreign.skipProcessingInstructions = true;

    // Accepted: the tree the parser then reads, one line, empty texts ignored; and
    // whether the instrument's own files, which have neither, refuse the text.
    const std::tuple<juce::String, const char*, bool> accepted[] = {
        { "<!DOCTYPE a><a/>",                                                                "<a/>", true },
        { "<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE a SYSTEM \"a.dtd\">\n<a x=\"1\"/>", "<a x=\"1\"/>", true },
        { "<!DOCTYPE a PUBLIC \"-//A//B\" \"http://x/a.dtd\"><!-- c --><a/>",               "<a/>", true },
        { "<PROPERTIES><?x?>b</PROPERTIES>",                                                 "<PROPERTIES>b</PROPERTIES>", true },
        { "<a><?x?>b</a>",                                                                   "<a>b</a>", true },
        { "<?xml version=\"1.0\"?><?xml-stylesheet href=\"s\"?><!DOCTYPE a><?p?><a>t<?p q?>u<b/><?p?></a>",
                                                                                             "<a>tu<b/></a>", true },
        // Only instructions are cut: not what looks like one in a value, comment or CDATA section.
        { "<a x=\"<?v?>\"><!-- <?c?> --><![CDATA[<?d?>]]></a>",                              "<a x=\"&lt;?v?&gt;\">&lt;?d?&gt;</a>", false },
    };

    for (const auto& [text, tree, ownFilesRefuse] : accepted)
    {
        INFO (text);
        CHECK (refusal (text, foreign) == "accepted");
        juce::String refused;
        // This overload takes the whole set of limits instead of a depth, and hands back the
        // reason for a refusal through the last argument.
        auto xml = xmlvalue::parseUntrustedXml (text, foreign, &refused);
        REQUIRE (xml != nullptr);
        // The tree is compared as one line without a header, so the layout does not matter. In
        // t<?p q?>u the two texts meet once the instruction is gone and come out as "tu".
        CHECK (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) == tree);
        // The same text goes through the default limits as well. The last row passes there too,
        // since what looks like an instruction in it is only part of a value, a comment or a CDATA
        // section.
        CHECK ((refusal (text) != "accepted") == ownFilesRefuse);
    }

    // The copy keeps both foreign options, so instructions are still cut out. In the last case
    // below the parts have 6 bytes each and would pass alone, but joined they make 12, above the
    // limit of 10.
    auto shortTexts = foreign;
    shortTexts.maxTextBytes = 10;

    // Refused, also with the options: whatever declares entities or would still hurt the parser.
    const std::tuple<juce::String, const char*, XmlTextGuard::Limits> refused[] = {
        { "<!DOCTYPE a [<!ENTITY e \"&e;&e;\">]><a>&e;</a>",   "document type declaration", foreign },
        { "<!DOCTYPE a [>" + nested (100000),                   "document type declaration", foreign },
        { "<!DOCTYPE a <a>" + nested (100000),                  "document type declaration", foreign },
        { "<!DOCTYPE a><!DOCTYPE a><a/>",                       "document type declaration", foreign },
        { "<a><!DOCTYPE a></a>",                                "document type declaration", foreign },
        { "<!DOCTYPE a",                                        "unterminated document type declaration", foreign },
        { "<!ENTITY e \"x\"><a>&e;</a>",                        "entity declaration", foreign },
        { "<a>&e;</a>",                                         "entity reference", foreign },
        { "<a><?x",                                             "unterminated processing instruction", foreign },
        { "<?p?>" + nested (65),                                "elements nested too deeply", foreign },
        // Cutting the instruction out joins two texts into one longer than allowed.
        { "<a>123456<?x?>789012</a>",                           "text too long", shortTexts },
    };

    for (const auto& [text, reason, limits] : refused)
    {
        INFO (text.substring (0, 80));
        juce::String why;
        // Refusal has to show in both ways, as a null result and as the exact reason. A document
        // type is accepted only in its plain form, once and ahead of the root: a second one, one
        // inside an element and one with a bracketed part are all refused.
        CHECK (xmlvalue::parseUntrustedXml (text, limits, &why) == nullptr);
        CHECK (why == reason);
    }
}
