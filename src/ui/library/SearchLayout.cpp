/*
 * Drives a search page that fills one shared results tree from two sources, the local library and
 * the online client, while the columns listen to that tree and show it. A new search replaces the
 * tree, starts a background pass over copies of the library's entries and sends the client the
 * same query. The pass posts its matches back to the message thread, where a generation number
 * decides whether they still belong to the current search. Client change messages lead through
 * handleReplies and handleReply, which claim one reply at a time, to the merge into the same tree.
 * Both paths group entries by pack name, so local and online entries of one pack meet under one
 * node.
 */
#include "ui/library/SearchLayout.h"

#include "framework/DataFolders.h"
#include "framework/InternalPlugin.h"
#include "library/LibraryManager.h"
#include "library/StoreRecords.h"
#include "ui/ScreenContext.h"
#include "ui/toolkit/StyleSheet.h"

#include <map>

// Held while this page replaces, fills or marks the results tree. It is re-entrant, so helpers
// called with it held may take it again on the same thread.
juce::CriticalSection searchResultsLock;

namespace
{
// Stands in the search box for an empty query: typing it, in any letter case, clears the query
// text.
const juce::String defaultSearchText ("search");

// Cuts the client's base address off a reply's address, leaving for example "pack/search/". An
// address with another beginning gives an empty string, which matches none of the paths in
// handleReply.
juce::String replyPath (const ApiReply& reply)
{
    const auto endpoint = API_Adaptor::makeRequestUrl ({}).toString (false);
    const auto address = reply.getAddress();
    return endpoint.isNotEmpty() && address.startsWith (endpoint) ? address.substring (endpoint.length()) : juce::String();
}

// Compares property values with a linear walk. A missing property reads as a void value, so a void
// value matches a child that lacks the key.
bool hasChildWith (const juce::ValueTree& list, const juce::Identifier& key, const juce::var& value)
{
    for (const auto& child : list)
        if (child.getProperty (key) == value)
            return true;
    return false;
}

// The "id" and "name" values of a pack's entries, compared as values (a missing one equals a missing one).
struct SeenEntries
{
    // The "=" prefix keeps a present but empty value ("=") apart from a missing one ("\x01").
    // Values are compared as text, so the number 5 and the string "5" give the same key.
    static juce::String keyOf (const juce::var& value) { return value.isVoid() ? juce::String ("\x01") : "=" + value.toString(); }

    void add (const juce::ValueTree& entry)
    {
        ids.insert (keyOf (entry.getProperty ("id")));
        names.insert (keyOf (entry.getProperty ("name")));
    }

    // One match is enough: once {id 7, name "Bass"} is held, both {id 7, name "Lead"} and {id 9,
    // name "Bass"} count as known.
    bool contains (const juce::ValueTree& entry) const
    {
        return ids.count (keyOf (entry.getProperty ("id"))) > 0 || names.count (keyOf (entry.getProperty ("name"))) > 0;
    }

    std::set<juce::String> ids, names;
};

// A purchase reply that says the account owns the item now.
bool isSuccessfulPurchase (const juce::ValueTree& reply)
{
    // "Already Owned" arrives as an error message but means the same for the page: the item can be
    // marked as owned.
    return reply.hasProperty ("balance") || reply.getProperty ("error_message").toString() == "Already Owned";
}
} // namespace

//==============================================================================
SearchLayout::SearchLayout (InternalPlugin* ownerToBrowse)
    : context (ScreenContext::get()), owner (ownerToBrowse), columns (ownerToBrowse)
{
    setName ("search layout");

    if (auto* library = getLibrary())
        api = &library->getClient();

    addAndMakeVisible (columns);
    // Both variables refer to the same node here. The listener is attached to the page's own tree
    // object, so assigning a new tree to it later reaches the columns as a redirect.
    columns.results = results;
    results.addListener (&columns);
    columns.onEntryDownloadQueued = [this] (const juce::String& localPath) { addOwnDownload (localPath); };

    query().productName = ownerName();

    addAndMakeVisible (searchBox);
    searchBox.setEditable (true, false, false);
    searchBox.addListener (this);

    addAndMakeVisible (table);
    table.setColumns ({ "name", "user_name" });

    setAlwaysOnTop (true);
    setRepaintsOnMouseActivity (true);
    toFront (false);

    addChildComponent (kindButton);
    kindButton.setButtonText ("Presets");
    kindButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    kindButton.addListener (this);
    kindButton.setTooltip ("Search Audio or Presets");
    kindButton.setToggleState (false, juce::dontSendNotification);
    kindButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff00008b));
    kindButton.setColour (StyleSheet::panelColourId, juce::Colour (0x330000ff));

    if (api != nullptr)
        api->addChangeListener (this);
    table.addChangeListener (this);
    // Shares the table's focused node, so property changes made there, or on its children, arrive
    // in valueTreePropertyChanged.
    focused = table.focusedItem;
    focused.addListener (this);

    offersAudio = owner != nullptr && owner->browsesAudio;
    updateKindButton();

    setInterceptsMouseClicks (true, true);
    // Listening to itself is allowed in JUCE only with the nested flag set; it also brings in the
    // mouse events of the child components.
    addMouseListener (this, true);

    // Type 2 searches presets and type 0 samples. The type must be settled before refreshSearch
    // below, because both the local pass and the online request depend on it.
    query().searchType = 2;
    if (ownerName() == "Sample Player")
    {
        offersAudio = true;
        query().searchType = 0;
    }

    refreshSearch();
}

// Listeners are detached first, so no tree or client callback reaches a page that is being taken
// apart. Results already posted by the pass hold a weak pointer and find no page.
SearchLayout::~SearchLayout()
{
    if (api != nullptr)
        api->removeChangeListener (this);
    focused.removeListener (this);
    table.removeChangeListener (this);
    results.removeListener (&columns);
    // the pass reads the page's members, so it ends before any of them go
    searchThread.stopCooperatively();
}

LibraryManager* SearchLayout::getLibrary() const { return context != nullptr ? context->getLibraryManager() : nullptr; }

juce::String SearchLayout::ownerName() const { return owner != nullptr ? owner->getName() : juce::String(); }

// Returns a reference, so edits go straight into the client's current query. Without a client the
// page's own fallback takes its place, and local searches still have a query to read.
SearchQuery& SearchLayout::query() { return api != nullptr ? api->currentQuery : fallbackQuery; }

//==============================================================================
void SearchLayout::refreshSearch()
{
    // The tree is replaced before either search starts, so both fill the new one. The local
    // matches arrive later through the message queue, possibly after online replies.
    resetResults();
    runLocalSearch();
    if (api != nullptr)
        api->runSearch (query());
    updateKindButton();
}

void SearchLayout::resetResults()
{
    const juce::ScopedLock sl (searchResultsLock);
    // Assigning to a tree object that has listeners redirects them to the new node instead of
    // dropping them, so the columns need no new registration.
    results = juce::ValueTree ("Results");
    StoreRecords::getAllPackNode (results);
}

void SearchLayout::updateKindButton()
{
    // Types 2 and 3 count as presets, all others as audio. The layout runs again at the end
    // because the button's visibility may have changed.
    const auto kind = query().searchType;
    const bool presets = kind == 2 || kind == 3;
    kindButton.setButtonText (presets ? "Presets" : "Audio");
    kindButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (presets ? 0xffff4500 : 0xff008080));
    kindButton.setVisible (offersAudio);
    resized();
}

void SearchLayout::resized()
{
    const auto w = getWidth(), h = getHeight();

    // Wide layout: search controls in the left quarter, the table in the rest. With w = 808, v is
    // 800 and q is 200: the kind button ends at 79, the search box spans 79 to 196 and the table
    // 208 to 804, leaving a 4-pixel margin.
    if (w > 2 * h)
    {
        const auto v = (float) (w - 8);
        const auto q = v * 0.25f;
        kindButton.setVisible (offersAudio);
        kindButton.setBounds (34, 4, 45, 20);
        const auto r = kindButton.getRight();
        searchBox.setBounds (r, 4, (int) (q - (float) r - 4.0f), 20);
        table.setBounds ((int) (q + 8.0f), 4, (int) (0.75f * v - 4.0f), h - 8);
    }
    else
    {
        // Narrow layout: the search box takes the middle half of the top strip, and the columns
        // take the area below it in place of the table. With w = 400 the box spans 100 to 300 and
        // the button starts at 304.
        searchBox.setBounds (w / 4, 0, w / 2, 20);
        kindButton.setBounds (searchBox.getRight() + 4, 0, 40, 20);
        table.setBounds (0, 24, w, h - 24);
        table.setVisible (false);
        columns.setBounds (0, 24, w, h - 24);
    }
}

//==============================================================================
void SearchLayout::labelTextChanged (juce::Label* label)
{
    if (label != &searchBox)
        return;

    const auto text = searchBox.getText();
    auto& q = query();

    // The placeholder means "no text". If the query is already empty, nothing has changed and no
    // search is started.
    if (text.equalsIgnoreCase (defaultSearchText))
    {
        if (q.searchText.isEmpty())
            return;
        q.searchText = {};
    }
    else
    {
        q.searchText = text;
        // New text starts at the first page and drops the pack restriction, since both belonged to
        // the previous search.
        q.page = 1;
        q.packId = -1;
    }

    refreshSearch();
}

void SearchLayout::buttonClicked (juce::Button* button)
{
    if (button == &kindButton)
        refreshSearch();
}

void SearchLayout::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The client and the table share this callback, so the sender's address decides which of them
    // changed.
    if (api != nullptr && source == api)
    {
        handleReplies();
    }
    else if (source == &table)
    {
        const auto name = table.getFocusedItem().getProperty ("name").toString();
        if (name.isNotEmpty() && owner != nullptr)
            owner->loadPresetFile (name);
    }

    if (query().searchText.isEmpty())
        updateKindButton();
}

void SearchLayout::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    auto item = focused.getChild (0);

    // A "balance" property on the focused tree is taken as a completed purchase of its first
    // child. Setting "owned" on that child can call this method again, this time with "owned",
    // which reaches the metadata check at the end.
    if (property == juce::Identifier ("balance"))
    {
        if (item.isValid())
            item.setProperty ("owned", 1, nullptr);

        const auto row = table.getTable().getSelectedRow (0);
        auto rowTree = table.getTree().getChild (row);
        // The ids must agree because the selection may have moved to another row since the
        // purchase. The copy replaces the row's whole property set, removing properties the item
        // lacks.
        if (row >= 0 && rowTree.isValid() && item.isValid() && rowTree.getProperty ("id") == item.getProperty ("id"))
            rowTree.copyPropertiesFrom (item, nullptr);

        table.getTable().updateContent();
        table.getTable().repaint();

        // Runs after the current tree callback has returned; the page may be deleted before then,
        // hence the weak pointer.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<SearchLayout> (this)] {
            if (auto* page = safe.getComponent())
                page->updateKindButton();
        });
    }

    // When the item that became owned is the preset the processor has loaded, its metadata is read
    // again so the processor sees the new state.
    if (owner != nullptr && item.isValid() && item.hasProperty ("id") && property == juce::Identifier ("owned")
        && (int) item.getProperty ("id") == (int) owner->getMetaTree().getProperty ("id"))
        owner->readPresetMetadata (item, false);
}

void SearchLayout::addOwnDownload (const juce::String& localPath)
{
    // Paths are kept without duplicates and later compared with a download reply's text in
    // handleReply, which takes them out again.
    if (localPath.isNotEmpty())
        ownDownloads.addIfNotAlreadyThere (localPath);
}

//==============================================================================
// Local search

void SearchLayout::runLocalSearch()
{
    // When called on the search thread itself, it walks the pass already prepared rather than
    // stopping and restarting the thread it runs on.
    if (juce::Thread::getCurrentThread() == &searchThread)
    {
        runPass();
        return;
    }

    // the running pass sees the stop at its next entry; a pass that already finished has posted a
    // result that the new generation drops
    searchThread.stopCooperatively();

    auto* library = getLibrary();
    // The pass fields are written only after the thread has been stopped, so they need no lock.
    // The number rises even when there is no library: if pass 4 has posted its matches and a new
    // search makes this 5, applyPass drops them.
    pass.generation = ++generation;
    pass.text = query().searchText;
    pass.downloads = downloadsFolder();

    if (library == nullptr)
        return;

    // Every writer of the library's trees and of the processor's preset index works on the message
    // thread, so the copy the pass walks is taken here, where nothing can change the list meanwhile;
    // the pass then reads only its own copies.
    auto source = query().searchType == 0 ? library->getSamples() : library->getProductPresetsUnlocked (ownerName());
    const auto count = source.getNumChildren();
    // The two lists run in parallel: entry i is a detached copy the thread may read, original i is
    // the library's own node, needed later to remove it from its parent.
    pass.originals.clear();
    pass.entries.clear();
    pass.originals.reserve ((size_t) count);
    pass.entries.reserve ((size_t) count);
    for (const auto& child : source)
    {
        pass.originals.push_back (child);
        pass.entries.push_back (child.createCopy());
    }

    if (source.isValid())
        searchThread.startThread();
}

void SearchLayout::runPass()
{
    const auto& originals = pass.originals;
    const auto& entries = pass.entries;

    std::vector<Match> matches;
    std::vector<juce::ValueTree> stale;
    const auto& text = pass.text;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (searchThread.threadShouldExit())
            return;
        // Called on the thread that runs the pass, before the entry is examined.
        if (onPassEntry != nullptr)
            onPassEntry ((int) i);

        const auto& e = entries[i];
        // An empty text matches every entry; otherwise one of four fields has to contain it, in
        // any letter case.
        const bool found = text.isEmpty() || e.getProperty ("name").toString().containsIgnoreCase (text)
                           || e.getProperty ("pack").toString().containsIgnoreCase (text)
                           || e.getProperty ("title").toString().containsIgnoreCase (text)
                           || e.getProperty ("producer").toString().containsIgnoreCase (text);

        // A missing "pack" property leaves the entry out, whereas a present but empty one puts it
        // under "User".
        if (! found || ! e.hasProperty ("pack"))
            continue;

        auto packName = e.getProperty ("pack").toString();
        if (packName.isEmpty())
            packName = "User";

        const auto path = e.getProperty ("path").toString();
        // juce::File expects an absolute path, so a relative or empty one becomes the null file,
        // which does not exist on disk.
        const juce::File file (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());

        // a store download keeps the pack of the folder it was unpacked into
        if (e.hasProperty ("path") && file != juce::File() && file.isAChildOf (pass.downloads))
            packName = file.getParentDirectory().getFileName();

        // Without an id there is no store record behind the entry, so a missing file leaves
        // nothing to load. The reference to the library's node is only copied here; the node
        // itself is not read on this thread. Entries that did not match the text are not checked.
        if (! e.hasProperty ("id") && ! file.existsAsFile())
            stale.push_back (originals[i]);

        matches.push_back ({ e, packName });
    }

    if (searchThread.threadShouldExit())
        return;

    // The lists are moved into the message, so a following search can refill the pass data without
    // touching them.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<SearchLayout> (this), passGeneration = pass.generation,
                                      matches = std::move (matches), stale = std::move (stale)] {
        if (auto* page = safe.getComponent())
            page->applyPass (passGeneration, matches, stale);
    });
}

void SearchLayout::applyPass (int passGeneration, const std::vector<Match>& matches, const std::vector<juce::ValueTree>& stale)
{
    // This and runLocalSearch's increment both happen on the message thread, so the number cannot
    // change between the check and the merge.
    if (passGeneration != generation.load())
        return;

    {
        const juce::ScopedLock sl (searchResultsLock);
        auto allList = StoreRecords::getAllPackNode (results).getOrCreateChildWithName ("presets", nullptr);

        // what each pack list already holds, so a long index costs one walk, not one per entry
        std::map<juce::String, SeenEntries> seen;

        for (const auto& match : matches)
        {
            auto pack = StoreRecords::addPackNode (results, match.packName, [this] (juce::ValueTree node) { fillPackFromLibrary (node); });
            auto packList = pack.getOrCreateChildWithName ("presets", nullptr);

            // On a pack's first match the set is filled from its list, after addPackNode has run,
            // so entries already put there by an online reply or from the library count as known.
            auto [known, isNew] = seen.try_emplace (match.packName);
            if (isNew)
                for (const auto& child : packList)
                    known->second.add (child);

            if (! known->second.contains (match.entry))
            {
                known->second.add (match.entry);
                // A tree node can have only one parent, and the same match goes into both its pack
                // and the "All" list, so each gets its own copy.
                packList.appendChild (match.entry.createCopy(), nullptr);
            }

            allList.appendChild (match.entry.createCopy(), nullptr);
        }
    }

    if (stale.empty())
        return;

    // entries whose file is gone leave the index, as the processor's own index edits do, on this thread;
    // while the library is being read they stay for the next search
    if (auto* library = getLibrary())
    {
        // Only tries the lock, so the message thread does not wait for a library read. The results
        // lock has already been released at this point.
        const juce::ScopedTryLock sl (library->getLock());
        if (! sl.isLocked())
            return;
        for (auto entry : stale)
            if (auto parent = entry.getParent(); parent.isValid())
                parent.removeChild (entry, nullptr);
    }
}

// Handed to addPackNode as a callback and so run while the results lock is held. It uses the
// query's present type, and does nothing without a library.
void SearchLayout::fillPackFromLibrary (juce::ValueTree pack)
{
    if (auto* library = getLibrary())
        StoreRecords::fillPackFromLibrary (*library, pack, query().searchType, ownerName());
}

//==============================================================================
// Online results

void SearchLayout::handleReplies()
{
    juce::Array<ApiReply> copy;
    {
        const juce::ScopedLock sl (api->replyLock);
        if (api->replies.size() > 9)
            api->purgeOldReplies();
        // Works on a copy because handling a reply can remove it from the client's list and start
        // new requests. The copies still share their response trees with the client.
        copy = api->replies;
    }

    juce::ValueTree taken;
    // Walks from the end of the list and stops at the first reply that is claimed, so one change
    // message handles at most one. Unclaimed replies let the walk continue.
    for (int i = copy.size(); --i >= 0;)
    {
        if (handleReply (copy.getReference (i), taken))
        {
            if (auto pagination = copy.getReference (i).response.getChildWithName ("pagination"); pagination.isValid())
            {
                // Page and page count come from the claimed reply only, and each falls back to 1
                // when its value is missing.
                query().page = StoreRecords::readInt (pagination, "page", 1);
                query().pageCount = StoreRecords::readInt (pagination, "pages", 1);
            }
            break;
        }
    }

    updateKindButton();

    // Replies other than downloads stay in the client's list and may be claimed again by a later
    // message; the id checks in the merge keep that from adding entries twice.
    if (columns.isVisible())
        mergeWebResults (taken.isValid() ? taken.createCopy() : juce::ValueTree());
}

// Returns true when the reply is claimed, which ends the caller's walk. It sets the output tree
// only for replies whose entries should be merged, so a reply can be claimed without adding
// anything.
bool SearchLayout::handleReply (const ApiReply& reply, juce::ValueTree& taken)
{
    auto tree = reply.response;

    if (reply.isDownload())
    {
        // only the files this page's views asked for; artwork, packs and other pages' downloads are not ours
        const auto index = ownDownloads.indexOf (reply.text);
        if (index < 0)
            return false;

        // The path is forgotten on failure as well, so another attempt must be announced again
        // through onEntryDownloadQueued.
        ownDownloads.remove (index);
        if (reply.isFailedDownload())
            return false;

        api->removeReply (reply);
        if (owner != nullptr)
            owner->handleDownloadedFile (reply);
        return true;
    }

    const auto path = replyPath (reply);

    if (path == "audioclip/search_audio/" || path == "presets/get_presets/")
    {
        const auto shown = query().searchText.isEmpty() ? defaultSearchText : query().searchText;
        // Shows the query's text without notification; otherwise labelTextChanged would start
        // another search for the results just received.
        if (searchBox.getText() != shown)
            searchBox.setText (shown, juce::dontSendNotification);
        taken = tree;
        return true;
    }

    if (path == "pack/search/" || path == "customer/get_purchases/")
    {
        taken = tree;
        return true;
    }

    // Claimed but not passed on: the walk ends here and nothing is merged.
    if (path == "presets/search_packs/")
        return true;

    if (path == "presets/get_pack/")
    {
        taken = tree;
        if (tree.hasProperty ("name"))
            storePackReply (tree, ownerName());
        return true;
    }

    if (path == "pack/get_pack_info/")
    {
        taken = tree;
        if (tree.hasProperty ("pack_name"))
        {
            // storePackReply looks packs up by "name", while this reply carries "pack_name". The
            // write goes into the shared response node, so the tree already set as taken has it
            // too.
            tree.setProperty ("name", tree.getProperty ("pack_name"), nullptr);
            storePackReply (tree, "Sample Player");
        }
        return true;
    }

    const bool presetPurchase = path == "presets/purchase/", clipPurchase = path == "clips/purchase";
    if (presetPurchase || clipPurchase)
    {
        // each purchase counts once for this page, however many change messages still find it
        const auto key = juce::String (reply.time) + " " + reply.getAddress();
        // Purchase replies are not removed from the list, so the set of time and address
        // recognises one seen before. Returning false lets the walk go on to other replies.
        if (! handledPurchases.insert (key).second)
            return false;

        const auto id = StoreRecords::readInt (tree, clipPurchase ? "clip_id" : "preset_id", -1);
        // A missing id reads as -1 and fails the test. A refused purchase is still claimed, but
        // marks nothing.
        if (id > 0 && isSuccessfulPurchase (tree))
        {
            const juce::ScopedLock sl (searchResultsLock);
            markOwned (results, id);
        }
        return true;
    }

    return false;
}

void SearchLayout::storePackReply (juce::ValueTree reply, const juce::String& productName)
{
    const auto name = reply.getProperty ("name").toString();
    const juce::ScopedLock sl (searchResultsLock);

    juce::ValueTree node;
    for (auto child : results.getOrCreateChildWithName ("packs", nullptr))
        if (child.getProperty ("name").toString() == name)
        {
            node = child;
            break;
        }

    if (auto* library = getLibrary())
        library->storePack (productName, reply);

    // Inequality compares nodes, not contents, and avoids copying a node onto itself. Only
    // properties are replaced; the pack's list of entries stays, and new entries come through the
    // merge.
    if (node.isValid() && node != reply)
        node.copyPropertiesFrom (reply, nullptr);
}

void SearchLayout::mergeWebResults (juce::ValueTree reply)
{
    if (! reply.isValid() || reply.getNumChildren() == 0)
        return;

    // Preset replies keep their entries under "presets", audio replies under "clips"; a reply with
    // neither has nothing to merge.
    auto list = reply.getChildWithName ("presets");
    if (! list.isValid())
        list = reply.getChildWithName ("clips");
    if (! list.isValid())
        return;

    const juce::ScopedLock sl (searchResultsLock);
    auto packs = results.getOrCreateChildWithName ("packs", nullptr);
    // The "All" pack is looked up but not created here; without it, entries go to their own packs
    // only.
    juce::ValueTree allList;
    for (auto pack : packs)
        if (pack.getProperty ("name").toString() == "All")
        {
            allList = pack.getOrCreateChildWithName ("presets", nullptr);
            break;
        }

    for (const auto& p : list)
    {
        // The same "User" fallback as in the local pass, so unnamed entries from both sources
        // share one pack.
        auto packName = p.getProperty ("pack").toString();
        if (packName.isEmpty())
            packName = "User";

        auto pack = StoreRecords::addPackNode (results, packName, [this] (juce::ValueTree node) { fillPackFromLibrary (node); });
        auto packList = pack.getOrCreateChildWithName ("presets", nullptr);
        const auto id = p.getProperty ("id");

        // The two lists are checked separately, because an id may be present in one and not in the
        // other. An entry with id 12 that both already hold adds nothing.
        if (allList.isValid() && ! hasChildWith (allList, "id", id))
            allList.appendChild (p.createCopy(), nullptr);
        if (! hasChildWith (packList, "id", id))
            packList.appendChild (p.createCopy(), nullptr);
    }
}

// Walks the whole tree, since one item can sit both in "All" and in its own pack and each copy
// needs the mark. A node without an id reads as 0 and cannot match, because the caller passes only
// positive ids.
void SearchLayout::markOwned (juce::ValueTree tree, int id)
{
    for (auto child : tree)
    {
        // a pack's number is not an item's, even when they are equal
        if (! child.hasType ("pack") && (int) child.getProperty ("id") == id)
        {
            child.setProperty ("owned", true, nullptr);
            if (api != nullptr)
            {
                // A "title" identifies a clip, its absence a preset; the client is then asked for
                // the item's record of that kind.
                if (child.hasProperty ("title"))
                    api->requestAudioInfo (id, false, false);
                else
                    api->requestPresetById (id);
            }
        }
        markOwned (child, id);
    }
}
