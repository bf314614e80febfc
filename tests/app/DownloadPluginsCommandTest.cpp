/*
 * Checks that the download command falls back to the link launcher when no launch hook is set,
 * with a recording launcher in place of a browser.
 */
#include "app/MySharedData.h"
#include "online/ServiceSettings.h"

#include "support/RecordingLinkLauncher.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

class DownloadPluginsCommand : public DataRootTest
{
protected:
    void TearDown() override { ServiceSettings::reset(); }
};

TEST_F (DownloadPluginsCommand, WithoutAHookTheProductsPageGoesToTheLinkLauncher)
{
    ScopedRecordingLauncher browser;
    auto data = getSharedData();
    data->launchUrl = nullptr;
    const juce::ApplicationCommandTarget::InvocationInfo download (208);

    // The command counts as handled even when there is no address to open.
    EXPECT_TRUE (data->perform (download));
    EXPECT_TRUE (browser.getOpened().isEmpty()); // no site configured

    ServiceSettings::setSiteAddress ("https://www.example.org/");
    EXPECT_TRUE (data->perform (download));
    // The configured address already ends in a slash, which must not be doubled.
    EXPECT_EQ (browser.getOpened(), juce::StringArray ("https://www.example.org/products/"));
}
