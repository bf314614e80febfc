/*
 * Checks and reshapes text for the service without keeping any state. The functions work byte by
 * byte and use the bit patterns of UTF-8 where they go beyond ASCII. The e-mail and web address
 * checks are built on the simpler ones, and length gives a true count only for well-formed UTF-8.
 */
#include "Text.h"

#include <algorithm>
#include <cctype>

namespace rivetta::service::Text
{
bool isValidUtf8 (const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*> (text.data());
    const auto* end = p + text.size();

    while (p < end)
    {
        const auto c = *p;
        if (c == 0)
            return false;
        if (c < 0x80)
        {
            ++p;
            continue;
        }

        int extra = 0;
        unsigned int codePoint = 0;
        // 0xc0 and 0xc1 are left out because they could only begin overlong forms of ASCII.
        if (c >= 0xc2 && c <= 0xdf)
        {
            extra = 1;
            codePoint = c & 0x1f;
        }
        else if (c >= 0xe0 && c <= 0xef)
        {
            extra = 2;
            codePoint = c & 0x0f;
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            extra = 3;
            codePoint = c & 0x07;
        }
        else
            return false;

        // The character needs extra + 1 bytes. With only e2 82 left, 2 <= 2 refuses it before p[2]
        // would be read past the end.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i)
        {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            // Each continuation byte adds six bits: e2 82 ac goes from 0x2 to 0x82 to 0x20ac.
            codePoint = (codePoint << 6) | (p[i] & 0x3f);
        }

        // The lead byte alone cannot rule these out: e0 80 80 decodes to 0, and f4 90 80 80 to
        // 0x110000.
        if ((extra == 2 && codePoint < 0x800) || (extra == 3 && (codePoint < 0x10000 || codePoint > 0x10ffff))
            || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        p += extra + 1;
    }
    return true;
}

bool hasControlCharacters (const std::string& text)
{
    // Without the cast, bytes from 0x80 on would be negative where char is signed and would count
    // as control characters.
    return std::any_of (text.begin(), text.end(), [] (char c) { return (unsigned char) c < 0x20 || c == 0x7f; });
}

std::size_t length (const std::string& text)
{
    return (std::size_t) std::count_if (text.begin(), text.end(), [] (char c) { return ((unsigned char) c & 0xc0) != 0x80; });
}

std::string lowerAscii (std::string text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    return text;
}

std::string trim (const std::string& text)
{
    const auto isBlank = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    auto start = text.begin();
    auto end = text.end();
    while (start != end && isBlank (*start))
        ++start;
    while (end != start && isBlank (*(end - 1)))
        --end;
    return std::string (start, end);
}

std::string escapeHtml (const std::string& text)
{
    std::string out;
    out.reserve (text.size());
    // One pass over the input, so the "&" of an entity just added is not escaped again.
    for (const auto c : text)
    {
        switch (c)
        {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

bool isValidEmail (const std::string& email)
{
    if (email.size() < 3 || email.size() > 254 || ! isValidUtf8 (email) || hasControlCharacters (email))
        return false;

    const auto at = email.find ('@');
    // The position of the "@" is also the length of the part before it, hence the limit of 64.
    if (at == std::string::npos || at == 0 || email.find ('@', at + 1) != std::string::npos || at > 64)
        return false;

    // quoting, lists and comments are not for an account's address
    if (email.find_first_of (" \t\"(),:;<>[]\\") != std::string::npos)
        return false;

    const auto domain = email.substr (at + 1);
    const auto dot = domain.find ('.');
    // The test for a dot comes first, so back() is never called on an empty domain, as in "ab@".
    return dot != std::string::npos && dot > 0 && domain.back() != '.' && domain.find ("..") == std::string::npos;
}

bool isValidUserName (const std::string& name)
{
    return ! name.empty() && name.size() <= 32
           && std::all_of (name.begin(), name.end(), [] (char c) { return std::isalnum ((unsigned char) c) || c == '_'; });
}

bool isWebAddress (const std::string& text)
{
    const auto lower = lowerAscii (text);
    const bool schemeOk = lower.rfind ("https://", 0) == 0 || lower.rfind ("http://", 0) == 0;
    return schemeOk && text.find_first_of (" \t") == std::string::npos && ! hasControlCharacters (text)
           && isValidUtf8 (text) && text.size() > lower.find ("://") + 3;
}
} // namespace rivetta::service::Text
