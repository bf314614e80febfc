#pragma once

#include "dsp/filters/FilterDesign.h"

#include <memory>
#include <vector>

// The filter chooser's lists (families and their types, with the item ids the editors show) and the
// factory that turns a choice, or a saved family and kind name, into a design.
namespace Dsp
{
struct FilterListItem
{
    int id;
    const char* text;
};

// "RBJ Biquad" (1) ... "Custom" (8).
std::vector<FilterListItem> getFilterFamilyItems();
// The types a family offers; none for an unknown family. A type id means the same in every family.
std::vector<FilterListItem> getFilterTypeItems (int familyId);

// The design a (family id, type id) pair makes, with its highest order; false when the pair makes none.
bool findFilterDesign (int familyId, int typeId, DesignSpec& spec) noexcept;
// The design of a family and kind by their class names ("ChebyshevI", "BandStop"), at the family's
// highest order (50, or 25 for Bessel and Legendre).
bool findFilterDesign (const char* familyName, const char* kindName, DesignSpec& spec) noexcept;

// The chooser's (family id, type id) of a design known by its family and kind names, as the design
// answers them; false for names that make no design.
bool findFilterIds (const char* familyName, const char* kindName, int& familyId, int& typeId) noexcept;

// The filter a design describes; a transition of 0 samples makes a plain filter, any other one that glides between settings.
std::unique_ptr<Filter> createFilter (const DesignSpec& spec, int numChannels, StateForm form, int transitionSamples);

// The chooser's two forms: one channel in direct form II, and two channels in direct form I whose
// changes glide over 1024 samples. Null when the pair makes no design.
std::unique_ptr<Filter> createPlainFilter (int familyId, int typeId);
std::unique_ptr<Filter> createSmoothedFilter (int familyId, int typeId);
} // namespace Dsp
