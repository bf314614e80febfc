#include "effects/InternalPluginFactory.h"

#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace rivetta::test;

namespace
{
// Its parameters must come back in the order declared here, and its name and id must reach the
// plug-in description.
class EchoThiefStandIn : public TestProcessor
{
public:
    EchoThiefStandIn() : TestProcessor (0, "EchoThief")
    {
        for (auto* paramName : { "Time", "Feedback", "Tone" })
            declareParam (paramName);
        effectId = 36;
    }
};
} // namespace

class FactoryTest : public ProcessorTest
{
};

TEST_F (FactoryTest, IdsOutsideTheTableAndUnregisteredIdsMakeNothing)
{
    for (int id : { 7, 9, 13, 33, 0, 50, -1 })
        EXPECT_EQ (createInternalPlugin (id), nullptr) << id;

    EXPECT_TRUE (isFactoryEffectId (40));
    EXPECT_FALSE (isFactoryEffectId (9));
    EXPECT_EQ (getEffectProcessorName (11), "Glitch Machine");
    EXPECT_EQ (getEffectProcessorName (33), "");
}

TEST_F (FactoryTest, RegisteredClassComesBackFinishedAndDescribesItsId)
{
    ASSERT_TRUE (registerInternalPluginType (36, [] { return std::make_unique<EchoThiefStandIn>(); }));
    // Id 36 is taken by the registration just above, so even an equal creator is refused.
    EXPECT_FALSE (registerInternalPluginType (36, [] { return std::make_unique<EchoThiefStandIn>(); }));

    auto made = createInternalPlugin (36);
    ASSERT_NE (made, nullptr);
    EXPECT_FALSE (made->isMainInstance);
    EXPECT_FALSE (made->hasEffectsHost());

    const auto& params = made->getParameters();
    ASSERT_EQ (params.size(), 3);
    EXPECT_EQ (params[0]->getName (20), "Time");
    EXPECT_EQ (params[1]->getName (20), "Feedback");
    EXPECT_EQ (params[2]->getName (20), "Tone");

    juce::PluginDescription d;
    made->fillInPluginDescription (d);
    EXPECT_EQ (d.uniqueId, 36);
    EXPECT_EQ (d.name, "EchoThief");
    EXPECT_EQ (d.pluginFormatName, "custom");
    EXPECT_EQ (d.category, "Native");

    // The first processor is still held, so a second one cannot reuse its address.
    EXPECT_NE (createInternalPlugin (36).get(), made.get()); // a new one each time
}

TEST_F (FactoryTest, RegistrationIsRefusedOutsideTheTable)
{
    auto creator = [] { return std::make_unique<EchoThiefStandIn>(); };
    for (int id : { 7, 9, 33, 13, 0, 50 })
        EXPECT_FALSE (registerInternalPluginType (id, creator)) << id;
    // Id 40 is in the table, so here it is the null creator that is refused.
    EXPECT_FALSE (registerInternalPluginType (40, nullptr));
    EXPECT_EQ (createInternalPlugin (7), nullptr);
}
