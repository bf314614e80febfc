#pragma once

#include <juce_core/juce_core.h>

namespace rivetta::test
{
// The VST3 bundle this build made: <name>.vst3, two folders above its module.
inline juce::File builtVst3Bundle()
{
    return juce::File (RIVETTA_VST3_MODULE_DIR).getParentDirectory().getParentDirectory();
}

inline juce::File builtStandaloneProgram() { return juce::File (RIVETTA_STANDALONE_EXE); }
} // namespace rivetta::test
