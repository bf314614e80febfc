#pragma once

#include "ui/editor/AP_Layout.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <memory>

class InternalPlugin;

// The editor of every processor: the frame (AP_Layout) around the processor's own component, scaled
// whole to the window's width with the height following in the frame's aspect ratio. It restores each
// processor's window width and stores its size and the program's look on closing; the main processor's
// editor also restores the look and renders through OpenGL. On displays narrower than 1280 pixels it
// scales the whole user interface down. While "Live" is on, a press anywhere in it switches the
// processor on until the release. Message thread.
class AP_Editor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    // The frame owns the content from now on.
    AP_Editor (std::unique_ptr<juce::Component> content, InternalPlugin& processor);
    ~AP_Editor() override;

    AP_Layout& getLayout() noexcept { return layout; }
    juce::Component* getContent() const noexcept { return layout.getContent(); }
    // Hands a widget (not owned) to the frame's top bar.
    void addTopBarComponent (juce::Component* component) { layout.addTopBarComponent (component); }

    juce::TextButton& getOpenGLButton() noexcept { return openGLButton; }
    bool isOpenGLAttached() const { return openGLContext.isAttached(); }

    // Looks at the window's place on the screen; true, with a repaint asked, when it moved since the
    // last look (the frame's shading depends on it) or the frame asked for one. The timer calls it.
    bool checkScreenPosition();

    // The width that sets the global scale: displays at least this wide leave the interface unscaled.
    static constexpr int fullScaleWidth = 1280;
    // The scale the displays call for: the narrowest work area's unscaled width against 1280, at most 1.
    static float computeGlobalScale();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;

private:
    class CustomOpenGlRenderer : public juce::OpenGLRenderer
    {
    public:
        void newOpenGLContextCreated() override {}
        void renderOpenGL() override;
        void openGLContextClosing() override {}
    };

    void timerCallback() override { checkScreenPosition(); }
    void setEnabledWhileLive (float value);
    void restoreLook();
    void storeLook();
    void attachOpenGL();

    AP_Layout layout;
    juce::OpenGLContext openGLContext;
    CustomOpenGlRenderer renderer;
    InternalPlugin& processor;
    juce::TextButton openGLButton { "openGL" };
    int lastScreenX = 0, lastScreenY = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AP_Editor)
};
