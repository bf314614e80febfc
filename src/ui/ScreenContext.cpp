/*
 * Keeps one process-wide factory and makes a context from it for each caller of get(), with a
 * plain ScreenContext as the fallback.
 */
#include "ui/ScreenContext.h"

#include "framework/InternalPlugin.h"

namespace
{
ScreenContext::Factory& installedFactory()
{
    // Built on first use, so it exists whichever caller comes first.
    static ScreenContext::Factory factory;
    return factory;
}
} // namespace

void ScreenContext::setFactory (Factory factory) { installedFactory() = std::move (factory); }

ScreenContext::Factory ScreenContext::getFactory() { return installedFactory(); }

std::shared_ptr<ScreenContext> ScreenContext::get()
{
    // An empty factory and one that returns null both end in the default below.
    if (const auto& factory = installedFactory())
        if (auto context = factory())
            return context;

    // a default of its own for each screen: nothing of it outlives the screen that holds it
    return std::make_shared<ScreenContext>();
}

juce::AudioDeviceManager& ScreenContext::getAudioDeviceManager()
{
    // Made on the first request, so a context that is never asked creates no manager.
    if (ownDeviceManager == nullptr)
        ownDeviceManager = std::make_unique<juce::AudioDeviceManager>();
    return *ownDeviceManager;
}

void ScreenContext::openLibraryWindow (StoreLink::LibraryWindow which, InternalPlugin& processor)
{
    processor.getStore().openLibraryWindow (which);
}
