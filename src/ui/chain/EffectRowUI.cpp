#include "ui/chain/EffectRowUI.h"

#include "framework/InternalPlugin.h"
#include "fxchain/PluginEffect.h"
#include "ui/ScreenContext.h"
#include "ui/chain/ChainPanelDrawing.h"
#include "ui/chain/EffectMenu.h"
#include "ui/chain/PluginWindow.h"
#include "ui/library/LibraryWindows.h"
#include "ui/toolkit/QM_Button.h"
#include "ui/toolkit/SettingsWindow.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
PluginEffect* nodeOf (const PluginReferencer* slot) { return slot != nullptr ? slot->getNode() : nullptr; }

void setIcons (juce::DrawableButton& button, int offIcon, int onIcon)
{
    if (auto* style = StyleSheet::getCurrent())
        button.setImages (style->getIcon (offIcon), nullptr, nullptr, nullptr, style->getIcon (onIcon));
}
} // namespace

//==============================================================================
PluginRow::PluginRow (const juce::String& rowName, PluginReferencer* slotToShow) : DynamicControl (rowName), name (rowName), slot (slotToShow)
{
    setName (rowName);
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    setSize (20, 150);
    setShiftAmounts (-0.02f, 1.0f);

    if (slot != nullptr)
        slot->addChangeListener (this);
}

PluginRow::~PluginRow()
{
    if (slot != nullptr)
        slot->removeChangeListener (this);
}

EffectsHost* PluginRow::getHost()
{
    auto* node = nodeOf (slot.get());
    return node != nullptr ? node->getHost() : nullptr;
}

void PluginRow::paint (juce::Graphics& g)
{
    if (animator.isAnimating (this))
        return;

    updateShiftedColours();

    auto* node = nodeOf (slot.get());
    auto* processor = node != nullptr ? node->getProcessor() : nullptr;

    if (processor != nullptr && processor->getPluginDescription().isInstrument)
        paintGradientBox (g, *this);
    else
        DynamicControl::paint (g);
}

//==============================================================================
EffectRowUI::EffectRowUI (PluginReferencer* slotToShow)
    : PluginRow ("Effect", slotToShow),
      meter (std::make_unique<AudioLevelIndicator> (nodeOf (slotToShow), "name", true)),
      presets (slotToShow),
      mixSlider (nodeOf (slotToShow) != nullptr ? &nodeOf (slotToShow)->mix : nullptr),
      screen (ScreenContext::get()),
      slotRef (slotToShow)
{
    automation.setName ("automation");

    setIcons (loadButton, 56, 21);
    loadButton.setButtonText ("load");
    loadButton.setTooltip ("Load\nLoad a sample, or manage the library");
    loadButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    loadButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x00000000));

    setIcons (viewButton, 37, 37);
    viewButton.setButtonText ("viewUI");
    viewButton.setTooltip ("View Plugin\nView the UI");
    viewButton.setAlwaysOnTop (true);

    setIcons (automationButton, 70, 70);
    automationButton.setTooltip ("Automation Control");
    automationButton.setClickingTogglesState (true);
    automationButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

    setIcons (saveButton, 19, 19);
    saveButton.setTooltip ("save preset");
    saveButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

    setIcons (browseButton, 61, 61);
    browseButton.setTooltip ("browse presets");
    browseButton.setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);

    constexpr int allEdges = juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom;
    loadButton.setConnectedEdges (allEdges);
    viewButton.setConnectedEdges (allEdges);

    for (auto* b : { &loadButton, &viewButton, &automationButton })
        b->setWantsKeyboardFocus (false);

    for (auto* b : { &loadButton, &viewButton, &automationButton, &saveButton, &browseButton })
    {
        addAndMakeVisible (*b);
        b->addListener (this);
    }

    meter->setShowGainSlider (false);
    meter->setWantsKeyboardFocus (false);
    addAndMakeVisible (*meter);
    addAndMakeVisible (presets);

    mixSlider.setName ("%");
    mixSlider.showNameLabel();
    addAndMakeVisible (mixSlider);

    automation.setBounds (automation.getX(), automation.getY(), 0, 0);
    addAndMakeVisible (automation);

    // Scroll bars of the look-and-feel's width, drawn in its style, shown when the editor needs them.
    editorView.setScrollBarsShown (true, true);
    editorView.setWantsKeyboardFocus (false);
    addChildComponent (editorView);
    expandedWidth = automationWidth;

    auto* node = nodeOf (slot.get());

    if (node != nullptr)
        setComponentID ("Effect" + juce::String (node->getSlotIndex()));

    if (auto* effect = getNativeEffect())
        automation.setProcessor (effect);

    if (node != nullptr)
        setEnableParameter (&node->enabled);

    resized();
    refresh();
}

EffectRowUI::~EffectRowUI()
{
    if (slot != nullptr)
        slot->removeChangeListener (this);

    EffectRowRegistry::remove (this);
    screen.reset();
    paramSliders.clear();
    removeEditor();
}

bool EffectRowUI::isLoaded() const
{
    auto* node = nodeOf (slot.get());
    return node != nullptr && node->hasProcessor() && ! slot->isClearPending();
}

InternalPlugin* EffectRowUI::getNativeEffect() const
{
    auto* node = nodeOf (slot.get());
    return node != nullptr && node->hasProcessor() ? node->getNativeEffect() : nullptr;
}

void EffectRowUI::removeEditor()
{
    if (editor == nullptr)
        return;

    editorView.setViewedComponent (nullptr, false);
    editorView.setVisible (false);
    editor.reset();
    EffectRowRegistry::remove (this);
}

void EffectRowUI::dropEmbeddedEditor()
{
    processorLeaving = true;
    removeEditor();
}

void EffectRowUI::refreshRow()
{
    processorLeaving = true;
    refresh();
}

void EffectRowUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The slot has announced what it holds now.
    processorLeaving = false;
    refresh();
}

void EffectRowUI::unloadEffect()
{
    auto* node = nodeOf (slot.get());

    if (node != nullptr && node->hasProcessor())
        slot->clearSlot();

    loadButton.setToggleState (false, juce::dontSendNotification);
    refresh();
}

void EffectRowUI::refresh()
{
    auto* node = nodeOf (slot.get());

    if (! isLoaded())
    {
        removeEditor();
        automation.setProcessor (nullptr);
        automation.setSize (0, 0);
        automationButton.setToggleState (false, juce::dontSendNotification);
        presets.setVisible (false);
        saveButton.setVisible (false);
        browseButton.setVisible (false);
        setName ("Effect");
    }
    else
    {
        presets.setVisible (true);
        saveButton.setVisible (true);
        browseButton.setVisible (true);

        // The automation editor follows whatever built-in effect the slot holds now.
        auto* effect = processorLeaving ? nullptr : getNativeEffect();
        if (automation.getProcessor() != effect)
            automation.setProcessor (effect);
    }

    loadButton.setToggleState (node != nullptr && node->hasProcessor(), juce::dontSendNotification);
    resized();
}

bool EffectRowUI::layoutParamSliders (juce::AudioProcessor& plugin)
{
    auto* node = nodeOf (slot.get());
    const auto w = getWidth(), h = getHeight();
    const auto h2 = h / 2;
    const auto n = plugin.getParameters().size();

    if (n == 0)
        return false;

    auto count = 0;

    if (h2 > 25)
    {
        const auto cols = juce::jmax (0, juce::jmin ((w - 30) / (h2 - 25), n / 2 + 1));
        count = juce::jmin (2 * cols, n);

        for (int i = 0; i < count; ++i)
        {
            if (i >= paramSliders.size())
                addChildComponent (paramSliders.add (new QM_Slider (node->getParamOrCreate (i))));

            auto* slider = paramSliders.getUnchecked (i);
            auto* param = node->getParam (i);
            slider->setName (param != nullptr ? param->getName (10) : juce::String());
            slider->showNameLabel();
            slider->setVisible (true);

            const auto column = i % cols;
            slider->setBounds (25 + 5 * (column / 4) + column * (h2 - 25), 35 + (i / cols) * (h2 - 15), h2 - 30, h2 - 40);
        }
    }

    for (int i = count; i < paramSliders.size(); ++i)
        paramSliders.getUnchecked (i)->setVisible (false);

    return true;
}

void EffectRowUI::resized()
{
    auto* node = nodeOf (slot.get());
    const auto w = getWidth(), h = getHeight();
    const auto acW = automation.getWidth();
    const auto loaded = isLoaded();
    auto* processor = loaded ? node->getProcessor() : nullptr;
    const auto native = loaded && node->isNative();

    if (! loaded)
    {
        for (auto* s : paramSliders)
            s->setVisible (false);

        automation.setVisible (false);
        mixSlider.setVisible (false);

        if (w >= 51)
        {
            viewButton.setVisible (false);
            automationButton.setVisible (false);
            repaint();
        }
    }
    else
    {
        setComponentID ("Effect" + juce::String (node->getSlotIndex()));
        setName (processor->getName());

        if (w < 51)
        {
            automation.setVisible (false);
            mixSlider.setVisible (false);
        }
        else
        {
            if (w > 140)
            {
                presets.setBounds (w / 2 - 50, 3, 100, 17);
                saveButton.setBounds (w / 2 + 50, 3, 17, 17);
                browseButton.setBounds (w / 2 + 67, 3, 17, 17);
            }

            automation.setBounds (w - acW - 17, 20, acW, h - 30);
            automation.setVisible (true);
            mixSlider.setBounds (2, 22, 16, h - 30);
            mixSlider.setVisible (true);
        }

        if (native)
        {
            auto* effect = node->getNativeEffect();

            if (editor == nullptr && ! processorLeaving && effect != nullptr)
            {
                editor.reset (effect->createUI());

                if (editor != nullptr)
                {
                    EffectRowRegistry::add (this);
                    editor->setFocusContainerType (FocusContainerType::focusContainer);
                    editor->setWantsKeyboardFocus (true);
                    copyAllExplicitColoursTo (*editor);

                    const auto eW = editor->getWidth(), eH = editor->getHeight();
                    const auto minW = juce::jmax (0, (int) (0.7 * eW)), minH = juce::jmax (0, (int) (0.7 * eH));
                    // The height limit follows the editor's width, as the width limit does.
                    sizeLimits.setSizeLimits (minW, minH, juce::jmax (minW, 2 * eW), juce::jmax (minH, 2 * eW));
                    expandedWidth = eW + acW + 20;
                    editorNaturalSize = { eW, eH };

                    editorView.setViewedComponent (editor.get(), false);
                    editor->setVisible (true);
                    editorView.setBounds (20, 22, eW, eH);

                    const juce::Rectangle<int> before (w, h);
                    setSize (eW + acW + 20, eH + 20);

                    // The nested layout of the new size has done the rest.
                    if (getLocalBounds() != before)
                        return;
                }
            }

            if (editor != nullptr)
            {
                // The editor's room; an editor larger than it keeps its size and scrolls there.
                if (w > 20)
                {
                    editorView.setBounds (20, 22, juce::jmax (0, w - acW - 40), juce::jmax (0, h - 30));
                    editor->setSize (juce::jmax (editorView.getWidth(), editorNaturalSize.getWidth()),
                                     juce::jmax (editorView.getHeight(), editorNaturalSize.getHeight()));
                }

                editorView.setVisible (w >= 51);
            }

            for (auto* s : paramSliders)
                s->setVisible (false);
        }
        else if (w > 50)
        {
            automation.setSize (0, 0);

            if (! layoutParamSliders (*processor))
                return;
        }
    }

    if (w < 51)
    {
        viewButton.setVisible (false);
        loadButton.setVisible (false);
        automationButton.setVisible (false);
        presets.setVisible (false);
        saveButton.setVisible (false);
        browseButton.setVisible (false);

        for (auto* s : paramSliders)
            s->setVisible (false);
    }
    else if (! loaded)
    {
        loadButton.setVisible (true);
        loadButton.setBounds (w / 2 - 15, h / 2 - 17, 30, 30);
        viewButton.setVisible (false);
        automationButton.setVisible (false);
    }
    else
    {
        loadButton.setVisible (true);
        loadButton.setToggleState (true, juce::dontSendNotification);
        loadButton.setBounds (w - 17, 2, 15, 15);
        viewButton.setVisible (true);
        viewButton.setBounds (w - 32, 2, 15, 15);
        automationButton.setVisible (native);

        if (native)
            automationButton.setBounds (w - 47, 2, 15, 15);

        presets.setVisible (true);
        saveButton.setVisible (true);
        browseButton.setVisible (true);
    }

    DynamicControl::resized();
    meter->setBounds (w - 15, h - 50, 10, 40);
}

void EffectRowUI::buttonClicked (juce::Button* button)
{
    auto* node = nodeOf (slot.get());
    auto* processor = node != nullptr ? node->getProcessor() : nullptr;

    if (button == &loadButton)
    {
        if (node != nullptr && node->hasProcessor())
            unloadEffect();
        else
            showEffectMenu (loadButton, slot.get());
    }
    else if (button == &viewButton)
    {
        if (processor != nullptr)
            PluginWindow::getWindowFor (processor);
    }
    else if (button == &automationButton)
    {
        const auto open = automationButton.getToggleState();
        const auto grow = open ? automationWidth : -automationWidth;

        // Only a change of state resizes, so the row never shrinks below its former width.
        if ((automation.getWidth() == 0) == open)
        {
            automation.setSize (open ? automationWidth : 0, automation.getHeight());
            setSize (getWidth() + grow, getHeight());
        }

        resized();
    }
    else if (button == &saveButton)
    {
        openPresetWindow (true);
        resized();
    }
    else if (button == &browseButton)
    {
        openPresetWindow (false);
    }
}

void EffectRowUI::openPresetWindow (bool save)
{
    auto* effect = getNativeEffect();

    // The preset panels work on built-in processors only.
    if (effect == nullptr)
        return;

    if (save)
        SettingsWindow::open ("Save Preset", std::make_unique<PresetSavePanel> (*effect), effect);
    else
        SettingsWindow::open (effect->getName() + " Presets", std::make_unique<PresetBrowserLayout> (effect), effect);
}

bool EffectRowUI::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    if (originatingComponent != this || ! holdsKeyboardFocus() || ! isPlainDelete (key))
        return false;

    unloadEffect();
    return true;
}

juce::String EffectRowUI::getTooltip()
{
    if (auto* client = dynamic_cast<juce::TooltipClient*> (editor.get()))
        return client->getTooltip();

    return "Effect Control\nAdd an effect here";
}
