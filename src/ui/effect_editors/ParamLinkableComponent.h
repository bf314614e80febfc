#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MidiParam;
class ObjectWithParamArray;

// What parameter controls share: the list of a processor's parameters they may be relinked to (none by
// default; when set, the control takes its parameter's name and the slider offers its "Parameter"
// menu) and a control name.
class ParamLinkableComponent
{
public:
    explicit ParamLinkableComponent (const juce::String& name = "noname") : controlName (name) {}

    // The parameter's learn menu as the controls show it: its "Mapped:" rows are green notes that
    // return nothing, so they never collide with a control's own menu ids.
    static juce::PopupMenu createLearnMenu (MidiParam& param);

    ObjectWithParamArray* linkableParams = nullptr;
    juce::String controlName;
};
