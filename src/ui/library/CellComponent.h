#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ScreenContext;
class ValueTreeTable;

// One cell of a ValueTreeTable: the row's value for its column as formatted text, tinted by where the
// record's media is (web, on disk, missing); a play square in the name and title columns, a buy button
// in the price column, and for curators a pack menu on a right click. The cell reads and writes the row
// tree itself, so what it writes ("path" of a found download, "owned" after a purchase) every view sees.
// Message thread.
class CellComponent : public juce::Component, public juce::DragAndDropContainer, public juce::Button::Listener
{
public:
    CellComponent (ValueTreeTable& ownerTable, juce::ValueTree rowTree, const juce::String& column);
    ~CellComponent() override;

    void setRow (juce::ValueTree newRow);
    juce::ValueTree getRow() const { return row; }
    const juce::String& getColumnName() const noexcept { return columnName; }
    void setSelected (bool isSelected) noexcept { selected = isSelected; }

    // The text shown for the column.
    juce::String getCellText() const;
    static juce::String cellTextFor (const juce::ValueTree& row, const juce::String& column);
    // "path", else "download_link", else "preview_link" (presence counts, not emptiness); else empty.
    juce::String getSourceText() const;
    // The media address that previews play and local copies are looked for by.
    juce::String getPreviewSource() const;
    // True while the preview player plays exactly this cell's preview source.
    bool isPreviewPlaying() const;

    // Whether the play square is drawn, and in which colour for the current state.
    bool showsPlaySquare() const;
    // The text colour for the current record state and hover. May write the row's "path" (see paint).
    juce::Colour computeTextColour();
    // The menu a curator's right click opens: asks the service for the product's packs (blocking).
    juce::PopupMenu buildCuratorMenu();

    juce::DrawableButton& getBuyButton() noexcept { return buyButton; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    // The drag picture of a row: its title (else name) in a 200 x 20 frame.
    juce::Image makeDragImage() const;

private:
    bool isPlayColumn() const;
    juce::Path fittedIcon (int index) const;

    juce::ValueTree row;
    juce::String columnName;
    ValueTreeTable* owner = nullptr;
    juce::DrawableButton buyButton { "buy", juce::DrawableButton::ImageFitted };
    std::shared_ptr<ScreenContext> context;
    bool selected = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CellComponent)
};
