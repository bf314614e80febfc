/*
 * Shows packs as tiles in the left column and the presets or clips of the selected pack as rows in
 * the right one, both read from the value trees under results. Presses on tiles and rows reach
 * SearchCols as a nested mouse listener, which selects, buys, downloads or loads through the API
 * client and the plugin. Tree callbacks post their column updates as messages guarded by safe
 * pointers. The rows must stay in the order of the tree's children, because a row is matched to
 * its entry by index.
 */
#include "ui/library/SearchCols.h"

#include "framework/DataFolders.h"
#include "framework/InternalPlugin.h"
#include "framework/StoreRights.h"
#include "library/AudioPlayer.h"
#include "library/LibraryManager.h"
#include "library/StoreRecords.h"
#include "online/API_Adaptor.h"
#include "platform/SafePaths.h"
#include "ui/ScreenContext.h"
#include "ui/library/LibraryRowDrag.h"
#include "ui/toolkit/ImageFileReader.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

#include <algorithm>

namespace
{
// Indices into the style sheet's icons, fetched through iconOf().
constexpr int downloadIcon = 18, viewIcon = 38, viewOnIcon = 39, padlockIcon = 58, dollarIcon = 59, tickIcon = 60,
              cloudIcon = 64;
constexpr int tintColourId = 10034;
// Row i starts at 24 * i and is 20 high, so 4 pixels stay free between rows. The zones are the
// strips at the right and left end of a row where a press buys or plays.
constexpr int rowPitch = 24, rowHeight = 20, buyZone = 20, playZone = 20;

// A component without a parent sees the default look and feel, which need not be a StyleSheet; the
// current sheet then stands in. The result may be null.
const StyleSheet* styleSheetOf (const juce::Component& c)
{
    if (auto* sheet = dynamic_cast<const StyleSheet*> (&c.getLookAndFeel()))
        return sheet;
    return StyleSheet::getCurrent();
}

const juce::Drawable* iconOf (const juce::Component& c, int index)
{
    if (auto* sheet = styleSheetOf (c))
        return sheet->getIcon (index);
    return nullptr;
}

// Null when the context or its library manager is absent, so callers test the pointer before they
// use it.
API_Adaptor* libraryClient (ScreenContext* context)
{
    if (context != nullptr)
        if (auto* library = context->getLibraryManager())
            return &library->getClient();
    return nullptr;
}

// The file a stored text names, when it is an absolute path to an existing file.
juce::File existingFile (const juce::String& path)
{
    // Relative text is turned away first, since juce::File expects an absolute path. An empty File
    // is the answer for "nothing there", and callers compare with it.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};
    const juce::File file (path);
    return file.existsAsFile() ? file : juce::File();
}

// The text is taken with its parameters, so a URL made of parameters alone does not count as
// empty.
bool isEmptyUrl (const juce::URL& url) { return url.toString (true).isEmpty(); }

juce::String localPathOf (const juce::URL& url) { return isEmptyUrl (url) ? juce::String() : API_Adaptor::localPathForUrl (url); }

// The preview plays only these, by their exact extension.
bool isAudioFile (const juce::File& file)
{
    // The comparison respects case: "kick.wav" passes and "kick.WAV" does not.
    static const juce::StringArray audioExtensions { ".wav", ".aif", ".aiff", ".flac", ".mp3" };
    return file != juce::File() && file.existsAsFile() && audioExtensions.contains (file.getFileExtension(), false);
}
} // namespace

//==============================================================================
juce::URL entryUrl (const juce::ValueTree& record)
{
    // An "asset" child takes the place of the record as a whole: if it has neither link, the
    // result is empty even when the record itself has one. A download link wins over a preview
    // link.
    const auto asset = record.getChildWithName ("asset");
    const auto& source = asset.isValid() ? asset : record;

    if (source.hasProperty ("download_link"))
        return juce::URL (source.getProperty ("download_link").toString());
    if (source.hasProperty ("preview_link"))
        return juce::URL (source.getProperty ("preview_link").toString());
    return {};
}

//==============================================================================
SearchCols::PackColumn::PackItem::PackItem (juce::ValueTree packToShow, std::shared_ptr<ScreenContext> contextToUse)
    : pack (packToShow), context (std::move (contextToUse))
{
    // Shared setup for the two coloured buttons; a default colour would leave the button's own
    // colours as they are.
    const auto setUp = [this] (juce::DrawableButton& button, const juce::String& tooltip, juce::Colour colour) {
        button.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        if (colour != juce::Colour())
        {
            button.setColour (juce::TextButton::buttonColourId, colour);
            button.setColour (StyleSheet::panelColourId, colour);
        }
        button.setTooltip (tooltip);
        addAndMakeVisible (button);
    };

    // The arguments run normal, over, down, disabled, then normal while toggled on. The null ones
    // have no picture of their own.
    viewButton.setImages (iconOf (*this, viewIcon), nullptr, nullptr, nullptr, iconOf (*this, viewOnIcon));
    setUp (viewButton, "Explore", juce::Colour (0xffffd700));

    buyButton.setImages (iconOf (*this, padlockIcon), iconOf (*this, dollarIcon), nullptr, nullptr, iconOf (*this, padlockIcon));
    setUp (buyButton, "Unlock", juce::Colour (0xff008000));

    downloadButton.setImages (iconOf (*this, downloadIcon));
    downloadButton.setTooltip ("Download");
    addAndMakeVisible (downloadButton);

    // Looked up once and kept as a plain pointer. It may be null, so the button handlers test it.
    api = libraryClient (context.get());

    // Capturing this is sound because the buttons are members and go away together with the tile.
    viewButton.onClick = [this] { explore(); };
    buyButton.onClick = [this] { buy(); };
    downloadButton.onClick = [this] { downloadInstaller(); };

    // Has to follow the lookup of api, as fetchArtwork() gives up without a client.
    fetchArtwork();
}

SearchCols::PackColumn::PackItem::~PackItem() = default;

// Also the key by which setPacks() recognises a pack that already has a tile, so a change here
// changes which packs count as duplicates.
juce::String SearchCols::PackColumn::PackItem::labelOf (const juce::ValueTree& pack)
{
    const auto name = pack.getProperty ("name").toString();
    return name.isNotEmpty() ? name : pack.getProperty ("pack_name").toString();
}

juce::String SearchCols::PackColumn::PackItem::countText (const juce::ValueTree& pack)
{
    // A count that reads as 0 is replaced by the number of "presets" children. A missing child is
    // an invalid tree with no children, so the text is then "0 presets".
    auto count = StoreRecords::readInt (pack, "preset_count");
    if (count == 0)
        count = pack.getChildWithName ("presets").getNumChildren();
    return juce::String (count) + " presets";
}

juce::String SearchCols::PackColumn::PackItem::priceText (const juce::ValueTree& pack)
{
    // The price is a whole number: 0 gives "FREE" and 5 gives "$5".
    const auto price = StoreRecords::readInt (pack, "price");
    return price == 0 ? juce::String ("FREE") : "$" + juce::String (price);
}

// These two packs are recognised by exact name. They lose their buttons in resized() and their
// count and price in paint().
bool SearchCols::PackColumn::PackItem::isLocalPack (const juce::ValueTree& pack)
{
    const auto name = pack.getProperty ("name").toString();
    return name == "All" || name == "User";
}

void SearchCols::PackColumn::PackItem::fetchArtwork()
{
    // Forgetting the path makes the next paint() call loadArtwork() again, so a changed image link
    // is picked up. The old picture stays in place until a new one is read.
    artworkPath = {};

    const auto link = pack.getProperty ("image_link").toString();
    if (link.isEmpty() || api == nullptr)
        return;

    // A download is requested only when the picture's local file does not exist yet.
    if (existingFile (API_Adaptor::localPathForUrl (juce::URL (link))) == juce::File())
        api->downloadToLibrary (juce::URL (link));
}

void SearchCols::PackColumn::PackItem::explore()
{
    if (api == nullptr)
        return;

    // A "producer" property marks a pack of clips, and without it the pack counts as presets. A
    // pack with neither "producer" nor "id" starts no search.
    const auto id = StoreRecords::readInt (pack, "id");
    if (pack.hasProperty ("producer"))
        api->searchPackClips (id, 1);
    else if (pack.hasProperty ("id"))
        api->searchPackPresets (id);
}

void SearchCols::PackColumn::PackItem::buy()
{
    if (api != nullptr)
        api->purchasePack (StoreRecords::readInt (pack, "id"));
}

void SearchCols::PackColumn::PackItem::downloadInstaller()
{
    // Without an installer link the URL is empty, fails the website test below and nothing is
    // requested.
    const auto url = pack.hasProperty ("installer_link_win") ? juce::URL (pack.getProperty ("installer_link_win").toString()) : juce::URL();

    // the client fetches only from the service's own hosts; a ".zip" that lands is installed by the library
    if (api != nullptr && juce::URL::isProbablyAWebsiteURL (url.toString (true)))
        api->downloadToLibrary (url);
}

bool SearchCols::PackColumn::PackItem::isInterestedInFileDrag (const juce::StringArray&)
{
    // Refusing here means that other accounts are not offered the drop at all; filesDropped()
    // repeats the test before it sends anything.
    return context != nullptr && context->isPrivilegedAccount();
}

void SearchCols::PackColumn::PackItem::filesDropped (const juce::StringArray& files, int, int)
{
    // the service must check the curator's rights itself: this only keeps the offer out of other hands
    if (context == nullptr || ! context->isPrivilegedAccount() || api == nullptr || files.isEmpty())
        return;

    // Only the first of several dropped files is used. The endings are compared with case, so
    // "cover.png" passes and "cover.PNG" does not.
    const auto& path = files[0];
    if (! (path.endsWith ("png") || path.endsWith ("jpeg")))
        return;

    const auto image = existingFile (path);
    if (image == juce::File())
        return;

    // The same test as in explore(): it picks the clip or preset address for the upload and,
    // further down, the matching request for the pack's record.
    const auto isClipPack = pack.hasProperty ("producer");
    const auto id = StoreRecords::readInt (pack, "id");
    auto request = API_Adaptor::makeRequestUrl (isClipPack ? "clips/pack/update/" : "presets/pack/update/");
    if (isEmptyUrl (request))
        return;

    request = request.withParameter ("id", juce::String (id)).withFileToUpload ("pack_image", image, "image");
    api->enqueueRequest (request, 1, {}, { image.getFullPathName() });

    // Asked for after the upload has been handed to the client, so this request comes second.
    if (isClipPack)
        api->requestPackInfo (id);
    else
        api->requestPack (id);
}

void SearchCols::PackColumn::PackItem::resized()
{
    const auto w = getWidth(), h = getHeight();
    // In a selected tile of 120 by 120, b is 20, y is 96 and d is 15: the buttons stand at x = 15,
    // 50 and 85 and end 4 pixels above the bottom. An unselected tile is 60 high, y becomes 66,
    // and the buttons fall below its edge where they are clipped.
    const auto b = w / 6;
    const auto y = (h / 2 + w / 2) - b - 4;
    const auto d = (float) (w - 3 * b) / 4.0f;

    viewButton.setBounds ((int) d, y, b, b);
    downloadButton.setBounds ((int) (2.0f * d + (float) b), y, b, b);
    buyButton.setBounds ((int) (3.0f * d + 2.0f * (float) b), y, b, b);

    // This comes after the layout and only hides; paint() applies the same rule to the download
    // button.
    if (isLocalPack (pack))
    {
        viewButton.setVisible (false);
        buyButton.setVisible (false);
        downloadButton.setVisible (false);
    }
}

void SearchCols::PackColumn::PackItem::loadArtwork()
{
    // "image_link" is preferred and "artwork_link" is the substitute. fetchArtwork() looks at the
    // first of them alone, so a picture named by the second is requested from here.
    auto link = pack.getProperty ("image_link").toString();
    if (link.isEmpty())
        link = pack.getProperty ("artwork_link").toString();
    if (link.isEmpty())
        return;

    const auto local = existingFile (API_Adaptor::localPathForUrl (juce::URL (link)));
    // Leaving with artworkPath still empty makes the next paint() try again, which is how a
    // picture that has arrived since gets shown.
    if (local == juce::File())
    {
        if (api != nullptr)
            api->downloadToLibrary (juce::URL (link));
        return;
    }

    // A file whose extension matches no known image format is not handed to the reader.
    if (juce::ImageFileFormat::findImageFormatForFileExtension (local) == nullptr)
        return;

    artworkPath = local.getFullPathName();
    artwork = ImageFileReader::read (local);
    if (artwork.isValid())
    {
        // Halving the opacity needs an alpha channel, and pictures such as JPEGs are read without
        // one, so the conversion has to come first.
        artwork = artwork.convertedToFormat (juce::Image::ARGB);
        artwork.multiplyAllAlphas (0.5f);
    }
    else
    {
        // A file that could not be decoded does not count as loaded, so the path must not stay
        // set.
        artworkPath = {};
    }
}

void SearchCols::PackColumn::PackItem::paint (juce::Graphics& g)
{
    updateShiftedColours();
    const auto w = getWidth(), h = getHeight();

    // A selected tile is brightened by a quarter. An unselected one is dimmed to two thirds unless
    // the pointer is over it or over one of its buttons.
    auto background = findColour (StyleSheet::blendColourId);
    if (selected)
        background = background.withMultipliedBrightness (1.25f);
    else if (! isMouseOver (true))
        background = background.withMultipliedBrightness (0.66f);
    g.fillAll (background);

    // Artwork is read when a tile is painted and not when it is created; an empty path means "not
    // loaded yet".
    if (artworkPath.isEmpty())
        loadArtwork();

    // The picture area is a square of the tile's width, centred vertically. At 120 by 60 it starts
    // at y = -30, so the middle band shows; a selected tile has y = 0 and shows the whole square.
    if (artwork.isValid())
        g.drawImageWithin (artwork, 0, -(w - h) / 2, w, w, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);

    const auto name = labelOf (pack);
    const auto local = isLocalPack (pack);

    // The "All" tile gets a radial tint, centred a little past the middle and fading from alpha
    // 204 to 115.
    if (pack.getProperty ("name").toString() == "All")
    {
        const auto tint = findColour (tintColourId);
        g.setGradientFill (juce::ColourGradient (tint.withAlpha ((juce::uint8) 204),
                                                 0.52f * (float) w,
                                                 0.52f * (float) h,
                                                 tint.withAlpha ((juce::uint8) 115),
                                                 0.85f * (float) w,
                                                 0.85f * (float) h,
                                                 true));
        g.fillAll();
    }

    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawFittedText (name, getLocalBounds(), juce::Justification::centred, 1);

    if (! local)
    {
        // In a selected tile of 120 by 120 this is 4. In an unselected one 60 high it is -26, so
        // the count and price lie above the tile and are clipped away.
        const auto y = h / 2 - w / 2 + 4;
        g.setFont (juce::Font (14.0f, juce::Font::plain));
        g.setColour (findColour (StyleSheet::textColourId));
        g.drawText (countText (pack), 4, y, w / 2, 10, juce::Justification::centredLeft, true);
        g.setColour (juce::Colour (0xff008000));
        g.drawText (priceText (pack), w / 2, y, w / 2 - 8, 10, juce::Justification::centredRight, true);
    }

    // Decided anew at each paint, so an installer link that reaches the record later brings the
    // button up without a new layout.
    downloadButton.setVisible (! local && pack.hasProperty ("installer_link_win"));

    paintRoundedPanel (g, *this);
    paintGraphBackground (g, *this);

    if (selected)
    {
        g.setColour (findColour (StyleSheet::textColourId).withAlpha (0.33f));
        // The frame is inset by one pixel so that its two-pixel line stays inside; jmax keeps the
        // size from going negative while the tile has no area.
        g.drawRect (juce::Rectangle<float> (1.0f, 1.0f, (float) juce::jmax (0, w - 2), (float) juce::jmax (0, h - 2)), 2.0f);
    }
}

//==============================================================================
SearchCols::PackColumn::PackColumn (std::shared_ptr<ScreenContext> contextToUse) : context (std::move (contextToUse)) {}

SearchCols::PackColumn::~PackColumn() = default;

// Adds tiles for names not shown yet and leaves the existing ones alone, so calling it again with
// a grown tree is fine. Tiles are not removed here; clear() does that.
void SearchCols::PackColumn::setPacks (juce::ValueTree packs)
{
    for (const auto& child : packs)
    {
        // one tile per pack name; packs named by "pack_name" alone are told apart by it
        const auto name = PackItem::labelOf (child);
        const auto shown = std::any_of (items.begin(), items.end(), [&name] (auto* tile) { return PackItem::labelOf (tile->pack) == name; });
        if (shown)
            continue;

        auto* tile = items.add (new PackItem (child, context));
        addAndMakeVisible (tile);
    }

    // The first pack is chosen only while nothing is selected, so a refresh keeps the user's
    // choice.
    if (! selectedPack.isValid() && ! items.isEmpty())
        selectPack (items.getFirst()->pack);

    resized();
    repaint();
}

// Passing an invalid tree deselects every tile. The trees are compared by identity, so a second
// record with equal contents would not match.
void SearchCols::PackColumn::selectPack (juce::ValueTree pack)
{
    selectedPack = pack;
    for (auto* tile : items)
    {
        tile->selected = pack.isValid() && tile->pack == pack;
        tile->repaint();
    }
    // The selected tile is twice as high as the others, so a new selection moves the tiles below
    // it.
    resized();
    repaint();
}

// Starts the search for the tile marked selected; without one nothing happens.
void SearchCols::PackColumn::loadSelectedPackContents()
{
    for (auto* tile : items)
        if (tile->selected)
        {
            tile->explore();
            return;
        }
}

void SearchCols::PackColumn::clear()
{
    // The tiles are detached before the owning array deletes them. Dropping the selection lets the
    // next setPacks() choose the first pack again.
    removeAllChildren();
    items.clear();
    selectedPack = {};
}

void SearchCols::PackColumn::resized()
{
    // With a width of 120 and the first of three tiles selected, the tiles start at y = 0, 122 and
    // 184, and the column becomes 262 high.
    const auto w = getWidth(), half = w / 2;
    auto y = 0;
    for (auto* tile : items)
    {
        const auto h = tile->selected ? w : half;
        tile->setBounds (0, y, w, h);
        y += h + 2;
    }
    // A changed size runs resized() once more, but the result depends on the width alone, so the
    // second pass sets the same size and the calls end.
    setSize (w, y + 16);
}

//==============================================================================
SearchCols::PresetColumn::PresetItem::PresetItem (juce::ValueTree record, std::shared_ptr<ScreenContext> contextToUse)
    : entry (record), context (std::move (contextToUse))
{
}

// Ends the fade timer before the row's members go.
SearchCols::PresetColumn::PresetItem::~PresetItem() { stopTimer(); }

juce::String SearchCols::PresetColumn::PresetItem::getLabel() const
{
    // Clips carry a "title" and presets a "name". The same property separates the two kinds in
    // statusIconFor() and when buying.
    return entry.hasProperty ("title") ? entry.getProperty ("title").toString() : entry.getProperty ("name").toString();
}

// Returns the path of a file that exists, or empty text. Candidates are tried in turn and a later
// hit replaces an earlier one: the local copy of the link, the stored paths if there is no link,
// then the preset file under the user's presets folder.
juce::String SearchCols::PresetColumn::PresetItem::findLocalFile() const
{
    const auto link = entryUrl (entry);
    auto local = localPathOf (link);

    // These stored paths are read only for an entry without a link that has "path". The loop does
    // not stop at a hit, so of several existing files the last key's wins.
    if (isEmptyUrl (link) && entry.hasProperty ("path"))
        for (auto* key : { "path", "source", "originalFile" })
            if (const auto file = existingFile (entry.getProperty (key).toString()); file != juce::File())
                local = file.getFullPathName();

    // the preset file of a store record, named only by legal components and only inside "Presets"
    const auto product = entry.getProperty ("product_name").toString();
    const auto packName = entry.getProperty ("pack").toString();
    const auto label = getLabel();
    if (product.isNotEmpty() && packName.isNotEmpty() && label.isNotEmpty())
    {
        const auto productPart = SafePaths::toFileNameComponent (product, {});
        const auto packPart = SafePaths::toFileNameComponent (packName, {});
        const auto labelPart = SafePaths::toFileNameComponent (label, {});
        // A part that comes back empty would shorten the path and point at a folder level above,
        // so all three are required.
        if (productPart.isNotEmpty() && packPart.isNotEmpty() && labelPart.isNotEmpty())
        {
            const auto presets = userPresetsFolder();
            // Product "Synth", pack "Bass" and label "Deep", if kept unchanged, give
            // Synth/Bass/Deep.fx below the presets folder.
            const auto file = presets.getChildFile (productPart).getChildFile (packPart).getChildFile (labelPart + ".fx");
            if (SafePaths::isInside (file, presets) && file.existsAsFile())
                local = file.getFullPathName();
        }
    }

    // The link's local path was taken without a look at the disk, so existence is tested here for
    // whichever candidate won.
    return existingFile (local) != juce::File() ? local : juce::String();
}

SearchCols::PresetColumn::PresetItem::Background SearchCols::PresetColumn::PresetItem::getBackground() const
{
    return backgroundFor (findLocalFile().isNotEmpty());
}

// Takes the answer about the local file as an argument so that paint() can use one disk lookup for
// both the background and the icon.
SearchCols::PresetColumn::PresetItem::Background SearchCols::PresetColumn::PresetItem::backgroundFor (bool hasLocalFile) const
{
    if (hasLocalFile)
        return Background::onDisk;
    return isEmptyUrl (entryUrl (entry)) ? Background::missing : Background::web;
}

int SearchCols::PresetColumn::PresetItem::getStatusIcon (bool pointerOnBuyZone) const
{
    return statusIconFor (findLocalFile().isNotEmpty(), pointerOnBuyZone);
}

// The order of the tests matters. An entry with a link but no local file gets the cloud, whether
// bought or not; the purchase state shows after that. The result -1 means no icon.
int SearchCols::PresetColumn::PresetItem::statusIconFor (bool hasLocalFile, bool pointerOnBuyZone) const
{
    const auto purchaseMark = pointerOnBuyZone ? dollarIcon : padlockIcon;

    if (! hasLocalFile && ! isEmptyUrl (entryUrl (entry)))
        return cloudIcon;

    // A clip gets the tick when its asset has a download link; otherwise it gets the purchase
    // mark, a padlock that turns into a dollar under the pointer.
    if (entry.hasProperty ("title"))
        return entry.getChildWithName ("asset").hasProperty ("download_link") ? tickIcon : purchaseMark;

    // Without a context the user number is -1, and isPresetUsable() decides with that.
    const auto userId = context != nullptr ? context->getUserId() : -1;
    return isPresetUsable (entry, userId) ? -1 : purchaseMark;
}

bool SearchCols::PresetColumn::PresetItem::showsPlayMark() const
{
    return (entry.hasProperty ("title") && (entry.hasProperty ("path") || entry.hasProperty ("preview_link")))
           || entry.getChildWithName ("asset").hasProperty ("preview_link");
}

// At most one half of the pair is filled: a local audio file if there is one, else the link to
// play from the web. Both are empty when there is nothing to play.
std::pair<juce::String, juce::URL> SearchCols::PresetColumn::PresetItem::getPreviewTarget() const
{
    const auto link = entryUrl (entry);
    auto file = existingFile (entry.getProperty ("path").toString());
    // A stored path that is missing or not audio, such as a preset file, gives way to the local
    // copy of the link.
    if (! isAudioFile (file))
        file = existingFile (localPathOf (link));

    if (isAudioFile (file))
        return { file.getFullPathName(), {} };
    if (! isEmptyUrl (link))
        return { {}, link };
    return {};
}

juce::String SearchCols::PresetColumn::PresetItem::getDragDescription() const
{
    return libraryRowDragDescription (entry);
}

juce::Image SearchCols::PresetColumn::PresetItem::makeDragImage() const { return libraryRowDragImage (*this, entry); }

void SearchCols::PresetColumn::PresetItem::paint (juce::Graphics& g)
{
    updateShiftedColours();
    const auto w = getWidth(), h = getHeight();

    // the file system is asked once per paint: a hovered row repaints every 10 ms
    const auto hasLocalFile = findLocalFile().isNotEmpty();

    juce::Colour colour;
    switch (backgroundFor (hasLocalFile))
    {
        case Background::onDisk: colour = findColour (StyleSheet::blendColourId).withMultipliedBrightness (0.75f); break;
        case Background::web: colour = juce::Colour (0xff000000).withAlpha ((juce::uint8) 64); break;
        case Background::missing: colour = juce::Colour (0xffff0000).withAlpha ((juce::uint8) 64); break;
    }

    const auto hovered = isMouseOver (false);
    if (selected)
    {
        colour = colour.withMultipliedBrightness (2.0f);
    }
    else if (hovered)
    {
        // While the pointer stays, each paint sets the fade back to 0 and keeps the timer going.
        // The count can rise only after the pointer has left.
        hoverFade = 0;
        startTimer (10);
        colour = colour.withMultipliedBrightness (1.5f);
    }
    else if (hoverFade < 50)
    {
        // The brightness falls from 1.5 towards 1 in 50 steps of 10 ms, about half a second; at
        // step 25 the factor is 1.25.
        colour = colour.withMultipliedBrightness (1.5f - 0.5f * (float) hoverFade / 50.0f);
    }
    g.fillAll (colour);

    const auto drawIcon = [&] (int index, juce::Rectangle<float> area) {
        if (auto* icon = iconOf (*this, index))
            icon->drawWithin (g, area, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 0.5f);
    };

    // The same strip that pressEntry() tests, so the dollar appears exactly where a press would
    // buy. In a row 200 wide it covers x = 181 to 199.
    const auto onBuyZone = hovered && getMouseXYRelative().x > w - buyZone;
    if (const auto status = statusIconFor (hasLocalFile, onBuyZone); status >= 0)
        drawIcon (status, { (float) (w - h), 0.1f * (float) h, 0.8f * (float) h, 0.8f * (float) h });

    const auto playMark = showsPlayMark();
    if (playMark)
        drawIcon (StyleSheet::playIcon, { 4.0f, 4.0f, (float) (h - 8), (float) (h - 8) });

    g.setColour (findColour (StyleSheet::textColourId));
    // Behind a play mark the label starts one row height in, and its width shrinks by as much, so
    // it still ends 25 pixels before the right edge and clears the status icon.
    if (playMark)
        g.drawText (getLabel(), h, 0, w - 25 - h, h, juce::Justification::centredLeft, true);
    else
        g.drawText (getLabel(), 2, 0, w - 25, h, juce::Justification::centredLeft, true);
}

void SearchCols::PresetColumn::PresetItem::timerCallback()
{
    // Stopping at 50 matches the limit in paint(), after which a row has its plain colour and
    // needs no more repaints.
    if (hoverFade >= 50)
    {
        stopTimer();
        return;
    }
    ++hoverFade;
    repaint();
}

void SearchCols::PresetColumn::PresetItem::mouseDown (const juce::MouseEvent& e)
{
    // Only the left strip plays. The same press also reaches SearchCols::mouseDown(), which
    // selects the row, so playing and selecting happen together.
    if (juce::roundToInt (e.position.x) >= playZone)
        return;

    auto* player = context != nullptr ? context->getAudioPlayer() : nullptr;
    if (player == nullptr)
        return;

    const auto [file, link] = getPreviewTarget();
    if (file.isNotEmpty())
        player->playFile (file);
    else if (! isEmptyUrl (link))
        player->playUrl (link);
}

void SearchCols::PresetColumn::PresetItem::mouseDrag (const juce::MouseEvent& e)
{
    // Ten pixels of travel are required so that a slightly unsteady click does not turn into a
    // drag.
    if (e.getDistanceFromDragStart() < 10)
        return;

    // The last argument lets the drag leave the application's own windows.
    startDragging (getDragDescription(), this, juce::ScaledImage (makeDragImage(), 1.0), true);
}

//==============================================================================
SearchCols::PresetColumn::PresetColumn (std::shared_ptr<ScreenContext> contextToUse) : context (std::move (contextToUse))
{
    moreButton.setButtonText ("more");
    moreButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff008000));
}

SearchCols::PresetColumn::~PresetColumn() = default;

// Rows are reused by position. With three rows shown and five entries, rows 0 to 2 are pointed at
// the new records and two are created; with two entries the third row is removed.
void SearchCols::PresetColumn::setEntries (juce::ValueTree tree)
{
    if (! tree.isValid() || tree.getNumChildren() == 0)
    {
        // Goes backwards because removing a child shifts the ones after it. The "more" button is
        // detached too, and resized() puts it back.
        for (int i = getNumChildComponents(); --i >= 0;)
            removeChildComponent (i);
        items.clear();
    }

    entries = tree;

    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);
        // The rows grow along with i, so an equal index means that no row exists here yet.
        if (i == items.size())
        {
            auto* item = items.add (new PresetItem (child, context));
            addAndMakeVisible (item);
        }
        else if (items[i]->entry != child)
        {
            items[i]->entry = child;
            items[i]->repaint();
        }
    }

    while (items.size() > tree.getNumChildren())
    {
        // Taken out of the column before the array deletes it.
        removeChildComponent (items.getLast());
        items.removeLast();
    }

    resized();
    repaint();
}

void SearchCols::PresetColumn::addEntry (juce::ValueTree record)
{
    // a refresh that ran after this was posted may already show the entry, or show another list
    const auto parent = record.getParent();
    // Compared by identity with the list on show, so a record that was moved or belongs to an
    // earlier list is dropped.
    if (! parent.isValid() || parent != entries)
        return;

    for (auto* shown : items)
        if (shown->entry == record)
            return;

    auto* item = new PresetItem (record, context);
    addAndMakeVisible (item);
    // The row goes where the record stands in the tree, since SearchCols::entryAt() pairs them by
    // index. An index past the shown rows means the end.
    const auto index = parent.indexOf (record);
    if (index >= 0 && index < items.size())
        items.insert (index, item);
    else
        items.add (item);

    resized();
    repaint();
}

void SearchCols::PresetColumn::setSelectedEntry (juce::ValueTree record)
{
    selectedEntry = record;
    // An invalid record clears the mark on all rows, which is how pressPack() resets the
    // selection.
    for (auto* item : items)
        item->selected = record.isValid() && item->entry == record;
    repaint();
}

void SearchCols::PresetColumn::clear()
{
    // This detaches the "more" button as well, but as a member it is not deleted with the rows.
    removeAllChildren();
    items.clear();
    selectedEntry = {};
}

void SearchCols::PresetColumn::resized()
{
    const auto w = getWidth();
    for (int i = 0; i < items.size(); ++i)
        items[i]->setBounds (0, rowPitch * i, w, rowHeight);

    // Added without being made visible; SearchCols::pressPack() decides about that.
    if (moreButton.getParentComponent() != this)
        addChildComponent (moreButton);

    // to the front without taking the keyboard focus: results arrive while the user types a search
    moreButton.toFront (false);
    // With ten rows the button starts at 248 and ends at 268, and the column becomes 284 high. The
    // size depends on the width and the row count, so the repeated call from setSize() settles at
    // once.
    moreButton.setBounds (0, rowPitch * items.size() + 8, w, rowHeight);
    setSize (w, moreButton.getBottom() + 16);
}

//==============================================================================
SearchCols::SearchCols (InternalPlugin* pluginToBrowse)
    : plugin (pluginToBrowse), context (ScreenContext::get()), packColumn (context), presetColumn (context)
{
    addAndMakeVisible (packViewport);
    addAndMakeVisible (presetViewport);
    // The flag false leaves ownership here: the columns are members, and the viewports must not
    // delete them.
    packViewport.setViewedComponent (&packColumn, false);
    presetViewport.setViewedComponent (&presetColumn, false);
    packViewport.getVerticalScrollBar().addListener (this);
    presetViewport.getVerticalScrollBar().addListener (this);

    // With nested children included, presses on rows and tiles arrive in mouseDown() with the
    // pressed component as eventComponent.
    addMouseListener (this, true);

    // Puts the vertical bar of the pack column on its left side; resized() moves the tiles right
    // by the bar's thickness for that.
    packViewport.setScrollBarPosition (false, true);
    packViewport.setScrollBarsShown (true, false);
    presetViewport.setScrollBarsShown (true, false);

    presetColumn.moreButton.onClick = [this] { moreClicked(); };

    api = libraryClient (context.get());
}

SearchCols::~SearchCols()
{
    removeMouseListener (this);
    packViewport.getVerticalScrollBar().removeListener (this);
    presetViewport.getVerticalScrollBar().removeListener (this);
}

void SearchCols::resized()
{
    const auto w = getWidth(), h = getHeight();
    packViewport.setBoundsRelative (0.0f, 0.0f, 0.5f, 1.0f);
    presetViewport.setBoundsRelative (0.5f, 0.0f, 0.5f, 1.0f);

    const auto tp = packViewport.getScrollBarThickness();
    const auto te = presetViewport.getScrollBarThickness();
    // With w = 400 and a bar of 8 the tiles get 200 - 4 - 8 = 188 pixels. The height h is
    // provisional, as the column sets its own from its contents.
    packColumn.setBounds (tp + 4, 0, w / 2 - 4 - tp, h);
    presetColumn.setBounds (4, 0, w / 2 - 4 - te, h);
}

// Brings both columns in line with results: packs first, because setPacks() may select one, then
// that pack's contents. If the pack has neither "presets" nor "clips" yet, the right column keeps
// its rows.
void SearchCols::refreshColumns()
{
    const auto packs = results.getChildWithName ("packs");
    if (! packs.isValid())
        return;

    packColumn.setPacks (packs);

    const auto& selected = packColumn.selectedPack;
    if (! selected.isValid())
        return;

    if (const auto presets = selected.getChildWithName ("presets"); presets.isValid())
        presetColumn.setEntries (presets);
    else if (const auto clips = selected.getChildWithName ("clips"); clips.isValid())
        presetColumn.setEntries (clips);
}

//==============================================================================
std::pair<SearchCols::PresetColumn::PresetItem*, juce::ValueTree> SearchCols::entryAt (const juce::MouseEvent& e) const
{
    // The entry comes from the shown tree at the row's index, so rows and children must be in
    // step. A missing child gives an invalid tree, which callers test for.
    const auto& items = presetColumn.items;
    for (int i = 0; i < items.size(); ++i)
        if (items[i] == e.eventComponent)
            return { items[i], presetColumn.entries.getChild (i) };
    return { nullptr, {} };
}

void SearchCols::mouseDown (const juce::MouseEvent& e)
{
    if (auto [item, entry] = entryAt (e); item != nullptr)
    {
        pressEntry (*item, entry, e);
        return;
    }

    // The component must be the tile itself. A press on one of its buttons names the button and is
    // left to that button's own handler.
    for (auto* tile : packColumn.items)
        if (tile == e.eventComponent)
        {
            pressPack (*tile, e);
            return;
        }
}

void SearchCols::pressEntry (PresetColumn::PresetItem& item, juce::ValueTree entry, const juce::MouseEvent& e)
{
    presetColumn.setSelectedEntry (entry);
    // An entry sits in "presets" or "clips", which sits in the pack, so the second parent is the
    // pack to select.
    packColumn.selectPack (entry.getParent().getParent());

    if (context->isPrivilegedAccount() && e.mods.isRightButtonDown())
        showTreePropertiesMenu (entry);

    // From here on only presses in the right strip count; x is converted to the row's coordinates
    // first.
    if (e.getEventRelativeTo (&item).x <= item.getWidth() - buyZone || ! entry.isValid() || api == nullptr)
        return;

    // media that is not on disk is fetched first; a later press finds it and buys it
    const auto local = existingFile (localPathOf (entryUrl (entry)));
    if (local == juce::File())
    {
        fetchEntryMedia (entry);
        return;
    }

    const auto id = StoreRecords::readInt (entry, "id");
    const auto bought = entry.hasProperty ("title") ? api->purchaseClip (id) : api->purchasePreset (id);
    // The entry is marked as owned only if the purchase call reports success and the local file's
    // name ends in "_p", as in "kick_p.wav".
    if (bought && local.getFileNameWithoutExtension().endsWith ("_p"))
        entry.setProperty ("owned", true, nullptr);
}

void SearchCols::pressPack (PackColumn::PackItem& tile, const juce::MouseEvent& e)
{
    // A second handle to the same record, not a copy of its contents.
    const auto pack = tile.pack;
    packColumn.selectPack (pack);

    if (const auto presets = pack.getChildWithName ("presets"); presets.isValid())
        presetColumn.setEntries (presets);
    else if (const auto clips = pack.getChildWithName ("clips"); clips.isValid())
        presetColumn.setEntries (clips);

    presetColumn.setSelectedEntry ({});
    // The list may have been scrolled for the previous pack, so it starts at the top again.
    presetViewport.setViewPosition (presetViewport.getViewPositionX(), 0);

    // Comes after the selection and the new rows, because the answer depends on the selected pack
    // and on whether the list now needs a scroll bar.
    presetColumn.moreButton.setVisible (shouldShowMoreButton (StoreRecords::readInt (packColumn.selectedPack, "id", -1)));

    if (context->isPrivilegedAccount() && e.mods.isRightButtonDown())
        showTreePropertiesMenu (pack);
}

bool SearchCols::shouldShowMoreButton (int id)
{
    if (api == nullptr)
        return false;

    const auto& q = api->currentQuery;
    const auto pagesLeft = q.page != q.pageCount;
    // True in three cases: the selected pack is not the one last queried; it is, pages are left,
    // and there is no scroll bar to ask for them by scrolling; or a text search has pages left.
    // With pack 7 selected and pack 5 queried the button shows whatever the page.
    return (id != -1 && id != q.packId) || (! presetViewport.getVerticalScrollBar().isVisible() && id == q.packId && pagesLeft)
           || (q.searchText.isNotEmpty() && pagesLeft);
}

void SearchCols::mouseDoubleClick (const juce::MouseEvent& e)
{
    auto [item, entry] = entryAt (e);
    if (item == nullptr || ! entry.isValid() || api == nullptr)
        return;

    // In this search mode the entry is loaded as a preset by its name, and neither links nor local
    // media are looked at.
    if (api->currentQuery.searchType == 2)
    {
        if (entry.hasProperty ("name") && plugin != nullptr)
            plugin->loadPresetFile (entry.getProperty ("name").toString());
        return;
    }

    // The link decides where to look, and "path" is used only without one. A file that is not
    // there is requested, and a later double click loads it.
    const auto url = entryUrl (entry);
    juce::String local;
    if (! isEmptyUrl (url))
        local = API_Adaptor::localPathForUrl (url);
    else if (entry.hasProperty ("path"))
        local = existingFile (entry.getProperty ("path").toString()).getFullPathName();

    const auto file = existingFile (local);
    if (file == juce::File())
        fetchEntryMedia (entry);
    else if (plugin != nullptr)
        plugin->loadMediaFile (file.getFullPathName());
}

//==============================================================================
bool SearchCols::asksForNextPage (double total, double visibleEnd, bool clientIdle) noexcept
{
    // With a total of 500 the next page is asked for once the visible end reaches 485. Lists of 30
    // or less do not ask, and a busy client holds the request back so that one scroll does not
    // queue several pages.
    return visibleEnd + 15.0 >= total && total > 30.0 && clientIdle;
}

void SearchCols::scrollBarMoved (juce::ScrollBar* bar, double)
{
    if (bar != &presetViewport.getVerticalScrollBar() || ! bar->isVisible() || api == nullptr)
        return;

    const auto total = (double) (int) bar->getMaximumRangeLimit();
    if (! asksForNextPage (total, bar->getCurrentRange().getEnd(), ! api->hasPendingRequests()))
        return;

    // The next page is taken from the current query, so the query has to name the selected pack
    // before the request.
    if (packColumn.selectedPack.isValid())
        api->currentQuery.packId = StoreRecords::readInt (packColumn.selectedPack, "id");
    api->requestNextPage();
}

void SearchCols::moreClicked()
{
    if (api == nullptr)
        return;

    const auto id = packColumn.selectedPack.isValid() ? StoreRecords::readInt (packColumn.selectedPack, "id", -1) : -1;
    const auto& q = api->currentQuery;

    // Without a pack number a text search goes on to its next page. If the query belongs to
    // another pack or to a text search, the selected pack's contents are loaded afresh; otherwise
    // that pack's next page follows.
    if (id == -1 && q.searchText.isNotEmpty())
        api->requestNextPage();
    else if (q.packId != id || q.searchText.isNotEmpty())
        packColumn.loadSelectedPackContents();
    else
        api->requestNextPage();
}

void SearchCols::fetchEntryMedia (juce::ValueTree entry)
{
    const auto url = entryUrl (entry);
    // Does nothing when the file is already local, so callers may use it without testing first.
    if (api == nullptr || isEmptyUrl (url) || existingFile (API_Adaptor::localPathForUrl (url)) != juce::File())
        return;

    api->downloadToLibrary (url);
    // The callback is optional and receives the path the client gives for the download, after the
    // request was made.
    if (onEntryDownloadQueued != nullptr)
        onEntryDownloadQueued (API_Adaptor::downloadPathForUrl (url));
}

juce::PopupMenu SearchCols::makeTreePropertiesMenu (const juce::ValueTree& tree)
{
    const auto addProperties = [] (juce::PopupMenu& menu, const juce::ValueTree& t) {
        for (int i = 0; i < t.getNumProperties(); ++i)
        {
            const auto name = t.getPropertyName (i);
            // The items share the id -1 because they are there to be read;
            // showTreePropertiesMenu() passes no callback for a choice.
            menu.addItem (-1, name.toString() + " : " + t.getProperty (name).toString(), true);
        }
    };

    juce::PopupMenu menu;
    // Goes one level down: a child's properties fill its submenu, while the child's own children
    // are left out.
    for (const auto& child : tree)
    {
        juce::PopupMenu sub;
        addProperties (sub, child);
        menu.addSubMenu (child.getType().toString(), sub);
    }
    addProperties (menu, tree);
    return menu;
}

void SearchCols::showTreePropertiesMenu (juce::ValueTree tree)
{
    makeTreePropertiesMenu (tree).showMenuAsync (juce::PopupMenu::Options(), nullptr);
}

//==============================================================================
void SearchCols::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    // Whatever property changed, the matching tile forgets its artwork path and reads the picture
    // again at the next paint. Changes to entries match no tile.
    for (auto* tile : packColumn.items)
        if (tile->pack == tree)
            tile->fetchArtwork();
}

void SearchCols::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    const auto packs = results.getChildWithName ("packs");
    const auto grandParent = parent.getParent();

    // New packs, or the whole "packs" list arriving, call for a full refresh. It is posted, so the
    // columns change after the tree's own change has returned, and the safe pointer covers a
    // component deleted in between.
    if ((packs.isValid() && parent == packs) || (parent == results && child.hasType ("packs")))
    {
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<SearchCols> (this)] {
            if (safe != nullptr)
                safe->refreshColumns();
        });
    }
    else if (grandParent.isValid() && grandParent == packColumn.selectedPack)
    {
        // Adds one row instead of refilling the list. The message holds its own handle to the
        // record, which stays valid even if the record leaves the tree meanwhile.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PresetColumn> (&presetColumn), child] {
            if (safe != nullptr)
                safe->addEntry (child);
        });
    }
    else if (grandParent.hasType ("pack"))
    {
        // an entry of a pack that is not shown: its pack number is mended from the library's record
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<SearchCols> (this), pack = grandParent, child] {
            if (safe != nullptr)
                safe->repairPackId (pack, child);
        });
    }
}

void SearchCols::repairPackId (juce::ValueTree pack, juce::ValueTree child)
{
    // Acts only when the entry names this pack and their numbers differ. Two missing numbers both
    // read as -1 and count as equal.
    if (child.getProperty ("pack") != pack.getProperty ("name")
        || StoreRecords::readInt (child, "pack_id", -1) == StoreRecords::readInt (pack, "id", -1))
        return;

    auto* library = context->getLibraryManager();
    if (library == nullptr)
        return;

    const auto record = library->getPackByName (plugin != nullptr ? plugin->getName() : juce::String(), child.getProperty ("pack").toString());
    // The number is taken from the library's record, not from the pack passed in, and the entry
    // stays as it is when that record has none.
    if (record.hasProperty ("id"))
        child.setProperty ("pack_id", record.getProperty ("id"), nullptr);
}

void SearchCols::valueTreeRedirected (juce::ValueTree& tree)
{
    // Tiles and rows hold records of the old tree, so they go before results is pointed at the new
    // root. The columns then stay empty until refreshColumns() runs.
    packColumn.clear();
    presetColumn.clear();
    results = tree.getRoot();
    repaint();
}
