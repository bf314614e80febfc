/*
 * Edits a dynamic filter through two boxes that choose a design, sliders for its parameters and a
 * response display. A choice runs from comboBoxChanged through applyFilterSelection to
 * installFilter, which builds two designs and hands them to the processor; refresh then fits the
 * sliders and the display's handle to the parameters. The pair last shown is the shared state that
 * separates a real choice from a box's late notification, so it has to be set before notifications
 * arrive. Change messages from the processor lead to refresh as well.
 */
#include "ui/effect_editors/filters/DynAutoFilterUI.h"

#include "dsp/filters/FilterFactory.h"
#include "effects/tone/dynfilter/DynFilterProcessor.h"
#include "ui/effect_editors/filters/FilterChoiceBoxes.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
// The chooser's pair of the processor's design; the RBJ low pass when it holds none the chooser knows.
std::pair<int, int> pairOfDesign (const DynFilterProcessor& processor)
{
    // Both stay null when the processor has no design to visit. The callback only picks up the
    // names; the ids are looked up once it has returned.
    const char* family = nullptr;
    const char* kind = nullptr;

    processor.withDesign ([&] (const Dsp::Filter& design) {
        family = design.getFamilyName();
        kind = design.getKindName();
    });

    int familyId = 1, typeId = 1;

    if (! Dsp::findFilterIds (family, kind, familyId, typeId))
        return { 1, 1 };

    return { familyId, typeId };
}
} // namespace

DynAutoFilterUI::DynAutoFilterUI (DynFilterProcessor* processorToEdit) : processor (processorToEdit)
{
    setName ("tt filter control");

    if (processor != nullptr)
    {
        processor->addChangeListener (this);
        // Read before the boxes are filled, because comboBoxChanged compares their selection with
        // this pair to decide whether to install.
        std::tie (shownFamilyId, shownTypeId) = pairOfDesign (*processor);
    }

    // The fillers notify asynchronously; those notifications find the pair shown and install nothing.
    fillFilterFamilyBox (familyBox);
    familyBox.addListener (this);
    familyBox.setSelectedId (shownFamilyId, juce::sendNotificationAsync);

    fillFilterTypeBox (typeBox, shownFamilyId);
    // Marks the list as filled for this family, so the family box's pending notification does not
    // refill it and drop the selection made below.
    listedFamilyId = shownFamilyId;
    typeBox.addListener (this);
    typeBox.setSelectedId (shownTypeId, juce::sendNotificationAsync);
    storedTypeId = shownTypeId;

    if (processor != nullptr)
    {
        for (int i = 0; i < processor->getParameters().size(); ++i)
            addAndMakeVisible (sliders.add (new QM_Slider (processor->getParam (i))));

        display = std::make_unique<DynFilterDisplay> (processor);
        // Parameters 0 and 1 are a starting choice; refresh replaces them once it finds a pair by
        // name.
        display->xParam = processor->getParam (0);
        display->yParam = processor->getParam (1);
        addAndMakeVisible (*display);
    }

    addAndMakeVisible (familyBox);
    addAndMakeVisible (typeBox);
    setSize (400, 200);
    refresh();
}

DynAutoFilterUI::~DynAutoFilterUI()
{
    if (processor != nullptr)
        processor->removeChangeListener (this);

    familyBox.removeListener (this);
    typeBox.removeListener (this);
    sliders.clear();
    display.reset();
}

//==============================================================================
void DynAutoFilterUI::showType (int typeId)
{
    // keep the type when the new family has it
    const auto keep = typeId != 0 && typeBox.indexOfItemId (typeId) >= 0;
    // The selection changes at once and only its notification is late, so comboBoxChanged can
    // compare the new pair straight away.
    typeBox.setSelectedId (keep ? typeId : 1, juce::sendNotificationAsync);
}

void DynAutoFilterUI::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &familyBox)
    {
        const auto familyId = familyBox.getSelectedId();

        // a notification for the family already listed (the filler's own) keeps the type list
        if (familyId != listedFamilyId)
        {
            fillFilterTypeBox (typeBox, familyId);
            listedFamilyId = familyId;
            showType (storedTypeId);
        }
    }
    else if (box == &typeBox)
    {
        // Id 0 means nothing is selected. Keeping the last real id lets showType look for it in
        // the next family's list.
        if (const auto typeId = typeBox.getSelectedId(); typeId != 0)
            storedTypeId = typeId;
    }
    else
    {
        return;
    }

    // With (1, 2) shown, picking family 3 that also has type 2 gives (3, 2), which differs and is
    // installed. The type box's late notification then finds (3, 2) shown and installs nothing.
    if (familyBox.getSelectedId() != shownFamilyId || typeBox.getSelectedId() != shownTypeId)
        applyFilterSelection();

    refresh();
}

void DynAutoFilterUI::applyFilterSelection()
{
    const auto familyId = familyBox.getSelectedId(), typeId = typeBox.getSelectedId();

    // The shown pair moves only on success, so a pair that failed still counts as different and is
    // tried again at the next notification.
    if (installFilter (familyId, typeId))
    {
        shownFamilyId = familyId;
        shownTypeId = typeId;
    }

    refresh();
}

bool DynAutoFilterUI::installFilter (int familyId, int typeId)
{
    if (processor == nullptr)
        return false;

    // Both designs are made before the processor is touched, so a pair that yields only one of
    // them changes nothing.
    auto plain = Dsp::createPlainFilter (familyId, typeId);
    auto smoothed = Dsp::createSmoothedFilter (familyId, typeId);

    if (plain == nullptr || smoothed == nullptr)
        return false;

    // The current design is read through a copy, so the audio thread's lock is held only for its values.
    FilterDesignCopy current;
    current.update (*processor);

    if (const auto* old = current.get())
        plain->copyParamsFrom (*old);

    // The values must be passed on here, before plain is moved into the processor.
    smoothed->copyParamsFrom (*plain);

    processor->setFilter (std::move (plain));
    processor->setFilter (std::move (smoothed));
    return true;
}

void DynAutoFilterUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (processor != nullptr && source == processor)
        refresh();
}

void DynAutoFilterUI::refresh()
{
    if (processor == nullptr)
        return;

    const auto hostCount = processor->getParameters().size();

    for (int i = 0; i < hostCount; ++i)
    {
        // A slider is bound to its parameter when it is made, and adding only at the end keeps
        // slider i on parameter i.
        if (sliders.size() == i)
            addAndMakeVisible (sliders.add (new QM_Slider (processor->getParam (i))));

        const auto name = processor->getParam (i) != nullptr ? processor->getParam (i)->getName (100) : juce::String();
        sliders[i]->setName (name.isNotEmpty() ? name : juce::String ("none"));
        sliders[i]->showNameLabel();
    }

    // The parameter list can be longer than the number in use: with 6 listed and 4 in use, sliders
    // 4 and 5 are hidden.
    for (int i = processor->getNumParams(); i < sliders.size(); ++i)
        sliders[i]->setVisible (false);

    MidiParam* x = nullptr;
    MidiParam* y = nullptr;

    for (int i = 0; i < processor->getNumParams(); ++i)
    {
        auto* param = processor->getParam (i);
        const auto name = param->getName (100);

        // The last match wins for y, so a design listing Fc, Gain and Q puts Q on the handle's
        // height.
        if (name == "Fc")
            x = param;
        else if (name == "BW" || name == "Gain" || name == "Q")
            y = param;
    }

    // The two change together; if either is not found, the handle keeps the pair it had.
    if (display != nullptr && x != nullptr && y != nullptr)
    {
        display->xParam = x;
        display->yParam = y;
    }

    // After showType has fallen back to type 1, this stores 1, so returning to the earlier family
    // selects 1 and not the type chosen there before.
    if (const auto typeId = typeBox.getSelectedId(); typeId != 0)
        storedTypeId = typeId;

    resized();
}

//==============================================================================
void DynAutoFilterUI::resized()
{
    const auto w = getWidth(), h = getHeight();

    familyBox.setBounds (5, 0, 100, 20);
    typeBox.setBounds (5, 35, 100, 20);

    // Four columns of 25 pixels fill x from 5 to 105, where the display begins.
    for (int i = 0; i < sliders.size(); ++i)
        sliders[i]->setBounds (5 + 25 * i, 60, 25, h - 60);

    if (display != nullptr)
        display->setBounds (105, 0, w - 110, h);
}

void DynAutoFilterUI::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::baseColourId));
}
