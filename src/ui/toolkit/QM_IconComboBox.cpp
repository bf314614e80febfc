/*
 * Keeps a list of outlined pictures, shows the selected one and lets the user pick another from a
 * popup. A press builds the menu from the icons, the asynchronous result is turned back into an
 * index, and setSelectedIndex repaints and notifies listeners. The index is not checked when it is
 * stored; paint does that.
 */
#include "ui/toolkit/QM_IconComboBox.h"

#include "ui/toolkit/CustomMenuItem.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

QM_IconComboBox::QM_IconComboBox (const juce::String& name)
{
    setName (name);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

QM_IconComboBox::~QM_IconComboBox() { icons.clear(); }

void QM_IconComboBox::addIcon (const juce::DrawablePath& icon)
{
    // The array owns the copy, so the caller's icon may go away and is not restyled.
    auto* copy = icons.add (new juce::DrawablePath (icon));
    copy->setStrokeThickness (2.0f);
    copy->setStrokeFill (findColour (StyleSheet::seedTintColourId).withBrightness (0.8f));
    copy->setFill (juce::Colour (0x00000000));
}

void QM_IconComboBox::setSelectedIndex (int index)
{
    if (index == selectedIndex)
        return;

    selectedIndex = index;
    repaint();
    sendChangeMessage();
}

juce::PopupMenu QM_IconComboBox::createPopupMenu() const
{
    juce::PopupMenu menu;
    // Ids start at 1 because a popup reports 0 when it is dismissed.
    for (int i = 0; i < icons.size(); ++i)
        menu.addCustomItem (i + 1, std::make_unique<CustomMenuItem> (*icons[i], juce::String(), false), nullptr, "title");
    return menu;
}

juce::PopupMenu::Options QM_IconComboBox::createPopupOptions()
{
    // Row height follows the box within 12 to 24 pixels: a box 40 high gets rows of 24.
    return juce::PopupMenu::Options()
        .withTargetComponent (this)
        .withMinimumWidth (getWidth())
        .withMaximumNumColumns (1)
        .withStandardItemHeight (juce::jlimit (12, 24, getHeight()));
}

void QM_IconComboBox::handleMenuResult (int result)
{
    if (result > 0)
        setSelectedIndex (result - 1);
}

void QM_IconComboBox::mouseDown (const juce::MouseEvent&)
{
    // The box may be deleted while the menu is open, hence the SafePointer.
    createPopupMenu().showMenuAsync (createPopupOptions(), [safe = SafePointer<QM_IconComboBox> (this)] (int result) {
        if (auto* box = safe.getComponent())
            box->handleMenuResult (result);
    });
}

void QM_IconComboBox::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    if (w < 10 || h < 10)
        return;

    const juce::Rectangle<float> inner (2.0f, 2.0f, (float) w - 4.0f, (float) h - 4.0f);
    const auto background = findColour (StyleSheet::listBackgroundColourId);
    g.setColour (background);
    g.fillRect (inner);

    // Also covers the initial index of -1 and an index set before its icon was added.
    if (! icons.isEmpty() && w > 14 && h > 9 && juce::isPositiveAndBelow (selectedIndex, icons.size()))
    {
        icons[selectedIndex]->drawWithin (g,
                                          { 10.0f, 6.0f, (float) juce::jmax (0, w - 20), (float) juce::jmax (0, h - 12) },
                                          juce::RectanglePlacement::stretchToFit,
                                          1.0f);

        // The edges fade into the background.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x00000000), (float) (w / 2), (float) (h / 2), background, (float) w, (float) (h / 2), true));
        // Drawn over the icon: the radial gradient is clear at the centre and reaches the
        // background colour at half the width.
        g.fillRect (inner);
        paintRoundedPanel (g, *this);
        paintGraphBackground (g, *this);
    }
}

void QM_IconComboBox::resized()
{
    // A 100 by 80 box becomes 100 by 50. setBounds calls resized again, but the new height no
    // longer exceeds half the width, so it stops there.
    if ((double) getHeight() > (double) getWidth() * 0.5)
        setBounds (getX(), getY(), getWidth(), (int) (getWidth() * 0.5));
}

void QM_IconComboBox::colourChanged()
{
    const auto outline = findColour (StyleSheet::textColourId).withBrightness (0.8f);
    for (auto* icon : icons)
        icon->setStrokeFill (outline);
}
