/*
 * Exercises the toolkit's choosers: the icon chooser with its popup, the waveform chooser that
 * draws its own icons, the menu row they are shown with, and the text combo box. Selection is
 * tested by feeding menu results straight into the box and counting change messages, so no popup
 * is opened. Looks are tested by rendering into images and probing pixels, and the wave icons by
 * taking their paths apart into points.
 */
#include "ui/toolkit/CustomMenuItem.h"
#include "ui/toolkit/QM_ComboBox.h"
#include "ui/toolkit/QM_IconComboBox.h"
#include "ui/toolkit/WaveformComboBox.h"

#include "support/RenderTestSupport.h"
#include "ui/toolkit/StyleSheet.h"

using namespace rivetta::test;

namespace
{
// Counts change messages from one broadcaster for as long as it lives. Declare it after the
// broadcaster, so that it is destroyed first and can still unregister.
struct ChangeCounter : public juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    // Delivers what is pending and answers how many messages arrived since the last call.
    int take()
    {
        // Change messages are delivered asynchronously and pending ones are merged, so the count
        // stays 0 until the message loop has run. A result of 1 means that something changed, not
        // that it changed exactly once.
        pumpMessages (30);
        return std::exchange (count, 0);
    }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

// The sub-paths of a path, each as the list of its points.
std::vector<std::vector<juce::Point<float>>> subPaths (const juce::Path& path)
{
    std::vector<std::vector<juce::Point<float>>> parts;
    juce::Path::Iterator it (path);
    while (it.next())
    {
        // A closePath element carries no point of its own and is skipped. For curves x1/y1 is the
        // first control point, so the lists hold true corner points just for straight segments.
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            parts.emplace_back();
        if (it.elementType != juce::Path::Iterator::closePath && ! parts.empty())
            parts.back().push_back ({ it.x1, it.y1 });
    }
    return parts;
}

juce::Rectangle<float> boundsOf (const std::vector<juce::Point<float>>& points)
{
    // The list must not be empty, since front() is read unchecked. Starting from the first point
    // rather than an empty rectangle keeps the origin out of the result.
    juce::Rectangle<float> area (points.front(), points.front());
    for (const auto& p : points)
        area = area.getUnion ({ p, p });
    return area;
}
} // namespace

class ComboBoxesTest : public JuceTest
{
protected:
    StyleSheet& sheet = StyleSheet::getOrCreate();

    void addThreeIcons (QM_IconComboBox& box)
    {
        for (const int i : { StyleSheet::playIcon, StyleSheet::stopIcon, StyleSheet::pauseIcon })
            box.addIcon (*sheet.getIcon (i));
    }
};

TEST_F (ComboBoxesTest, IconChooserSelectsThroughItsPopup)
{
    QM_IconComboBox box ("filter");
    addThreeIcons (box);
    ChangeCounter changes (box);

    // -1 stands for no selection, even though icons are already present.
    EXPECT_EQ (box.getSelectedIndex(), -1);
    box.setSelectedIndex (0);
    EXPECT_EQ (changes.take(), 1);

    // Height is capped at 100 while smaller values pass: 150 becomes 100, 80 stays 80.
    box.setSize (200, 150);
    EXPECT_EQ (box.getHeight(), 100);
    box.setSize (200, 80);
    EXPECT_EQ (box.getHeight(), 80);

    const auto menu = box.createPopupMenu();
    int id = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Item ids run from 1 in icon order, because a popup menu reports 0 when it is dismissed
        // without a choice.
        EXPECT_EQ (item.itemID, ++id);
        EXPECT_NE (dynamic_cast<CustomMenuItem*> (item.customComponent.get()), nullptr);
    }
    EXPECT_EQ (id, 3);

    // Row height follows the box height but is held between 12 and 24: 8 gives 12, 20 stays 20, 40
    // gives 24.
    for (const auto& [height, itemHeight] : { std::pair<int, int> { 8, 12 }, { 20, 20 }, { 40, 24 } })
    {
        box.setSize (100, height);
        const auto options = box.createPopupOptions();
        EXPECT_EQ (options.getStandardItemHeight(), itemHeight) << height;
        EXPECT_EQ (options.getMinimumWidth(), 100);
        EXPECT_EQ (options.getMaximumNumColumns(), 1);
        EXPECT_EQ (options.getTargetComponent(), &box);
    }

    // Menu result 3 is index 2. Choosing the same entry again, or dismissing the menu with 0, must
    // neither move the selection nor notify.
    box.handleMenuResult (3);
    EXPECT_EQ (box.getSelectedIndex(), 2);
    EXPECT_EQ (changes.take(), 1);
    box.handleMenuResult (3);
    box.handleMenuResult (0);
    EXPECT_EQ (changes.take(), 0);
    EXPECT_EQ (box.getSelectedIndex(), 2);
}

TEST_F (ComboBoxesTest, IconChooserLooks)
{
    QM_IconComboBox box ("filter");
    addThreeIcons (box);
    box.setSelectedIndex (1);

    // At a width of 9 the box paints nothing at all, not even its background.
    box.setSize (9, 40);
    EXPECT_TRUE (isFullyTransparent (render (box)));

    box.setSize (100, 40);
    const auto image = render (box);
    EXPECT_TRUE (colourAt (image, 3, 20, sheet.findColour (StyleSheet::listBackgroundColourId), 8));
    EXPECT_TRUE (hasInk (image, { 10, 6, 80, 28 }, sheet.findColour (StyleSheet::listBackgroundColourId)));

    const auto tint = box.findColour (StyleSheet::seedTintColourId).withBrightness (0.8f);
    // Icon 0 is not the selected one, so this shows that the styling reaches the other icons too.
    EXPECT_EQ (box.getIcon (0)->getStrokeFill(), juce::FillType (tint));
    EXPECT_EQ (box.getIcon (0)->getStrokeType().getStrokeThickness(), 2.0f);
    EXPECT_EQ (box.getIcon (0)->getFill(), juce::FillType (juce::Colour (0x00000000)));

    box.colourChanged();
    const auto text = box.findColour (StyleSheet::textColourId).withBrightness (0.8f);
    // If both colours were equal, the loop below would pass even when colourChanged() did nothing.
    ASSERT_NE (text, tint);
    for (int i = 0; i < box.getNumIcons(); ++i)
        EXPECT_EQ (box.getIcon (i)->getStrokeFill(), juce::FillType (text)) << i;
}

TEST_F (ComboBoxesTest, WaveChooserDrawsTheOscillatorsWaves)
{
    WaveformComboBox waves ("wave");
    EXPECT_EQ (waves.getNumIcons(), 0); // no size yet
    waves.setSize (80, 30);
    // Icons are built once there is a size to scale them to: indices 0 to 4 are drawn waves, 5 is
    // the style sheet's noise icon.
    ASSERT_EQ (waves.getNumIcons(), 6);

    const auto h = (float) waves.getHeight();
    // Wave 0 begins on the zero line, wave 4 a full height above it, as y grows downwards.
    EXPECT_EQ (subPaths (waves.getIcon (0)->getPath()).front().front().y, 0.0f);
    EXPECT_FLOAT_EQ (subPaths (waves.getIcon (4)->getPath()).front().front().y, -h);
    EXPECT_EQ (waves.getIcon (5)->getPath(), sheet.getIconPath (StyleSheet::noiseIcon));

    waves.iconOscillator.skew = 0.7f;
    // A copy of the path, since rebuildIcons() replaces the icons. Changing the oscillator's
    // fields has to be followed by that call before the icons are compared.
    const auto unskewed = waves.getIcon (0)->getPath();
    waves.rebuildIcons();
    // Still six: a rebuild replaces the icons and does not append to them.
    EXPECT_EQ (waves.getNumIcons(), 6);
    EXPECT_NE (waves.getIcon (0)->getPath(), unskewed);

    // Skew goes back to 0 so that the shapes below differ from the first ones by the stereo
    // setting alone.
    waves.iconOscillator.skew = 0.0f;
    waves.iconOscillator.stereo = true;
    waves.rebuildIcons();
    for (int i = 0; i < 5; ++i)
    {
        const auto parts = subPaths (waves.getIcon (i)->getPath());
        // Stereo draws two separate curves, the second entirely below the first. The assertion
        // also guards the indexing into parts that follows.
        ASSERT_EQ (parts.size(), 2u) << i;
        ASSERT_EQ (parts[0].size(), parts[1].size());
        EXPECT_GT (boundsOf (parts[1]).getY(), boundsOf (parts[0]).getBottom()) << i;
        // Upside down: the rises of the first are falls of the second.
        EXPECT_NEAR (parts[1][1].y - parts[1][0].y, -(parts[0][1].y - parts[0][0].y), 1.0e-3f) << i;
    }
}

TEST_F (ComboBoxesTest, MenuRowsAndTextComboBox)
{
    auto row = [&] (bool ticked, bool hovered) {
        auto icon = *sheet.getIcon (StyleSheet::stopIcon);
        CustomMenuItem item (icon, "Stop", ticked);
        item.setSize (100, 25);
        item.setHighlighted (hovered);
        return render (item);
    };

    const auto plain = row (false, false);
    // The icon keeps to a 13 pixel square in the leading 25 x 25 cell: 6 + 13 + 6 = 25. The text
    // begins to the right of that cell.
    EXPECT_TRUE (inkOnlyInside (plain.getClippedImage ({ 0, 0, 25, 25 }), { 6, 6, 13, 13 }));
    EXPECT_TRUE (hasInk (plain, { 6, 6, 13, 13 }));
    EXPECT_TRUE (hasInk (plain, { 25, 0, 75, 25 }));

    // A spot without icon or text: hover and tick fills add up.
    const auto hover = row (false, true).getPixelAt (3, 12), tick = row (true, false).getPixelAt (3, 12);
    const auto both = row (true, true).getPixelAt (3, 12);
    EXPECT_GT (hover.getAlpha(), 0);
    EXPECT_GT (tick.getAlpha(), 0);
    EXPECT_GT (both.getAlpha(), juce::jmax (hover.getAlpha(), tick.getAlpha()));
    EXPECT_FALSE (coloursMatch (hover, tick, 4));

    int w = 0, h = 0;
    CustomMenuItem (*sheet.getIcon (0), {}, false).getIdealSize (w, h);
    EXPECT_EQ (w, 100);
    EXPECT_EQ (h, 25);

    QM_ComboBox key ("key");
    // The constructor argument ends up as the label's text, while the component names are fixed
    // strings.
    EXPECT_EQ (key.getName(), "LT combobox");
    EXPECT_EQ (key.getNameLabel().getName(), "namelabel");
    EXPECT_EQ (key.getNameLabel().getText(), "key");
    EXPECT_FALSE (key.getNameLabel().isVisible());
    // The box owns up to a name label but does not adopt it as a child, so it stays unseen unless
    // it is given a parent.
    EXPECT_EQ (key.getNameLabel().getParentComponent(), nullptr);
    EXPECT_EQ (key.getIndexOfChildComponent (&key.getNameLabel()), -1);

    // Colours set on the box reach its children under the same ids.
    key.setColour (juce::Label::textColourId, juce::Colour (0xff123456));
    // findColour() does not ask the parent unless told to, so the colour has to have reached each
    // child itself.
    for (auto* child : key.getChildren())
        EXPECT_EQ (child->findColour (juce::Label::textColourId), juce::Colour (0xff123456));
}
