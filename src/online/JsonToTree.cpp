/*
 * Turns JSON text into value trees and strips passwords from trees, parsed values and text. Text
 * is first measured for nesting, then parsed, then walked by convertObjectAt and convertArrayAt,
 * which call each other and pass the depth along. Nothing is stored between calls; results go into
 * the tree or value the caller supplies.
 */
#include "online/JsonToTree.h"

#include "platform/OutsideText.h"

namespace JsonToTree
{
static const juce::Identifier passwordKey ("password");

bool isNestedTooDeeply (const juce::String& text) { return OutsideText::checkJson (text, maxNestingDepth).isNotEmpty(); }

bool parseText (const juce::String& text, juce::var& result)
{
    // JUCE's parser recurses once per level, so a reply is measured before it gets there.
    const auto why = OutsideText::checkJson (text, maxNestingDepth);
    if (why.isNotEmpty())
    {
        juce::Logger::writeToLog ("A service reply was refused: " + why);
        return false;
    }

    // Parsing goes into a local value, so the caller's result is replaced only after success.
    juce::var parsed;
    if (juce::JSON::parse (text, parsed).failed())
        return false;

    result = std::move (parsed);
    return true;
}

// The conversion recurses once per level too: below the cap nothing more is converted.
static bool convertObjectAt (const juce::var& value, juce::ValueTree& tree, int depth);
static void convertArrayAt (const juce::var& value, juce::ValueTree& tree, int depth);

bool parse (const juce::String& text, juce::ValueTree& tree)
{
    juce::var result;
    if (! parseText (text, result))
        return false;
    convertObject (result, tree);
    return true;
}

bool convertObject (const juce::var& value, juce::ValueTree& tree) { return convertObjectAt (value, tree, 0); }

void convertArray (const juce::var& value, juce::ValueTree& tree) { convertArrayAt (value, tree, 0); }

// The returned bool tells only whether the value was an object or an array, not whether everything
// below it was converted.
static bool convertObjectAt (const juce::var& value, juce::ValueTree& tree, int depth)
{
    if (! value.isObject() && ! value.isArray())
        return false;

    // The root has depth 0, so the 64th level has depth 63 and is still converted; a container at
    // depth 64 stays an empty child. This bounds values passed straight to convertObject, which
    // were never measured as text.
    if (depth >= maxNestingDepth)
        return true;

    if (value.isArray())
    {
        convertArrayAt (value, tree, depth);
        return true;
    }

    if (auto* object = value.getDynamicObject())
    {
        const auto& props = object->getProperties();
        // Members are visited from last to first, so {"a":{},"b":{}} gives the children b, a.
        // Turning the loop round would change what code that picks children by position finds.
        for (int i = props.size(); --i >= 0;)
        {
            const auto name = props.getName (i);
            const auto& member = props.getValueAt (i);
            if (member.isArray())
            {
                juce::ValueTree child (name);
                // child is a handle to the node just appended, so filling it afterwards fills the
                // tree.
                tree.appendChild (child, nullptr);
                convertArrayAt (member, child, depth + 1);
            }
            else if (member.isObject())
            {
                juce::ValueTree child (name);
                tree.appendChild (child, nullptr);
                convertObjectAt (member, child, depth + 1);
            }
            else
            {
                tree.setProperty (name, member, nullptr);
            }
        }
    }
    return true;
}

static void convertArrayAt (const juce::var& value, juce::ValueTree& tree, int depth)
{
    if (depth >= maxNestingDepth)
        return;

    if (const auto* elements = value.getArray())
    {
        // Scalars are stored as text under their index, and containers use up an index too:
        // [5,{"x":1},"q"] gives the properties "0" = "5" and "2" = "q" and one child "object" with
        // x = 1.
        for (int i = 0; i < elements->size(); ++i)
        {
            const auto& element = elements->getReference (i);
            if (element.isArray())
            {
                juce::ValueTree child ("array");
                tree.appendChild (child, nullptr);
                convertArrayAt (element, child, depth + 1);
            }
            else if (element.isObject())
            {
                juce::ValueTree child ("object");
                tree.appendChild (child, nullptr);
                convertObjectAt (element, child, depth + 1);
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
    // Goes backwards because removing a child moves the later ones down; a forward loop would skip
    // the one after it.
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

// Changes the value in place. Arrays and objects in a var are reference-counted, so other vars
// holding the same one see the members vanish too.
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
    // Text without the word is returned as it came, sparing a parse. Otherwise it is written anew
    // on a single line, so its spacing is not kept.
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
