#pragma once

#include "ui/ScreenContext.h"

#include <memory>

class MySharedData;

// The screens' context in the program: everything it hands out is the shared data's, which it keeps
// alive as long as a screen holds it.
class AppScreenContext : public ScreenContext
{
public:
    explicit AppScreenContext (std::shared_ptr<MySharedData> sharedToUse);
    ~AppScreenContext() override;

    // Installs the factory that gives every screen one of these. Message thread.
    static void install();

    juce::ApplicationCommandManager* getCommandManager() override;
    juce::AudioDeviceManager& getAudioDeviceManager() override;
    AudioPlayer* getAudioPlayer() override;
    LibraryManager* getLibraryManager() override;
    AutoUpdater* getAutoUpdater() override;

    juce::ValueTree getUserData() override;
    juce::String getEmail() const override;
    int getUserId() const override;
    juce::String getUserName() const override;
    float getBalance() const override;
    bool isPrivilegedAccount() const override;
    void mergeUserData (const juce::ValueTree& reply) override;
    void clearUserData() override;
    bool saveUserData() override;

private:
    std::shared_ptr<MySharedData> shared;
};
