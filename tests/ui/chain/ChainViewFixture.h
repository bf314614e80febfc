#pragma once

#include "app/MySharedData.h"
#include "ui/chain/EffectRowUI.h"
#include "support/EffectChainTestSupport.h"
#include "support/ExternalPluginTestSupport.h"
#include "ui/toolkit/StyleSheet.h"

#include <gtest/gtest.h>

#include <map>

namespace rivetta::test
{
// A chain test effect whose editor has a fixed size and which notes whether any of its editors was
// still alive when the effect went.
class ProbeEffect : public ChainTestEffect
{
public:
    static constexpr int sizedId = 12, otherId = 14; // factory ids the effect menus do not offer

    ProbeEffect (int id, const juce::String& nameToUse, int editorW, int editorH)
        : ChainTestEffect (id, timesTwo, nameToUse, true), editorWidth (editorW), editorHeight (editorH) {}

    ~ProbeEffect() override { editorsAliveAtDeletion() += liveEditors()[static_cast<const void*> (this)]; }

    struct Editor : public juce::Component
    {
        explicit Editor (const ProbeEffect* ownerKey) : owner (ownerKey) { ++liveEditors()[owner]; }
        ~Editor() override { --liveEditors()[owner]; }
        const void* owner; // a key only, never followed
    };

    juce::Component* createUI() override
    {
        auto* editor = new Editor (this);
        editor->setSize (editorWidth, editorHeight);
        return editor;
    }

    static std::map<const void*, int>& liveEditors()
    {
        static std::map<const void*, int> counts;
        return counts;
    }

    static int& editorsAliveAtDeletion()
    {
        static int count = 0;
        return count;
    }

    const int editorWidth, editorHeight;
};

// The chain test effects plus two probes ("Sized", editor 300 x 200; "Other", 200 x 100), with the
// program's shared data made first so that its plug-in list already holds them all.
class ChainViewTest : public EffectChainTest
{
protected:
    void SetUp() override
    {
        app = getSharedData();
        StyleSheet::getOrCreate();
        EffectChainTest::SetUp();

        for (const auto& [id, name, w, h] : { std::tuple { ProbeEffect::sizedId, "Sized", 300, 200 },
                                              std::tuple { ProbeEffect::otherId, "Other", 200, 100 } })
        {
            const juce::String text (name);
            registerInternalPluginType (id, [id = id, text, w = w, h = h] { return std::make_unique<ProbeEffect> (id, text, w, h); });
            shared->knownPluginList.addType (describeBuiltInEffect (text, id));
        }
    }

    // The position of the type in the effect menus' list.
    static int menuIndexOf (int effectId)
    {
        const auto types = getSharedData()->getEffectPluginTypes();
        for (int i = 0; i < types.size(); ++i)
            if (types.getReference (i).uniqueId == effectId && types.getReference (i).category == "Native")
                return i;
        return -1;
    }

    // Waits until the slot's request has been applied and the condition holds.
    template <typename Condition>
    static bool settle (PluginReferencer& slot, Condition&& condition)
    {
        return pumpUntil ([&] { return ! slot.isRequestPending() && condition(); });
    }

    std::shared_ptr<MySharedData> app;
};
} // namespace rivetta::test
