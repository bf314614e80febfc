#pragma once

#include "online/API_Adaptor.h"
#include "ui/effect_editors/compressor/DynamicsCurveGraph.h"
#include "ui/library/ImageBox.h"
#include "ui/library/SearchLayout.h"
#include "ui/toolkit/AudioLevelIndicator.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Slider.h"

#include <memory>

class EchoThiefProcessor;

// The convolution reverb's editor, 920 x 460: the picture of the space whose response is loaded fills it,
// and the controls (a knob panel with the output meter, a browser of response presets with a file button)
// show on demand. It loads response files and pictures the user chooses, looks the store clip's picture up
// in the background, shows a banner while the response file is missing and an alert while the processor
// has silenced a runaway. For a curator (a privileged account with the debug flag raised) it also shows the
// compressor's curve, the equaliser and a picture button, and publishes every response loaded as a preset.
class EchoThiefUI : public ColorShiftingComponent, public juce::Button::Listener, public juce::ChangeListener
{
public:
    // The knobs: every parameter but the last, which the meter carries.
    class ParamPanel : public ColorShiftingComponent
    {
    public:
        explicit ParamPanel (EchoThiefProcessor* processorToEdit);
        ~ParamPanel() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        EchoThiefProcessor* const processor;
        juce::OwnedArray<QM_Slider> sliders;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamPanel)
    };

    // Shows while the processor's feedback flag is set (looked at every 333 ms); a click clears the flag.
    // It takes no clicks while the flag is clear.
    class FeedbackAlert : public juce::Component, public juce::Timer
    {
    public:
        static constexpr int timerIntervalMs = 333;

        explicit FeedbackAlert (EchoThiefProcessor* processorToWatch);
        ~FeedbackAlert() override;

        void timerCallback() override;
        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent&) override;
        bool hitTest (int x, int y) override;

        EchoThiefProcessor* const processor;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeedbackAlert)
    };

    explicit EchoThiefUI (EchoThiefProcessor* processorToEdit);
    ~EchoThiefUI() override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // The file chosen in the response chooser: an existing audio file is loaded and becomes the preset
    // (published in curator mode); anything else changes nothing.
    void loadImpulseResponseFile (const juce::String& path);
    // The file chosen in the picture chooser; in curator mode also sent as the store clip's thumbnail, in the
    // background.
    void loadImageFile (const juce::String& path);
    // Looks the picture of the current store clip up: asks the service in the background and applies its
    // answer when it comes; without a store clip the picture is cleared.
    void refreshThumbnail();

    // A privileged account with the debug flag raised.
    bool isCuratorMode() const;

    static constexpr const char* lookupPath = "audioclip/get_audio_info/";

    juce::DrawableButton loadButton { "load", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton imageButton { "art", juce::DrawableButton::ImageOnButtonBackground };
    AudioLevelIndicator meter;
    juce::DrawableButton controlsButton { "controls", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton browserButton { "controls", juce::DrawableButton::ImageOnButtonBackground };
    ImageBox pictureBox;
    API_Adaptor client;
    SearchLayout browser;
    std::unique_ptr<DynamicsCurveGraph> curveGraph;
    std::unique_ptr<juce::Component> equaliserEditor;
    FeedbackAlert alert;
    ParamPanel panel;
    juce::GlowEffect glow;
    std::unique_ptr<juce::FileChooser> chooser;
    EchoThiefProcessor* const processor;

private:
    class ThumbnailUpload;

    void applyLookupReplies();
    void showThumbnail (const juce::ValueTree& info);
    void showLocalPicture();

    // the store clip whose picture was asked for; -1 when none
    int askedAssetId = -1;
    juce::ThreadPool uploads { 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EchoThiefUI)
};
