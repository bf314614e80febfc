#pragma once

#include <string>

namespace rivetta::service::Text
{
// Well-formed UTF-8 (no overlong forms, no surrogates) without NUL characters.
bool isValidUtf8 (const std::string& text);
// Any character below U+0020 or U+007F.
bool hasControlCharacters (const std::string& text);
// Characters, not bytes.
std::size_t length (const std::string& text);
std::string lowerAscii (std::string text);
std::string trim (const std::string& text);
std::string escapeHtml (const std::string& text);

// The checks of the account form: an e-mail address of one "@" with a dotted domain and no blanks or
// quoting; a user name of letters, digits and "_".
bool isValidEmail (const std::string& email);
bool isValidUserName (const std::string& name);
// An absolute http or https address without blanks or control characters.
bool isWebAddress (const std::string& text);
} // namespace rivetta::service::Text
