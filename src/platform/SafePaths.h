#pragma once

#include <juce_core/juce_core.h>

// Guards for paths built from outside text (preset titles, pack names, stored paths): a name is made
// one legal file-name component, and every create, move or delete first checks that its target lies
// inside the folder it belongs to.
namespace SafePaths
{
// The text as one file-name component on every platform: no separators, wildcards, control or
// reserved characters, no leading or trailing dots or spaces, not a reserved device name, at most
// 200 characters. Text with nothing usable left gives the fallback.
juce::String toFileNameComponent (const juce::String& text, const juce::String& fallback);

// True when the file lies strictly below the folder once "..", "." and symbolic links of the parts
// that exist are resolved.
bool isInside (const juce::File& file, const juce::File& folder);

// True when both name one existing file, whatever paths lead to it: the same file seen
// through a linked folder is one file, never a copy to move aside.
bool isSameFile (const juce::File& a, const juce::File& b);

// The folder's child of that name, or the empty file when the result would not lie inside the folder.
juce::File childInside (const juce::File& folder, const juce::String& name);

// "<baseName><extension>" in the folder, or the first free "<baseName> 2<extension>", " 3", ...; an
// existing file is never chosen. The extension includes its dot.
juce::File nextFreeFile (const juce::File& folder, const juce::String& baseName, const juce::String& extension);

// Renames the file to the target unless something already stands there; false then, or when the
// rename fails. Unlike juce::File::moveFileTo it never deletes the target.
bool moveWithoutReplacing (const juce::File& file, const juce::File& target);

// Moves a file that must not be read again, or must make way, to "<its name><suffix>" in its own
// folder (or the first free "<its name><suffix> 2", ...), never over another file. The new file, or
// the empty file when it could not be moved.
juce::File keepAside (const juce::File& file, const juce::String& suffix);
} // namespace SafePaths
