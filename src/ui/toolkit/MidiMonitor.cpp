/*
 * Shows the shared ring of recent MIDI messages and marks the rows that belong to the control the
 * user clicked. No list is cached: every paint maps rows to ring entries again, so rows move down
 * as messages arrive.
 */
#include "ui/toolkit/MidiMonitor.h"

#include "ui/toolkit/StyleSheet.h"

namespace
{
// An empty message yields 0, which is neither a controller nor a note status.
int statusOf (const juce::MidiMessage& m) { return m.getRawDataSize() > 0 ? m.getRawData()[0] : 0; }

// Both the same controller, or both the same note, on the same channel.
bool sameControl (const juce::MidiMessage& a, const juce::MidiMessage& b)
{
    if (a.getRawDataSize() < 2 || b.getRawDataSize() < 2)
        return false;

    const auto sa = statusOf (a), sb = statusOf (b);
    const bool controllers = (sa & 0xf0) == 0xb0 && (sb & 0xf0) == 0xb0;
    // The range covers note-off (0x80 to 0x8f) and note-on (0x90 to 0x9f), so a release matches
    // its own key press. The low four bits compared below are the channel, and the second byte is
    // the controller or note number.
    const bool notes = sa >= 0x80 && sa <= 0x9f && sb >= 0x80 && sb <= 0x9f;
    return (controllers || notes) && (sa & 0x0f) == (sb & 0x0f) && a.getRawData()[1] == b.getRawData()[1];
}
} // namespace

MidiMonitor::MidiMonitor (std::shared_ptr<EngineContext> c) : context (std::move (c)) { startTimer (100); }

MidiMonitor::~MidiMonitor() { stopTimer(); }

int MidiMonitor::getHistoryIndexOfRow (int row) const
{
    const auto size = MidiMonitorRing::size;
    // The newest entry lies just before the write index. The remainder of a negative number is
    // negative in C++, so size is added and reduced again: write index 2 and row 2 give -1, which
    // becomes size - 1.
    return ((context->midiMonitorRing.getWriteIndex() - 1 - row) % size + size) % size;
}

juce::String MidiMonitor::getRowText (int row) const
{
    const auto entry = context->midiMonitorRing.readEntry (getHistoryIndexOfRow (row));
    return entry.message.getDescription() + (entry.truncated ? " (cut short)" : "");
}

void MidiMonitor::mouseDown (const juce::MouseEvent& e)
{
    const auto row = juce::roundToInt (e.position.y) / rowHeight;
    // Keeps the message and not the row, so the highlight stays with the control while the list
    // moves. Before the first click it holds JUCE's default system-exclusive message, which
    // matches no row.
    if (row >= 0)
        picked = context->midiMonitorRing.read (getHistoryIndexOfRow (row));
}

void MidiMonitor::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.setColour (findColour (StyleSheet::listBackgroundColourId));
    g.fillRect (0, 0, w, h);

    const auto text = findColour (StyleSheet::textColourId);
    if (h <= 25)
    {
        g.setColour (text);
        g.drawFittedText (getRowText (0), 0, 0, w, h, juce::Justification::centred, 1);
    }
    else
    {
        const auto accent = findColour (StyleSheet::accentColourId);
        for (int row = 0; row < rowsShown; ++row)
        {
            const auto m = context->midiMonitorRing.read (getHistoryIndexOfRow (row));
            g.setColour (sameControl (m, picked) ? accent : text);
            g.drawFittedText (getRowText (row), 4, 20 * row, w - 8, rowHeight, juce::Justification::centredLeft, 1);
        }
    }

    g.setColour (findColour (StyleSheet::panelColourId));
    g.drawRect (getLocalBounds(), 2);
}
