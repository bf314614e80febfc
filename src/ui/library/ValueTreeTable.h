#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A table of value trees: one row per child of its rows tree, one column per property name. Message thread.
class ValueTreeTable : public juce::Component, private juce::TableListBoxModel
{
public:
    ValueTreeTable();
    ~ValueTreeTable() override;

    // Rebuilds the header with one column per property name, in this order.
    void setColumns (const juce::StringArray& propertyNames);
    const juce::StringArray& getColumns() const noexcept { return columns; }

    void setRows (juce::ValueTree newRows);
    juce::ValueTree getRows() const { return rows; }

    juce::TableListBox& getTable() noexcept { return table; }

    void resized() override;

private:
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;

    juce::TableListBox table;
    juce::StringArray columns;
    juce::ValueTree rows { "rows" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueTreeTable)
};
