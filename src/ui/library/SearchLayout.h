#pragma once

#include "platform/CooperativeStop.h"
#include "ui/library/SearchBox.h"
#include "ui/library/SearchCols.h"
#include "ui/library/ValueTreeTable.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class API_Adaptor;
class InternalPlugin;
class LibraryManager;
class ScreenContext;

// Held by every writer of a search page's results tree and by the views while they read its pack list;
// one for the whole process.
extern juce::CriticalSection searchResultsLock;

// The browser's search page for one processor: a search box, a kind button ("Presets" or "Audio"), the
// result columns and a results table. Every search empties the results tree, searches the processor's
// local presets (or the library's samples) on the "Preset Search" thread and sends the same search through
// the library's web client; the replies are merged on the message thread. All pages share that client
// and so its current query.
//
// The results tree only ever changes on the message thread: the local pass walks a copy of its source
// list and posts what it found in one call.
class SearchLayout : public ColorShiftingComponent, public juce::ChangeListener, public juce::Label::Listener, public juce::Button::Listener, public juce::ValueTree::Listener
{
public:
    explicit SearchLayout (InternalPlugin* ownerToBrowse);
    ~SearchLayout() override;

    // Empties the results, runs the local pass and sends the current query again.
    void refreshSearch();
    // A new empty "Results" tree holding only the "All" pack, so web replies that land first reach it.
    void resetResults();
    void updateKindButton();

    // On the message thread: restarts the "Preset Search" thread (a running pass is asked to stop and
    // waited for, never killed). On that thread: one pass.
    void runLocalSearch();

    // Merges a reply's "presets" (else "clips") into the results tree. Message thread.
    void mergeWebResults (juce::ValueTree reply);
    // Marks every record with that "id" below the tree as owned and asks the store for it again.
    void markOwned (juce::ValueTree tree, int id);
    // Fills a pack node just added to the results from the library's stored pack of its name.
    void fillPackFromLibrary (juce::ValueTree pack);

    // The results views call this for each download they queue: only those files reach the processor.
    void addOwnDownload (const juce::String& localPath);

    void paint (juce::Graphics&) override {}
    void resized() override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void labelTextChanged (juce::Label* label) override;
    void buttonClicked (juce::Button* button) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    // Test seam: called on the search thread before each entry of a pass with its index.
    std::function<void (int)> onPassEntry;

    class SearchThread : public rivetta::CooperativeThread
    {
    public:
        explicit SearchThread (SearchLayout& pageToSearch) : rivetta::CooperativeThread ("Preset Search"), page (pageToSearch) {}
        ~SearchThread() override { stopCooperatively(); }
        void run() override { page.runLocalSearch(); }

    private:
        SearchLayout& page;
        JUCE_DECLARE_NON_COPYABLE (SearchThread)
    };

    std::shared_ptr<ScreenContext> context;
    API_Adaptor* api = nullptr;
    InternalPlugin* const owner;
    juce::ValueTree focused { "focused" };
    juce::ValueTree results { "results" };
    SearchBox searchBox { "search", "search" };
    ValueTreeTable table { results };
    juce::TextButton kindButton;
    SearchCols columns;
    SearchThread searchThread { *this };
    bool offersAudio = false;

private:
    struct Match
    {
        juce::ValueTree entry; // a deep copy
        juce::String packName;
    };

    // What a pass works with, written on the message thread while no pass runs.
    struct PassRequest
    {
        int generation = 0;
        juce::String text;
        juce::File downloads;
        // the source list's entries and a deep copy of each, which is all the pass reads
        std::vector<juce::ValueTree> originals, entries;
    };

    void runPass();
    void applyPass (int generation, const std::vector<Match>& matches, const std::vector<juce::ValueTree>& stale);
    void handleReplies();
    bool handleReply (const ApiReply& reply, juce::ValueTree& taken);
    void storePackReply (juce::ValueTree reply, const juce::String& productName);
    LibraryManager* getLibrary() const;
    juce::String ownerName() const;
    SearchQuery& query();

    PassRequest pass;
    std::atomic<int> generation { 0 };
    SearchQuery fallbackQuery;
    std::set<juce::String> handledPurchases;
    juce::StringArray ownDownloads;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchLayout)
};
