// xml.Xml: parses a whole XML document and walks it depth first, handing tags
// and texts to script callbacks.

#include "scripting/modules/ScriptModules.h"
#include "files/XmlValues.h"
#include "scripting/binding/ProtectedCall.h"
#include "scripting/binding/ScriptClass.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace scripting::modules
{

namespace
{
    const ScriptClass xmlClass { "Xml" };

    // The parser recurses once per level: deeper documents could exhaust the
    // stack of the thread that runs the script.
    constexpr int maximumDepth = 1000;

    struct Xml
    {
        std::unique_ptr<juce::XmlElement> root;
        juce::String error;
    };

    int createDocument (lua_State* L)
    {
        auto xml = std::make_unique<Xml>();
        juce::String text;

        if (! lua_isnoneornil (L, 1))
        {
            luaL_checkstring (L, 1);
            text = toJuceString (L, 1);
        }

        // Foreign files: no internal subset, entity or processing instruction
        // reaches the framework's parser (XmlTextGuard), and texts may be large.
        // Other samplers write plain document types and processing instructions:
        // the first are let through, the second cut out.
        XmlTextGuard::Limits limits;
        limits.maxDepth = maximumDepth;
        limits.maxTextBytes = 1 << 28;
        limits.allowPlainDocumentType = true;
        limits.skipProcessingInstructions = true;
        juce::String refused, parseError;
        xml->root = xmlvalue::parseUntrustedXml (text, limits, &refused, &parseError);

        if (refused == "elements nested too deeply")
            xml->error = "the document is nested deeper than " + juce::String (maximumDepth) + " levels";
        else if (refused.isNotEmpty())
            xml->error = "refused: " + refused;
        else if (xml->root == nullptr)
            xml->error = parseError.isNotEmpty() ? parseError : juce::String ("not an XML document");

        pushOwned (L, xmlClass, std::move (xml));
        return 1;
    }

    int isValid (lua_State* L)
    {
        lua_pushboolean (L, checkObject<Xml> (L, 1, xmlClass).root != nullptr ? 1 : 0);
        return 1;
    }

    int error (lua_State* L)
    {
        pushString (L, checkObject<Xml> (L, 1, xmlClass).error);
        return 1;
    }

    juce::String firstText (const juce::XmlElement& element)
    {
        for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
            if (child->isTextElement())
                return child->getText();

        return {};
    }

    void callBack (lua_State* L, int function, const juce::String& tag, const juce::String* text)
    {
        lua_pushvalue (L, function);
        pushString (L, tag);

        if (text != nullptr)
            pushString (L, *text);

        callWithTraceback (L, text != nullptr ? 2 : 1, 0);
    }

    const juce::XmlElement* nextChildElement (const juce::XmlElement* child)
    {
        while (child != nullptr && child->isTextElement())
            child = child->getNextElement();

        return child;
    }

    // Depth first in document order: an element with text gets onElement(tag, text)
    // and is not descended into; else onElement(tag, ""), its child elements, then
    // onElementEnd(tag). Walked with a stack of our own, not by recursion.
    int iterate (lua_State* L)
    {
        auto& xml = checkObject<Xml> (L, 1, xmlClass);

        if (xml.root == nullptr)
            return luaL_error (L, "cannot iterate an xml that failed to parse");

        if (! lua_isfunction (L, 2))
            return luaL_error (L, "argument #1 is not a function");

        if (! lua_isfunction (L, 3))
            return luaL_error (L, "argument #2 is not a function");

        // The receiver stays on the stack: the tree lives at least as long as the walk.
        struct Frame { const juce::XmlElement* element; const juce::XmlElement* nextChild; };
        std::vector<Frame> stack;

        auto enter = [&] (const juce::XmlElement& element)
        {
            const auto text = firstText (element);
            callBack (L, 2, element.getTagName(), &text);

            if (text.isNotEmpty())
                callBack (L, 3, element.getTagName(), nullptr);
            else
                stack.push_back ({ &element, nextChildElement (element.getFirstChildElement()) });
        };

        enter (*xml.root);

        while (! stack.empty())
        {
            auto& top = stack.back();

            if (top.nextChild != nullptr)
            {
                const auto* child = top.nextChild;
                top.nextChild = nextChildElement (child->getNextElement());
                enter (*child);
            }
            else
            {
                const auto* element = top.element;
                stack.pop_back();
                callBack (L, 3, element->getTagName(), nullptr);
            }
        }

        return 0;
    }
}

void openXml (lua_State* L)
{
    lua_newtable (L);
    ClassBuilder (L, xmlClass)
        .constructor (guarded<createDocument>)
        .method ("is_valid", guarded<isValid>)
        .method ("error", guarded<error>)
        .method ("iterate", guarded<iterate>)
        .addTo (-1);
    lua_setglobal (L, "xml");
}

} // namespace scripting::modules
