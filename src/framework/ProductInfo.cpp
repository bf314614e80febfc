/*
 * Strips the leading "QM ", so "QM Rivetta" becomes "Rivetta", and derives the version text from
 * the number.
 */
#include "framework/ProductInfo.h"

juce::String getShortProductName (const juce::String& appName)
{
    return appName.startsWith ("QM ") ? appName.substring (3) : appName;
}

float getProductVersionNumber() { return 8.28f; }

juce::String getProductVersionText() { return juce::String (getProductVersionNumber(), 2); }
