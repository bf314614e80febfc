#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

class InternalPlugin;
class LoginLayout;
class ScreenContext;
class UserProfileLayout;

// The account window's content for a processor, 640 x 422. Signed out it shows the sign-in and sign-up
// form; signed in, the account's profile page on the right. A sign-in, sign-up or logout reaches it as a
// change message and lays it out again.
class AccountUI : public ColorShiftingComponent, public juce::ChangeListener, public juce::DeletedAtShutdown
{
public:
    explicit AccountUI (InternalPlugin* processor);
    ~AccountUI() override;

    InternalPlugin* getProcessor() const noexcept { return processor.get(); }
    LoginLayout& getLoginForm() noexcept { return *loginForm; }
    UserProfileLayout* getProfilePage() noexcept;

    static constexpr int width = 640, height = 422;

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    // The page is also deleted at shutdown on its own, so it is held by a pointer that notices.
    juce::Component::SafePointer<UserProfileLayout> profilePage;
    juce::Viewport viewport;
    std::unique_ptr<LoginLayout> loginForm;
    std::shared_ptr<ScreenContext> context;
    juce::WeakReference<InternalPlugin> processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountUI)
};
