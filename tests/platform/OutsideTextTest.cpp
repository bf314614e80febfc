/*
 * Holds the checks for text from outside to tables of accepted and refused input. UTF-8 is judged
 * on its raw bytes, XML and JSON are scanned for constructs and nesting before a parser sees them.
 * For XML the scan and the parsing are both called on the same text, and their verdicts must
 * agree.
 */
#include "platform/OutsideText.h"

#include <gtest/gtest.h>

namespace
{
// Builds through a stream, as adding to a String 50 000 times would be slow.
juce::String repeated (const juce::String& text, int times)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < times; ++i)
        out << text;
    return out.toUTF8();
}
} // namespace

TEST (OutsideText, Utf8IsAcceptedOnlyInItsStrictForm)
{
    struct Case
    {
        const char* what;
        // A std::string and not a plain pointer, because one case holds a zero byte and the length
        // has to count it.
        std::string bytes;
        // The two verdicts differ for a tab, a C1 control and the empty text: all are valid UTF-8,
        // yet none is a clean name.
        bool strict, cleanName;
    };

    const Case cases[] = {
        { "ASCII", "Bass.fx", true, true },
        { "two, three and four bytes", "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x8e\xb5", true, true },
        { "overlong slash", "a\xc0\xaf", false, false },
        { "overlong '>'", "\xc0\xbe", false, false },
        { "overlong three bytes", "\xe0\x80\x80", false, false },
        { "surrogate", "\xed\xa0\x80", false, false },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false, false },
        { "lead without its continuation", "Library/a\xcb/b.wav", false, false },
        { "cut short", "\xe2\x82", false, false },
        { "stray continuation", "\x80", false, false },
        { "five-byte lead", "\xf8\x88\x80\x80\x80", false, false },
        { "zero byte", std::string ("a\0b", 3), false, false },
        { "tab", "a\tb", true, false },
        { "C1 control", "a\xc2\x85", true, false },
        { "empty", "", true, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (OutsideText::isStrictUtf8 (c.bytes.data(), c.bytes.size()), c.strict) << c.what;
        EXPECT_EQ (OutsideText::isCleanName (c.bytes.data(), c.bytes.size()), c.cleanName) << c.what;

        juce::String text;
        EXPECT_EQ (OutsideText::decodeUtf8 (c.bytes.data(), c.bytes.size(), text), c.strict) << c.what;
        // Accepted bytes must survive the decoding unchanged. For refused ones nothing is said
        // about the text.
        if (c.strict)
            EXPECT_EQ (text.toStdString(), c.bytes) << c.what;
    }

    juce::String text;
    // Five bytes: three for the byte-order mark and two for "ok".
    ASSERT_TRUE (OutsideText::decodeUtf8 ("\xef\xbb\xbfok", 5, text));
    EXPECT_EQ (text, "ok") << "a byte-order mark is no part of the text";
    EXPECT_FALSE (OutsideText::isCleanName (juce::String ("a\nb")));
    EXPECT_TRUE (OutsideText::isCleanName (juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f"))));
}

TEST (OutsideText, XmlWithDeclarationsOrDeepNestingNeverReachesTheParser)
{
    // The outer r is a level of its own, so maxNesting - 1 inner elements reach exactly the cap
    // and maxNesting go one over it.
    const auto deep = [] (const juce::String& open, const juce::String& close, int n) {
        return "<r>" + repeated (open, n) + repeated (close, n) + "</r>";
    };

    struct Case
    {
        const char* what;
        juce::String text;
        bool accepted;
    };

    // The cases with '/>' in a value or a comment would look like self-closing tags to a scan that
    // ignores quotes, and their depth would go uncounted. In the case with closing tags first,
    // 1000 closings must not be set off against the 1000 openings that follow.
    const Case cases[] = {
        { "a preset", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Preset name=\"a &amp; b\" state=\"00 01\">\r\n  <asset/>\r\n</Preset>", true },
        { "a comment and CDATA", "<r><!-- <a><a> --><![CDATA[<a><a>]]><a/></r>", true },
        { "nesting at the cap", deep ("<a>", "</a>", OutsideText::maxNesting - 1), true },
        { "entity expansion", "<!DOCTYPE r [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]><r v=\"&b;\"/>", false },
        { "entity in lower case", "<!doctype r><r/>", false },
        { "entity declaration alone", "<r><!ENTITY a \"x\"></r>", false },
        { "50 000 nested elements", deep ("<a>", "</a>", 50000), false },
        { "one over the cap", deep ("<a>", "</a>", OutsideText::maxNesting), false },
        { "'/>' inside a quoted value", deep ("<a b=\"/>\">", "</a>", 50000), false },
        { "'/>' inside a comment in the tag", deep ("<a <!-- /> --> >", "</a>", 50000), false },
        { "single-quoted values", deep ("<a b = '/>' >", "</a>", 50000), false },
        { "extra closing tags first", "<r>" + repeated ("</a>", 1000) + repeated ("<a>", 1000) + "</r>", false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (OutsideText::checkXml (c.text).isEmpty(), c.accepted) << c.what;

        // how fast the refusals are is measured by BM_OutsideXmlRefusal
        juce::String why;
        const auto xml = OutsideText::parseXml (c.text, &why);
        // The parser's answer must match the check's, and a reason is given exactly when the text
        // is refused.
        EXPECT_EQ (xml != nullptr, c.accepted) << c.what;
        EXPECT_EQ (why.isEmpty(), c.accepted) << c.what << ": " << why;
    }

    juce::String why;
    // The nine bytes contain an overlong '>', so they must fail as UTF-8 before the markup is
    // looked at.
    EXPECT_EQ (OutsideText::parseXml ("<a>\xc0\xbe</a>", 9, &why), nullptr);
    EXPECT_TRUE (why.contains ("UTF-8")) << why;
}

// Constructs JUCE's parser cannot end on are refused before it sees them: it loops for ever on a
// processing instruction inside an element that text follows, reads past the end of the text on a
// cut-off hexadecimal reference and parses an unknown entity's name as XML. Whatever JUCE's own writer
// writes still passes.
TEST (OutsideText, XmlTheParserCannotEndOnIsRefused)
{
    // The first six hold a processing instruction inside or after the root element. The others
    // hold references that are cut off, empty, too long, interrupted by a tag, without a semicolon
    // or of an unknown name.
    const char* refused[] = {
        "<a>b<?x?>c",
        "<a><?x?>c</a>",
        "<r><a>b<?x?>c</a></r>",
        "<a><!-- x --><?x?>c</a>",
        "<a>b<?x?>",
        "<a/><?x?>",
        "<a b=\"&#x",
        "<a>&#x41",
        "<a>&#x</a>",
        "<a>&#;</a>",
        "<a>&#123456789012345;</a>",
        "<a>&<b>&#x41</b>;</a>",
        "<a>R & B</a>",
        "<a b=\"&nbsp;\"/>",
    };

    for (auto* text : refused)
    {
        SCOPED_TRACE (text);
        // the refusal first: handed to the parser, several of these never come back
        ASSERT_TRUE (OutsideText::checkXml (text).isNotEmpty());
        juce::String why;
        EXPECT_EQ (OutsideText::parseXml (text, &why), nullptr);
        EXPECT_TRUE (why.isNotEmpty());
    }

    // Shows how far the refusals go: processing instructions before the root element are fine, &
    // and <? inside a comment do not count, and the five standard entities pass, in capitals as
    // well, along with decimal and hexadecimal references.
    const char* accepted[] = {
        "<?xml version=\"1.0\"?>\n<?style x?>\n<!-- & <? -->\n<a/>",
        "<a v=\"&amp;&lt;&gt;&quot;&apos;&AMP;&#10;&#x1F600;\">&#60;x&#x3e;</a>",
    };

    for (auto* text : accepted)
    {
        SCOPED_TRACE (text);
        EXPECT_TRUE (OutsideText::checkXml (text).isEmpty()) << OutsideText::checkXml (text);
        EXPECT_NE (OutsideText::parseXml (text), nullptr);
    }

    // every character JUCE's writer escapes, in a value and in text
    juce::XmlElement written ("Preset");
    // Has markup, both kinds of quotes, white space, a control character, and characters of two
    // and four UTF-8 bytes, so the writer has to use its different escapes.
    const juce::String awkward = juce::CharPointer_UTF8 ("<?x?> & \" ' > \t\n \x01 \xc3\xa9 \xf0\x9f\x8e\xb5");
    written.setAttribute ("name", awkward);
    written.addTextElement (awkward);
    // The same three characters are refused above when they stand raw in a value. Here the writer
    // escapes the &, so they are plain text.
    written.createNewChildElement ("child")->setAttribute ("v", "&#x");
    const auto text = written.toString();
    EXPECT_TRUE (OutsideText::checkXml (text).isEmpty()) << OutsideText::checkXml (text);
    const auto reread = OutsideText::parseXml (text);
    ASSERT_NE (reread, nullptr);
    // False means that the order of the attributes counts too.
    EXPECT_TRUE (reread->isEquivalentTo (&written, false));
}

TEST (OutsideText, JsonDepthIsMeasuredOutsideStrings)
{
    struct Case
    {
        const char* what;
        juce::String text;
        bool accepted;
    };

    // Brackets count towards the depth only outside strings, whether single or double quoted, and
    // an escaped quote does not end a string. Each repeat of the mixed case opens an object and an
    // array, so 150 of them make 300 levels. As with XML, closing brackets in front earn no credit
    // for later openings.
    const Case cases[] = {
        { "a reply", R"({"resp": {"id": 3, "tags": ["a", "b"]}})", true },
        { "brackets inside strings", "{\"a\": \"" + repeated ("[", 50000) + "\", 'b': '" + repeated ("{", 500) + "'}", true },
        { "an escaped quote keeps the string open", "[\"\\\"" + repeated ("[", 500) + "\"]", true },
        { "at the cap", repeated ("[", OutsideText::maxNesting) + repeated ("]", OutsideText::maxNesting), true },
        { "one over the cap", repeated ("[", OutsideText::maxNesting + 1) + repeated ("]", OutsideText::maxNesting + 1), false },
        { "50 000 nested arrays", repeated ("[", 50000), false },
        { "objects and arrays mixed", repeated ("{\"a\":[", 150), false },
        { "closing brackets first", repeated ("]", 1000) + repeated ("[", 1000), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (OutsideText::checkJson (c.text).isEmpty(), c.accepted) << c.what;
}
