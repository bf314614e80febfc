/*
 * Runs the plugin in JUCE's stock standalone window: start-up opens it, shutdown destroys it, and
 * a quit request is granted without asking. The function at the end gives JUCE the application
 * object.
 */
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
// Minimal shell until the program's own standalone application lands.
class StandaloneApp final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "QM Rivetta"; }
    const juce::String getApplicationVersion() override { return "8.2.8"; }
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise (const juce::String&) override
    {
        // With no display the program asks to quit and leaves window null, which shutdown can
        // reset just as well.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            quit();
            return;
        }

        window = std::make_unique<juce::StandaloneFilterWindow> ("Rivetta", juce::Colours::black, nullptr, true);
        window->setVisible (true);
    }

    void shutdown() override { window = nullptr; }
    void systemRequestedQuit() override { quit(); }

private:
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    // JUCE deletes the object when the program ends.
    return new StandaloneApp();
}
