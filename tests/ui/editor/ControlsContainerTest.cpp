/*
 * Checks a container that offers one button for each control name its host reports, then shows the
 * panel built for the chosen name. Two hosts serve the tests: a real track's, taken from a driver,
 * and a small fake whose panels are named differently from their buttons, which shows up any
 * mix-up of the two. Choices made by button take effect once messages are pumped; choices made by
 * name, and clearing, are checked at once. The last test sends widths and the chosen name through
 * the host's stored state and back into a new row.
 */
#include "ui/chain/ControlsContainer.h"

#include "ui/chain/CollapsingRowUI.h"
#include "looper/SamplePlayerEffectsHost.h"
#include "support/LooperDriver.h"
#include "support/MouseTestSupport.h"
#include "ui/editor/SimpleHolder.h"
#include "ui/toolkit/StyleSheet.h"

using namespace rivetta::test;

namespace
{
// A track-like host whose panels carry names of their own, unlike the control names they are chosen
// by, and whose row is two plain boxes, then a controls container.
struct RenamingHost : public EffectsHost
{
    // The order matters: a name's index here is the index passed to createControl, so "Cues"
    // yields the panel named "Sampler Cues".
    juce::StringArray getControlNames() override { return { "Mixing", "Cues", "ADSR" }; }

    // Returns a new panel that the caller must own, or null for an index outside 0 to 2.
    juce::Component* createControl (int index) override
    {
        static const char* const shownNames[] = { "Sampler 1", "Sampler Cues", "Envelope" };
        if (! juce::isPositiveAndBelow (index, 3))
            return nullptr;
        auto* panel = new juce::Component (shownNames[index]);
        panel->setSize (150, 100);
        return panel;
    }

    // The container is the third item, at index 2, which is why its stored choice is found under
    // "controlName2". The caller owns the returned components.
    juce::Array<juce::Component*> createControls() override
    {
        juce::Array<juce::Component*> boxes;
        for (int i = 0; i < 2; ++i)
        {
            auto* box = new juce::Component ("box" + juce::String (i));
            box->setSize (100, 120);
            boxes.add (box);
        }
        boxes.add (new ControlsContainer (this));
        return boxes;
    }
};

juce::KeyPress deleteKey() { return juce::KeyPress (juce::KeyPress::deleteKey); }
} // namespace

class ControlsContainerTest : public DataRootTest
{
protected:
    void SetUp() override
    {
        StyleSheet::getOrCreate();
        driver = std::make_unique<LooperDriver>();
    }

    // Containers local to a test are gone by now, so none outlives the track host it points to.
    void TearDown() override { driver.reset(); }

    SamplePlayerEffectsHost& trackHost() { return driver->track (0).getSampleHost(); }

    std::unique_ptr<LooperDriver> driver;
};

TEST_F (ControlsContainerTest, GridOfTheTracksControlNamesFillsColumnsOfRows)
{
    ControlsContainer container (&trackHost());
    EXPECT_EQ (container.getName(), "Control");
    EXPECT_EQ (container.getComponentID(), "Controls");
    const auto& buttons = container.getControlButtons();
    ASSERT_EQ (buttons.size(), 8);
    EXPECT_EQ (buttons[7]->getButtonText(), "ADSR");

    // 150 high: six rows of 21 pixels, then a second column; the container fits the grid.
    container.setSize (120, 150);
    // Rows start at 20 and are 21 high, so the sixth ends at 146 and a seventh would not fit into
    // 150.
    const int ys[] = { 20, 41, 62, 83, 104, 125 };
    for (int i = 0; i < 8; ++i)
    {
        // Buttons fill a column downwards before the next one starts: button 7 is the second of
        // its column, at (90, 41).
        const auto expected = i < 6 ? juce::Rectangle<int> (20, ys[i], 70, 21) : juce::Rectangle<int> (90, ys[i - 6], 70, 21);
        EXPECT_EQ (buttons[i]->getBounds(), expected) << i;
        EXPECT_TRUE (buttons[i]->isVisible());
    }
    // Two columns of 70 pixels with 20 on either side make 180, whatever width was asked for.
    EXPECT_EQ (container.getWidth(), 180);
    EXPECT_EQ (container.getLoadButton().getWidth(), 0);

    // Lower than one row: all buttons in a single row instead of a division by zero.
    container.setSize (180, 40);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (buttons[i]->getBounds(), juce::Rectangle<int> (20 + 70 * i, 20, 70, 16)) << i;
    // Eight buttons side by side: 20 + 8 * 70 + 20.
    EXPECT_EQ (container.getWidth(), 600);

    // Any wider than 25 it widens itself to the grid; at 25 it stays and hides the buttons.
    container.setSize (30, 150);
    EXPECT_EQ (container.getWidth(), 180);
    container.setSize (25, 150);
    EXPECT_EQ (container.getWidth(), 25);
    EXPECT_FALSE (buttons[0]->isVisible());
    // Hidden buttons keep their place in the grid; button 6 still heads the second column.
    EXPECT_EQ (buttons[6]->getBounds(), juce::Rectangle<int> (90, 20, 70, 21));
}

TEST_F (ControlsContainerTest, ChoosingShowsTheControlAndClearingReturnsToTheGrid)
{
    RenamingHost host;
    ControlsContainer container (&host);
    container.setSize (120, 150);

    container.getControlButtons()[1]->triggerClick();
    // A triggered click is delivered as a message, so nothing has been chosen until the queue is
    // pumped.
    pumpMessages (20);
    ASSERT_NE (container.getControl(), nullptr);
    // Name and component ID come from the panel, while the shown control name stays the one the
    // host offered. Saving a layout relies on that difference.
    EXPECT_EQ (container.getName(), "Sampler Cues");
    EXPECT_EQ (container.getComponentID(), "Sampler Cues");
    EXPECT_EQ (container.getShownControlName(), "Cues");
    // The container sizes itself to the new panel, 150 plus 25, and then fits the panel into 175 -
    // 30 = 145 pixels, so the panel ends a little narrower than it was made.
    EXPECT_EQ (container.getWidth(), 150 + 25);
    EXPECT_EQ (container.getLoadButton().getBounds(), juce::Rectangle<int> (175 - 14, 2, 12, 12));
    EXPECT_EQ (container.getControl()->getBounds(), juce::Rectangle<int> (20, 20, 175 - 30, 150 - 25));
    for (auto* button : container.getControlButtons())
        EXPECT_FALSE (button->isVisible());

    // While a panel is shown, this button leads back to the grid.
    container.getLoadButton().triggerClick();
    pumpMessages (20);
    EXPECT_EQ (container.getControl(), nullptr);
    EXPECT_EQ (container.getName(), "Control");
    // Clearing resets the name but leaves the ID of the last panel in place.
    EXPECT_EQ (container.getComponentID(), "Sampler Cues");
    EXPECT_TRUE (container.getControlButtons()[0]->isVisible());

    // The tooltip is the shown panel's when it has one.
    EXPECT_EQ (container.getTooltip(), "Dynamic Control\n select a control to view");

    // The holder takes ownership of the panel and stretches it to its own size less 4 pixels on
    // every side, whatever size the panel came with.
    SimpleHolder holder (std::unique_ptr<juce::Component> (host.createControl (0)));
    holder.setSize (200, 100);
    EXPECT_EQ (holder.getChild()->getBounds(), juce::Rectangle<int> (4, 4, 192, 92));
}

TEST_F (ControlsContainerTest, PressSelectsTheTrack)
{
    auto& processor = *driver->processor;
    auto* second = processor.insertTrack (1, processor.createTrack());
    ASSERT_NE (second, nullptr);
    // A new track must start unselected, or the final check would prove nothing.
    ASSERT_FALSE (second->isSelected());

    ControlsContainer container (&second->getSampleHost());
    container.mouseDown (mouseEvent (container, { 60, 10 }));
    pumpMessages (20);
    EXPECT_TRUE (second->isSelected());
}

TEST_F (ControlsContainerTest, DeleteClearsTheControlOrRemovesAChoosingContainerOutsideARow)
{
    RenamingHost host;

    {
        juce::Component parent;
        // The parent does not own its children, and the test does not free this one: the second
        // Delete press below destroys it.
        auto* container = new ControlsContainer (&host);
        parent.addAndMakeVisible (container);
        container->showControlByName ("ADSR");
        ASSERT_NE (container->getControl(), nullptr);
        EXPECT_TRUE (container->keyPressed (deleteKey(), container));
        EXPECT_EQ (container->getControl(), nullptr);

        // A modified key or one from elsewhere is not taken.
        EXPECT_FALSE (container->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::ctrlModifier, 0), container));
        EXPECT_FALSE (container->keyPressed (deleteKey(), &parent));

        // The raw pointer dangles after the next key press, so a pointer that turns null on
        // deletion has to watch the container.
        juce::Component::SafePointer<ControlsContainer> watch (container);
        EXPECT_TRUE (container->keyPressed (deleteKey(), container));
        EXPECT_EQ (watch, nullptr);
        EXPECT_EQ (parent.getNumChildComponents(), 0);
    }

    // Inside a collapsing row a choosing container stays, though the key counts as used.
    CollapsingRowUI row (new EffectsReferencer (&host));
    ASSERT_EQ (row.getRows().size(), 3);
    // The row's items keep the order in which the host created them: two boxes, then the
    // container.
    auto* inRow = dynamic_cast<ControlsContainer*> (row.getRows()[2]);
    ASSERT_NE (inRow, nullptr);
    EXPECT_TRUE (inRow->keyPressed (deleteKey(), inRow));
    EXPECT_EQ (row.getRows().size(), 3);
    EXPECT_EQ (inRow->getParentComponent(), &row);
}

TEST_F (ControlsContainerTest, LayoutRestoresWidthsAndTheControlChosenByName)
{
    RenamingHost host;
    // A copied state tree still refers to the same data, so properties set here reach the host,
    // and what the host saves later can be read through this variable.
    auto state = host.getUIState();
    state.setProperty ("width1", 350, nullptr);
    state.setProperty ("controlName2", "Cues", nullptr);

    juce::OwnedArray<juce::Component> boxes;
    boxes.addArray (host.createControlsWithLayout());
    ASSERT_EQ (boxes.size(), 3);
    // No width was stored for index 0, so the box keeps the 100 it was created with.
    EXPECT_EQ (boxes[0]->getWidth(), 100);
    EXPECT_EQ (boxes[1]->getWidth(), 350);
    auto* container = dynamic_cast<ControlsContainer*> (boxes[2]);
    ASSERT_NE (container, nullptr);
    ASSERT_NE (container->getControl(), nullptr);
    EXPECT_EQ (container->getControl()->getName(), "Sampler Cues");

    // The panel shown is stored under the name it was chosen by, so a new row shows it again.
    container->getControlButtons()[2]->triggerClick();
    pumpMessages (20);
    EXPECT_EQ (container->getName(), "Envelope");
    // Saving empties the array it is given, so it gets a plain list of pointers while the owning
    // array keeps the components alive.
    juce::Array<juce::Component*> saved (boxes.begin(), boxes.size());
    host.saveControlLayout (saved);
    EXPECT_TRUE (saved.isEmpty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ ((int) state.getProperty ("width" + juce::String (i)), boxes[i]->getWidth()) << i;
    // "ADSR" is the name the host can look up again; the panel's own name, "Envelope", is not
    // among its control names.
    EXPECT_EQ (state.getProperty ("controlName2").toString(), "ADSR");

    // This deletes the old row, so the container pointer is invalid until it is fetched anew two
    // lines down.
    boxes.clear();
    boxes.addArray (host.createControlsWithLayout());
    container = dynamic_cast<ControlsContainer*> (boxes[2]);
    ASSERT_NE (container, nullptr);
    ASSERT_NE (container->getControl(), nullptr);
    EXPECT_EQ (container->getControl()->getName(), "Envelope");

    // Cleared and saved, the next row chooses again.
    container->clearControl();
    // The first save left the list empty, so it is filled again.
    saved = juce::Array<juce::Component*> (boxes.begin(), boxes.size());
    host.saveControlLayout (saved);
    boxes.clear();
    boxes.addArray (host.createControlsWithLayout());
    EXPECT_EQ (dynamic_cast<ControlsContainer*> (boxes[2])->getControl(), nullptr);
}
