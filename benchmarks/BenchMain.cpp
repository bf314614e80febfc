#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include "app/AppWiring.h"
#include "platform/AppFolders.h"

int main (int argc, char** argv)
{
    // Benchmarks create the shared data like the program does: keep its files out of the real home folder.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("rivetta-bench-" + juce::Uuid().toString());
    folder.createDirectory();
    AppFolders::setOverride (folder);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        // the processors are wired to the screens, the store and the library as in the program
        wireProgram();
        benchmark::Initialize (&argc, argv);
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    folder.deleteRecursively();
    return result;
}
