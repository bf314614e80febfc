/*
 * These tests drive the editor for one parameter: its range slider, the learn button, the monitor
 * of recent MIDI messages and the list of learned mappings. Messages travel from a ring in the
 * EngineContext to the monitor's rows, a click picks one, and learning turns the pick into a
 * mapping in the parameter and its settings tree. The ring is shared state that another thread may
 * write while the monitor reads it, which the last test puts under load.
 */
#include "ui/toolkit/ParameterEditor.h"

#include "framework/MidiParam.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/TempDataRoot.h"
#include "ui/toolkit/StyleSheet.h"

#include <atomic>
#include <set>
#include <thread>

using namespace rivetta::test;

namespace
{
// Counts the node itself and then its descendants, so entries are found at whatever depth the
// settings tree keeps them. An invalid tree counts as 0.
int mapEntriesIn (const juce::ValueTree& tree)
{
    int n = tree.hasType ("mapEntry") ? 1 : 0;
    for (const auto& child : tree)
        n += mapEntriesIn (child);
    return n;
}

juce::ValueTree firstMapEntry (const juce::ValueTree& tree)
{
    if (tree.hasType ("mapEntry"))
        return tree;
    for (const auto& child : tree)
        if (auto found = firstMapEntry (child); found.isValid())
            return found;
    return {};
}

// Turns the raw bytes into text that can be compared and kept in a set. The timestamp is left out,
// so equal messages received at different times get the same key.
juce::String key (const juce::MidiMessage& m) { return juce::String::toHexString (m.getRawData(), m.getRawDataSize()); }
} // namespace

class ParameterEditorTest : public DataRootTest
{
protected:
    // The style sheet has to exist before a test builds components or asks them for its colours.
    ParameterEditorTest() { StyleSheet::getOrCreate(); }
};

TEST_F (ParameterEditorTest, LayoutAndLearning)
{
    MidiParam param ("Cutoff", { 0.0f, 100.0f });
    ParameterEditor editor (&param);
    EXPECT_EQ (editor.getWidth(), 420);
    EXPECT_EQ (editor.getHeight(), 400);
    EXPECT_EQ (editor.getRangeSlider().getBounds(), juce::Rectangle<int> (10, 10, 100, 20));
    EXPECT_EQ (editor.getLearnButton().getBounds(), juce::Rectangle<int> (10, 100, 60, 20));
    EXPECT_EQ (editor.getMonitor().getBounds(), juce::Rectangle<int> (4, 120, 202, 200));
    EXPECT_EQ (editor.getMapList().getBounds(), juce::Rectangle<int> (210, 120, 202, 200));
    EXPECT_EQ (editor.getLearnButton().getButtonText(), "learn");

    // An editor built without a context of its own reads the shared one, so messages pushed here
    // appear in its monitor.
    auto& ring = EngineContext::getShared()->midiMonitorRing;
    auto& monitor = editor.getMonitor();

    // A click near the top picks the newest message. A program change can be picked but not
    // learned, so the number of mappings stays at 0.
    ring.push (juce::MidiMessage::programChange (1, 5));
    click (monitor, { 20.0f, 5.0f });
    ASSERT_TRUE (monitor.getPickedMessage().isProgramChange());
    editor.learnPickedMessage();
    EXPECT_EQ (param.getNumMappings(), 0);

    ring.push (juce::MidiMessage::controllerEvent (1, 7, 100));
    click (monitor, { 20.0f, 5.0f });
    editor.learnPickedMessage();
    ASSERT_EQ (param.getNumMappings(), 1);
    EXPECT_EQ (param.getMapping (0).message.getControllerNumber(), 7);
    EXPECT_EQ (mapEntriesIn (param.getSettingsTree()), 1);
}

TEST_F (ParameterEditorTest, MapListTogglesFineEntries)
{
    MidiParam param ("Cutoff", { 0.0f, 1.0f });
    for (const int cc : { 1, 2, 3 })
        param.addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, cc, 64)));
    ParameterEditor::MidiMapUI list (&param);
    list.setSize (200, 100);

    const auto second = param.getMapping (1);
    click (list, { 20.0f, 30.0f });
    EXPECT_TRUE (param.getMapping (1).fine);
    EXPECT_FALSE (param.getMapping (0).fine);
    bool fineSaved = false;
    // A std::function is used because the lambda calls itself. The entry is recognised by its
    // controller number, so the check doesn't depend on where the tree stores it.
    std::function<void (const juce::ValueTree&)> walk = [&] (const juce::ValueTree& t) {
        if (t.hasType ("mapEntry") && (int) t["number"] == second.message.getControllerNumber())
            fineSaved = (bool) t["fine"];
        for (const auto& c : t)
            walk (c);
    };
    walk (param.getSettingsTree());
    EXPECT_TRUE (fineSaved);

    // The fine row's text is green.
    const auto image = render (list);
    bool green = false;
    for (int y = 24; y < 44 && ! green; ++y)
        for (int x = 4; x < 196 && ! green; ++x)
            green = coloursMatch (image.getPixelAt (x, y), juce::Colour (0xff008000), 10);
    EXPECT_TRUE (green);
    juce::ignoreUnused (firstMapEntry);
}

TEST_F (ParameterEditorTest, RangeThumbsSetTheCurrentRangeOnlyWhenDragged)
{
    MidiParam param ("Cutoff", { 0.0f, 100.0f });
    ParameterEditor editor (&param);
    editor.setSize (400, 400);
    auto& slider = editor.getRangeSlider();

    // Events go straight to the slider: a window on a shared display may still be moving when a peer's
    // events arrive, which puts them beside the thumb.
    auto dragThumb = [&] (double from, double to) {
        const auto y = (float) slider.getHeight() / 2.0f;
        const auto x0 = (float) slider.getPositionOfValue (from), x1 = (float) slider.getPositionOfValue (to);
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        // Each event carries the press position (x0, y) as well as the current one, since a slider
        // works out a drag from where the button went down. The half-way drag makes the movement
        // arrive in steps, as it would from a hand.
        const auto event = [&] (float x, juce::ModifierKeys mods, bool dragged) {
            return juce::MouseEvent (source, { x, y }, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider, now, { x0, y }, now, 1, dragged);
        };
        const auto down = juce::ModifierKeys().withFlags (juce::ModifierKeys::leftButtonModifier);
        slider.mouseDown (event (x0, down, false));
        slider.mouseDrag (event ((x0 + x1) / 2.0f, down, true));
        slider.mouseDrag (event (x1, down, true));
        slider.mouseUp (event (x1, {}, true));
        pumpMessages (20);
    };

    auto* vo = param.getValueObject();
    dragThumb (0.0, 25.0);
    dragThumb (100.0, 75.0);
    EXPECT_NEAR (vo->getCurrentRange().start, 25.0f, 1.5f);
    EXPECT_NEAR (vo->getCurrentRange().end, 75.0f, 1.5f);

    // On a two-thumb slider, getMinValue and getMaxValue are the thumb positions, not the ends of
    // the scale. The end goes to 50 first, then the start is dragged right onto it: the range does
    // not collapse but keeps a width of 1.
    dragThumb (slider.getMaxValue(), 50.0);
    dragThumb (slider.getMinValue(), slider.getMaxValue());
    EXPECT_NEAR (vo->getCurrentRange().start, (float) slider.getMinValue(), 1.0e-3f);
    EXPECT_NEAR (vo->getCurrentRange().end - vo->getCurrentRange().start, 1.0f, 1.0e-3f);

    dragThumb (slider.getMinValue(), 0.0);
    // With the start at 0, pulling the end down to 5 leaves it at 10, so the end thumb stops
    // earlier than the start thumb did above.
    dragThumb (slider.getMaxValue(), 5.0);
    EXPECT_NEAR (vo->getCurrentRange().start, 0.0f, 1.0e-3f);
    EXPECT_NEAR (vo->getCurrentRange().end, 10.0f, 1.0e-3f);

    // Set by code: nothing follows.
    slider.setMinAndMaxValues (30.0, 60.0);
    EXPECT_NEAR (vo->getCurrentRange().end, 10.0f, 1.0e-3f);
}

TEST_F (ParameterEditorTest, MonitorRowsAndPicks)
{
    // A private context keeps the ring untouched by messages from other tests, so the rows begin
    // in their initial state: a note-on for note 1 at full velocity.
    auto context = std::make_shared<EngineContext>();
    MidiMonitor monitor (context);
    monitor.setSize (200, 240);

    const auto fresh = juce::MidiMessage::noteOn (1, 1, (juce::uint8) 127).getDescription();
    for (int row = 0; row < MidiMonitor::rowsShown; ++row)
        EXPECT_EQ (monitor.getRowText (row), fresh) << row;

    // Twelve messages are more than the monitor shows. Row 0 holds the newest, controller 11, and
    // each row below is one older, so row 9 shows controller 2 and the first two have dropped out
    // of view.
    for (int cc = 0; cc < 12; ++cc)
        context->midiMonitorRing.push (juce::MidiMessage::controllerEvent (1, cc, 1));
    for (int row = 0; row < MidiMonitor::rowsShown; ++row)
        EXPECT_EQ (monitor.getRowText (row), juce::MidiMessage::controllerEvent (1, 11 - row, 1).getDescription()) << row;

    // The write index points just past the newest message, so row 0 is slot wp - 1. Adding 20, the
    // ring's size, keeps the result from going negative: with wp at 2, row 9 is (2 - 1 - 9 + 20) %
    // 20 = slot 12.
    const auto wp = context->midiMonitorRing.getWriteIndex();
    for (const int row : { 0, 3, 9 })
    {
        click (monitor, { 20.0f, (float) (row * MidiMonitor::rowHeight + 5) });
        EXPECT_EQ (key (monitor.getPickedMessage()), key (context->midiMonitorRing.read ((wp - 1 - row + 20) % 20))) << row;
    }

    // Ten rows of text in a tall monitor, one centred line in a low one.
    const auto background = monitor.findColour (StyleSheet::listBackgroundColourId);
    const auto tall = render (monitor);
    EXPECT_TRUE (hasInk (tall, { 4, 20 * 9 + 4, 150, 14 }, background));

    monitor.setSize (300, 20);
    const auto low = render (monitor);
    // The expected place is worked out from the text's own width, with 3 pixels to spare on either
    // side. The outer 2 pixels are clipped off before the second check, which shifts the image's
    // origin and is why the rectangle is moved by -2.
    const auto textWidth = juce::roundToInt (juce::Font().getStringWidthFloat (monitor.getRowText (0)));
    const juce::Rectangle<int> middle ((300 - textWidth) / 2 - 3, 2, textWidth + 6, 16);
    EXPECT_TRUE (hasInk (low, middle, background));
    EXPECT_TRUE (inkOnlyInside (low.getClippedImage ({ 2, 2, 296, 16 }), middle.translated (-2, -2), background));
}

TEST_F (ParameterEditorTest, HistoryWrittenFromAnotherThreadReadsWhole)
{
    auto context = std::make_shared<EngineContext>();
    MidiMonitor monitor (context);
    monitor.setSize (200, 240);

    // What the writer may leave in a slot: its short messages, and the long one cut to a record.
    std::vector<juce::uint8> sysexBody (38);
    // Bytes 1 to 38 stay below 0x80, as sysex data must. With the start and end bytes added, the
    // message is 40 bytes long.
    for (size_t i = 0; i < sysexBody.size(); ++i)
        sysexBody[i] = (juce::uint8) (i + 1);
    const auto sysex = juce::MidiMessage::createSysExMessage (sysexBody.data(), (int) sysexBody.size());
    ASSERT_EQ (sysex.getRawDataSize(), 40);

    // Holds each message a reader may legitimately see. Channel, number and value all follow from
    // n, for example 5 gives channel 6 and value 35, so number and value bytes mixed from two
    // different writes form a key that is not in this set.
    std::set<juce::String> written { key (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 127)),
                                     key (juce::MidiMessage (sysex.getRawData(), MidiMonitorRing::recordBytes)) };
    for (int n = 0; n < 128; ++n)
        written.insert (key (juce::MidiMessage::controllerEvent (1 + n % 16, n, (n * 7) % 128)));

    std::atomic<bool> done { false };
    // The writer stops after 200000 messages or about two seconds, whichever comes first, so a
    // slow machine can't stall the test.
    std::thread writer ([&] {
        const auto end = juce::Time::getMillisecondCounter() + 2000;
        for (int i = 0; i < 200000 && juce::Time::getMillisecondCounter() < end; ++i)
        {
            if (i % 50 == 0)
                context->midiMonitorRing.push (sysex);
            else
            {
                const auto n = i % 128;
                context->midiMonitorRing.push (juce::MidiMessage::controllerEvent (1 + n % 16, n, (n * 7) % 128));
            }
        }
        done = true;
    });

    // Failures are only counted inside the loop and checked after the join. An ASSERT in the loop
    // would return early and destroy a thread that is still joinable, which ends the program. The
    // do-while gives at least one round even if the writer finishes first.
    int picks = 0, bad = 0, truncated = 0;
    do
    {
        render (monitor);
        for (int row = 0; row < MidiMonitor::rowsShown; ++row)
        {
            click (monitor, { 10.0f, (float) (row * MidiMonitor::rowHeight + 3) });
            ++picks;
            if (written.count (key (monitor.getPickedMessage())) == 0)
                ++bad;
            // The writer may have replaced the slot since the click, so this entry isn't compared
            // with the pick. It is judged on its own: a truncated one must report the full length
            // of 40 and hold the first 8 bytes of the sysex.
            const auto entry = context->midiMonitorRing.readEntry (monitor.getHistoryIndexOfRow (row));
            if (entry.truncated)
            {
                ++truncated;
                bad += entry.originalLength == 40 && key (entry.message) == key (juce::MidiMessage (sysex.getRawData(), 8)) ? 0 : 1;
            }
        }
    } while (! done.load());
    writer.join();

    EXPECT_GT (picks, 0);
    EXPECT_EQ (bad, 0);
    juce::ignoreUnused (truncated);
}
