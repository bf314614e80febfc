/*
 * Checks that two requests give one shared object, whose defaults make a bar of 88200 samples:
 * 44100 * 60 / 120 * 4.
 */
#include "app/MySharedData.h"
#include "support/TempDataRoot.h"

using rivetta::test::DataRootTest;

class SharedDataSmoke : public DataRootTest
{};

TEST_F (SharedDataSmoke, OneObjectWithSharedDefaults)
{
    auto a = getSharedData();
    auto b = getSharedData();
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a, b);
    EXPECT_EQ (a->deviceSetup.getSampleRate(), 44100.0);
    EXPECT_EQ (a->deviceSetup.getBufferSize(), 512);
    EXPECT_EQ (a->playHead.getBpm(), 120.0);
    EXPECT_EQ (a->getSamplesPerBar(), 88200);
}
