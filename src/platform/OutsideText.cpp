#include "platform/OutsideText.h"

#include <cstring>

namespace OutsideText
{
namespace
{
// Walks strict UTF-8 and hands each code point to the check; false at the first fault.
template <typename CodePointCheck>
bool walkUtf8 (const void* data, size_t numBytes, CodePointCheck&& accept)
{
    if (data == nullptr)
        return numBytes == 0;

    const auto* bytes = static_cast<const juce::uint8*> (data);

    for (size_t i = 0; i < numBytes;)
    {
        const auto lead = bytes[i];
        juce::uint32 codePoint = 0, smallest = 0;
        size_t length = 0;

        if (lead < 0x80)
        {
            codePoint = lead;
            length = 1;
        }
        else if ((lead & 0xe0) == 0xc0)
        {
            codePoint = lead & 0x1fu;
            smallest = 0x80;
            length = 2;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            codePoint = lead & 0x0fu;
            smallest = 0x800;
            length = 3;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            codePoint = lead & 0x07u;
            smallest = 0x10000;
            length = 4;
        }
        else
        {
            return false;
        }

        if (numBytes - i < length)
            return false;

        for (size_t k = 1; k < length; ++k)
        {
            const auto next = bytes[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff)
            || codePoint == 0 || ! accept (codePoint))
            return false;

        i += length;
    }

    return true;
}

bool isControl (juce::uint32 c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// The walks below use no C string calls: under AddressSanitizer's strict string checks each call
// measures the whole rest of the text, which made walking a long text quadratic (minutes for the tests'
// crafted inputs).
bool startsWith (const char* text, const char* literal)
{
    for (; *literal != 0; ++text, ++literal)
        if (*text != *literal)
            return false;

    return true;
}

// The first c at or after text, or null when the text ends first.
const char* findChar (const char* text, char c)
{
    for (; *text != 0; ++text)
        if (*text == c)
            return text;

    return nullptr;
}

// Past the end of the literal that closes a construct opened at text, or null when it is never closed.
const char* pastClosing (const char* text, const char* closing)
{
    for (auto* p = findChar (text, closing[0]); p != nullptr; p = findChar (p + 1, closing[0]))
        if (startsWith (p, closing))
            return p + std::char_traits<char>::length (closing);

    return nullptr;
}

// JUCE's parser recurses once per element it opens. This walk counts the elements it would open in the
// same way (comments and processing instructions are skipped wherever it skips them, a quote starts a
// value only after "="), and where the two could disagree it counts one more, never one less.
int deepestXmlNesting (const char* s)
{
    int depth = 0, deepest = 0;

    for (const char* p = s; *p != 0;)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, "<!--"))
        {
            p = pastClosing (p + 4, "-->");
        }
        else if (startsWith (p, "<![CDATA["))
        {
            p = pastClosing (p + 9, "]]>");
        }
        else if (startsWith (p, "<?"))
        {
            p = pastClosing (p + 2, "?>");
        }
        else if (startsWith (p, "</"))
        {
            depth = juce::jmax (0, depth - 1);
            p = pastClosing (p + 2, ">");
        }
        else
        {
            // a start tag: to its ">", or "/>" when it holds nothing
            bool selfClosing = false, afterEquals = false;
            ++p;

            while (p != nullptr && *p != 0)
            {
                const auto c = *p;

                if (c == '<' && (startsWith (p, "<!--") || startsWith (p, "<?")))
                {
                    p = startsWith (p, "<?") ? pastClosing (p + 2, "?>") : pastClosing (p + 4, "-->");
                    continue;
                }

                if (c == '<')
                    break; // a new tag: this one counts as opened

                if (afterEquals && (c == '"' || c == '\''))
                {
                    p = findChar (p + 1, c);
                    p = p != nullptr ? p + 1 : nullptr;
                    afterEquals = false;
                    continue;
                }

                if (c == '=')
                    afterEquals = true;
                else if (! juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (juce::uint8) c))
                    afterEquals = false;

                if (c == '/' && p[1] == '>')
                {
                    selfClosing = true;
                    p += 2;
                    break;
                }

                ++p;

                if (c == '>')
                    break;
            }

            if (! selfClosing)
                deepest = juce::jmax (deepest, ++depth);
        }

        if (p == nullptr)
            break; // unclosed: the parser stops there too
    }

    return deepest;
}

// Past the prolog: the whitespace, comments and processing instructions before the first element,
// skipped the way JUCE's parser skips them there.
const char* pastProlog (const char* s)
{
    for (const char* p = s;;)
    {
        while (*p != 0 && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (juce::uint8) *p))
            ++p;

        if (startsWith (p, "<?"))
            p = pastClosing (p + 2, "?>");
        else if (startsWith (p, "<!--"))
            p = pastClosing (p + 4, "-->");
        else
            return p;

        if (p == nullptr)
            return "";
    }
}

// A reference JUCE's parser reads safely: one of the five named entities, or a character reference of
// at most 12 decimal or 8 hexadecimal digits closed by ";". JUCE reads an unknown name up to the next
// ";" and parses the name as XML when it starts with "<", and a hexadecimal reference cut off by the
// end of the text runs past that end.
bool isSafeReference (const char* p)
{
    for (auto* name : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        if (juce::CharacterFunctions::compareIgnoreCaseUpTo (juce::CharPointer_ASCII (p), juce::CharPointer_ASCII (name), (int) std::strlen (name)) == 0)
            return true;

    if (! startsWith (p, "&#"))
        return false;

    p += 2;
    const bool hex = *p == 'x' || *p == 'X';
    if (hex)
        ++p;

    const auto isDigit = [hex] (char c) {
        return hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) c) >= 0 : (c >= '0' && c <= '9');
    };

    int digits = 0;
    for (; isDigit (*p); ++p)
        if (++digits > (hex ? 8 : 12))
            return false;

    return digits > 0 && *p == ';';
}

// Why JUCE's parser could fail to end on the text, or null. It loops for ever on a processing
// instruction inside an element that text follows, and misreads the references above; the program
// writes neither (JUCE's writer puts "<?" only before the root and escapes every "&"), so after the
// prolog any "<?" and any other "&" are refused wherever they stand.
const char* findUnendingXml (const char* s)
{
    for (const char* p = pastProlog (s); *p != 0; ++p)
    {
        if (*p == '<' && p[1] == '?')
            return "a processing instruction after the prolog";

        if (*p == '&' && ! isSafeReference (p))
            return "an entity or character reference the parser cannot read";
    }

    return nullptr;
}
} // namespace

bool isStrictUtf8 (const void* data, size_t numBytes)
{
    return walkUtf8 (data, numBytes, [] (juce::uint32) { return true; });
}

bool isCleanName (const void* data, size_t numBytes)
{
    return numBytes > 0 && walkUtf8 (data, numBytes, [] (juce::uint32 c) { return ! isControl (c); });
}

bool isCleanName (const juce::String& name)
{
    if (name.isEmpty())
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = (juce::uint32) *p;
        if (isControl (c) || (c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff)
            return false;
    }

    return true;
}

bool decodeUtf8 (const void* data, size_t numBytes, juce::String& text)
{
    const auto* bytes = static_cast<const char*> (data);

    if (bytes != nullptr && numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        numBytes -= 3;
    }

    if (numBytes > (size_t) std::numeric_limits<int>::max() || ! isStrictUtf8 (bytes, numBytes))
        return false;

    text = numBytes == 0 ? juce::String() : juce::String::fromUTF8 (bytes, (int) numBytes);
    return true;
}

juce::String checkXml (const juce::String& text)
{
    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return "a document type or entity declaration";

    const auto* s = text.toRawUTF8();

    if (const auto why = findUnendingXml (s); why != nullptr)
        return why;

    if (deepestXmlNesting (s) > maxNesting)
        return "elements nested deeper than " + juce::String (maxNesting);

    return {};
}

juce::String checkJson (const juce::String& text, int maxDepth)
{
    // JUCE's JSON parser recurses once per array or object; quotes of either kind delimit strings.
    int depth = 0;
    char quote = 0;

    for (const char* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = *p;

        if (quote != 0)
        {
            if (c == '\\' && p[1] != 0)
                ++p;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return "nested deeper than " + juce::String (maxDepth);
        }
        else if (c == ']' || c == '}')
        {
            depth = juce::jmax (0, depth - 1);
        }
    }

    return {};
}

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, juce::String* error)
{
    auto refuse = [error] (const juce::String& why) -> std::unique_ptr<juce::XmlElement> {
        if (error != nullptr)
            *error = why;
        return {};
    };

    if (const auto why = checkXml (text); why.isNotEmpty())
        return refuse (why);

    juce::XmlDocument document (text);
    auto xml = document.getDocumentElement();

    if (xml == nullptr)
        return refuse (document.getLastParseError().isNotEmpty() ? document.getLastParseError() : "no XML element");

    return xml;
}

std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t numBytes, juce::String* error)
{
    juce::String text;

    if (! decodeUtf8 (data, numBytes, text))
    {
        if (error != nullptr)
            *error = "the text is not UTF-8";
        return {};
    }

    return parseXml (text, error);
}

namespace
{
// The bytes of URL-escaped text ("+" a blank, "%XX" its byte; a "%" without two digits stays), which
// must be strict UTF-8 themselves: a string made from bad bytes keeps them, and JUCE's walks misread them.
bool unescape (const juce::String& escaped, std::string& bytes)
{
    const auto* raw = escaped.toRawUTF8();
    const auto length = std::strlen (raw);
    if (! isStrictUtf8 (raw, length))
        return false;

    // the terminating zero is no digit, so a cut-off escape is never read past
    const auto hexAt = [raw] (size_t k) { return juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) raw[k]); };
    bytes.clear();

    for (size_t i = 0; i < length; ++i)
    {
        if (raw[i] == '+')
        {
            bytes += ' ';
        }
        else if (raw[i] == '%' && hexAt (i + 1) >= 0 && hexAt (i + 2) >= 0)
        {
            bytes += (char) ((hexAt (i + 1) << 4) | hexAt (i + 2));
            i += 2;
        }
        else
        {
            bytes += raw[i];
        }
    }

    return true;
}

bool isCleanOrEmpty (const std::string& bytes) { return bytes.empty() || isCleanName (bytes.data(), bytes.size()); }
} // namespace

bool decodeUrlText (const juce::String& escaped, juce::String& text)
{
    std::string bytes;
    if (! unescape (escaped, bytes) || ! isCleanOrEmpty (bytes) || bytes.size() > (size_t) std::numeric_limits<int>::max())
        return false;

    text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    return true;
}

bool decodeUrlPath (const juce::String& escapedPath, juce::StringArray& segments)
{
    segments.clear();
    if (! isStrictUtf8 (escapedPath.toRawUTF8(), std::strlen (escapedPath.toRawUTF8())))
        return false;

    juce::StringArray raw;
    raw.addTokens (escapedPath, "/\\", {});

    for (const auto& part : raw)
    {
        juce::String segment;
        if (! decodeUrlText (part, segment) || segment.containsAnyOf ("/\\"))
            return false;
        segments.add (segment);
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, juce::int64 maxBytes, juce::String* error)
{
    auto refuse = [error] (const juce::String& why) -> std::unique_ptr<juce::XmlElement> {
        if (error != nullptr)
            *error = why;
        return {};
    };

    if (! file.existsAsFile())
        return refuse ("no file");

    if (file.getSize() > maxBytes)
        return refuse ("the file is too large");

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return refuse ("the file cannot be read");

    return parseXml (bytes.getData(), bytes.getSize(), error);
}
} // namespace OutsideText
