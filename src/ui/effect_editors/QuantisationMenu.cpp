#include "ui/effect_editors/QuantisationMenu.h"

juce::PopupMenu createQuantisationMenu (int current, bool pitch)
{
    juce::PopupMenu menu;

    if (! pitch)
    {
        menu.addItem (50000, "none", true, current <= 0);
        const std::pair<int, const char*> types[] = { { 2, "dotted" }, { 3, "straight" }, { 4, "triplets" }, { 5, "common" }, { 6, "all ints" } };
        for (const auto& [type, name] : types)
            menu.addItem (50000 + type, name, true, current == type);
        return menu;
    }

    const std::pair<int, const char*> scales[] = {
        { 1, "none" }, { 4095, "semis" }, { 2741, "major" }, { 1453, "minor" }, { 661, "maj pent" }, { 1193, "min pent" }, { 669, "maj blue" }, { 1257, "min blue" }, { 1459, "spanish" }, { 2483, "gypsy" }, { 1717, "mixolydian" }, { 1709, "dorian" }, { 1451, "phrygian" }, { 2773, "locrian" }, { 1365, "whole tone" }, { 2925, "diminished" }, { 1755, "half Dim" }, { 2733, "Mel Minor Asc" }
    };
    for (const auto& [mask, name] : scales)
        menu.addItem (40000 + mask, name, true, current == mask);
    return menu;
}
