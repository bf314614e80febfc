// What a host hears of changes that start inside the built VST3: a learnt MIDI controller and a
// parameter's own oscillator, brought the way a session brings them, reach it as values inside gestures.
#include "support/HostedVst3.h"

#include <map>
#include <mutex>

namespace
{
using namespace rivetta::test;

constexpr int thruController = 20, decayController = 21, pitchController = 22;

// A learnt controller on channel 1 (any input) added to a parameter's map in a settings tree, where
// the plug-in keeps it: <identifier> -> <identifier> -> "midiMap" -> "mapEntry".
void learn (juce::ValueTree settings, const juce::Identifier& id, int controller)
{
    juce::ValueTree entry ("mapEntry");
    entry.setProperty ("device", "", nullptr);
    entry.setProperty ("type", "Control", nullptr);
    entry.setProperty ("channel", 1, nullptr);
    entry.setProperty ("number", controller, nullptr);
    entry.setProperty ("controllerNumber", controller, nullptr);
    entry.setProperty ("controllerValue", 0, nullptr);
    settings.getOrCreateChildWithName (id, nullptr)
        .getOrCreateChildWithName (id, nullptr)
        .getOrCreateChildWithName ("midiMap", nullptr)
        .appendChild (entry, nullptr);
}

juce::MidiBuffer controllerMove (int controller, int value)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, value), 100);
    return midi;
}

// What the host hears of each of the processor's own parameters, in order: "(" a gesture begins,
// ")" it ends, "v" a value. The plug-in reports from its own message thread.
class HostLog : public juce::AudioProcessorParameter::Listener
{
public:
    explicit HostLog (juce::AudioPluginInstance& instance) : params (ownParameters (instance))
    {
        for (auto* p : params)
            p->addListener (this);
    }

    ~HostLog() override { detach(); }

    // Before the instance goes: its parameters would be gone by the time the log is destroyed.
    void detach()
    {
        for (auto* p : params)
            p->removeListener (this);
        params.clear();
    }

    void parameterValueChanged (int index, float value) override
    {
        const std::lock_guard<std::mutex> l (lock);
        logs[index] += "v";
        lastValues[index] = value;
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        const std::lock_guard<std::mutex> l (lock);
        logs[index] += starting ? "(" : ")";
    }

    juce::String of (const juce::AudioProcessorParameter& p) const
    {
        const std::lock_guard<std::mutex> l (lock);
        const auto found = logs.find (p.getParameterIndex());
        return found != logs.end() ? found->second : juce::String();
    }

    float lastValue (const juce::AudioProcessorParameter& p) const
    {
        const std::lock_guard<std::mutex> l (lock);
        const auto found = lastValues.find (p.getParameterIndex());
        return found != lastValues.end() ? found->second : -1.0f;
    }

    bool isEmpty() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return logs.empty();
    }

    void clear()
    {
        const std::lock_guard<std::mutex> l (lock);
        logs.clear();
        lastValues.clear();
    }

    // Every value came inside a gesture of its parameter, and every gesture has ended.
    testing::AssertionResult everyValueInsideAGesture() const
    {
        const std::lock_guard<std::mutex> l (lock);
        for (const auto& [index, log] : logs)
        {
            // a value or an end only inside a gesture, a beginning only outside one
            bool open = false, wellFormed = true;
            for (const auto c : log)
            {
                wellFormed = wellFormed && (c == '(') != open;
                if (c != 'v')
                    open = c == '(';
            }
            if (open || ! wellFormed)
                return testing::AssertionFailure() << "parameter " << index << " heard \"" << log << "\"";
        }
        return testing::AssertionSuccess();
    }

    juce::String describe() const
    {
        const std::lock_guard<std::mutex> l (lock);
        juce::StringArray lines;
        for (const auto& [index, log] : logs)
            lines.add (params[index]->getName (100) + ": " + log + " " + juce::String (lastValues.count (index) ? lastValues.at (index) : -1.0f) + " now " + juce::String (params[index]->getValue()));
        return lines.joinIntoString ("; ");
    }

private:
    juce::Array<juce::AudioProcessorParameter*> params;
    mutable std::mutex lock;
    std::map<int, juce::String> logs;
    std::map<int, float> lastValues;
};

class Vst3HostGesture : public HostedVst3Test
{
protected:
    // A fresh instance's host chunk, for a session to be built from; the instance is gone again.
    HostChunk freshChunk()
    {
        auto instance = create (scan());
        juce::AudioBuffer<float> out;
        EXPECT_TRUE (instance != nullptr && soundsOnceLoaded (*instance, out));
        juce::MemoryBlock chunk;
        if (instance != nullptr)
            instance->getStateInformation (chunk);
        instance.reset();
        pumpMessages (20);
        return HostChunk (chunk);
    }

    // The looper's settings file, as the program leaves it with the controllers learnt.
    void writeSettings (const juce::ValueTree& settings)
    {
        const auto file = moduleDataRoot().getChildFile ("Midi Maps").getChildFile ("Rivetta");
        juce::MemoryOutputStream bytes;
        settings.writeToStream (bytes);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getDataSize()));
    }

    // A host reopening the session: a fresh instance on the host's transport, given the chunk, its
    // load ended (the host has heard of the parameter the session changed) and a few blocks played.
    std::unique_ptr<juce::AudioPluginInstance> reopen (const juce::MemoryBlock& chunk, const juce::String& changedInSession)
    {
        auto instance = create (scan());
        if (instance == nullptr)
            return instance;

        instance->setPlayHead (&transport);
        auto* changed = findParameter (*instance, changedInSession);
        EXPECT_NE (changed, nullptr) << changedInSession;
        const auto fresh = changed != nullptr ? changed->getValue() : 0.0f;

        instance->setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_TRUE (pumpUntil (
            [&] {
                play (*instance);
                return changed == nullptr || changed->getValue() != fresh;
            },
            20000));
        juce::AudioBuffer<float> out;
        EXPECT_TRUE (soundsOnceLoaded (*instance, out));
        for (int i = 0; i < 20; ++i)
            play (*instance);
        pumpMessages (100);
        return instance;
    }

    void close (std::unique_ptr<juce::AudioPluginInstance>& instance)
    {
        instance->setPlayHead (nullptr);
        instance.reset();
        pumpMessages (20);
    }

    // One block on the host's transport; answers the output's level.
    float play (juce::AudioPluginInstance& instance, const juce::MidiBuffer& midi = {})
    {
        const auto out = processSine (instance, 1, midi);
        transport.advance (512);
        return out.getRMSLevel (0, 0, out.getNumSamples());
    }

    // Moves the controller in one block, then in more until the host hears of the parameter (the
    // settings, and the maps in them, load after the session's state).
    bool moveUntilHeard (juce::AudioPluginInstance& instance, const HostLog& log, const juce::AudioProcessorParameter& p, int controller)
    {
        const auto heard = pumpUntil (
            [&] {
                play (instance, controllerMove (controller, 100));
                return log.of (p).contains ("v");
            },
            10000);

        // anything else on its way arrives too
        for (int i = 0; i < 20; ++i)
        {
            play (instance);
            pumpMessages (5);
        }
        return heard;
    }

    HostTransport transport { 120.0, 0.0 };
};
} // namespace

TEST_F (Vst3HostGesture, ALearntControllerReachesTheHostInsideAGesture)
{
    // A track's parameter keeps its map in the session's chunk, and the host sees it through the view
    // of the selected track; the looper's own parameters keep theirs in its settings file.
    auto chunk = freshChunk();
    auto tree = chunk.processorTree();
    auto trackMaps = tree.getChildWithName ("Rivetta").getChildWithName ("playerMidi0").getChild (0);
    ASSERT_TRUE (trackMaps.getChildWithName ("Pitch").isValid()) << tree.toXmlString();
    learn (trackMaps, "Pitch", pitchController);
    tree.getChildWithName ("StackDecay").setProperty ("value", -24.0, nullptr);
    // The session's track has its tempo resynced, as one that has played has: a pitch move is then the
    // controller's alone (on a track never resynced, the first move resyncs it, setting its key).
    ASSERT_TRUE (tree.getChildWithName ("Resync").isValid());
    tree.getChildWithName ("Resync").setProperty ("value", 1.0, nullptr);

    juce::ValueTree settings ("settings");
    learn (settings, "StackDecay", decayController);
    writeSettings (settings);

    auto b = reopen (chunk.withProcessorTree (tree), "Stack Decay");
    ASSERT_NE (b, nullptr);
    HostLog log (*b);

    struct Case
    {
        const char* name;
        int controller;
        float value; // 100 / 127 of the host's scale; the pitch's -24..24 semitones take 13.8 as 13
    };
    const Case cases[] = { { "Stack Decay", decayController, 100.0f / 127.0f }, { "Pitch", pitchController, 37.0f / 48.0f } };

    for (const auto& c : cases)
    {
        auto* p = findParameter (*b, c.name);
        ASSERT_NE (p, nullptr) << c.name;
        log.clear();

        EXPECT_TRUE (moveUntilHeard (*b, log, *p, c.controller)) << c.name;
        EXPECT_EQ (log.of (*p), "(v)") << c.name;
        EXPECT_NEAR (log.lastValue (*p), c.value, 1.0e-4f) << c.name;
        EXPECT_NEAR (p->getValue(), c.value, 1.0e-4f) << c.name;
        EXPECT_TRUE (log.everyValueInsideAGesture()) << log.describe();
    }

    log.detach();
    close (b);
}

TEST_F (Vst3HostGesture, AnOscillatorFromTheSessionReachesTheHostOnlyAsItsBaseInAGesture)
{
    // The session holds "Thru" with its oscillator running around 0.5, and a controller learnt on it.
    auto chunk = freshChunk();
    auto tree = chunk.processorTree();
    auto record = tree.getChildWithName ("ThruputVolume");
    ASSERT_TRUE (record.isValid()) << tree.toXmlString();
    record.setProperty ("value", 0.5, nullptr);
    juce::ValueTree oscillator ("Automator");
    oscillator.setProperty ("enabled", true, nullptr);
    oscillator.setProperty ("baseValue", 0.5, nullptr);
    record.appendChild (oscillator, nullptr);

    juce::ValueTree settings ("settings");
    learn (settings, "ThruputVolume", thruController);
    writeSettings (settings);

    auto b = reopen (chunk.withProcessorTree (tree), "Thru");
    ASSERT_NE (b, nullptr);
    auto* thru = findParameter (*b, "Thru");
    ASSERT_NE (thru, nullptr);
    EXPECT_NEAR (thru->getValue(), 0.5f, 1.0e-6f);
    HostLog log (*b);

    // A whole cycle (one measure, 2 s at 120 BPM): the input's level through "Thru" swings, and the
    // host, which holds the base, hears nothing of it.
    const auto swing = [&] (int blocks) {
        auto lowest = 1.0f, highest = 0.0f;
        for (int i = 0; i < blocks; ++i)
        {
            const auto level = play (*b);
            lowest = juce::jmin (lowest, level);
            highest = juce::jmax (highest, level);
            if (i % 10 == 0)
                pumpMessages (5);
        }
        pumpMessages (50);
        return highest / juce::jmax (lowest, 1.0e-9f);
    };
    EXPECT_GT (swing (200), 2.0f);
    EXPECT_TRUE (log.isEmpty()) << log.describe();
    EXPECT_NEAR (thru->getValue(), 0.5f, 1.0e-6f);

    // The host's own automation moves the base, block after block, and is never reported back.
    for (int i = 0; i < 100; ++i)
    {
        thru->setValue (0.3f + 0.4f * (float) ((i * 37) % 100) / 100.0f);
        play (*b);
        if (i % 10 == 0)
            pumpMessages (5);
    }
    pumpMessages (100);
    for (int i = 0; i < 20; ++i)
        play (*b);
    pumpMessages (100);
    EXPECT_TRUE (log.isEmpty()) << log.describe();

    // The learnt controller moves the base: the host hears the new base once, inside a gesture, and the
    // level swings on around it.
    EXPECT_TRUE (moveUntilHeard (*b, log, *thru, thruController));
    EXPECT_GT (swing (200), 2.0f);
    EXPECT_EQ (log.of (*thru), "(v)");
    EXPECT_NEAR (log.lastValue (*thru), 100.0f / 127.0f, 1.0e-4f);
    EXPECT_NEAR (thru->getValue(), 100.0f / 127.0f, 1.0e-4f);
    EXPECT_TRUE (log.everyValueInsideAGesture()) << log.describe();

    log.detach();
    close (b);
}
