// The engine's parameters inside a module loaded at run time, as the plug-in is. In such a module a
// thread's first touch of a thread_local may allocate its storage, and a host's threads come to the
// plug-in fresh; the test binary itself, linked with its thread_locals, never shows that.
#include "LoadedParameters.h"

#include "framework/MidiParam.h"
#include "framework/ParameterAutomator.h"
#include "support/ParamTestSupport.h"

namespace
{
struct Parameters
{
    Parameters()
    {
        processor.addParameter (param);
        processor.addParameter (view);
        processor.addParameter (oscillated);

        auto* automator = oscillated->getOrCreateAutomator();
        automator->getDepth()->setValue (100.0f);
        automator->setActive (true);
    }

    rivetta::test::ParamTestProcessor processor { "Loaded" };
    MidiParam* param = new MidiParam ("Mix", { 0.0f, 1.0f });
    MidiParam* view = new MidiParam ("MixView", *param);
    MidiParam* oscillated = new MidiParam ("Cut", { 0.0f, 1.0f });
};

Parameters& of (void* p) { return *static_cast<Parameters*> (p); }
} // namespace

#define RIVETTA_LOADED_EXPORT __attribute__ ((visibility ("default")))

extern "C"
{
    RIVETTA_LOADED_EXPORT void* rivettaLoadedMakeParameters() { return new Parameters(); }

    RIVETTA_LOADED_EXPORT void rivettaLoadedHostSet (void* p, float value) { of (p).param->setValueNotifyingHost (value); }

    RIVETTA_LOADED_EXPORT void rivettaLoadedMidiSet (void* p, float value) { of (p).param->midiValueReceived (value, 0.0); }

    RIVETTA_LOADED_EXPORT void rivettaLoadedOscillatorStep (void* p) { of (p).oscillated->getAutomator()->tick (512, nullptr); }

    RIVETTA_LOADED_EXPORT void rivettaLoadedFreeParameters (void* p) { delete static_cast<Parameters*> (p); }
}
