#pragma once

#include <juce_core/juce_core.h>

// Guards for text that comes from outside the program (files, packs, host chunks, service replies):
// bytes are checked before they become a juce::String, and XML or JSON before JUCE's parsers see it,
// whose recursion and entity expansion have no bounds of their own.
namespace OutsideText
{
// The deepest nesting accepted in outside XML, JSON and value-tree streams; the program's own trees
// stay far below it.
inline constexpr int maxNesting = 200;

// True for UTF-8 in its strict form: shortest encodings only, no surrogates, nothing above U+10FFFF
// and no zero byte.
bool isStrictUtf8 (const void* data, size_t numBytes);

// True for a name (a file name, a path from a pack): not empty, strict UTF-8 and no control characters.
bool isCleanName (const void* data, size_t numBytes);
bool isCleanName (const juce::String& name);

// The text of strict UTF-8 bytes, a leading byte-order mark skipped; false when they are not.
bool decodeUtf8 (const void* data, size_t numBytes, juce::String& text);

// URL-escaped text decoded ("+" a blank, "%XX" its byte); false when the text or the bytes it names
// are not strict UTF-8 or hold a control character.
bool decodeUrlText (const juce::String& escaped, juce::String& text);
// The segments of a web address's path, split at "/" and "\" and then each URL-decoded ("+" a blank,
// "%XX" its byte). False when a decoded segment is not strict UTF-8 or holds a separator or a control
// character: such a path names no file. Empty segments stay in, for the caller to drop.
bool decodeUrlPath (const juce::String& escapedPath, juce::StringArray& segments);

// Empty when the XML text may go to JUCE's parser, else why not: a document type or entity
// declaration (the program never writes one), a construct the parser cannot end on (a processing
// instruction after the prolog, a reference other than the five named entities and closed character
// references), or elements nested deeper than maxNesting.
juce::String checkXml (const juce::String& text);
// Empty when the JSON text nests no deeper than maxDepth, else why not.
juce::String checkJson (const juce::String& text, int maxDepth = maxNesting);

// The root element of outside XML once it passed checkXml; null otherwise, with the reason.
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, juce::String* error = nullptr);
// The same for bytes, which must be strict UTF-8 first.
std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t numBytes, juce::String* error = nullptr);
// The same for a whole file, refused when larger than maxBytes.
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, juce::int64 maxBytes, juce::String* error = nullptr);
} // namespace OutsideText
