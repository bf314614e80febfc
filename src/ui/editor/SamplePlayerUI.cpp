/*
 * Builds a player's control panel and lays it out. The constructor binds each child control to one
 * SamplePlayer and then registers as its change listener. From then on each change message from
 * the player runs resized(), which places the buttons and shows them again. Clicks on the save
 * button come back through buttonClicked(), which opens a preset window for the same player. The
 * four transport buttons sit behind pointers that the layout dereferences unchecked, so they must
 * exist before the first layout.
 */
#include "ui/editor/SamplePlayerUI.h"

#include "looper/SamplePlayer.h"
#include "ui/library/LibraryWindows.h"
#include "ui/toolkit/SettingsWindow.h"
#include "ui/toolkit/StyleSheet.h"

SamplePlayerUI::SamplePlayerUI (SamplePlayer& trackToShow)
    : track (trackToShow), waveform (&trackToShow), modeSwitch (trackToShow), launchButton (trackToShow)
{
    setName ("Transport");
    setRepaintsOnMouseActivity (true);

    addAndMakeVisible (waveform);
    addAndMakeVisible (launchButton);
    if (auto* launch = track.getParam (SamplePlayer::launchIndex))
        launch->setLearnButtonMode (2);
    launchButton.setTooltip ("Launch the current default action on the player");

    stopButton = std::make_unique<StopButton> (track);
    addAndMakeVisible (*stopButton);
    if (auto* stop = track.getParam (SamplePlayer::stopIndex))
        stop->setLearnButtonMode (2);
    stopButton->setTooltip ("Stop");

    playButton = std::make_unique<PlayButton> (track);
    addAndMakeVisible (*playButton);
    playButton->setTooltip ("Play");

    recButton = std::make_unique<RecButton> (track);
    addAndMakeVisible (*recButton);
    recButton->setTooltip ("Record");

    stackButton = std::make_unique<StackButton> (track);
    addAndMakeVisible (*stackButton);
    stackButton->setTooltip ("Stack - record new audio layer");

    addAndMakeVisible (modeSwitch);

    // kept hidden: saving goes through the editor frame
    addAndMakeVisible (saveButton);
    if (auto* icon = StyleSheet::getOrCreate().getIcon (19))
        saveButton.setImages (icon);
    saveButton.addListener (this);
    saveButton.setTooltip ("save preset");
    saveButton.setVisible (false);

    track.addChangeListener (this);
    // Must stay last: setSize() calls resized() at once, and that dereferences all four transport
    // buttons.
    setSize (300, 180);
}

SamplePlayerUI::~SamplePlayerUI()
{
    // Comes before the resets, since a change message arriving later would run resized() on null
    // button pointers.
    track.removeChangeListener (this);

    stackButton.reset();
    recButton.reset();
    stopButton.reset();
    playButton.reset();
}

juce::String SamplePlayerUI::getTooltip()
{
    return "Sampler \nthe basic building block of sets, this is a sample player capable of playing one-shots, loops and tracks";
}

void SamplePlayerUI::buttonClicked (juce::Button* button)
{
    if (button != &saveButton)
        return;

    SettingsWindow::open ("Save Preset", std::make_unique<PresetSavePanel> (track), &track);
}

void SamplePlayerUI::paint (juce::Graphics& g)
{
    updateShiftedColours();
    g.setColour (findColour (10006).withAlpha ((juce::uint8) 0x99));
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::italic));
    g.drawText ("mode", modeSwitch.getX(), modeSwitch.getY() - 12, modeSwitch.getWidth(), 12, juce::Justification::centred, false);
}

void SamplePlayerUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    // Top of the small button rows. At the default 300 x 180 this is 144 - 10 = 134: play and stop
    // take 134 to 154, record and stack 154 to 174, right of a 60-pixel launch button that starts
    // at y 120.
    const auto e = 4 * h / 5 - 10;

    if (w >= 100)
    {
        waveform.setVisible (true);
        waveform.setBounds (0, 0, w, h / 2 + 10);
        modeSwitch.setBounds (3 * w / 4, e, w / 4, h / 5);
    }
    else
    {
        waveform.setVisible (false);
    }

    launchButton.setVisible (true);
    launchButton.setBounds (0, 2 * h / 3, h / 3, h / 3);

    playButton->setBounds (launchButton.getRight(), e, 20, 20);
    stopButton->setBounds (playButton->getRight(), e, 20, 20);
    recButton->setBounds (launchButton.getRight(), e + 20, 20, 20);
    stackButton->setBounds (recButton->getRight(), e + 20, 20, 20);

    // The casts give the braced list one element type; the four pointer types differ and would not
    // deduce.
    for (auto* button : { (juce::Component*) playButton.get(), (juce::Component*) stopButton.get(), (juce::Component*) recButton.get(), (juce::Component*) stackButton.get() })
        button->setVisible (true);
}
