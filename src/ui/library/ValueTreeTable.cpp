#include "ui/library/ValueTreeTable.h"

ValueTreeTable::ValueTreeTable()
{
    table.setModel (this);
    addAndMakeVisible (table);
}

ValueTreeTable::~ValueTreeTable() { table.setModel (nullptr); }

void ValueTreeTable::setColumns (const juce::StringArray& propertyNames)
{
    columns = propertyNames;
    auto& header = table.getHeader();
    header.removeAllColumns();

    for (int i = 0; i < columns.size(); ++i)
        header.addColumn (columns[i], i + 1, 100);

    table.updateContent();
}

void ValueTreeTable::setRows (juce::ValueTree newRows)
{
    rows = newRows.isValid() ? newRows : juce::ValueTree ("rows");
    table.updateContent();
    repaint();
}

void ValueTreeTable::resized() { table.setBounds (getLocalBounds()); }

int ValueTreeTable::getNumRows() { return rows.getNumChildren(); }

void ValueTreeTable::paintRowBackground (juce::Graphics& g, int, int, int, bool selected)
{
    if (selected)
        g.fillAll (findColour (juce::TextEditor::highlightColourId));
}

void ValueTreeTable::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    const auto name = columns[columnId - 1];
    if (name.isEmpty())
        return;

    g.setColour (findColour (juce::ListBox::textColourId));
    g.drawText (rows.getChild (row).getProperty (name).toString(), 2, 0, width - 4, height, juce::Justification::centredLeft, true);
}
