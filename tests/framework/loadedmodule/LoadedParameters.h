#pragma once

// What the module built from LoadedParameters.cpp offers the test that loads it at run time: parameters
// made on the loading thread, and the calls a host's threads make on them.
namespace rivetta::test::loaded
{
extern "C"
{
    // A processor with a parameter and a view of it on a host index, and a parameter whose oscillator runs.
    using MakeFn = void* (*) ();
    using SetFn = void (*) (void* parameters, float value);
    using StepFn = void (*) (void* parameters);
    using FreeFn = void (*) (void* parameters);
}

constexpr const char* makeName = "rivettaLoadedMakeParameters";
// What the VST3 wrapper does with a host's value, on the host's audio thread or its controller thread.
constexpr const char* hostSetName = "rivettaLoadedHostSet";
constexpr const char* midiSetName = "rivettaLoadedMidiSet";
constexpr const char* oscillatorStepName = "rivettaLoadedOscillatorStep";
constexpr const char* freeName = "rivettaLoadedFreeParameters";
} // namespace rivetta::test::loaded
