/*
 * Checks the two combo box fillers for filter choices: one lists the families, the other the types
 * of a given family. Item ids matter more than positions, since a family may skip a type id.
 */
#include "ui/effect_editors/filters/FilterChoiceBoxes.h"

#include "support/JuceTest.h"

using namespace rivetta::test;

class FilterChoiceBoxesTest : public JuceTest
{
};

TEST_F (FilterChoiceBoxesTest, FamiliesAndTheTypesOfEach)
{
    juce::ComboBox families, types;
    fillFilterFamilyBox (families);
    ASSERT_EQ (families.getNumItems(), 8);
    EXPECT_EQ (families.getItemText (0), "RBJ Biquad");
    EXPECT_EQ (families.getItemId (2), 3);
    EXPECT_EQ (families.getItemText (2), "Chebyshev I");
    EXPECT_EQ (families.getItemText (7), "Custom");

    // Refilling must drop old entries and their selection; a selected id of 0 means that nothing
    // is chosen.
    types.addItem ("stale", 42);
    types.setSelectedId (42);
    fillFilterTypeBox (types, 2);
    EXPECT_EQ (types.getNumItems(), 7);
    EXPECT_EQ (types.getSelectedId(), 0);
    // This family has no type 3, yet Band Pass keeps id 4 and does not move up.
    EXPECT_EQ (types.indexOfItemId (3), -1);
    EXPECT_EQ (types.getItemText (types.indexOfItemId (4)), "Band Pass");

    fillFilterTypeBox (types, 8);
    ASSERT_EQ (types.getNumItems(), 2);
    EXPECT_EQ (types.getItemText (types.indexOfItemId (1)), "Two-Pole");
    EXPECT_EQ (types.getItemText (types.indexOfItemId (2)), "One-Pole");

    fillFilterTypeBox (types, 0);
    EXPECT_EQ (types.getNumItems(), 0);
}
