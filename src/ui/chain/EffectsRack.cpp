/*
 * Draws and runs a rack of effect slots: one panel per slot, with a name field that opens the
 * effect menu, buttons, macro sliders and an XY pad. State flows down through change messages: the
 * rack listens to its referencer and hands each panel the host's slot of the same index, and the
 * panel listens to that slot and re-binds its children in refresh. Dropping a plug-in or moving
 * the pad acts on the slot or its macros directly. The panel's resized picks one of three layouts
 * from height and aspect ratio, and paint reads that choice.
 */
#include "ui/chain/EffectsRack.h"

#include "framework/EngineContext.h"
#include "framework/InternalPlugin.h"
#include "fxchain/EffectsHost.h"
#include "fxchain/PluginEffect.h"
#include "ui/chain/EffectMenu.h"
#include "ui/chain/PluginWindow.h"
#include "ui/library/LibraryWindows.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/SettingsWindow.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
// Null-tolerant, so a constructor's initialiser list and refresh can use it for a panel without a
// slot.
PluginEffect* nodeOf (const PluginReferencer* slot) { return slot != nullptr ? slot->getNode() : nullptr; }

MidiParam* macroOf (const PluginReferencer* slot, int i) { return slot != nullptr ? slot->getParam (i) : nullptr; }

void setIcon (juce::DrawableButton& button, int icon)
{
    // Without a current style sheet the button simply keeps the images it has.
    if (auto* style = StyleSheet::getCurrent())
        button.setImages (style->getIcon (icon));
}

// The known type a dragged description names, looked up in a copy taken under the list's lock.
bool findKnownType (EngineContext& engine, const juce::String& text, juce::PluginDescription& found)
{
    // The caller's description is written only when the result is true; an empty text never
    // reaches the comparison.
    if (text.isEmpty())
        return false;

    for (const auto& type : engine.knownPluginList.getTypes())
    {
        if (type.matchesIdentifierString (text))
        {
            // Copied out by value, because the array being searched is a temporary that ends with
            // the loop.
            found = type;
            return true;
        }
    }

    return false;
}
} // namespace

//==============================================================================
EffectSelector::EffectSelector (PluginReferencer* slotToShow) : engine (EngineContext::getProcess())
{
    // Goes through setSlot so that the first slot gets its listener registration the same way as
    // later ones.
    setSlot (slotToShow);
}

EffectSelector::~EffectSelector()
{
    if (slot != nullptr)
        slot->removeChangeListener (this);
}

void EffectSelector::setSlot (PluginReferencer* newSlot)
{
    // The same slot again changes nothing, so the registration stays as it is and no repaint is
    // caused.
    if (slot.get() == newSlot)
        return;

    // Must come before the assignment: once the member is overwritten, the old slot can no longer
    // be reached to unregister from it.
    if (slot != nullptr)
        slot->removeChangeListener (this);

    slot = newSlot;

    if (slot != nullptr)
        slot->addChangeListener (this);

    repaint();
}

// Tells four states apart: no slot, a slot without a node, a node whose processor is not there,
// and a loaded effect, which gives its own name. paint compares against the "Effect" placeholder,
// so the two texts have to stay equal.
juce::String EffectSelector::getDisplayText() const
{
    if (slot == nullptr)
        return " - ";

    auto* node = slot->getNode();

    if (node == nullptr)
        return "<load>";

    return node->hasProcessor() ? node->getEffectName() : juce::String ("Effect");
}

void EffectSelector::mouseDown (const juce::MouseEvent&)
{
    if (slot != nullptr)
        showEffectMenu (*this, slot.get());
}

void EffectSelector::paint (juce::Graphics& g)
{
    updateShiftedColours();

    const auto w = getWidth(), h = getHeight();
    g.fillAll (findColour (StyleSheet::baseColourId));
    g.setColour (findColour (StyleSheet::textColourId));

    // The width leaves room on the right for the arrows: at 100 by 20 the text runs from x 3 to
    // 83.
    const juce::Rectangle<int> area (3, 2, w - h, h - 4);
    const auto text = getDisplayText();
    const auto plain = slot == nullptr || slot->getNode() == nullptr;

    if (plain)
    {
        g.setFont ((float) (h - 2));
        g.drawText (text, area, juce::Justification::centredLeft, false);
    }
    else
    {
        g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Italic", 12.0f));

        if (text == "Effect")
            g.drawText (text, area, juce::Justification::centredLeft, false);
        else
            g.drawFittedText (text, area, juce::Justification::centredLeft, 1, 0.5f);
    }

    drawComboBoxArrows (g, *this);
    paintRoundedPanel (g, *this);
}

//==============================================================================
XY_EffectPad::XY_EffectPad (MidiParam* x, MidiParam* y) : paramX (x), paramY (y) {}

void XY_EffectPad::setParams (MidiParam* x, MidiParam* y)
{
    paramX = x;
    paramY = y;
    repaint();
}

// Maps a point in the pad to both macros, with y turned round so that the top edge is 1. In a pad
// of 200 by 100, a click at (50, 25) sets x to 0.25 and y to 0.75. A drag beyond the edge is
// clamped to 0 or 1, and the size is taken as at least 1 to avoid dividing by zero.
void XY_EffectPad::setFromPosition (juce::Point<float> position)
{
    const auto w = (float) juce::jmax (1, getWidth()), h = (float) juce::jmax (1, getHeight());

    if (paramX != nullptr)
        paramX->setNormalisedValue (juce::jlimit (0.0f, 1.0f, position.x / w), true, 0.0f);

    if (paramY != nullptr)
        paramY->setNormalisedValue (1.0f - juce::jlimit (0.0f, 1.0f, position.y / h), true, 0.0f);

    repaint();
}

void XY_EffectPad::mouseDown (const juce::MouseEvent& e)
{
    // The gesture opens before the first value is set and closes in mouseUp, so the click and the
    // whole drag count as one gesture on each parameter.
    for (auto* p : { paramX, paramY })
        if (p != nullptr)
            p->beginGesture();

    setFromPosition (e.position);
}

void XY_EffectPad::mouseDrag (const juce::MouseEvent& e) { setFromPosition (e.position); }

void XY_EffectPad::mouseUp (const juce::MouseEvent&)
{
    for (auto* p : { paramX, paramY })
        if (p != nullptr)
            p->endGesture();
}

void XY_EffectPad::paint (juce::Graphics& g)
{
    updateShiftedColours();

    const auto w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (findColour (StyleSheet::listBackgroundColourId));

    const auto x = paramX != nullptr ? paramX->getNormalisedValue() : 0.0f;
    const auto y = paramY != nullptr ? paramY->getNormalisedValue() : 0.0f;
    // Inverse of the mapping in setFromPosition, so the dot lands where the mouse set it; a
    // missing parameter counts as 0.
    const auto px = x * w, py = h * (1.0f - y);
    const auto base = findColour (StyleSheet::accentColourId);
    const auto c = base.withHue (base.getHue() + 0.3f + 0.2f * x + 0.1f * y);

    // Radial gradient: full colour at the dot, fading to about a tenth of the opacity at the
    // distance of the top left corner. The hue moves with both values.
    g.setGradientFill (juce::ColourGradient (c, px, py, c.withAlpha ((juce::uint8) 0x1a), 0.0f, 0.0f, true));
    g.fillRect (getLocalBounds());

    const juce::Rectangle<float> dot (px - 2.0f, py - 2.0f, 4.0f, 4.0f);
    g.setColour (c.withAlpha ((juce::uint8) 0x80));
    g.fillEllipse (dot);
    g.setColour (c);
    g.drawEllipse (dot, 1.0f);

    paintPanelBackground (g, *this);
    paintGraphBackground (g, *this);
}

//==============================================================================
EffectPanel::EffectPanel (PluginReferencer* slotToShow)
    : slot (slotToShow),
      selector (slotToShow),
      enableButton (nodeOf (slotToShow) != nullptr ? &nodeOf (slotToShow)->enabled : nullptr),
      engine (EngineContext::getProcess()),
      pad (macroOf (slotToShow, 0), macroOf (slotToShow, 1))
{
    setIcon (viewButton, 37);
    viewButton.setButtonText ("viewPlugin");
    viewButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    viewButton.setAlwaysOnTop (true);
    viewButton.setWantsKeyboardFocus (false);
    viewButton.setTooltip ("View plugin controls and UI");
    viewButton.setColour (StyleSheet::panelColourId, juce::Colour (0x00000000));

    setIcon (browseButton, 61);
    browseButton.setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    browseButton.setTooltip ("browse presets");
    browseButton.setColour (StyleSheet::panelColourId, juce::Colour (0x00000000));

    setName ("Effects");
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    setRepaintsOnMouseActivity (true);
    // Listening to itself with nested children included lets the panel also receive the mouse
    // events that land on its controls.
    addMouseListener (this, true);

    addAndMakeVisible (selector);
    addAndMakeVisible (enableButton);
    addAndMakeVisible (pad);

    for (auto* b : { &viewButton, &browseButton })
    {
        addAndMakeVisible (*b);
        b->addListener (this);
    }

    if (slot != nullptr)
        slot->addChangeListener (this);

    // Runs resized at once. At 50 by 200 the ratio is 0.25, so the column layout is taken and the
    // first three macro sliders are made here; refresh then binds them again along with the other
    // controls.
    setSize (50, 200);
    refresh();
}

EffectPanel::~EffectPanel()
{
    if (slot != nullptr)
        slot->removeChangeListener (this);

    removeMouseListener (this);
    macroSliders.clear();
}

void EffectPanel::setSlot (PluginReferencer* newSlot)
{
    if (slot.get() != newSlot)
    {
        if (slot != nullptr)
            slot->removeChangeListener (this);

        slot = newSlot;

        if (slot != nullptr)
            slot->addChangeListener (this);
    }

    // Runs even when the slot is unchanged, since the node or processor inside it may be different
    // by now.
    refresh();
}

bool EffectPanel::isLoaded() const
{
    auto* node = nodeOf (slot.get());
    return node != nullptr && node->hasProcessor();
}

// Points an existing slider at macro i of the current slot. The parameter is set only when it
// differs, and a slot without that macro leaves the slider's parameter alone. The name is "-"
// until an effect is loaded, even if the macro exists.
void EffectPanel::bindMacroSlider (QM_Slider& slider, int i)
{
    auto* param = macroOf (slot.get(), i);

    if (param != nullptr && slider.getMidiParam() != param)
        slider.setMidiParam (param);

    slider.linkableParams = nodeOf (slot.get());

    if (! isLoaded())
        slider.setName ("-");
    else if (param != nullptr)
        slider.setName (param->getName (20));

    slider.showNameLabel();
}

// Makes sliders on demand, filling every index up to i so that a slider's position is also its
// macro number. The returned reference survives later growth, because the array owns pointers and
// moves only those.
QM_Slider& EffectPanel::macroSlider (int i)
{
    while (macroSliders.size() <= i)
    {
        // The size is read before the add, so it equals the index the new slider is about to get;
        // after the add that index is size minus one.
        auto* slider = macroSliders.add (new QM_Slider (macroOf (slot.get(), macroSliders.size())));
        addAndMakeVisible (*slider);
        bindMacroSlider (*slider, macroSliders.size() - 1);
    }

    return *macroSliders.getUnchecked (i);
}

void EffectPanel::refresh()
{
    const auto loaded = isLoaded();
    auto* node = nodeOf (slot.get());

    // Every control acts on the slot shown now, also after the rack re-bound the panel.
    selector.setSlot (slot.get());

    if (node != nullptr && enableButton.getMidiParam() != &node->enabled)
        enableButton.setMidiParam (&node->enabled);

    // The same two macros as the first two sliders, so in the XY layout the pad and its edge
    // sliders control the same values.
    pad.setParams (macroOf (slot.get(), 0), macroOf (slot.get(), 1));

    for (int i = 0; i < macroSliders.size(); ++i)
        bindMacroSlider (*macroSliders.getUnchecked (i), i);

    enableButton.setEnabled (loaded);
    viewButton.setEnabled (loaded);
    browseButton.setEnabled (loaded);

    // Called by hand because JUCE calls it only when the size changes, and a new slot leaves the
    // size alone.
    resized();
    repaint();
}

void EffectPanel::resized()
{
    const auto w = getWidth(), h = getHeight();

    // A zero height would make the ratio below a division by zero.
    if (w <= 0 || h <= 0)
        return;

    const auto a = (float) w / (float) h;

    // Height is tested before the ratio, so a low panel is compact whatever its width: selector on
    // top and a single square knob for macro 0.
    if (h < 100)
    {
        layout = Layout::compact;
        selector.setBounds (2, 0, w - 4, 15);

        for (juce::Component* b : { (juce::Component*) &enableButton, (juce::Component*) &browseButton, (juce::Component*) &viewButton })
            b->setVisible (false);

        auto& knob = macroSlider (0);
        knob.setBounds (0, 15, w, w);
        knob.setVisible (true);
        return;
    }

    if (a < 0.5f || a > 1.5f)
    {
        layout = Layout::column;
        selector.setBounds (2, 4, w - 4, 15);

        // The three buttons share the width less 8 pixels. At a width of 60 each is 17 wide, at x
        // 4, 21 and 38.
        const auto t = (float) (w - 8) / 3.0f;
        const auto bh = (w - 4) / 4;
        enableButton.setBounds (4, 21, (int) t, bh);
        browseButton.setBounds ((int) (t + 4.0f), 21, (int) t, bh);
        viewButton.setBounds ((int) (2.0f * t + 4.0f), 21, (int) t, bh);

        for (juce::Component* b : { (juce::Component*) &enableButton, (juce::Component*) &browseButton, (juce::Component*) &viewButton })
            b->setVisible (true);

        const auto top = (float) (21 + bh + 4);
        const auto sh = juce::jlimit (20.0f, 45.0f, 0.75f * (float) w);
        const auto free = (float) h - top;
        // Counts how many sliders of the wished height fit, at most four. At 60 by 200, top is 39,
        // the wished height 45 and the free space 161, so 157 / 49 gives 3. The lower clamp covers
        // a panel too short for even one.
        const auto n = juce::jlimit (0, 4, (int) ((free - 4.0f) / (sh + 4.0f)));

        if (n > 0)
        {
            // The rest of the space is shared out, so sliders grow beyond the wished height: in
            // the 60 by 200 case (161 - 12) / 3 gives 49 pixels each, at y 39, 92 and 146.
            const auto s = (free - 4.0f * (float) n) / (float) n;

            for (int i = 0; i < n; ++i)
            {
                auto& slider = macroSlider (i);
                slider.setBounds (8, (int) (top + (float) i * (s + 4.0f)), (int) ((float) w - 16.0f), (int) s);
                slider.setVisible (true);
            }
        }

        // Surplus sliders are hidden and kept, ready to be shown again when the panel grows.
        for (int i = n; i < macroSliders.size(); ++i)
            macroSliders.getUnchecked (i)->setVisible (false);

        return;
    }

    if (a > 0.5f && a < 1.5f)
    {
        layout = Layout::xy;
        enableButton.setBounds (0, 0, 17, 17);
        enableButton.setVisible (true);
        selector.setBounds (21, 0, w / 2, 17);
        viewButton.setBounds (w - 17, 0, 17, 17);
        viewButton.setVisible (true);
        browseButton.setBounds (w - 34, 0, 17, 17);
        browseButton.setVisible (true);

        auto& xSlider = macroSlider (0);
        auto& ySlider = macroSlider (1);

        // Both edge sliders were fetched above, so they exist by now; everything is hidden first
        // and just these two are shown again.
        for (auto* s : macroSliders)
            s->setVisible (false);

        // The pad leaves a strip on the left for the y slider and one below for the x slider. At
        // 200 by 200 it covers 177 by 159 from (19, 22), and the x slider starts at y 185.
        pad.setBounds (19, 22, w - 23, h - 41);
        pad.setVisible (true);
        xSlider.setBounds (19, h - 15, w - 23, 15);
        xSlider.setVisible (true);
        ySlider.setBounds (0, 22, 15, h - 41);
        ySlider.setVisible (true);
    }

    // At a ratio of exactly 0.5 or 1.5 the children keep their bounds.
}

void EffectPanel::paint (juce::Graphics& g)
{
    updateShiftedColours();

    const auto w = getWidth(), h = getHeight();

    if (layout == Layout::column && h > 100)
    {
        auto frame = findColour (StyleSheet::blendColourId);
        auto* node = nodeOf (slot.get());

        // Frame brightness shows the state: half for an empty slot, three quarters for a loaded
        // effect that is switched off, full when it is on.
        if (! isLoaded())
            frame = frame.withMultipliedBrightness (0.5f);
        else if (node != nullptr && node->enabled.getValueInUnits() == 0.0f)
            frame = frame.withMultipliedBrightness (0.75f);

        drawRoundedFrame (g, getLocalBounds().toFloat(), frame);
    }

    if (isDragActive())
    {
        g.setColour (findColour (StyleSheet::accentColourId));
        // Inset by one pixel so that the two pixel stroke, centred on its path, stays inside the
        // panel.
        g.drawRoundedRectangle (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f, 6.0f, 2.0f);
    }
}

void EffectPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == slot.get())
        refresh();
}

void EffectPanel::buttonClicked (juce::Button* button)
{
    auto* node = nodeOf (slot.get());

    // Also guarantees that node is not null for both branches below.
    if (! isLoaded())
        return;

    if (button == &viewButton)
    {
        PluginWindow::getWindowFor (node->getProcessor());
    }
    else if (button == &browseButton)
    {
        // The browser works on built-in processors only.
        if (auto* effect = node->getNativeEffect())
            SettingsWindow::open (effect->getName() + " Presets", std::make_unique<PresetBrowserLayout> (effect), effect);
    }
}

void EffectPanel::setDragActive (bool active)
{
    // Kept in the component's property set; the repaint shows or removes the highlight.
    getProperties().set ("dragActive", active);
    repaint();
}

bool EffectPanel::isInterestedInDragSource (const SourceDetails& details)
{
    // Accepts a drag only when its description identifies a known plug-in type; itemDropped looks
    // the type up again, as the list may have changed meanwhile.
    return engine->knownPluginList.getTypeForIdentifierString (details.description.toString()) != nullptr;
}

void EffectPanel::itemDragEnter (const SourceDetails&) { setDragActive (true); }

void EffectPanel::itemDragExit (const SourceDetails&) { setDragActive (false); }

void EffectPanel::itemDropped (const SourceDetails& details)
{
    juce::PluginDescription type;

    if (slot != nullptr && findKnownType (*engine, details.description.toString(), type))
        slot->setEffect (type, false);

    // JUCE sends no itemDragExit after a drop, so the highlight is cleared here, also when no type
    // was found.
    setDragActive (false);
}

//==============================================================================
EffectsRack::EffectsRack (EffectsHost* host) : referencer (new EffectsReferencer())
{
    referencer->setHost (host);
    setName ("Effects Rack");
    setComponentID ("Control" + juce::String (5));
    // Clicks on the rack's own area pass through to what lies behind it, while the panels still
    // get theirs.
    setInterceptsMouseClicks (false, true);
    setFocusContainerType (FocusContainerType::focusContainer);

    for (int i = 0; i < numPanels; ++i)
        addAndMakeVisible (panels.add (new EffectPanel (host != nullptr ? host->getSlot (i) : nullptr)));

    referencer->addChangeListener (this);
    refresh();
    setSize (400, 200);
}

EffectsRack::~EffectsRack()
{
    // Unregisters first, then deletes the panels, whose destructors unregister from their own
    // slots.
    referencer->removeChangeListener (this);
    panels.clear();
}

EffectsHost* EffectsRack::getHost() const { return referencer->getHost(); }

void EffectsRack::refresh()
{
    auto* host = referencer->getHost();

    // Without a host the panels keep the slots they show.
    if (host == nullptr)
        return;

    // Runs from the last panel down, so the first pass already adds the slots that are lacking.
    // With four panels and a host of one slot, i = 3 adds three and the later passes add none.
    for (int i = panels.size(); --i >= 0;)
    {
        // The break is needed: when addSlot refuses, the count stays put and the loop would never
        // end. A panel whose slot still does not exist is left as it was.
        while (host->getNumSlots() <= i)
            if (! host->addSlot())
                break;

        if (auto* slot = host->getExistingSlot (i))
            panels.getUnchecked (i)->setSlot (slot);
    }
}

void EffectsRack::resized()
{
    // The fractional width is kept until each position is rounded down, so errors do not add up:
    // three panels in 400 pixels start at 0, 133 and 266, each 133 wide.
    const auto w = (float) getWidth() / (float) juce::jmax (1, panels.size());

    for (int i = 0; i < panels.size(); ++i)
        panels.getUnchecked (i)->setBounds ((int) ((float) i * w), 0, (int) w, getHeight());
}

void EffectsRack::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == referencer.get())
        refresh();
}
