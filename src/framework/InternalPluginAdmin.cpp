#include "framework/InternalPlugin.h"
#include "framework/Preset_Scanner.h"
#include "app/MySharedData.h"

bool InternalPlugin::startAdminJob (int menuId)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto job = Preset_Scanner::jobForMenuId (menuId);

    // the menu is only shown to privileged accounts, and the account may have changed since
    if (job < 0 || threadsStopped || isAdminJobRunning() || ! sharedData->isPrivilegedAccount())
        return false;

    contentScanner = std::make_unique<Preset_Scanner> (*this);
    contentScanner->mode = job;
    contentScanner->pollIntervalMs = adminPollIntervalMs;
    contentScanner->startThread (juce::Thread::Priority::background);
    return true;
}

bool InternalPlugin::isAdminJobRunning() const
{
    return contentScanner != nullptr && contentScanner->isThreadRunning();
}
