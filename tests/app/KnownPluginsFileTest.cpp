#include "app/AppConstants.h"
#include "app/MySharedData.h"

#include "support/TempDataRoot.h"

using namespace rivetta::test;

class KnownPluginsFileTest : public DataRootTest
{
};

// "plugins.xml" as a fresh data root gets it, byte for byte as the program wrote it before the built-in
// descriptions came from the catalogue.
TEST_F (KnownPluginsFileTest, AFreshDataRootGetsTheSameFileAsBefore)
{
    juce::MemoryBlock expected;
    ASSERT_TRUE (juce::File (RIVETTA_TEST_SOURCE_DIR).getChildFile ("fixtures/plugins-main-8.2.8.xml").loadFileAsData (expected));

    const auto file = userDataRoot().getChildFile ("plugins.xml");
    ASSERT_FALSE (file.exists());

    {
        auto shared = getSharedData();
        pumpMessages (200);
    }

    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_EQ (written, expected);
}
