/*
 * Compares the strict reader of ValueTree streams with JUCE's own on the same well-formed state,
 * and times the strict reader on streams made to exceed its limits. Each stream is built once
 * before the loop and parsed whole in every iteration, and throughput is counted in bytes of the
 * stream.
 */
#include <benchmark/benchmark.h>

#include "framework/StrictValueTreeReader.h"

namespace
{
// A tree shaped like a looper state: per track a record of parameters.
juce::MemoryBlock makeStateStream (int numTracks)
{
    juce::ValueTree root ("Rivetta");
    root.setProperty ("name", "Deep Space", nullptr);

    for (int t = 0; t < numTracks; ++t)
    {
        juce::ValueTree track ("player" + juce::String (t));
        track.setProperty ("path", "/media/loops/track" + juce::String (t) + ".wav", nullptr);

        for (int p = 0; p < 30; ++p)
        {
            juce::ValueTree param ("Param" + juce::String (p));
            // The names key0 to key9 repeat in every parameter, so 16 tracks hold 4800 such values
            // under only ten names.
            for (int k = 0; k < 10; ++k)
                param.setProperty ("key" + juce::String (k), (double) k * 0.5, nullptr);
            track.appendChild (param, nullptr);
        }
        root.appendChild (track, nullptr);
    }

    juce::MemoryOutputStream out;
    root.writeToStream (out);
    return out.getMemoryBlock();
}

void BM_StrictRead (benchmark::State& state)
{
    const auto block = makeStateStream ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (StrictValueTreeReader::read (block));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
}

// Hostile streams at the reader's caps: 80 000 distinct property names in one tree (629 KB), and
// more distinct names than the cap spread over trees. Both are refused; the time to refuse counts.
void writeTree (juce::MemoryOutputStream& out, const juce::String& type, int numProperties, const juce::String& prefix, int numChildren)
{
    // Writes one tree in JUCE's stream layout by hand: type, property count, properties, child
    // count. It does not write the children, so the caller must write exactly numChildren trees
    // straight after it.
    out.writeString (type);
    out.writeCompressedInt (numProperties);
    for (int i = 0; i < numProperties; ++i)
    {
        out.writeString (prefix + juce::String (i));
        // A length of 0 stands for a void value, so a property adds little more than its name to
        // the stream.
        out.writeCompressedInt (0);
    }
    out.writeCompressedInt (numChildren);
}

juce::MemoryBlock makeHostileStream (int shape)
{
    juce::MemoryOutputStream out;
    if (shape == 0)
    {
        writeTree (out, "T", 80000, "property", 0);
    }
    else
    {
        // The division rounds down and one is added, so the total always passes the cap: a cap of
        // 2500 would give 3 trees with 3000 names.
        const int perTree = 1000, trees = StrictValueTreeReader::maxNames / perTree + 1;
        writeTree (out, "T", 0, {}, trees);
        // The "_" keeps the names distinct. Without it, tree 1 with property 10 and tree 11 with
        // property 0 would both give "t110".
        for (int t = 0; t < trees; ++t)
            writeTree (out, "c", perTree, "t" + juce::String (t) + "_", 0);
    }
    return out.getMemoryBlock();
}

void BM_StrictReadAtTheCaps (benchmark::State& state)
{
    const auto block = makeHostileStream ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (StrictValueTreeReader::read (block));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
}

void BM_JuceRead (benchmark::State& state)
{
    const auto block = makeStateStream ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::ValueTree::readFromData (block.getData(), block.getSize()));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
}
} // namespace

BENCHMARK (BM_StrictRead)->Arg (1)->Arg (16);
BENCHMARK (BM_JuceRead)->Arg (1)->Arg (16);
// The argument picks the shape of the stream here, not a number of tracks as in the two above.
BENCHMARK (BM_StrictReadAtTheCaps)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
