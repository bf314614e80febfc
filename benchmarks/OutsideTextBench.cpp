#include <benchmark/benchmark.h>

#include "platform/OutsideText.h"

namespace
{
// Outside XML nested n deep, each start tag shaped so that a scanner which mistook a quoted or
// commented "/>" for the tag's end would count it as self-closing.
juce::String nestedXml (int shape, int n)
{
    static const char* const openings[] = { "<a>", "<a b=\"/>\">", "<a <!-- /> --> >", "<a b = '/>' >" };
    juce::MemoryOutputStream out;
    out << "<r>";
    for (int i = 0; i < n; ++i)
        out << openings[shape];
    for (int i = 0; i < n; ++i)
        out << "</a>";
    out << "</r>";
    return out.toUTF8();
}

// The refusal of each too-deep document, by nesting depth: the time per byte must not grow with n.
void BM_OutsideXmlRefusal (benchmark::State& state)
{
    const auto text = nestedXml ((int) state.range (0), (int) state.range (1));
    juce::String why;

    for (auto _ : state)
    {
        auto xml = OutsideText::parseXml (text, &why);
        if (xml != nullptr || why.isEmpty())
            state.SkipWithError ("the document was not refused");
        benchmark::DoNotOptimize (xml);
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}

void refusalShapes (benchmark::internal::Benchmark* b)
{
    for (int shape = 0; shape < 4; ++shape)
        for (int n : { 12500, 50000, 200000 })
            b->Args ({ shape, n });
}
} // namespace

BENCHMARK (BM_OutsideXmlRefusal)->Apply (refusalShapes)->Unit (benchmark::kMillisecond);
