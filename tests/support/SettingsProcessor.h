#pragma once

#include "support/ProcessorTestSupport.h"

namespace rivetta::test
{
// The looper's main processor as far as its settings go: named "Rivetta", with one settings-only parameter.
class SettingsProcessor : public TestProcessor
{
public:
    SettingsProcessor() : TestProcessor (2, "Rivetta")
    {
        settingsOnly = declareParam ("Monitor");
        settingsOnly->setSaveMode (2);
        finishConstruction();
    }

    // Its threads stop before its own part goes: they call its overrides.
    ~SettingsProcessor() override { stopThreads(); }

    MidiParam* settingsOnly;
};
} // namespace rivetta::test
