#include "online/JsonToTree.h"

namespace JsonToTree
{
static const juce::Identifier passwordKey ("password");

bool isNestedTooDeeply (const juce::String& text)
{
    int depth = 0;
    bool inString = false, escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '{' || c == '[')
        {
            if (++depth > maxNestingDepth)
                return true;
        }
        else if ((c == '}' || c == ']') && depth > 0)
        {
            --depth;
        }
    }

    return false;
}

bool parseText (const juce::String& text, juce::var& result)
{
    if (isNestedTooDeeply (text))
        return false;

    juce::var parsed;
    if (juce::JSON::parse (text, parsed).failed())
        return false;

    result = std::move (parsed);
    return true;
}

bool parse (const juce::String& text, juce::ValueTree& tree)
{
    juce::var result;
    if (! parseText (text, result))
        return false;
    convertObject (result, tree);
    return true;
}

bool convertObject (const juce::var& value, juce::ValueTree& tree)
{
    if (! value.isObject() && ! value.isArray())
        return false;

    if (value.isArray())
    {
        convertArray (value, tree);
        return true;
    }

    if (auto* object = value.getDynamicObject())
    {
        const auto& props = object->getProperties();
        for (int i = props.size(); --i >= 0;)
        {
            const auto name = props.getName (i);
            const auto& member = props.getValueAt (i);
            if (member.isArray())
            {
                juce::ValueTree child (name);
                tree.appendChild (child, nullptr);
                convertArray (member, child);
            }
            else if (member.isObject())
            {
                juce::ValueTree child (name);
                tree.appendChild (child, nullptr);
                convertObject (member, child);
            }
            else
            {
                tree.setProperty (name, member, nullptr);
            }
        }
    }
    return true;
}

void convertArray (const juce::var& value, juce::ValueTree& tree)
{
    if (const auto* elements = value.getArray())
    {
        for (int i = 0; i < elements->size(); ++i)
        {
            const auto& element = elements->getReference (i);
            if (element.isArray())
            {
                juce::ValueTree child ("array");
                tree.appendChild (child, nullptr);
                convertArray (element, child);
            }
            else if (element.isObject())
            {
                juce::ValueTree child ("object");
                tree.appendChild (child, nullptr);
                convertObject (element, child);
            }
            else
            {
                tree.setProperty (juce::String (i), element.isVoid() ? juce::String() : element.toString(), nullptr);
            }
        }
    }
}

void removePasswords (juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;
    tree.removeProperty (passwordKey, nullptr);
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        if (tree.getChild (i).hasType (passwordKey))
        {
            tree.removeChild (i, nullptr);
            continue;
        }
        auto child = tree.getChild (i);
        removePasswords (child);
    }
}

void removePasswords (juce::var& value)
{
    if (auto* elements = value.getArray())
    {
        for (auto& element : *elements)
            removePasswords (element);
    }
    else if (auto* object = value.getDynamicObject())
    {
        object->removeProperty (passwordKey);
        auto& members = object->getProperties();
        for (int i = 0; i < members.size(); ++i)
            if (auto* member = members.getVarPointerAt (i))
                removePasswords (*member);
    }
}

juce::String withoutPasswords (const juce::String& jsonText)
{
    if (! jsonText.containsIgnoreCase ("password"))
        return jsonText;

    // text that cannot be read cannot be cleaned either: it is not kept
    juce::var parsed;
    if (! parseText (jsonText, parsed))
        return {};

    removePasswords (parsed);
    return juce::JSON::toString (parsed, true);
}
} // namespace JsonToTree
