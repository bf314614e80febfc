/*
 * Runs the same checks over each family and type pair that chooserTable() returns, so adding a
 * design to that table puts it through all of them. The tests build filters from the numeric ids,
 * then compare parameter lists and ranges, look for unstable poles and non-finite responses, copy
 * parameters between designs, and translate between ids and class names. The table is written out
 * by hand and not read from the factory, so a change on either side shows up as a mismatch.
 */
#include "dsp/filters/Designs.h"
#include "dsp/filters/FilterFactory.h"

#include "FilterMeasurement.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

using namespace rivetta::test;
using namespace Dsp;

namespace
{
// Solves z² + a1 z + a2 = 0 for each stage and returns the largest distance of a root from zero;
// below 1 the filter is stable. With a1 = 0 and a2 = 0.81 the roots are ±0.9i, giving 0.9. The
// square root is complex because the discriminant is negative for such pairs. A NaN root loses the
// comparison and leaves the maximum as it was, so callers test responseIsFinite() as well.
double largestPoleRadius (const std::vector<Biquad>& stages)
{
    double largest = 0.0;
    for (const auto& b : stages)
    {
        const auto root = std::sqrt (std::complex<double> (b.a1 * b.a1 - 4.0 * b.a2));
        largest = std::max ({ largest, std::abs ((-b.a1 + root) / 2.0), std::abs ((-b.a1 - root) / 2.0) });
    }
    return largest;
}

// Samples 51 points from 0 to 0.5, both ends included, since a design may fail only at one edge of
// the band.
bool responseIsFinite (const Filter& f)
{
    for (int i = 0; i <= 50; ++i)
        if (! std::isfinite (std::abs (f.response (i / 100.0))))
            return false;
    return true;
}

// The ids stand in the order in which the design lists its parameters, because the tests compare
// them index by index.
struct Pair
{
    int family, type;
    std::vector<int> ids;
};

// Every pair of the chooser's table with the parameter ids its design lists.
std::vector<Pair> chooserTable()
{
    std::vector<Pair> pairs {
        { 1, 1, { 0, 1, 2 } },
        { 1, 2, { 0, 1, 2 } },
        { 1, 3, { 0, 1, 3 } },
        { 1, 4, { 0, 1, 3 } },
        { 1, 5, { 0, 1, 3 } },
        { 1, 6, { 0, 1, 5, 6 } },
        { 1, 7, { 0, 1, 5, 6 } },
        { 1, 8, { 0, 1, 5, 3 } },
        { 1, 9, { 0, 1, 2 } },
        { 5, 1, { 0, 1, 7, 8, 9 } },
        { 5, 2, { 0, 1, 7, 8, 9 } },
        { 5, 4, { 0, 1, 4, 7, 8, 9 } },
        { 5, 5, { 0, 1, 4, 7, 8, 9 } },
        { 6, 6, { 0, 1, 5, 7 } },
        { 8, 1, { 0, 12, 13, 14, 15 } },
        { 8, 2, { 0, 10, 11 } },
    };

    // Butterworth, Chebyshev I and II: the shape parameter (none, ripple, stop) follows the order.
    const std::pair<int, int> shaped[] = { { 2, -1 }, { 3, 8 }, { 4, 9 } };
    for (const auto& [family, extra] : shaped)
    {
        // Type 3 is absent: only family 1 has it. Types 1 to 5 have no gain (id 5), while the
        // shelves, 6 to 8, do.
        const std::map<int, std::vector<int>> base { { 1, { 0, 1, 7 } }, { 2, { 0, 1, 7 } }, { 4, { 0, 1, 4, 7 } }, { 5, { 0, 1, 4, 7 } }, { 6, { 0, 1, 5, 7 } }, { 7, { 0, 1, 5, 7 } }, { 8, { 0, 1, 4, 5, 7 } } };
        // Each entry is taken by value, so the extra id can be appended to the copy while the map
        // stays const.
        for (auto [type, ids] : base)
        {
            if (extra >= 0)
                ids.push_back (extra);
            pairs.push_back ({ family, type, ids });
        }
    }

    // These two families have no shape parameter. The one shelf among them, family 6 type 6, is in
    // the fixed list above, which brings the table to 45 pairs.
    for (const int family : { 6, 7 })
        for (const auto& [type, ids] : std::map<int, std::vector<int>> { { 1, { 0, 1, 7 } }, { 2, { 0, 1, 7 } }, { 4, { 0, 1, 4, 7 } }, { 5, { 0, 1, 4, 7 } } })
            pairs.push_back ({ family, type, ids });

    return pairs;
}
} // namespace

TEST (FilterCoverage, EveryChooserPairMakesBothFormsWithTheirParameters)
{
    // Ids 3 and 4 share the label "BW" but not the range: 3 runs from 0.0625 to 16, 4 from 10 to
    // 22040.
    const std::map<int, std::string> labels { { 1, "Fc" }, { 2, "Q" }, { 3, "BW" }, { 4, "BW" }, { 5, "Gain" }, { 6, "Slope" }, { 7, "Order" }, { 8, "Ripple" }, { 9, "Stop" }, { 10, "Pole" }, { 11, "Zero" }, { 12, "Pole R" }, { 13, "Pole A" }, { 14, "Zero R" }, { 15, "Zero A" } };
    // Id 7, the order, has no entry because its upper limit depends on the family; it is checked
    // on its own below, before at() could throw for the missing key.
    const std::map<int, std::pair<double, double>> ranges { { 1, { 10, 22040 } }, { 2, { 0.0625, 16 } }, { 3, { 0.0625, 16 } }, { 4, { 10, 22040 } }, { 5, { -24, 24 } }, { 6, { 0.25, 4 } }, { 8, { 0.001, 12 } }, { 9, { 3, 60 } }, { 10, { -0.999, 0.999 } }, { 11, { -1, 1 } }, { 12, { 0, 0.999 } }, { 13, { 0, juce::MathConstants<double>::pi } }, { 14, { 0, 1 } }, { 15, { 0, juce::MathConstants<double>::pi } } };

    for (const auto& pair : chooserTable())
    {
        const auto where = "family " + std::to_string (pair.family) + " type " + std::to_string (pair.type);
        auto plain = createPlainFilter (pair.family, pair.type);
        auto smoothed = createSmoothedFilter (pair.family, pair.type);
        ASSERT_NE (plain, nullptr) << where;
        ASSERT_NE (smoothed, nullptr) << where;
        EXPECT_EQ (plain->getNumChannels(), 1) << where;
        EXPECT_EQ (smoothed->getNumChannels(), 2) << where;
        EXPECT_EQ (dynamic_cast<SmoothedDesign*> (smoothed.get())->getTransitionSamples(), 1024) << where;

        // Has to stop the test on a mismatch, since the loop below indexes pair.ids by the
        // filter's own parameter count.
        ASSERT_EQ (plain->getNumParams(), (int) pair.ids.size()) << where;
        const int maxOrder = pair.family == 6 || pair.family == 7 ? 25 : 50;

        for (int i = 0; i < plain->getNumParams(); ++i)
        {
            const auto info = plain->getParamInfo (i);
            EXPECT_EQ (info.getId(), pair.ids[(size_t) i]) << where;
            EXPECT_EQ (smoothed->getParamInfo (i).getId(), pair.ids[(size_t) i]) << where;

            // Id 0 is in neither map, so only its position in the list is checked.
            if (info.getId() == 0)
                continue;

            EXPECT_EQ (info.getLabel(), labels.at (info.getId())) << where;

            if (info.getId() == idOrder)
            {
                EXPECT_EQ (info.getMin(), 1.0) << where;
                EXPECT_EQ (info.getMax(), (double) maxOrder) << where;
            }
            else
            {
                EXPECT_NEAR (info.getMin(), ranges.at (info.getId()).first, 1.0e-12) << where;
                EXPECT_NEAR (info.getMax(), ranges.at (info.getId()).second, 1.0e-12) << where;
            }
        }
    }
}

TEST (FilterCoverage, EveryOrderOfEveryDesignIsStable)
{
    for (const auto& pair : chooserTable())
    {
        auto f = createPlainFilter (pair.family, pair.type);
        const auto orderIndex = f->findParamIndex (idOrder);
        // A design without an order parameter gets a single pass of the loop.
        const int maxOrder = orderIndex >= 0 ? (int) f->getParamInfo (orderIndex).getMax() : 1;

        for (int order = 1; order <= maxOrder; ++order)
        {
            // The last pass leaves the filter at its highest order, and the parameter checks after
            // the loop rely on that.
            f->setParamById (idOrder, order);
            ASSERT_LT (largestPoleRadius (f->getStages()), 1.0) << pair.family << "/" << pair.type << " order " << order;
            ASSERT_TRUE (responseIsFinite (*f)) << pair.family << "/" << pair.type << " order " << order;
        }

        // At the highest order, every parameter at either end of its range, or not a number, still gives a
        // stable design.
        for (int i = 1; i < f->getNumParams(); ++i)
        {
            for (const double control : { 0.0, 1.0, std::numeric_limits<double>::quiet_NaN() })
            {
                // Saved here and put back after the checks, so each parameter is pushed to its
                // limits alone while the others keep their values.
                const auto saved = f->getParam (i);
                f->setParam (i, f->getParamInfo (i).toNativeValue (control));
                ASSERT_LT (largestPoleRadius (f->getStages()), 1.0) << pair.family << "/" << pair.type << " param " << i << " at " << control;
                ASSERT_TRUE (responseIsFinite (*f)) << pair.family << "/" << pair.type << " param " << i << " at " << control;
                f->setParam (i, saved);
            }
        }
    }
}

TEST (FilterCoverage, CopyingFromAnRbjLowPassKeepsTheCutoffAndDefaultsTheRest)
{
    FilterDesign<RBJ::Design::LowPass, 1> source;
    // Low-pass parameters other than these two do not exist in the source, so a target can receive
    // no more than a cutoff and a Q from it.
    setParams (source, { { idFrequency, 3000.0 }, { idQ, 4.0 } });

    for (const auto& pair : chooserTable())
    {
        auto f = createSmoothedFilter (pair.family, pair.type);
        f->copyParamsFrom (source);

        for (int i = 1; i < f->getNumParams(); ++i)
        {
            const auto info = f->getParamInfo (i);
            // Parameters are matched by id, not by position. The two Custom designs have neither
            // id, so all their checked parameters must be at their defaults. The comparison is
            // exact because the value is expected to arrive unconverted.
            const auto expected = info.getId() == idFrequency ? 3000.0 : info.getId() == idQ ? 4.0
                                                                                             : info.getDefaultValue();
            EXPECT_EQ (f->getParam (i), expected) << pair.family << "/" << pair.type << " " << info.getName();
        }
    }
}

TEST (FilterCoverage, ChooserListsAndNamesReachTheSameDesigns)
{
    const auto families = getFilterFamilyItems();
    ASSERT_EQ (families.size(), 8u);
    EXPECT_EQ (std::string (families[0].text), "RBJ Biquad");
    EXPECT_EQ (std::string (families[7].text), "Custom");

    const auto custom = getFilterTypeItems (8);
    ASSERT_EQ (custom.size(), 2u);
    EXPECT_EQ (custom[0].id, 1);
    EXPECT_EQ (std::string (custom[0].text), "Two-Pole");
    EXPECT_EQ (custom[1].id, 2);
    EXPECT_EQ (std::string (custom[1].text), "One-Pole");

    for (const auto& item : getFilterTypeItems (2))
        EXPECT_NE (item.id, 3);                    // no "Band Pass 1" outside RBJ
    // Types 1, 2, 4 and 5 remain, whereas chooserTable() also has type 6 for this family.
    EXPECT_EQ (getFilterTypeItems (6).size(), 4u); // the Bessel low shelf is made but not offered
    EXPECT_TRUE (getFilterTypeItems (9).empty());

    EXPECT_EQ (createPlainFilter (5, 6), nullptr); // no elliptic low shelf
    EXPECT_EQ (createPlainFilter (2, 3), nullptr);
    EXPECT_EQ (createPlainFilter (9, 1), nullptr);
    EXPECT_EQ (createPlainFilter (1, 0), nullptr);

    // Saved states name their designs by class name.
    for (const auto& pair : chooserTable())
    {
        const auto made = createSmoothedFilter (pair.family, pair.type);
        // The same design is looked up once by name and once by ids, and both results must agree
        // in family, kind and highest order.
        DesignSpec byName {}, byIds {};
        ASSERT_TRUE (findFilterDesign (made->getFamilyName(), made->getKindName(), byName)) << made->getFamilyName() << " " << made->getKindName();
        ASSERT_TRUE (findFilterDesign (pair.family, pair.type, byIds));
        EXPECT_EQ ((int) byName.family, (int) byIds.family);
        EXPECT_EQ ((int) byName.kind, (int) byIds.kind);
        EXPECT_EQ (byName.maxOrder, byIds.maxOrder);

        // and the names lead back to the chooser's ids
        int familyId = 0, typeId = 0;
        ASSERT_TRUE (findFilterIds (made->getFamilyName(), made->getKindName(), familyId, typeId)) << made->getKindName();
        EXPECT_EQ (familyId, pair.family) << made->getFamilyName() << " " << made->getKindName();
        EXPECT_EQ (typeId, pair.type) << made->getFamilyName() << " " << made->getKindName();
    }

    int familyId = -1, typeId = -1;
    EXPECT_FALSE (findFilterIds ("Elliptic", "LowShelf", familyId, typeId));
    EXPECT_FALSE (findFilterIds ("RBJ", nullptr, familyId, typeId));
    // The failed lookups above must leave the output untouched, which the starting value of -1
    // makes visible.
    EXPECT_EQ (familyId, -1);
    EXPECT_TRUE (findFilterIds ("Butterworth", "BandPass", familyId, typeId));
    // Type 4 is reached from two class names: "BandPass" here, and "BandPass2" in the RBJ family,
    // which has two band passes.
    EXPECT_EQ (typeId, 4);
    EXPECT_TRUE (findFilterIds ("RBJ", "BandPass2", familyId, typeId));
    EXPECT_EQ (typeId, 4);

    DesignSpec spec {};
    EXPECT_FALSE (findFilterDesign ("Elliptic", "LowShelf", spec));
    // The family name has to match in full: "Chebyshev" without its number finds nothing, while
    // "ChebyshevII" below does.
    EXPECT_FALSE (findFilterDesign ("Chebyshev", "LowPass", spec));
    EXPECT_FALSE (findFilterDesign (nullptr, "LowPass", spec));
    EXPECT_TRUE (findFilterDesign ("ChebyshevII", "BandShelf", spec));
    EXPECT_EQ (spec.maxOrder, 50);
}
