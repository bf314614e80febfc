/*
 * Exercises the account cache through real files in a temporary data root: loading, the getters,
 * merging, saving and the reading of MIDI maps. Most tests change the userData tree directly and
 * then ask the getters, or save and read the file back independently of the cache. Passwords get
 * special attention, since they must reach neither the tree in memory nor the bytes on disk. Tests
 * that depend on the file's state prepare it before loading or saving.
 */
#include "app/MySharedData.h"
#include "app/AppConstants.h"
#include "online/ServiceSettings.h"
#include "platform/Clock.h"
#include "support/ScopedNoFileOverride.h"
#include "support/TempDataRoot.h"

using rivetta::test::DataRootTest;

class AccountCache : public DataRootTest
{
protected:
    // The service settings are static and would otherwise carry a privileged list over into the
    // next test.
    void TearDown() override { ServiceSettings::reset(); }

    static juce::File userFile() { return settingsFolder().getChildFile ("user"); }

    // Returns void because the ASSERT macros leave the function with a plain return. A failure
    // therefore ends this helper, not the test that called it.
    static void writeUserFile (const juce::ValueTree& tree)
    {
        ASSERT_TRUE (settingsFolder().createDirectory());
        juce::FileOutputStream out (userFile());
        ASSERT_TRUE (out.openedOk());
        // JUCE opens an existing file for appending, so the old content has to be cut off first.
        out.setPosition (0);
        out.truncate();
        tree.writeToStream (out);
    }

    static juce::ValueTree readUserFile()
    {
        juce::FileInputStream in (userFile());
        return juce::ValueTree::readFromStream (in);
    }

    // Searches depth first through all levels, because a password in a nested child counts as much
    // as one at the root.
    static bool treeHoldsPassword (const juce::ValueTree& t)
    {
        if (t.hasProperty ("password"))
            return true;
        for (const auto& c : t)
            if (treeHoldsPassword (c))
                return true;
        return false;
    }
};

// The password sits at the root and in a child, so stripping only the top level would fail here.
TEST_F (AccountCache, OlderFileWithPasswordLoadsWithoutIt)
{
    juce::ValueTree old ("userData");
    old.setProperty ("email", "a@example.org", nullptr);
    old.setProperty ("id", 7, nullptr);
    old.setProperty ("password", "hunter2", nullptr);
    juce::ValueTree nested ("profile");
    nested.setProperty ("password", "hunter2", nullptr);
    old.appendChild (nested, nullptr);
    writeUserFile (old);

    auto data = getSharedData();
    EXPECT_FALSE (treeHoldsPassword (data->userData));
    EXPECT_EQ (data->getEmail(), "a@example.org");
    // 8.28 held as a float and widened to double is 8.279999732971191; the next line compares it
    // again as a plain double.
    EXPECT_EQ (data->getProductTree().getProperty ("version"), juce::var (8.279999732971191));
    EXPECT_EQ ((double) data->getProductTree().getProperty ("version"), 8.279999732971191);

    ASSERT_TRUE (data->saveUserData());
    EXPECT_FALSE (treeHoldsPassword (readUserFile()));
    // Searches the raw file text as well, which would reveal the value even outside a property
    // named "password".
    EXPECT_FALSE (userFile().loadFileAsString().contains ("hunter2"));
}

TEST_F (AccountCache, MissingOrBrokenFileGivesSignedOutCache)
{
    // The missing file comes first. The second round then replaces the file that the first one
    // left with unreadable text, and the cache has to load again from disk.
    for (const bool broken : { false, true })
    {
        if (broken)
        {
            ASSERT_TRUE (userFile().replaceWithText ("garbage that is no tree"));
        }
        auto data = getSharedData();
        EXPECT_TRUE (userFile().existsAsFile());
        // what could not be read is kept for the user, not overwritten by the next save
        EXPECT_EQ (userFile().getSiblingFile ("user (unreadable)").loadFileAsString(), broken ? "garbage that is no tree" : "");
        EXPECT_TRUE (data->userData.hasType ("userData"));
        EXPECT_EQ (data->getUserId(), -1);
        EXPECT_EQ (data->getEmail(), MySharedData::loggedOutEmail);
        EXPECT_FALSE (data->isSignedIn());
        data->clearUserData(); // keep the next round's file as written now
    }
}

// "name" takes precedence over "user_name", and the balance counts only while an "id" is present.
// The same stored 12.5 reads as 0 before the id is set and as 12.5 after it.
TEST_F (AccountCache, GettersAndTheirFallbacks)
{
    auto data = getSharedData();
    auto& u = data->userData;

    EXPECT_EQ (data->getUserName(), "");
    u.setProperty ("user_name", "loopy", nullptr);
    EXPECT_EQ (data->getUserName(), "loopy");
    u.setProperty ("name", "Lou", nullptr);
    EXPECT_EQ (data->getUserName(), "Lou");

    u.setProperty ("balance", 12.5, nullptr);
    EXPECT_EQ (data->getBalance(), 0.0f); // no "id": signed out
    EXPECT_EQ (data->getUserId(), -1);
    u.setProperty ("id", 3, nullptr);
    EXPECT_EQ (data->getBalance(), 12.5f);
    EXPECT_EQ (data->getUserId(), 3);
    u.removeProperty ("balance", nullptr);
    EXPECT_EQ (data->getBalance(), 0.0f);
}

// Asking for the size of an unknown product is not a pure read: it adds an empty child for that
// product, which is why the child count rises by one.
TEST_F (AccountCache, WindowSizesAndProductChild)
{
    auto data = getSharedData();
    const auto before = data->userData.getNumChildren();
    EXPECT_EQ (data->getSavedWindowSize ("Gain"), juce::Rectangle<int> (0, 0, 0, 0));
    // A ValueTree is a handle to shared data, so the size saved below shows up through this
    // variable without another lookup.
    const auto gain = data->userData.getChildWithName ("Gain");
    ASSERT_TRUE (gain.isValid());
    EXPECT_EQ (gain.getNumProperties(), 0);
    EXPECT_EQ (data->userData.getNumChildren(), before + 1);

    data->saveWindowSize ("Gain", { 0, 0, 640, 480 });
    EXPECT_EQ ((int) gain.getProperty ("width"), 640);
    EXPECT_EQ ((int) gain.getProperty ("height"), 480);
    EXPECT_EQ (data->getSavedWindowSize ("Gain"), juce::Rectangle<int> (0, 0, 640, 480));

    // The space is dropped from the product name to form the child's type.
    data->saveWindowSize ("Glitch Machine", { 5, 5, 300, 200 });
    EXPECT_TRUE (data->userData.getChildWithName ("GlitchMachine").isValid());

    data->clearUserData();
    EXPECT_EQ (data->userData.getNumChildren(), 0);
    EXPECT_EQ (data->userData.getNumProperties(), 0);
    // The product tree must be available again straight after a clear that left no children.
    EXPECT_TRUE (data->getProductTree().hasType ("Rivetta"));
}

// Merging the same reply twice shows the difference between the parts: properties are overwritten,
// so email and id stay two, while children are appended, so one folder becomes two.
TEST_F (AccountCache, MergeTakesEverythingButThePassword)
{
    auto data = getSharedData();
    data->clearUserData();

    juce::ValueTree reply ("response");
    reply.setProperty ("email", "b@example.org", nullptr);
    reply.setProperty ("id", 11, nullptr);
    reply.setProperty ("password", "typed", nullptr);
    juce::ValueTree folder ("folders");
    folder.setProperty ("name", "Loops", nullptr);
    folder.setProperty ("password", "typed", nullptr);
    reply.appendChild (folder, nullptr);

    data->mergeUserData (reply);
    data->mergeUserData (reply);

    EXPECT_FALSE (data->userData.hasProperty ("password"));
    EXPECT_EQ (data->userData.getNumProperties(), 2);
    EXPECT_EQ (data->userData.getNumChildren(), 2);
    EXPECT_FALSE (treeHoldsPassword (data->userData));
    EXPECT_EQ (data->userData.getChild (0).getProperty ("name"), juce::var ("Loops"));

    // Deep copies: changing the reply afterwards leaves the cache alone.
    folder.setProperty ("name", "Changed", nullptr);
    EXPECT_EQ (data->userData.getChild (0).getProperty ("name"), juce::var ("Loops"));
}

TEST_F (AccountCache, MidiMapsReadFromTheirFolder)
{
    auto data = getSharedData();
    EXPECT_FALSE (data->loadMidiMap ("Missing").isValid());
    // From the MIDI maps folder this path resolves to the account file, which must not be loaded
    // as a map.
    EXPECT_FALSE (data->loadMidiMap ("../Settings/user").isValid());

    juce::ValueTree map ("Rivetta");
    map.setProperty ("armToRec", true, nullptr);
    juce::ValueTree entry ("mapEntry");
    entry.setProperty ("type", "Control", nullptr);
    map.appendChild (entry, nullptr);
    // The inner scope closes the stream, so the bytes are on disk before the map is loaded.
    ASSERT_TRUE (midiMapsFolder().createDirectory());
    {
        juce::FileOutputStream out (midiMapsFolder().getChildFile ("Rivetta"));
        map.writeToStream (out);
    }
    EXPECT_TRUE (data->loadMidiMap ("Rivetta").isEquivalentTo (map));

    // An empty file gives no map either but stays where it is, unlike the broken one below, which
    // is renamed.
    ASSERT_TRUE (midiMapsFolder().getChildFile ("Empty").create());
    EXPECT_FALSE (data->loadMidiMap ("Empty").isValid());
    EXPECT_TRUE (midiMapsFolder().getChildFile ("Empty").existsAsFile());

    // read strictly: trailing bytes make it no map, and it is kept aside
    {
        juce::FileOutputStream out (midiMapsFolder().getChildFile ("Broken"));
        map.writeToStream (out);
        // The tree before this byte is complete, so a reader that stopped at the tree's end would
        // accept the file.
        out.writeByte (0);
    }
    EXPECT_FALSE (data->loadMidiMap ("Broken").isValid());
    EXPECT_FALSE (midiMapsFolder().getChildFile ("Broken").exists());
    EXPECT_TRUE (midiMapsFolder().getChildFile ("Broken (unreadable)").existsAsFile());
}

//==============================================================================
TEST_F (AccountCache, NoSaveWithinTheFirstTenSecondsOfUptime)
{
    auto data = getSharedData();
    // Removed after loading, so that the file's existence below depends only on the two saves.
    userFile().deleteFile();

    // The limit is inclusive: 9999 ms is refused and 10000 ms is accepted.
    Clock::setInjectedTime (9999);
    EXPECT_FALSE (data->saveUserData());
    EXPECT_FALSE (userFile().exists());

    Clock::setInjectedTime (10000);
    EXPECT_TRUE (data->saveUserData());
    EXPECT_TRUE (userFile().existsAsFile());
}

TEST_F (AccountCache, FailedSaveKeepsThePreviousFile)
{
    auto data = getSharedData();
    data->userData.setProperty ("email", "c@example.org", nullptr);
    ASSERT_TRUE (data->saveUserData());
    juce::MemoryBlock before;
    ASSERT_TRUE (userFile().loadFileAsData (before));

    data->userData.setProperty ("email", "changed@example.org", nullptr);
    // A read-only folder blocks new and renamed entries, not writing into a file already there.
    // The expected failure therefore relies on the save needing to change the folder itself.
    ASSERT_TRUE (settingsFolder().setReadOnly (true));
    {
        rivetta::test::ScopedNoFileOverride asUser;
        EXPECT_FALSE (data->saveUserData());
    }
    // Made writable again before the next ASSERT, which could leave the test early and strand a
    // read-only folder.
    settingsFolder().setReadOnly (false);

    juce::MemoryBlock after;
    ASSERT_TRUE (userFile().loadFileAsData (after));
    EXPECT_EQ (before, after);

    // A successful save leaves only "user" behind.
    ASSERT_TRUE (data->saveUserData());
    // Counting folders as well as files means that a leftover temporary or backup entry would
    // raise the number above one.
    EXPECT_EQ (settingsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (readUserFile().getProperty ("email"), juce::var ("changed@example.org"));
}

// Matching ignores case but covers the full address. The cases with a leading "x" and a trailing
// ".net" contain the listed address and would pass a substring search.
TEST_F (AccountCache, PrivilegeNeedsTheWholeAddress)
{
    auto data = getSharedData();
    auto& u = data->userData;
    u.setProperty ("id", 1, nullptr);

    u.setProperty ("email", "curator@example.org", nullptr);
    EXPECT_FALSE (data->isPrivilegedAccount()); // the list is empty by default

    ServiceSettings::setPrivilegedAccounts ({ "Curator@Example.org" });
    const std::pair<const char*, bool> cases[] = {
        { "curator@example.org", true },
        { "CURATOR@EXAMPLE.ORG", true },
        { "xcurator@example.org", false },
        { "curator@example.org.net", false },
        { "", false },
    };
    for (const auto& [email, privileged] : cases)
    {
        u.setProperty ("email", email, nullptr);
        EXPECT_EQ (data->isPrivilegedAccount(), privileged) << email;
    }

    data->clearUserData();
    EXPECT_FALSE (data->isPrivilegedAccount());
}
