/*
 * Keeps the built-in processors in one compile-time table and answers lookups, plug-in
 * descriptions and list filling from it. The rows are sorted by id, which find needs for its
 * binary search, while listPosition gives a second, separate order for the plug-in list. Static
 * assertions check the id order and the number of listed rows, so a wrong edit there stops the
 * build. The creators are plain function pointers, so reading the table constructs no processor.
 */
#include "effects/BuiltInCatalogue.h"

#include "effects/motion/chancegate/GaterProcessor.h"
#include "effects/motion/chorus/ChorusProcessor.h"
#include "effects/motion/delay/DelayProcessor.h"
#include "effects/motion/echothief/EchoThiefProcessor.h"
#include "effects/motion/envfollower/EnvFollowerProcessor.h"
#include "effects/motion/flanger/FlangerProcessor.h"
#include "effects/motion/glitch/GlitchProcessor.h"
#include "effects/motion/lfo/WaveGenProcessor.h"
#include "effects/motion/madmod/MadModProcessor.h"
#include "effects/motion/reverb/ReverbProcessor.h"
#include "effects/motion/ringmod/RingModProcessor.h"
#include "effects/motion/stutter/StutterProcessor.h"
#include "effects/motion/tremolo/TremoloProcessor.h"
#include "effects/motion/vibrato/VibratoProcessor.h"
#include "effects/motion/vocoder/Vocoder.h"
#include "effects/tone/autofilter/AutoFilterProcessor.h"
#include "effects/tone/bitcrusher/BitCrusherProcessor.h"
#include "effects/tone/compressor/CompressorProcessor.h"
#include "effects/tone/dynfilter/DynFilterProcessor.h"
#include "effects/tone/fft/FFTProcessor.h"
#include "effects/tone/gain/GainProcessor.h"
#include "effects/tone/graphiceq/GraphicEQProcessor.h"
#include "effects/tone/limiter/LimiterProcessor.h"
#include "effects/tone/multibandcomp/MBandCompressorProcessor.h"
#include "effects/tone/multibandeq/MultiBandEQProcessor.h"
#include "effects/tone/overdrive/OverdriveProcessor.h"
#include "effects/tone/parametriceq/ParametricEQProcessor.h"
#include "effects/tone/picante/PicanteProcessor.h"

#include <algorithm>
#include <array>

namespace
{
// One instance per processor class gives them all the same signature, whatever the class, so their
// addresses fit the Creator field of a constant table.
template <typename Processor>
std::unique_ptr<InternalPlugin> make()
{
    return std::make_unique<Processor>();
}

constexpr BuiltInProcessor none { 0, "", nullptr, -1, false, 0.0, nullptr };

// Ids missing here (7, 13, 19, 21 to 27, 30, 31, 41 to 48 and every other value) make nothing.
constexpr std::array<BuiltInProcessor, 29> rows { {
    { 1, "Envelope Follower", nullptr, -1, true, 0.0, &make<EnvFollowerProcessor> },
    { 2, "AutoFilter", "AutoFilter", 0, true, 0.0, &make<AutoFilterProcessor> },
    { 3, "Multiband Compressor", nullptr, -1, true, 0.0, &make<MBandCompressorProcessor> },
    { 4, "Delay", "Delay", 11, true, 10.0, &make<DelayProcessor> },
    { 5, "MultiBand EQ", "Multi Band EQ", 1, true, 0.0, &make<MultiBandEQProcessor> },
    { 6, "Parametric EQ", nullptr, -1, true, 2.0, &make<ParametricEQProcessor> }, // a band shelf edge near 6 Hz rings
    { 8, "Flanger", "Flanger", 4, true, 2.0, &make<FlangerProcessor> },           // the feedback dies away within it
    { 9, "LFO", nullptr, -1, false, 0.0, &make<WaveGenProcessor> },               // only ever a member
    { 10, "Reverb", "Reverb", 3, true, 5.0, &make<ReverbProcessor> },             // the default room ends within it
    { 11, "Glitch Machine", "Glitch Machine", 13, true, 0.0, &make<GlitchProcessor> },
    { 12, "FFT Processor", nullptr, -1, true, 0.0, &make<FFTProcessor> },
    { 14, "Dynamic Filter", nullptr, -1, true, 0.0, &make<DynFilterProcessor> },
    { 15, "Chorus", "Chorus", 9, true, 0.0, &make<ChorusProcessor> },
    { 16, "Limiter", "Limiter", 10, true, 0.0, &make<LimiterProcessor> },
    { 17, "BitCrusher", "BitCrusher", 8, true, 0.0, &make<BitCrusherProcessor> },
    { 18, "Overdrive 5", "Overdrive 5", 15, true, 0.0, &make<OverdriveProcessor> },
    { 20, "MadMod", "MadMod", 12, true, 0.0, &make<MadModProcessor> },
    { 28, "Vocoder", nullptr, -1, true, 0.0, &make<Vocoder> },
    { 29, "Chance Gate", nullptr, -1, true, 0.0, &make<GaterProcessor> },
    { 32, "RingMod", "RingMod", 14, true, 2.0, &make<RingModProcessor> },
    { 33, "Impulse Tester", nullptr, -1, false, 0.0, nullptr }, // only ever a member
    { 34, "Tremolo", "Tremolo", 5, true, 0.0, &make<TremoloProcessor> },
    { 35, "Vibrato", "Vibrato", 6, true, 2.0, &make<VibratoProcessor> },
    { 36, "EchoThief", "EchoThief", 7, true, 5.0, &make<EchoThiefProcessor> }, // a four-second response after the pre-delay
    { 37, "Compressor", "Compressor", 2, true, 0.0, &make<CompressorProcessor> },
    { 38, "Picante", "Picante", 18, true, 0.0, &make<PicanteProcessor> },
    { 39, "Graphic Equalizer", "Graphic Equalizer", 17, true, 0.0, &make<GraphicEQProcessor> },
    { 40, "Gain", "Gain", 16, true, 0.0, &make<GainProcessor> },
    { 49, "Stutter", "Stutter", 19, true, 3.0, &make<StutterProcessor> }, // engaged, its grains come from the last bar
} };

// Comparing with >= refuses equal neighbours as well as descending ones, so passing also proves
// that the ids are unique. A new row 13 would have to go between 12 and 14.
constexpr bool isInIdOrder()
{
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i - 1].id >= rows[i].id)
            return false;
    return true;
}

// Also sets the size of the array in addListedTypes, which is why it has to be usable at compile
// time.
constexpr int countListed()
{
    int n = 0;
    for (const auto& row : rows)
        n += row.isListed() ? 1 : 0;
    return n;
}

static_assert (isInIdOrder(), "catalogue rows go in id order, each id once");
// Adding or removing a listed effect means changing this number too. The places must also run from
// 0 to 19 with no gap or repeat, because addListedTypes uses them as array indexes and then reads
// through every slot.
static_assert (countListed() == 20, "twenty built-in effects are listed");
} // namespace

namespace BuiltInCatalogue
{
// The view points into the constant table, so it stays valid for the whole run and owns nothing.
Rows getRows() noexcept { return { rows.data(), rows.size() }; }

const BuiltInProcessor* find (int id) noexcept
{
    // Finds the first row whose id is not below the wanted one, which need not be a match: 7 lands
    // on the row of 8 and 50 lands on the end. The test after it turns both into null.
    const auto found = std::lower_bound (rows.begin(), rows.end(), id, [] (const BuiltInProcessor& row, int wanted) { return row.id < wanted; });
    return found != rows.end() && found->id == id ? &*found : nullptr;
}

juce::PluginDescription describe (const juce::String& name, int uid)
{
    juce::PluginDescription d;
    d.name = name;
    d.descriptiveName = name;
    // JUCE compares this field and uniqueId when it looks for duplicates, so changing a list name
    // or an id makes an entry already in a list count as a different plug-in.
    d.fileOrIdentifier = name;
    d.uniqueId = uid;
    d.manufacturerName = "Quillmarsh Software";
    d.pluginFormatName = "custom";
    d.category = "Native";
    d.isInstrument = false;
    d.numInputChannels = 2;
    d.numOutputChannels = 2;
    return d;
}

void addListedTypes (juce::KnownPluginList& list)
{
    std::array<const BuiltInProcessor*, countListed()> listed {};

    // Rows come in id order, so each listed one is dropped into the slot of its place: Delay, id
    // 4, goes to slot 11 and Compressor, id 37, to slot 2. Unlisted rows are skipped, since their
    // -1 would index outside the array. The description is later built from listName, which can
    // differ from processorName, as "Multi Band EQ" does from "MultiBand EQ".
    for (const auto& row : rows)
        if (row.isListed())
            listed[(size_t) row.listPosition] = &row;

    // The list puts each new description first, so adding from the end leaves them in listed order.
    for (auto it = listed.rbegin(); it != listed.rend(); ++it)
        list.addType (describe ((*it)->listName, (*it)->id));
}
} // namespace BuiltInCatalogue
