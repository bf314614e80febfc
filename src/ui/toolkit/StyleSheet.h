#pragma once

#include "framework/ThemeIds.h"

class ParameterValueObject;

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <memory>

// The program's look-and-feel: a palette of colour ids 10000-10034 derived from one seed colour,
// copied into JUCE's own widget colour ids, the program's 83 vector icons, and two embedded typefaces
// that every text is drawn in. There is normally one per process, made the default look-and-feel by
// the shared data object and deleted at shutdown.
class StyleSheet : public juce::LookAndFeel_V4, public juce::DeletedAtShutdown
{
public:
    // Palette colour ids, looked up with findColour. Ids 10003, 10004, 10011-10016, 10018 and 10019
    // are never set.
    enum ColourIds
    {
        baseColourId = ThemeIds::baseColourId,       // backgrounds of editors, labels, tooltips
        blendColourId = ThemeIds::blendColourId,     // tree views, tab outlines, gradients' light end
        outlineColourId = ThemeIds::outlineColourId, // focused and list outlines, menu highlight
        accentColourId = ThemeIds::accentColourId,   // the complementary hue mixed with gold
        textColourId = ThemeIds::textColourId,       // every text colour
        dimTextColourId = 10007,                     // text at brightness 0.75
        translucentTextColourId = 10008,             // text at alpha 0xCC
        textAccentColourId = 10009,                  // text halfway to the accent
        strongTextAccentColourId = 10010,            // text three quarters to the accent
        darkBlendColourId = 10017,                   // blendColourId darker
        panelColourId = ThemeIds::panelColourId,     // window and panel backgrounds
        seedTintColourId = ThemeIds::seedTintColourId,
        seedColourId = ThemeIds::seedColourId, // the seed itself, saved as "UISeedColor"
        hyperlinkColourId = 10023,
        redColourId = 10024,
        greenColourId = 10025,
        blueColourId = 10026,
        greyColourId = 10027,
        muteColourId = ThemeIds::muteColourId, // yellow
        soloColourId = ThemeIds::soloColourId, // light blue
        orangeRedColourId = 10030,
        accentShadeColourId = 10031,
        accentMixColourId = 10032,
        whiteColourId = 10033,
        listBackgroundColourId = ThemeIds::listBackgroundColourId // lists and combo boxes
    };

    // Icon indices by role (the whole set has numIcons entries; index 75 stays empty).
    enum IconIndex
    {
        powerOffIcon = ThemeIds::powerOffIcon,
        powerOnIcon = ThemeIds::powerOnIcon,
        liveIcon = ThemeIds::liveIcon,
        recordIcon = ThemeIds::recordIcon,
        recordingIcon = ThemeIds::recordingIcon,
        stackIcon = ThemeIds::stackIcon,
        playIcon = ThemeIds::playIcon,
        pauseIcon = 9,
        playingIcon = ThemeIds::playingIcon,
        playInactiveIcon = ThemeIds::playInactiveIcon,
        stopIcon = ThemeIds::stopIcon,
        clearIcon = ThemeIds::clearIcon,
        loopIcon = ThemeIds::loopIcon,
        loopReadyIcon = ThemeIds::loopReadyIcon,
        exchangeIcon = 32,
        nextIcon = ThemeIds::nextIcon,
        previousIcon = ThemeIds::previousIcon,
        windowIcon = 37,
        pianoIcon = 51,
        muteIcon = ThemeIds::muteIcon,
        gridIcon = 53,
        addIcon = ThemeIds::addIcon,
        noiseIcon = 69,
        sineIcon = 70,
        gearIcon = 72,
        emptyIcon = 75,
        lowPassIcon = 76,
        highPassIcon = 77,
        peakIcon = 78,
        notchIcon = 79,
        highShelfIcon = 80,
        lowShelfIcon = 81,
        bandIcon = 82,
        numIcons = ThemeIds::numIcons
    };

    // The two embedded typefaces, shared by every live style sheet of the process.
    struct Typefaces
    {
        Typefaces();

        // The embedded TrueType data of the upright or the italic face.
        static juce::MemoryBlock getFontData (bool italic);

        juce::Typeface::Ptr semiBold, semiBoldItalic;

        JUCE_DECLARE_NON_COPYABLE (Typefaces)
    };

    StyleSheet();
    ~StyleSheet() override;

    // Stores saturation and contrast as given, derives the whole palette from the seed, rebuilds the
    // icons and copies the palette into JUCE's colour ids. Message thread.
    void setSeedColour (juce::Colour seed, float saturation, float contrast);
    // Copies the palette into JUCE's widget colour ids.
    void applyColourScheme();
    // Rebuilds every icon's path, stroke and fill from the current palette.
    void rebuildIcons();

    float getContrast() const noexcept { return contrast; }
    float getSaturation() const noexcept { return saturation; }

    // A copy of the outline of an icon; an empty path for an index outside the set.
    juce::Path getIconPath (int index) const;
    // The icon a parameter shows off (first) or on (second): its processor's own path, else the set's
    // icon of its id; empty when it has neither.
    juce::Path getParameterIcon (const ParameterValueObject& value, bool second) const;
    const juce::DrawablePath* getIcon (int index) const;

    // Every font, whatever family or weight it names, is drawn in the upright or the italic face.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
    const std::shared_ptr<Typefaces>& getTypefaces() const noexcept { return typefaces; }

    // The process's typeface holder: the live one while some style sheet holds it, else a new one.
    // Any thread.
    static std::shared_ptr<Typefaces> getSharedTypefaces();

    //==============================================================================
    // JUCE's widgets drawn in the program's style. Every method not listed keeps LookAndFeel_V4's.
    int getDefaultScrollbarWidth() override;
    void drawScrollbar (juce::Graphics&,
                        juce::ScrollBar&,
                        int x,
                        int y,
                        int width,
                        int height,
                        bool isScrollbarVertical,
                        int thumbStartPosition,
                        int thumbSize,
                        bool isMouseOver,
                        bool isMouseDown) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool highlighted, bool down) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawTreeviewPlusMinusBox (juce::Graphics&,
                                   const juce::Rectangle<float>& area,
                                   juce::Colour backgroundColour,
                                   bool isOpen,
                                   bool isMouseOver) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;

    void drawComboBox (juce::Graphics&,
                       int width,
                       int height,
                       bool isButtonDown,
                       int buttonX,
                       int buttonY,
                       int buttonW,
                       int buttonH,
                       juce::ComboBox&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    // What drawLabel writes: a password field (component name containing "password", any case) shows
    // one "*" per character, unless it carries the prompt flag, which a form sets only while the field
    // shows its own prompt text ("password"), so the prompt stays readable and a typed text never does.
    static juce::String getDrawnLabelText (const juce::Label& label);
    // The component property of that flag (a bool).
    static constexpr const char* promptFlag = "showsPrompt";

    void drawLinearSlider (juce::Graphics&,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPos,
                           float minSliderPos,
                           float maxSliderPos,
                           juce::Slider::SliderStyle,
                           juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&,
                                     int x,
                                     int y,
                                     int width,
                                     int height,
                                     float sliderPos,
                                     float minSliderPos,
                                     float maxSliderPos,
                                     juce::Slider::SliderStyle,
                                     juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&,
                                int x,
                                int y,
                                int width,
                                int height,
                                float sliderPos,
                                float minSliderPos,
                                float maxSliderPos,
                                juce::Slider::SliderStyle,
                                juce::Slider&) override;
    // Rotary JUCE sliders are invisible: the program's rotary controls draw themselves.
    void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) override {}

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;

    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;

    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&,
                                juce::TableHeaderComponent&,
                                const juce::String& columnName,
                                int columnId,
                                int width,
                                int height,
                                bool isMouseOver,
                                bool isMouseDown,
                                int columnFlags) override;

    // The text with its first character upper-cased.
    static juce::String capitaliseFirst (const juce::String& text);
    // What a table header shows for a column name.
    static juce::String getTableHeaderText (const juce::String& columnName);
    // The hue offset of a popup menu's gradient for its size.
    static float getPopupMenuHueOffset (int width, int height) noexcept;

    //==============================================================================
    // The default look-and-feel when it is a StyleSheet, else null.
    static StyleSheet* getCurrent();
    // The default StyleSheet, made the default first when the default is something else. Message thread.
    static StyleSheet& getOrCreate();

    // The default seed: sky-blue hue and saturation at brightness 0.1.
    static juce::Colour getDefaultSeed();

private:
    // Copies of the palette that the colour scheme and the icons are built from.
    struct Palette
    {
        juce::Colour seed, base, listBackground, blend, panel, outline, accent, text, translucentText, textAccent,
            strongTextAccent;
    };

    float contrast = 0.0f;
    float saturation = 0.0f;
    std::shared_ptr<Typefaces> typefaces;
    std::array<juce::DrawablePath, numIcons> icons;
    Palette palette;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StyleSheet)
};
