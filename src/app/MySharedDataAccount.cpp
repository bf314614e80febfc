/*
 * Holds the account data and the saved window sizes in one tree, userData, and moves that tree to
 * and from the "user" file in the settings folder. Loading replaces the tree's content; the
 * getters then read straight from it, while replies and window sizes are written into it in memory
 * until saveUserData() stores them. The data folder travels in the same tree, stamped in on saving
 * and taken back on loading. MIDI maps go through the same strict reader but are returned to the
 * caller instead of being stored.
 */
#include "app/MySharedData.h"
#include "app/AppConstants.h"
#include "online/Account.h"
#include "online/JsonToTree.h"
#include "framework/StrictValueTreeReader.h"
#include "platform/Clock.h"
#include "platform/SafePaths.h"

namespace
{
// Both are small trees; a file far larger is not one of ours.
constexpr juce::int64 maxAccountCacheBytes = 16 * 1024 * 1024, maxMidiMapBytes = 16 * 1024 * 1024;

const juce::Identifier nameKey ("name"), userNameKey ("user_name"), balanceKey ("balance"),
    directoryKey ("directory"), versionKey ("version"), widthKey ("width"), heightKey ("height");

juce::File userFile() { return settingsFolder().getChildFile ("user"); }

// Finds the child whose type is made from the name, or appends a new one. The result shares its
// data with root, so setting a property on it changes root's content. A name that yields no type,
// or an invalid root, gives an invalid tree, which is why saveWindowSize() tests the result before
// writing.
juce::ValueTree childFor (juce::ValueTree& root, const juce::String& name)
{
    const auto type = makeIdentifierText (name);
    if (type.isEmpty() || ! root.isValid())
        return {};
    auto child = root.getChildWithName (type);
    if (! child.isValid())
    {
        child = juce::ValueTree (type);
        root.appendChild (child, nullptr);
    }
    return child;
}
} // namespace

juce::String MySharedData::getEmail() const { return Account::getEmail (userData); }

int MySharedData::getUserId() const { return Account::getUserId (userData); }

juce::String MySharedData::getUserName() const
{
    // Presence decides, not content: an empty "name" is still returned and "user_name" is not
    // looked at.
    if (userData.hasProperty (nameKey))
        return userData.getProperty (nameKey).toString();
    if (userData.hasProperty (userNameKey))
        return userData.getProperty (userNameKey).toString();
    return {};
}

float MySharedData::getBalance() const
{
    // Without a user id the answer is 0, whatever balance the tree still holds.
    if (getUserId() == -1)
        return 0.0f;
    return (float) userData.getProperty (balanceKey, 0.0f);
}

bool MySharedData::isPrivilegedAccount() const { return Account::isPrivileged (userData); }

juce::ValueTree MySharedData::getProductTree() { return childFor (userData, getShortProductName()); }

void MySharedData::saveWindowSize (const juce::String& windowName, juce::Rectangle<int> bounds)
{
    auto child = childFor (userData, windowName);
    if (! child.isValid())
        return;
    child.setProperty (widthKey, bounds.getWidth(), nullptr);
    child.setProperty (heightKey, bounds.getHeight(), nullptr);
}

juce::Rectangle<int> MySharedData::getSavedWindowSize (const juce::String& windowName)
{
    // Looking up also creates: a window never saved gets an empty child in userData, and both
    // sizes fall back to 0.
    const auto child = childFor (userData, windowName);
    return { 0, 0, (int) child.getProperty (widthKey, 0), (int) child.getProperty (heightKey, 0) };
}

void MySharedData::mergeUserData (const juce::ValueTree& reply) { Account::mergeReply (userData, reply); }

void MySharedData::clearUserData()
{
    // Emptied in place, so handles to this tree stay attached. Window sizes and the product's
    // child go too; the directory member is untouched and is written again by the next save.
    userData.removeAllProperties (nullptr);
    userData.removeAllChildren (nullptr);
}

// True only once the new file has replaced the old one. The uptime refusal is the one failure that
// is not logged; it leaves both tree and file as they were, so the caller has to save again later.
bool MySharedData::saveUserData()
{
    // Early in the system's uptime the clock is not yet trustworthy enough to replace the file.
    if (Clock::getUptimeMilliseconds() <= 9999)
        return false;

    userData.setProperty (directoryKey, directory, nullptr);

    const auto target = userFile();
    if (! target.getParentDirectory().createDirectory())
    {
        juce::Logger::writeToLog ("Could not create " + target.getParentDirectory().getFullPathName());
        return false;
    }

    // Written beside the old file and moved over it, so a failed write keeps the previous account cache.
    juce::TemporaryFile temp (target);
    {
        // This block ends the stream's life, and so closes the file, before the move below.
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (! out.openedOk())
        {
            juce::Logger::writeToLog ("Could not write the account cache");
            return false;
        }
        userData.writeToStream (out);
        // Up to 16384 bytes may still sit in the buffer; a full disk may show in the status only
        // after they are flushed.
        out.flush();
        if (out.getStatus().failed())
        {
            juce::Logger::writeToLog ("Could not write the account cache");
            return false;
        }
    }

    if (! temp.overwriteTargetFileWithTemporary())
    {
        juce::Logger::writeToLog ("Could not replace the account cache");
        return false;
    }
    return true;
}

void MySharedData::loadUserData()
{
    const auto file = userFile();
    if (! file.existsAsFile())
    {
        file.getParentDirectory().createDirectory();
        file.create();
    }

    // An empty file is the fresh start; anything else must be exactly a tree, or it is kept aside.
    juce::ValueTree loaded;
    if (file.getSize() > 0)
    {
        const auto read = StrictValueTreeReader::readFile (file, maxAccountCacheBytes);
        if (read.ok())
        {
            loaded = read.tree;
        }
        else
        {
            const auto kept = SafePaths::keepAside (file, " (unreadable)");
            juce::Logger::writeToLog ("The account cache could not be read (" + read.error + ")"
                                      + (kept != juce::File() ? "; kept as " + kept.getFileName() : juce::String()));
            // Puts an empty file there if none is left; the next load takes an empty file as a
            // fresh start.
            file.create();
        }
    }
    if (! loaded.isValid())
        loaded = juce::ValueTree ("userData");

    // The handle others hold stays the same; only its content is replaced.
    userData.copyPropertiesAndChildrenFrom (loaded, nullptr);
    JsonToTree::removePasswords (userData);

    const auto stored = userData.getProperty (directoryKey).toString();
    // The path is tested for being absolute before a juce::File is built from it, as JUCE asserts
    // on relative ones. If a test fails, the current directory stays and the next save stores that
    // one.
    if (stored.isNotEmpty() && juce::File::isAbsolutePath (stored) && juce::File (stored).exists())
        directory = stored;

    // Set after the content was replaced, so the running version overrides the one loaded from the
    // file.
    getProductTree().setProperty (versionKey, (double) getProductVersionNumber(), nullptr);
}

// A refused name and a missing or empty file give an invalid tree silently; an unreadable file
// gives one too, but is logged.
juce::ValueTree MySharedData::loadMidiMap (const juce::String& fileName) const
{
    // A bare file name: anything that could leave the folder is refused.
    if (fileName.isEmpty() || fileName.containsAnyOf ("/\\") || fileName == "." || fileName == "..")
        return {};

    const auto file = midiMapsFolder().getChildFile (fileName);
    if (! file.existsAsFile() || file.getSize() == 0)
        return {};

    const auto read = StrictValueTreeReader::readFile (file, maxMidiMapBytes);
    if (read.ok())
        return read.tree;

    const auto kept = SafePaths::keepAside (file, " (unreadable)");
    juce::Logger::writeToLog ("The MIDI map " + file.getFullPathName() + " could not be read (" + read.error + ")"
                              + (kept != juce::File() ? "; kept as " + kept.getFileName() : juce::String()));
    return {};
}
