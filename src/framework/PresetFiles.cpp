/*
 * Reads preset data into value trees and moves preset files about without one overwriting another.
 * State bytes go to decodeState, which picks one of two strict readers by how the bytes look;
 * files go through parseFile, which caps their size, and readPresetFileTree adds a check of the
 * root element. moveIntoPlace settles a name clash by modification time and relies on moveAside
 * for the file that gives way. Nothing is remembered between calls, and failure comes back as an
 * invalid tree, null, false or an empty File.
 */
#include "framework/PresetFiles.h"

#include "dsp/HexText.h"

#include "framework/StrictValueTreeReader.h"
#include "platform/FolderWalk.h"
#include "platform/OutsideText.h"
#include "platform/SafePaths.h"

namespace PresetFiles
{
juce::String toHex (const void* data, size_t numBytes) { return HexText::encode (data, numBytes); }

bool fromHex (const juce::String& text, juce::MemoryBlock& bytes) { return HexText::decode (text, bytes); }

juce::ValueTree decodeState (const juce::MemoryBlock& bytes, juce::String* error)
{
    auto fail = [error] (const juce::String& why) {
        if (error != nullptr)
            *error = why;
        return juce::ValueTree();
    };

    if (bytes.isEmpty())
        return fail ("no state bytes");

    // Once the bytes look like the XML block the choice is final: a failure there is reported with
    // the XML reader's reason and not retried as a value-tree stream.
    if (StrictValueTreeReader::looksLikeXmlBinary (bytes.getData(), bytes.getSize()))
    {
        juce::String why;
        auto xml = StrictValueTreeReader::readXmlFromBinary (bytes.getData(), bytes.getSize(), &why);

        if (xml == nullptr)
            return fail (why);

        auto tree = juce::ValueTree::fromXml (*xml);
        return tree.isValid() ? tree : fail ("XML state is no value tree");
    }

    auto result = StrictValueTreeReader::read (bytes);
    return result.ok() ? result.tree : fail (result.error);
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::String* error)
{
    return OutsideText::parseXmlFile (file, maxFileBytes, error);
}

juce::ValueTree readPresetFileTree (const juce::File& file, juce::String* error)
{
    auto xml = parseFile (file, error);

    if (xml == nullptr)
        return {};

    // A bare root such as <Preset/> parses well but is refused here. parseFile has not failed in
    // this case, so the reason has to be set by hand.
    if (xml->getNumAttributes() == 0)
    {
        if (error != nullptr)
            *error = "the root element has no attributes";
        return {};
    }

    return juce::ValueTree::fromXml (*xml);
}

bool writePresetTree (const juce::ValueTree& preset, const juce::File& target)
{
    auto xml = preset.createXml();
    return xml != nullptr && xml->writeTo (target);
}

juce::File moveAside (const juce::File& preset)
{
    const auto kept = SafePaths::keepAside (preset, " (replaced " + juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S") + ")");

    juce::Logger::writeToLog (kept != juce::File() ? "Preset file " + preset.getFullPathName() + " made way, kept as " + kept.getFileName()
                                                   : "Preset file " + preset.getFullPathName() + " could not be moved aside");
    return kept;
}

bool moveIntoPlace (const juce::File& file, const juce::File& target)
{
    // Tested before anything is touched: one file reached by two paths would otherwise be moved
    // aside as its own rival.
    if (file == target || SafePaths::isSameFile (file, target) || ! file.existsAsFile() || target.isDirectory())
        return false;

    if (target.existsAsFile())
    {
        // A file from 10:00 meeting a target from 10:05 is itself moved aside and the target
        // stays. With equal times the incoming file wins.
        if (file.getLastModificationTime() < target.getLastModificationTime())
        {
            moveAside (file);
            return false;
        }

        if (moveAside (target) == juce::File())
            return false;
    }

    return SafePaths::moveWithoutReplacing (file, target);
}

// The result is not sorted. The extension runs from the last dot to the end of the name, so
// "Bass.FX" matches while "Bass.fx (replaced 2024-05-01 10-20-30)" does not.
juce::Array<juce::File> findPresetFiles (const juce::File& folder, bool recursive)
{
    juce::Array<juce::File> found;

    if (! folder.isDirectory())
        return found;

    // the user's folders may link to each other: a walk enters each real folder once
    if (recursive)
    {
        for (const auto& file : FolderWalk::findFiles (folder))
            if (file.getFileExtension().equalsIgnoreCase (extension))
                found.add (file);

        return found;
    }

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (entry.getFile().getFileExtension().equalsIgnoreCase (extension))
            found.add (entry.getFile());

    return found;
}

juce::String nameComponent (const juce::String& name)
{
    return SafePaths::toFileNameComponent (name, {});
}

juce::String packComponent (const juce::String& pack, const juce::String& fallback)
{
    return SafePaths::toFileNameComponent (pack, fallback);
}
} // namespace PresetFiles
