#pragma once

#include "framework/InternalPlugin.h"
#include "framework/MidiParam.h"
#include "ui/toolkit/QM_Slider.h"

#include "support/JuceTest.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// Opens a processor's editors the way the program does and checks that they leave the processor as
// they found it: the program's editor (createEditor, the frame around the registry's component) and a
// second component (createUI), as when the editor window and an effect row show one effect at once.
// Both go on the desktop (the virtual display under the test command) for a while with their timers
// running, are deleted, and the messages of a while more are delivered. Every editor registered later
// is checked by the same probe.
namespace rivetta::test
{
class EditorProbe
{
public:
    explicit EditorProbe (InternalPlugin& processorToProbe) : processor (processorToProbe) {}

    // Opens both editors, shows them for openMs, deletes them, pumps closedMs, then compares the state
    // bytes and every parameter's value with what they were before the opening. After the comparison
    // every parameter tells its listeners its (unchanged) value, so a listener an editor left behind
    // would be called into a deleted object (the address sanitizer reports it).
    testing::AssertionResult leavesProcessorUnchanged (int openMs = 200, int closedMs = 200)
    {
        const auto stateBefore = saveState();
        const auto valuesBefore = parameterValues();
        const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        std::unique_ptr<juce::Component> second (processor.createUI());
        if (editor == nullptr || second == nullptr)
            return testing::AssertionFailure() << processor.getName() << ": no editor (" << (editor == nullptr ? "createEditor" : "createUI") << ")";

        showOnDesktop (*editor, { 40, 40 });
        showOnDesktop (*second, { 60 + editor->getWidth(), 40 });
        pumpMessages (openMs);

        // Every part of either editor must go with it, leaving nothing to call back.
        std::vector<juce::Component::SafePointer<juce::Component>> parts;
        collect (*editor, parts);
        collect (*second, parts);
        const auto partCount = parts.size();

        editor.reset();
        second.reset();
        pumpMessages (closedMs);

        juce::StringArray faults;
        for (const auto& part : parts)
            if (part != nullptr)
                faults.add ("a part named \"" + part->getName() + "\" outlives its editor");
        if (juce::Desktop::getInstance().getNumComponents() != windowsBefore)
            faults.add ("the desktop holds " + juce::String (juce::Desktop::getInstance().getNumComponents()) + " windows, " + juce::String (windowsBefore) + " before");

        const auto stateAfter = saveState();
        if (stateAfter != stateBefore)
            faults.add ("the state changed: " + juce::String ((int) stateBefore.getSize()) + " bytes before, " + juce::String ((int) stateAfter.getSize()) + " after, first difference at byte " + juce::String (firstDifference (stateBefore, stateAfter)));

        const auto valuesAfter = parameterValues();
        for (size_t i = 0; i < valuesBefore.size() && i < valuesAfter.size(); ++i)
            if (! sameValue (valuesBefore[i], valuesAfter[i]))
                faults.add ("parameter " + juce::String ((int) i) + " \"" + parameterName ((int) i) + "\" went from " + juce::String (valuesBefore[i]) + " to " + juce::String (valuesAfter[i]));
        if (valuesBefore.size() != valuesAfter.size())
            faults.add ("the parameter count changed");

        for (int i = 0; i < processor.getNumParams(); ++i)
            if (auto* p = processor.getParam (i))
                p->sendValueChangedMessageToListeners (p->getValue());
        pumpMessages (20);

        if (faults.isEmpty())
            return testing::AssertionSuccess() << processor.getName() << ": " << (int) partCount << " parts opened and closed";

        return testing::AssertionFailure() << processor.getName() << ": " << faults.joinIntoString ("; ");
    }

    // Sets a parameter through a placed slider of the program's editor and answers whether the second
    // component's slider on the same parameter draws differently afterwards. Editors that share no
    // placed slider pass, with shared false.
    testing::AssertionResult slidersFollowEachOther (bool& shared)
    {
        shared = false;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        std::unique_ptr<juce::Component> second (processor.createUI());
        if (editor == nullptr || second == nullptr)
            return testing::AssertionFailure() << processor.getName() << ": no editor";

        showOnDesktop (*editor, { 40, 40 });
        showOnDesktop (*second, { 60 + editor->getWidth(), 40 });
        pumpMessages (20);

        for (auto* from : placedSliders (*editor))
        {
            auto* param = from->getMidiParam();
            QM_Slider* to = nullptr;
            for (auto* candidate : placedSliders (*second))
                if (candidate->getMidiParam() == param)
                    to = candidate;
            if (to == nullptr)
                continue;

            const auto before = render (*to);
            const auto start = param->getNormalisedValue();
            dragToEnd (*from, start < 0.5f);
            if (juce::approximatelyEqual (param->getNormalisedValue(), start))
                continue;

            shared = true;
            pumpMessages (20);
            return rendersDiffer (before, render (*to), to->getLocalBounds()) << " (" << processor.getName() << ", \"" << param->getName (100) << "\")";
        }

        return testing::AssertionSuccess();
    }

private:
    juce::MemoryBlock saveState()
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    std::vector<float> parameterValues() const
    {
        std::vector<float> values;
        for (int i = 0; i < processor.getNumParams(); ++i)
            values.push_back (processor.getParam (i) != nullptr ? processor.getParam (i)->getValue() : std::nanf (""));
        for (auto* p : processor.getParameters())
            values.push_back (p->getValue());
        return values;
    }

    juce::String parameterName (int index) const
    {
        if (index < processor.getNumParams())
            return processor.getParam (index) != nullptr ? processor.getParam (index)->getName (100) : juce::String ("none");
        const auto host = index - processor.getNumParams();
        return host < processor.getParameters().size() ? processor.getParameters()[host]->getName (100) : juce::String();
    }

    static bool sameValue (float a, float b) { return (std::isnan (a) && std::isnan (b)) || a == b; }

    static int firstDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    {
        const auto n = juce::jmin (a.getSize(), b.getSize());
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i])
                return (int) i;
        return (int) n;
    }

    static void showOnDesktop (juce::Component& c, juce::Point<int> position)
    {
        c.setTopLeftPosition (position);
        c.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        c.setVisible (true);
    }

    static void collect (juce::Component& c, std::vector<juce::Component::SafePointer<juce::Component>>& parts)
    {
        for (auto* child : c.getChildren())
        {
            parts.emplace_back (child);
            collect (*child, parts);
        }
    }

    static std::vector<QM_Slider*> placedSliders (juce::Component& c)
    {
        std::vector<QM_Slider*> found;
        std::function<void (juce::Component&)> walk = [&] (juce::Component& parent) {
            for (auto* child : parent.getChildren())
            {
                if (auto* slider = dynamic_cast<QM_Slider*> (child))
                    if (slider->isShowing() && slider->isEnabled() && slider->getWidth() >= 10 && slider->getHeight() >= 10 && slider->getMidiParam() != nullptr)
                        found.push_back (slider);
                walk (*child);
            }
        };
        walk (c);
        return found;
    }

    // A press in the middle and a drag far up and right (or down and left), which takes a knob, a bar
    // or a fader to its end.
    static void dragToEnd (QM_Slider& slider, bool up)
    {
        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        const auto far = up ? juce::Point<float> ((float) slider.getWidth() + 400.0f, -400.0f)
                            : juce::Point<float> (-400.0f, (float) slider.getHeight() + 400.0f);
        slider.mouseDown (mouseEvent (slider, centre));
        slider.mouseDrag (mouseEvent (slider, far, centre));
        slider.mouseUp (mouseEvent (slider, far, centre));
    }

    InternalPlugin& processor;
};
} // namespace rivetta::test
