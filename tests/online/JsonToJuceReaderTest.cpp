/*
 * Checks how JSON text is turned into a juce::ValueTree. The tests parse a text into a tree and
 * compare its written-out form with an expected string, so values, kinds, order and nesting are
 * compared at once. One test runs a table of conversions and refusals, the other parses into a
 * tree that already has content.
 */
#include "online/JsonToJuceReader.h"

#include <gtest/gtest.h>

namespace
{
// The tree as text: type, then properties as name=value(kind), then children, in their order.
juce::String describe (const juce::ValueTree& t)
{
    // Content is compared as text because == on two ValueTrees only tells whether they share one
    // node.
    juce::String text = t.getType().toString() + "{";
    for (int i = 0; i < t.getNumProperties(); ++i)
    {
        const auto name = t.getPropertyName (i);
        const auto& v = t.getProperty (name);
        // 1, true and "1" all print as 1, so only the kind tells them apart. Whatever is none of
        // the tested kinds counts as text.
        const char* kind = v.isVoid() ? "void" : v.isInt()  ? "int"
                                             : v.isInt64()  ? "int64"
                                             : v.isDouble() ? "double"
                                             : v.isBool()   ? "bool"
                                                            : "text";
        text << (i > 0 ? " " : "") << name.toString() << "=" << v.toString() << "(" << kind << ")";
    }
    for (const auto& child : t)
        text << " " << describe (child);
    return text + "}";
}

juce::String converted (const juce::String& json)
{
    juce::ValueTree tree ("response");
    JsonToJuceReader reader;
    // A described tree begins with "response{", so "false" can only mean that parse refused the
    // text.
    return reader.parse (json, tree) ? describe (tree) : juce::String ("false");
}

juce::String nested (int depth) { return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth); }
} // namespace

TEST (JsonToJuceReaderTest, ConversionTable)
{
    struct Case
    {
        juce::String json, expected;
    };

    // Object members come out in reverse, b before a, while array elements keep their order. Plain
    // array elements become text properties named by index, so the 2 in [{"id": 1}, 2, [3]]
    // becomes 1=2(text). The outermost bracket is the response node itself: 64 levels give 63
    // array nodes, and a 65th level is refused.
    const Case cases[] = {
        { R"({"status": 1, "packs": [{"id": 7, "name": "A"}, {"id": 9}], "user": {"name": "x"}})",
          "response{status=1(int) user{name=x(text)} packs{ object{name=A(text) id=7(int)} object{id=9(int)}}}" },
        { R"([1, true, null, "a"])", "response{0=1(text) 1=1(text) 2=(text) 3=a(text)}" },
        { R"({"a": 1, "b": 2})", "response{b=2(int) a=1(int)}" },
        { R"({"e": [], "o": {}})", "response{ o{} e{}}" },
        { "[[1], [2]]", "response{ array{0=1(text)} array{0=2(text)}}" },
        { R"({"n": null, "d": 0.5, "t": true, "big": 5000000000})", "response{big=5000000000(int64) t=1(bool) d=0.5(double) n=(void)}" },
        { R"([{"id": 1}, 2, [3]])", "response{1=2(text) object{id=1(int)} array{0=3(text)}}" },
        { "<html><body>Error</body></html>", "false" },
        { "word", "false" },
        { "42", "false" },
        { "", "response{}" },
        { "   ", "response{}" },
        { "{}", "response{}" },
        { nested (64), "response{" + juce::String::repeatedString (" array{", 63) + juce::String::repeatedString ("}", 64) },
        { nested (65), "false" },
        { juce::String::repeatedString ("[", 100000), "false" },
        // JUCE also reads single-quoted strings: a double quote inside one hides nothing
        { "['\"', " + juce::String::repeatedString ("[", 100000), "false" },
        { "['\"', " + nested (64) + "]", "false" },
        // brackets inside a string are text, however many
        { "{\"s\": \"" + juce::String::repeatedString ("[", 100) + "\\\"]\"}",
          "response{s=" + juce::String::repeatedString ("[", 100) + "\"](text)}" },
    };

    // The message is cut to 80 characters because some inputs hold 100000 brackets.
    for (const auto& c : cases)
        EXPECT_EQ (converted (c.json), c.expected) << c.json.substring (0, 80);
}

TEST (JsonToJuceReaderTest, FillsTheGivenTreeInPlaceAndLeavesItAloneOnAnError)
{
    juce::ValueTree tree ("response");
    tree.setProperty ("kept", 1, nullptr).setProperty ("a", "old", nullptr);
    tree.appendChild (juce::ValueTree ("first"), nullptr);

    JsonToJuceReader reader;
    EXPECT_TRUE (reader.parse (R"({"a": "new", "b": {}})", tree));
    // The new value of a takes the old one's place, kept and first stay, and b is added behind
    // first.
    EXPECT_EQ (describe (tree), "response{kept=1(int) a=new(text) first{} b{}}");

    EXPECT_FALSE (JsonToJuceReader().parse ("<html>", tree));
    EXPECT_FALSE (JsonToJuceReader().parse (nested (65), tree));
    EXPECT_EQ (describe (tree), "response{kept=1(int) a=new(text) first{} b{}}");
    EXPECT_EQ (reader.getThreadName(), "json reader thread");
}
