#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

class InternalPlugin;

// The account window's content for a processor, 640 x 422. This form shows who is signed in; the
// sign-in form, news and profile pages take its place.
class AccountUI : public ColorShiftingComponent, public juce::DeletedAtShutdown
{
public:
    explicit AccountUI (InternalPlugin* processor);
    ~AccountUI() override;

    InternalPlugin* getProcessor() const noexcept { return processor.get(); }

    static constexpr int width = 640, height = 422;

    void paint (juce::Graphics&) override;

private:
    juce::WeakReference<InternalPlugin> processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountUI)
};
