#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

class AutoUpdater;
class InternalPlugin;
class LoginLayout;
class NewsList;
class ScreenContext;
class SearchLayout;
class UserProfileLayout;

// The account window's content for a processor, always 640 x 422. Signed out it shows only the sign-in
// and sign-up form; signed in, a section selector on the left and the chosen page on the right in a
// scrolling view: "NEWS", "MY ACCOUNT" or "LATEST PRESETS". All three pages exist from construction on
// and are only shown or hidden. A sign-in, sign-up, logout or change of section reaches it as a change
// message and lays it out again. Message thread.
class AccountUI : public ColorShiftingComponent, public juce::ChangeListener, public juce::DeletedAtShutdown
{
public:
    // The three section names down the left, the chosen one highlighted; a click chooses by band.
    class SectionSelector : public juce::Component, public juce::ChangeBroadcaster
    {
    public:
        SectionSelector();

        static constexpr int numSections = 3;
        static const juce::StringArray& getSectionNames();

        int getSelectedIndex() const noexcept { return selected; }
        // The section a click at that height chooses, kept within the three sections.
        int indexAt (int y) const;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

    private:
        int selected = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionSelector)
    };

    explicit AccountUI (InternalPlugin* processor);
    ~AccountUI() override;

    enum Section
    {
        newsSection,
        accountSection,
        latestPresetsSection
    };

    InternalPlugin* getProcessor() const noexcept { return processor.get(); }
    LoginLayout& getLoginForm() noexcept { return *loginForm; }
    SectionSelector& getSelector() noexcept { return selector; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    // The page of a section; null for another index (or a page already deleted at shutdown).
    juce::Component* getPage (int section) const noexcept;
    NewsList* getNewsPage() const noexcept { return newsPage.get(); }
    UserProfileLayout* getProfilePage() const noexcept;
    SearchLayout* getLatestPresetsPage() const noexcept { return presetsPage.get(); }

    static constexpr int width = 640, height = 422;

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    // The pages, by section index. The profile page is also deleted at shutdown on its own, so it is held
    // by a pointer that notices.
    std::unique_ptr<NewsList> newsPage;
    juce::Component::SafePointer<UserProfileLayout> profilePage;
    std::unique_ptr<SearchLayout> presetsPage;
    juce::Viewport viewport;
    SectionSelector selector;
    std::unique_ptr<LoginLayout> loginForm;
    std::unique_ptr<AutoUpdater> updater;
    std::shared_ptr<ScreenContext> context;
    juce::WeakReference<InternalPlugin> processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountUI)
};
