/*
 * Finds a preset file by name while keeping the result within the processor's own folder, even
 * where links are involved. findPresetFile supplies the user's root and the processor's name;
 * findPresetFileIn checks the folder, walks it and tests the resolved path of each file whose name
 * matches. The walk goes on only while nothing has been found.
 */
#include "PresetLookup.h"

#include "framework/DataFolders.h"
#include "platform/FolderWalk.h"

#include <filesystem>
#include <system_error>

namespace
{
// The path with every link resolved; empty when it cannot be resolved.
std::filesystem::path resolved (const juce::File& file)
{
    std::error_code error;
    auto path = std::filesystem::canonical (file.getFullPathName().toStdString(), error);
    return error ? std::filesystem::path() : path;
}

// Compares whole path components, so /presets/Bass2/a.fx does not lie inside /presets/Bass. The
// folder itself does not count either, as the candidate needs at least one component left over.
bool liesInside (const std::filesystem::path& candidate, const std::filesystem::path& folder)
{
    if (candidate.empty() || folder.empty())
        return false;

    auto c = candidate.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++c)
        if (c == candidate.end() || *c != *f)
            return false;

    return c != candidate.end();
}
} // namespace

juce::String findPresetFileIn (const juce::File& presetsRoot,
                               const juce::String& processorName,
                               const juce::String& presetName)
{
    if (presetName.isEmpty() || processorName.isEmpty() || presetsRoot == juce::File())
        return {};

    // A name such as "../Other" or "a/b" yields a folder whose parent is not the root, which the
    // next test refuses.
    const auto folder = presetsRoot.getChildFile (processorName);
    // The processor's name must name one folder directly inside the presets root.
    if (folder.getParentDirectory() != presetsRoot || ! folder.isDirectory())
        return {};

    const auto wanted = presetName + ".fx";
    // Resolved once for the whole walk. If that fails the path is empty and liesInside turns down
    // every file.
    const auto folderPath = resolved (folder);

    juce::String found;
    FolderWalk().forEachFile (folder, [&] (const juce::File& file) {
        if (file.getFileName().equalsIgnoreCase (wanted) && liesInside (resolved (file), folderPath))
            found = file.getFullPathName();
        return found.isEmpty();
    });

    return found;
}

juce::String findPresetFile (const juce::AudioProcessor& processor, const juce::String& presetName)
{
    return findPresetFileIn (userPresetsFolder(), processor.getName(), presetName);
}
