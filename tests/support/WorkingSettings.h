#pragma once

#include "effects/BuiltInCatalogue.h"
#include "effects/motion/chancegate/GaterProcessor.h"
#include "effects/motion/glitch/GlitchProcessor.h"
#include "effects/motion/stutter/StutterProcessor.h"
#include "effects/motion/vocoder/Vocoder.h"
#include "effects/tone/dynfilter/DynFilterProcessor.h"
#include "effects/tone/gain/GainProcessor.h"
#include "effects/tone/graphiceq/GraphicEQProcessor.h"
#include "effects/tone/overdrive/OverdriveProcessor.h"
#include "effects/tone/parametriceq/ParametricEQProcessor.h"
#include "effects/tone/picante/PicanteProcessor.h"
#include "framework/InternalPlugin.h"

#include <vector>

// The settings at which each slot effect of the catalogue does the work it is there for, shared by the
// conformance suite and the effect benchmarks, so both run what an effect costs in use. A row not listed
// works at its defaults.
namespace rivetta::test
{
struct WorkingSetting
{
    // A parameter index, or enabledSwitch for the effect's own on switch where it is not a parameter.
    int param;
    float valueInUnits;
};

struct WorkingSettings
{
    int effectId = 0;
    std::vector<WorkingSetting> settings;
    // What the settings cannot reach (step chances, controls applied by hand), done on the concrete effect.
    void (*extra) (InternalPlugin&) = nullptr;
    const char* extraText = nullptr;
    // The effect's work is an analysis or a modulation for others: its audio passes through unchanged.
    bool passesAudioUnchanged = false;
};

constexpr int enabledSwitch = -1;

inline const std::vector<WorkingSettings>& getWorkingSettingsTable()
{
    static const std::vector<WorkingSettings> table = [] {
        std::vector<WorkingSettings> rows;

        // the follower's envelope and the analyser's spectrum are for other effects and the screens
        rows.push_back ({ 1, {}, nullptr, nullptr, true });
        rows.push_back ({ 12, {}, nullptr, nullptr, true });

        {
            WorkingSettings row;
            row.effectId = ParametricEQProcessor::id;
            row.extra = [] (InternalPlugin& effect) {
                auto& eq = dynamic_cast<ParametricEQProcessor&> (effect);
                const float gains[] = { -6.0f, 6.0f, 6.0f, -6.0f };
                for (int k = 0; k < ParametricEQProcessor::numBands; ++k)
                {
                    eq.getBand (k).getParam (DynFilterProcessor::gainIndex)->setValueInUnits (gains[k]);
                    eq.getBand (k).applyControl (DynFilterProcessor::gainIndex);
                }
            };
            row.extraText = "band gains -6, +6, +6, -6 dB";
            rows.push_back (row);
        }

        rows.push_back ({ 10, { { enabledSwitch, 1.0f } } });

        {
            WorkingSettings row;
            row.effectId = GlitchProcessor::id;
            row.settings = { { GlitchProcessor::repeatsIndex, 4.0f },
                             { GlitchProcessor::reverseChanceIndex, 50.0f },
                             { GlitchProcessor::pitchChanceIndex, 50.0f },
                             { GlitchProcessor::pitchShiftIndex, 7.0f } };
            row.extra = [] (InternalPlugin& effect) {
                auto& glitch = dynamic_cast<GlitchProcessor&> (effect);
                for (int step = 0; step < ChanceSequence::numSteps; ++step)
                    glitch.chances.setChance (step, 0.5f);
            };
            row.extraText = "every step at 50 %";
            rows.push_back (row);
        }

        {
            WorkingSettings row;
            row.effectId = OverdriveProcessor::id;
            row.settings = { { OverdriveProcessor::enabledIndex, 1.0f }, { OverdriveProcessor::fattenIndex, 25.0f } };
            for (int i = 0; i < OverdriveProcessor::numStages; ++i)
                row.settings.push_back ({ OverdriveProcessor::distBIndex + i, 50.0f });
            rows.push_back (row);
        }

        rows.push_back ({ 20, { { enabledSwitch, 1.0f } } });
        rows.push_back ({ Vocoder::id, { { Vocoder::pitchShiftIndex, 7.0f } } });

        {
            WorkingSettings row;
            row.effectId = GaterProcessor::id;
            row.extra = [] (InternalPlugin& effect) {
                auto& gate = dynamic_cast<GaterProcessor&> (effect);
                for (int step = 0; step < ChanceSequence::numSteps; ++step)
                    gate.chances.setChance (step, 0.5f);
            };
            row.extraText = "every step at 50 %";
            rows.push_back (row);
        }

        rows.push_back ({ PicanteProcessor::id,
                          { { PicanteProcessor::enabledIndex, 1.0f },
                            { PicanteProcessor::useLimiterIndex, 1.0f },
                            { PicanteProcessor::filterMixIndex, 1.0f } } });

        {
            WorkingSettings row;
            row.effectId = GraphicEQProcessor::id;
            row.extra = [] (InternalPlugin& eq) {
                for (int k = 0; k < GraphicEQProcessor::numBands; ++k)
                    eq.getParam (GraphicEQProcessor::firstBandIndex + k)->setValueInUnits (k % 2 == 0 ? 3.0f : -3.0f);
            };
            row.extraText = "the 31 bands alternating +3 and -3 dB";
            rows.push_back (row);
        }

        rows.push_back ({ GainProcessor::id, { { 0, -6.0f } } });
        rows.push_back ({ StutterProcessor::id,
                          { { StutterProcessor::enabledIndex, 1.0f },
                            { StutterProcessor::grainMoveIndex, 1.0f },
                            { StutterProcessor::fadeLengthIndex, 50.0f } } });

        return rows;
    }();

    return table;
}

// The row of an effect; null where its defaults already work.
inline const WorkingSettings* findWorkingSettings (int effectId)
{
    for (const auto& row : getWorkingSettingsTable())
        if (row.effectId == effectId)
            return &row;

    return nullptr;
}

// Puts the effect at its working settings; false when a setting names no parameter of it.
inline bool applyWorkingSettings (InternalPlugin& effect)
{
    const auto* row = findWorkingSettings (effect.effectId);

    if (row == nullptr)
        return true;

    for (const auto& s : row->settings)
    {
        if (s.param == enabledSwitch)
        {
            effect.enabledParam.setValueInUnits (s.valueInUnits);
            continue;
        }

        auto* param = effect.getParam (s.param);

        if (param == nullptr || param->getValueObject() == nullptr)
            return false;

        param->setValueInUnits (s.valueInUnits);
    }

    if (row->extra != nullptr)
        row->extra (effect);

    return true;
}

// The settings as text for a benchmark's label: "Dist B 50 %, Fatten 25 %", "defaults" for a row that has none.
inline juce::String describeWorkingSettings (InternalPlugin& effect)
{
    const auto* row = findWorkingSettings (effect.effectId);
    juce::StringArray parts;

    if (row != nullptr)
    {
        for (size_t i = 0; i < row->settings.size(); ++i)
        {
            const auto& s = row->settings[i];

            if (s.param == enabledSwitch)
            {
                parts.add (s.valueInUnits != 0.0f ? "on" : "off");
                continue;
            }

            auto* param = effect.getParam (s.param);
            const auto name = param != nullptr ? param->getName (100) : "#" + juce::String (s.param);
            const auto units = param != nullptr ? param->getUnits() : juce::String();
            parts.add (name + " " + juce::String (s.valueInUnits, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".")
                       + (units.isNotEmpty() ? " " + units : juce::String()));
        }

        if (row->extraText != nullptr)
            parts.add (row->extraText);
    }

    return parts.isEmpty() ? juce::String ("defaults") : parts.joinIntoString (", ");
}
} // namespace rivetta::test
