#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// How the library reads and writes its files (binary value-tree streams in the "Library" folder). A file
// that is not a valid stream is kept aside, never deleted; a write goes through a temporary file beside the
// target, so a failed write leaves the previous file as it was.
namespace LibraryFiles
{
enum class Outcome
{
    loaded,    // read; the tree is invalid for an empty file
    missing,   // nothing there (or a folder): nothing to lose
    keptAside, // not a valid stream: moved aside, so the tree starts empty
    unopened   // could not be opened (or moved aside): the file must not be written over
};

struct Read
{
    Outcome outcome = Outcome::missing;
    juce::ValueTree tree;

    // True when writing the file later loses nothing that was not loaded.
    bool mayWriteBack() const noexcept { return outcome != Outcome::unopened; }
};

Read readTree (const juce::File& file);
// False (logged) when the file was not replaced.
bool writeTree (const juce::ValueTree& tree, const juce::File& file);

// Asked before each library file is opened, for reading or writing; false fails that open. It may block
// (tests hold the reader with it). An empty gate lets every open go ahead. Any thread.
using OpenGate = std::function<bool (const juce::File& file, bool forWriting)>;
void setOpenGate (OpenGate gate);
} // namespace LibraryFiles
