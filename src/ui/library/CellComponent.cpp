#include "ui/library/CellComponent.h"

#include "framework/DataFolders.h"
#include "framework/ProductInfo.h"
#include "library/AudioPlayer.h"
#include "library/StoreRecords.h"
#include "online/API_Adaptor.h"
#include "online/JsonToJuceReader.h"
#include "platform/PathHelper.h"
#include "platform/SafePaths.h"
#include "ui/ScreenContext.h"
#include "ui/library/LibraryRowDrag.h"
#include "ui/library/ValueTreeTable.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
constexpr int padlockIcon = 58, dollarIcon = 59, tickIcon = 60;

const StyleSheet* styleSheetOf (const juce::Component& c)
{
    if (auto* sheet = dynamic_cast<const StyleSheet*> (&c.getLookAndFeel()))
        return sheet;
    return StyleSheet::getCurrent();
}

std::unique_ptr<juce::Drawable> iconCopy (const juce::Component& c, int index)
{
    if (auto* sheet = styleSheetOf (c))
        if (auto* icon = sheet->getIcon (index))
            return icon->createCopy();
    return nullptr;
}

bool hasAnyOf (const juce::ValueTree& row, std::initializer_list<const char*> keys, juce::var& value)
{
    for (auto* key : keys)
        if (row.hasProperty (key))
        {
            value = row.getProperty (key);
            return true;
        }
    return false;
}

// "S" seconds as "mm:ss", or "h:mm:ss" from an hour on.
juce::String lengthText (int s)
{
    const auto twoDigits = [] (int n) { return juce::String (n).paddedLeft ('0', 2); };
    const auto hours = s / 3600;
    const auto minutes = s / 60 - hours * 60;
    const auto seconds = s % 60;
    const auto ms = twoDigits (minutes) + ":" + twoDigits (seconds);
    return hours != 0 ? juce::String (hours) + ":" + ms : ms;
}
} // namespace

CellComponent::CellComponent (ValueTreeTable& ownerTable, juce::ValueTree rowTree, const juce::String& column)
    : row (rowTree), columnName (column), owner (&ownerTable), context (ownerTable.context)
{
    setRepaintsOnMouseActivity (true);
    setInterceptsMouseClicks (true, true);

    if (columnName.equalsIgnoreCase ("price"))
    {
        const auto padlock = iconCopy (*this, padlockIcon);
        const auto dollar = iconCopy (*this, dollarIcon);
        const auto tick = iconCopy (*this, tickIcon);
        buyButton.setImages (padlock.get(), dollar.get(), nullptr, tick.get(), padlock.get());
        buyButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        buyButton.setColour (StyleSheet::panelColourId, juce::Colour (0x00000000));
        buyButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
        buyButton.addListener (this);
        addAndMakeVisible (buyButton);
    }
}

CellComponent::~CellComponent() { buyButton.removeListener (this); }

void CellComponent::setRow (juce::ValueTree newRow)
{
    row = newRow;
    repaint();
}

//==============================================================================
juce::String CellComponent::getCellText() const { return cellTextFor (row, columnName); }

juce::String CellComponent::cellTextFor (const juce::ValueTree& row, const juce::String& column)
{
    const auto key = column.equalsIgnoreCase ("user") ? juce::String ("user_name") : column;
    const auto k = key.toLowerCase();
    const juce::Identifier id (key.isNotEmpty() ? key : juce::String ("-"));

    juce::var value ("-");
    if (row.hasProperty (id))
        value = row.getProperty (id);
    else if (const auto child = row.getChildWithName (id); child.isValid())
        value = child.getNumProperties() > 0 ? child.getProperty (child.getPropertyName (0)) : juce::var ("-");

    if (k == "name" && value.toString() == "-")
        value = row.getProperty ("title").toString();

    if (k == "preset" && value.toString() == "-")
        hasAnyOf (row, { "preset", "preset_name", "presetName" }, value);

    if (k == "bpm")
        value = juce::String ((int) value);

    if (k == "price")
    {
        const auto owned = StoreRecords::isOwned (row);
        const auto price = (double) value;
        if (owned || value.toString() == "-" || price == 0.0)
            value = "Owned";
        else if (price == std::floor (price))
            value = "$" + juce::String ((juce::int64) price);
        else
            value = "$" + juce::String (price, 2);
    }

    if (k == "length")
        value = lengthText ((int) value);

    if ((k == "creator" || k == "user" || k == "user_name" || k == "producer" || k == "artist")
        && value.toString().equalsIgnoreCase ("-"))
        hasAnyOf (row, { "producer", "artist", "producer_name", "username", "user_name" }, value);

    if (k == "pack")
        hasAnyOf (row, { "pack_name", "pack_subdir" }, value);

    if (k == "group")
        hasAnyOf (row, { "group_subdir", "group_name", "group" }, value);

    return StyleSheet::capitaliseFirst (value.toString());
}

juce::String CellComponent::getSourceText() const
{
    juce::var value;
    return hasAnyOf (row, { "path", "download_link", "preview_link" }, value) ? value.toString() : juce::String();
}

juce::String CellComponent::getPreviewSource() const
{
    for (auto* key : { "download_link", "preview_link", "path" })
        if (const auto text = row.getProperty (key).toString(); juce::URL::isProbablyAWebsiteURL (text))
            return text;

    if (const auto id = StoreRecords::readInt (row, "id"); row.hasProperty ("id") && id > 0)
        return API_Adaptor::makeRequestUrl ("audioclip/download/" + juce::String (id)).toString (true);

    return row.getProperty ("path").toString();
}

bool CellComponent::isPreviewPlaying() const
{
    auto* player = context->getAudioPlayer();
    if (player == nullptr || ! player->isPlaying())
        return false;

    const auto source = getPreviewSource();
    return source.isNotEmpty() && player->getCurrentSource() == source;
}

bool CellComponent::isPlayColumn() const { return columnName.equalsIgnoreCase ("name") || columnName.equalsIgnoreCase ("title"); }

bool CellComponent::showsPlaySquare() const
{
    const auto source = getPreviewSource();
    return source.isNotEmpty() && ! source.endsWith (".fx") && isPlayColumn();
}

juce::Colour CellComponent::computeTextColour()
{
    auto c = findColour (StyleSheet::textColourId);
    const auto downloadable = row.hasProperty ("download_link");
    if (downloadable)
        c = c.withMultipliedBrightness (1.2f).withRotatedHue (-0.15f);
    else
        c = c.withMultipliedSaturation (0.5f);

    const auto source = getSourceText();
    if (source.isEmpty() || source == "null")
    {
        c = juce::Colour (0xffff0000).withSaturation (0.3f);
    }
    else if (! juce::File::isAbsolutePath (source) && juce::URL::isProbablyAWebsiteURL (source))
    {
        // the download a web record maps to, and only when it lies inside "Downloads"
        const auto localPath = API_Adaptor::localPathForUrl (juce::URL (source));
        const juce::File local (juce::File::isAbsolutePath (localPath) ? localPath : juce::String());
        const auto found = localPath.isNotEmpty() && SafePaths::isInside (local, downloadsFolder()) && local.existsAsFile();

        if (downloadable && found)
        {
            row.setProperty ("path", local.getFullPathName(), nullptr);
            c = c.withMultipliedBrightness (1.2f);
        }
        else
        {
            c = c.withMultipliedBrightness (0.66f);
        }
    }

    if (isMouseOver (true))
        c = c.withRotatedHue (0.125f).withMultipliedBrightness (1.25f);

    const auto preview = getPreviewSource();
    if (preview.isNotEmpty())
    {
        const auto localPath = API_Adaptor::localPathForUrl (juce::URL (preview));
        if (localPath.isNotEmpty() && juce::File::isAbsolutePath (localPath) && juce::File (localPath).existsAsFile())
            c = juce::Colour (0xffadff2f);
    }

    return c;
}

juce::Path CellComponent::fittedIcon (int index) const
{
    juce::Path path;
    if (auto* sheet = styleSheetOf (*this))
        path = sheet->getIconPath (index);

    const auto side = (float) (getHeight() - 14);
    if (! path.isEmpty() && side > 0.0f)
        path.applyTransform (path.getTransformToScaleToFit ({ 7.0f, 7.0f, side, side }, false));
    return path;
}

//==============================================================================
void CellComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto colour = computeTextColour();

    auto text = getCellText();
    if (juce::File::isAbsolutePath (text))
        text = "../" + PathHelper::parentFolderName (text);

    auto x = 4;
    if (showsPlaySquare())
    {
        if (isPreviewPlaying())
        {
            const auto stop = fittedIcon (StyleSheet::stopIcon);
            const juce::Colour blue (0xff0000ff);
            g.setColour (blue);
            g.fillPath (stop);
            g.setColour (blue.withMultipliedBrightness (1.8f));
            g.strokePath (stop, juce::PathStrokeType (0.75f));
        }
        else
        {
            const auto play = fittedIcon (StyleSheet::playIcon);
            if (isMouseOver (false) && getMouseXYRelative().x < h)
            {
                const juce::Colour green (0xff008000);
                g.setColour (green);
                g.fillPath (play);
                g.setColour (green.withMultipliedBrightness (1.4f));
                g.strokePath (play, juce::PathStrokeType (0.75f));
            }
            else
            {
                g.setColour (juce::Colour (0xff555555));
                g.fillPath (play);
            }
        }
        x = h - 3;
    }

    if (columnName.equalsIgnoreCase ("price"))
        buyButton.setVisible (! StoreRecords::isOwned (row) && StoreRecords::readInt (row, "price") != 0);

    if (buyButton.isVisible() && buyButton.getParentComponent() == this)
        x += h;

    g.setColour (colour);
    g.setFont (juce::Font (14.0f));
    g.drawText (text, x, 4, w - x - 4, h - 8, juce::Justification::centredLeft, true);

    g.setColour (findColour (StyleSheet::blendColourId).withAlpha (0.8f));
    g.fillRect (w - 1, 0, 1, h);
}

void CellComponent::resized() { buyButton.setBounds (0, 0, getHeight(), getHeight()); }

void CellComponent::mouseMove (const juce::MouseEvent&) { repaint(); }

//==============================================================================
juce::PopupMenu CellComponent::buildCuratorMenu()
{
    const auto request = API_Adaptor::makeRequestUrl ("presets/list_packs/").withParameter ("product", getShortProductName());
    const auto reply = owner->getClient().postRequest (request, true);

    juce::ValueTree answer ("response");
    JsonToJuceReader reader;
    if (reply.text.isNotEmpty())
        reader.parse (reply.text, answer);

    const auto rowPack = row.getProperty ("pack").toString();
    juce::PopupMenu packs;
    for (const auto& pack : answer.getChildWithName ("packs"))
    {
        const auto name = pack.getProperty ("name").toString();
        packs.addItem ((int) pack.getProperty ("id") + 1000, name, true, name == rowPack);
    }

    juce::PopupMenu menu;
    menu.addSubMenu ("Packs", packs);
    menu.addItem (1, "Delete");

    if (row.isValid())
    {
        menu.addSeparator();
        for (int i = 0; i < row.getNumProperties(); ++i)
        {
            const auto name = row.getPropertyName (i);
            menu.addItem (2000 + i, name.toString() + ": " + row.getProperty (name).toString());
        }
    }

    return menu;
}

void CellComponent::mouseDown (const juce::MouseEvent& e)
{
    owner->setFocusedItem (row, false);

    if (context->isPrivilegedAccount() && e.mods.isRightButtonDown())
    {
        auto menu = buildCuratorMenu();
        juce::Component::SafePointer<CellComponent> safe (this);
        juce::Component::SafePointer<ValueTreeTable> table (owner);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [safe, table] (int chosen) {
            if (safe != nullptr && table != nullptr && chosen != 0)
                table->handleCuratorMenuResult (chosen, safe.getComponent());
        });
    }

    auto* player = context->getAudioPlayer();
    if (player == nullptr)
        return;

    if (isPreviewPlaying())
    {
        player->stopPlaying();
    }
    else if (isPlayColumn() && e.x < getHeight())
    {
        // a local file plays as a file: the web player fetches only service addresses
        const auto source = getPreviewSource();
        if (juce::File::isAbsolutePath (source) && juce::File (source).existsAsFile())
            player->playFile (source);
        else
            player->playUrl (juce::URL (source));
    }
    repaint();
}

void CellComponent::mouseDoubleClick (const juce::MouseEvent&) { owner->setFocusedItem (row, true); }

juce::Image CellComponent::makeDragImage() const { return libraryRowDragImage (*this, row); }

void CellComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (owner->isDragAndDropActive() || e.getDistanceFromDragStart() < 10)
        return;

    // a record without media has nothing to carry
    const auto description = libraryRowDragDescription (row);
    if (description.isEmpty())
        return;

    owner->getDragStarter().startTextDrag (*this, description, *this, makeDragImage());
}

void CellComponent::buttonClicked (juce::Button* button)
{
    if (button != &buyButton)
        return;

    const auto id = StoreRecords::getId (row);
    const auto parent = row.getParent();
    bool bought = false;

    if (parent.hasProperty ("searchtype"))
    {
        const auto type = parent.getProperty ("searchtype").toString();
        if (type == "presets")
            bought = owner->getClient().purchasePreset (id);
        else if (type == "clips")
            bought = owner->buyClip (id);
    }
    else if (row.hasProperty ("id"))
    {
        bought = owner->buyClip (id);
    }

    if (bought)
    {
        row.setProperty ("owned", true, nullptr);
        repaint();
    }
}
