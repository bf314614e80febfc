#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class AP_Layout;
class ColorShifter;
class InternalPlugin;

// The main menu behind the menu button of every editor frame: the account window, the audio and MIDI
// settings (standalone only), the colour controls, the processor's automation editor and the update
// window, and for a privileged account an "Admin" submenu with the debug switch and the content jobs.
// The menu is built anew on every click and nothing of it outlives its result. Message thread.
namespace EditorMainMenu
{
enum ItemIds
{
    accountId = 1,
    audioSettingsId = 2,
    coloursId = 3,
    automationId = 4,
    updatesId = 5,
    showDebugId = 6,
    firstContentJobId = 7,
    lastContentJobId = 11
};

// The menu for the processor; the "Admin" items start from the colour given and step 0.02 round the
// colour wheel each. The "Admin" submenu only offers the jobs: the service must enforce administrator
// rights for them.
juce::PopupMenu createMenu (const InternalPlugin& processor, bool privileged, juce::Colour firstAdminColour);
// The menu as the frame's button opens it: privileged as the signed-in account is.
juce::PopupMenu createMenuFor (AP_Layout& frame);
// Opens the menu at the frame's menu button; the result goes to handleResult.
void show (AP_Layout& frame);
// Carries out a chosen item; 0 (dismissed) and unknown ids do nothing.
void handleResult (int itemId, AP_Layout& frame);

void openAccountWindow (InternalPlugin& processor);
// Nothing for a processor inside a plug-in host: the host owns the audio devices there.
bool openAudioSettings (InternalPlugin& processor);
ColorShifter& showColourControls (AP_Layout& frame);
void openAutomationEditor (InternalPlugin& processor);
void openUpdateWindow (InternalPlugin& processor);

// The wrapper types the program itself drives the audio device in.
bool ownsAudioDevice (const juce::AudioProcessor& processor);
} // namespace EditorMainMenu
