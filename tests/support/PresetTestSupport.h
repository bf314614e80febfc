#pragma once

#include "support/ProcessorTestSupport.h"

#include "app/MySharedData.h"

#include "framework/DataFolders.h"
#include "framework/ProductInfo.h"
#include "framework/Ranges.h"
#include "framework/PresetFiles.h"
#include "online/ServiceSettings.h"
#include "online/ServiceTransport.h"

namespace rivetta::test
{
// A processor named "Reverb" (or another name) with its presets under a temporary data root, and a
// recording service.
class PresetTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ServiceTransport::setCurrent (transport);
        ServiceSettings::setWebServiceEndpoint ("https://service.invalid/api/");
        shared = getSharedData();
    }

    void TearDown() override
    {
        ServiceSettings::reset();
        ServiceTransport::setCurrent (nullptr);
    }

    static juce::File presetsOf (const juce::String& processor = "Reverb")
    {
        return userPresetsFolder().getChildFile (processor);
    }

    static juce::File writeText (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }

    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    // A preset file of the processor's current state at <pack>/<name>.fx, made by saving under a scratch
    // name (a save removes other copies of its own name) and moving the file there.
    static juce::File makePresetFile (TestProcessor& p, const juce::String& name, const juce::String& pack = "User")
    {
        const auto meta = p.getMetaTree();
        p.createMetaAndStateTrees();
        p.getMetaTree().setProperty ("name", "scratch", nullptr);
        EXPECT_TRUE (p.savePresetFile());
        p.metaTree = meta;

        const auto scratch = presetsOf (p.getName()).getChildFile ("User").getChildFile ("scratch.fx");
        const auto target = presetsOf (p.getName()).getChildFile (pack).getChildFile (name + ".fx");
        target.getParentDirectory().createDirectory();
        EXPECT_TRUE (scratch.moveFileTo (target));
        setRootAttribute (target, "name", name);
        setRootAttribute (target, "preset_name", name);
        return target;
    }

    // Rewrites one root attribute of a preset file (an empty value removes it).
    static void setRootAttribute (const juce::File& file, const juce::String& key, const juce::String& value)
    {
        auto xml = juce::XmlDocument::parse (file);
        ASSERT_NE (xml, nullptr);

        if (value.isEmpty())
            xml->removeAttribute (key);
        else
            xml->setAttribute (key, value);

        ASSERT_TRUE (xml->writeTo (file));
    }

    int countRequests (const juce::String& path) const
    {
        int n = 0;
        for (const auto& r : transport->getRequests())
            if (r.url.toString (false).endsWith (path))
                ++n;
        return n;
    }

    void signIn (const juce::String& email)
    {
        shared->userData.setProperty ("email", email, nullptr);
        shared->userData.setProperty ("id", 7, nullptr);
    }

    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
    std::shared_ptr<MySharedData> shared;
};
} // namespace rivetta::test
