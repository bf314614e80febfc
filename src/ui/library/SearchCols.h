#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class API_Adaptor;
class InternalPlugin;
class ScreenContext;

// The web address of a record's media: its "asset" child's links when it has one, else its own; the
// "download_link" when present (even empty), else the "preview_link", else an empty URL.
juce::URL entryUrl (const juce::ValueTree& record);

// The column view of a search's results: pack tiles on the left, the selected pack's entries on the
// right. The search page owns the results tree, hands it over through `results` and adds the columns as
// a listener of its own tree object. Presses select, fetch and buy, double-clicks load into the
// processor, "more" and scrolling to the end page the library client's current search.
//
// Message thread only, and the results tree changes only there: tree callbacks still post their column
// work, each with a safe pointer, so a change made during a paint or a press never reshapes the columns
// under it.
class SearchCols : public ColorShiftingComponent, public juce::ScrollBar::Listener, public juce::ValueTree::Listener
{
public:
    //==============================================================================
    // The pack tiles, one per pack name, the selected one square with its buttons and texts.
    class PackColumn : public ColorShiftingComponent
    {
    public:
        class PackItem : public ColorShiftingComponent, public juce::FileDragAndDropTarget
        {
        public:
            PackItem (juce::ValueTree pack, std::shared_ptr<ScreenContext> context);
            ~PackItem() override;

            // Queues the artwork's download when it is missing and makes the next paint load it again.
            void fetchArtwork();
            // Asks for the pack's entries: its clips when it has a "producer", else its presets.
            void explore();
            // Buys the pack (a synchronous request; the client shows the outcome).
            void buy();
            // Queues the pack's installer download when its link is a web address the client admits.
            void downloadInstaller();

            bool isInterestedInFileDrag (const juce::StringArray& files) override;
            // A curator's picture upload: the first file, a ".png" or ".jpeg", becomes the pack's artwork.
            void filesDropped (const juce::StringArray& files, int x, int y) override;

            // What the tile writes: its name ("name", else "pack_name"), "<count> presets" and the price.
            static juce::String labelOf (const juce::ValueTree& pack);
            static juce::String countText (const juce::ValueTree& pack);
            static juce::String priceText (const juce::ValueTree& pack);
            // The local search's pseudo-packs "All" and "User" show no buttons, count or price.
            static bool isLocalPack (const juce::ValueTree& pack);

            void paint (juce::Graphics&) override;
            void resized() override;

            juce::ValueTree pack;
            juce::String artworkPath; // of the loaded picture; empty until a paint finds it
            juce::Image artwork;      // half transparent
            juce::DrawableButton viewButton { "view", juce::DrawableButton::ImageFitted };
            juce::DrawableButton buyButton { "buy", juce::DrawableButton::ImageFitted };
            juce::DrawableButton downloadButton { "download", juce::DrawableButton::ImageFitted };
            bool selected = false;

        private:
            void loadArtwork();

            std::shared_ptr<ScreenContext> context;

        public:
            API_Adaptor* api = nullptr; // the library's client

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackItem)
        };

        explicit PackColumn (std::shared_ptr<ScreenContext> context);
        ~PackColumn() override;

        // Adds a tile for each pack whose name no tile shows yet; selects the first when none is selected.
        void setPacks (juce::ValueTree packs);
        // Marks the tile of that very tree (identity, not content); an invalid or foreign tree marks none.
        void selectPack (juce::ValueTree pack);
        // The selected tile's "view" requests.
        void loadSelectedPackContents();
        // Deletes every tile and forgets the selection.
        void clear();

        void paint (juce::Graphics&) override {}
        void resized() override;

        juce::ValueTree selectedPack;
        juce::OwnedArray<PackItem> items;

    private:
        std::shared_ptr<ScreenContext> context;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackColumn)
    };

    //==============================================================================
    // The selected pack's entries as 20-pixel rows on a 24-pixel pitch, with "more" under the last.
    class PresetColumn : public ColorShiftingComponent
    {
    public:
        class PresetItem : public ColorShiftingComponent, public juce::Timer, public juce::DragAndDropContainer
        {
        public:
            PresetItem (juce::ValueTree record, std::shared_ptr<ScreenContext> context);
            ~PresetItem() override;

            // Where the row's media is.
            enum class Background
            {
                onDisk, // a local file
                web,    // no local file, a link
                missing // neither
            };

            // The text shown: "title" when the record has one, else "name".
            juce::String getLabel() const;
            // The record's local file: its download, its own path, or its preset file; empty when none exists.
            juce::String findLocalFile() const;
            Background getBackground() const;
            // The icon index of the right-hand mark (cloud, tick, padlock or dollar), -1 for none.
            int getStatusIcon (bool pointerOnBuyZone) const;
            bool showsPlayMark() const;
            // What a press on the play mark previews: an existing audio file's path (first) or a link (second).
            std::pair<juce::String, juce::URL> getPreviewTarget() const;
            // The drag's text ("path", else "download_link", else "preview_link") and its 200 x 20 picture.
            juce::String getDragDescription() const;
            juce::Image makeDragImage() const;

            void paint (juce::Graphics&) override;
            void resized() override {}
            void timerCallback() override;
            void mouseDown (const juce::MouseEvent&) override;
            void mouseDrag (const juce::MouseEvent&) override;

            juce::ValueTree entry;
            int hoverFade = 100;
            bool selected = false;

        private:
            Background backgroundFor (bool hasLocalFile) const;
            int statusIconFor (bool hasLocalFile, bool pointerOnBuyZone) const;

            std::shared_ptr<ScreenContext> context;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetItem)
        };

        explicit PresetColumn (std::shared_ptr<ScreenContext> context);
        ~PresetColumn() override;

        // Shows the tree's children: rows of the same records stay, changed positions are re-targeted,
        // the rest trimmed or appended.
        void setEntries (juce::ValueTree tree);
        // A row for a record just added to a tree, at its position there.
        void addEntry (juce::ValueTree record);
        // Marks the row of that very tree (identity, not content); an invalid tree clears the selection.
        void setSelectedEntry (juce::ValueTree record);
        // Deletes every row and forgets the selection; the list tree stays.
        void clear();

        void paint (juce::Graphics&) override {}
        void resized() override;

        juce::ValueTree entries;
        juce::ValueTree selectedEntry;
        juce::TextButton moreButton { {}, {} };
        juce::OwnedArray<PresetItem> items;

    private:
        std::shared_ptr<ScreenContext> context;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetColumn)
    };

    //==============================================================================
    explicit SearchCols (InternalPlugin* pluginToBrowse);
    ~SearchCols() override;

    void resized() override;
    void paint (juce::Graphics&) override {}
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // Rebuilds the tiles from the results' "packs" and shows the selected pack's entries.
    void refreshColumns();
    // "more": the selected pack's contents, or the current search's next page.
    void moreClicked();
    // Queues the download of an entry's media unless its local copy exists.
    void fetchEntryMedia (juce::ValueTree entry);
    // Told the local path of every entry download queued here, so the page hands only its own downloads
    // to its processor.
    std::function<void (const juce::String& localPath)> onEntryDownloadQueued;
    // A curator's read-only view of a tree's properties and its children's.
    void showTreePropertiesMenu (juce::ValueTree tree);
    static juce::PopupMenu makeTreePropertiesMenu (const juce::ValueTree& tree);

    // Whether "more" shows after a pack press, for the selected pack's id (-1: none).
    bool shouldShowMoreButton (int selectedPackId);
    // Whether scrolling the entry list to visibleEnd of total pixels asks for the next page.
    static bool asksForNextPage (double total, double visibleEnd, bool clientIdle) noexcept;

    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree& tree) override;

    API_Adaptor* getClient() const noexcept { return api; }

    InternalPlugin* const plugin;

private:
    std::shared_ptr<ScreenContext> context;
    API_Adaptor* api = nullptr;

public:
    juce::ValueTree results;
    PackColumn packColumn;
    PresetColumn presetColumn;
    juce::Viewport packViewport, presetViewport;

private:
    // The entry under a press on a row, or an invalid tree with a null row.
    std::pair<PresetColumn::PresetItem*, juce::ValueTree> entryAt (const juce::MouseEvent& e) const;
    void pressEntry (PresetColumn::PresetItem& item, juce::ValueTree entry, const juce::MouseEvent& e);
    void pressPack (PackColumn::PackItem& tile, const juce::MouseEvent& e);
    void repairPackId (juce::ValueTree pack, juce::ValueTree child);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchCols)
};
