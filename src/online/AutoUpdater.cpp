#include "online/AutoUpdater.h"

AutoUpdater::AutoUpdater() : juce::Thread ("AutoUpdater Thread")
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        productName = app->getApplicationName();
    if (productName.isEmpty())
        productName = "QM Rivetta";
}

AutoUpdater::~AutoUpdater() { stopThread (5000); }
