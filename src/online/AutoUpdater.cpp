#include "online/AutoUpdater.h"
#include "platform/CooperativeStop.h"

AutoUpdater::AutoUpdater() : juce::Thread ("AutoUpdater Thread")
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        productName = app->getApplicationName();
    if (productName.isEmpty())
        productName = "QM Rivetta";
}

AutoUpdater::~AutoUpdater() { rivetta::stopThreadCooperatively (*this); }
