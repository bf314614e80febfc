/*
 * Connects the program's parts, so that processors, library and editors reach screens and shared
 * data through installed hooks. registerScreens fills an EditorRegistry with functions that build
 * an editor, frame or panel when asked; building happens later, and what they return is the
 * caller's to own. wireProgram runs it on the one shared registry and then installs the remaining
 * hooks; those that need the shared data fetch it when they run. startProgram sets the first look.
 * Both do their work once per process.
 */
#include "app/AppWiring.h"

#include "app/AppScreenContext.h"
#include "app/MySharedData.h"
#include "effects/motion/chancegate/GaterProcessor.h"
#include "effects/motion/chorus/ChorusProcessor.h"
#include "effects/motion/convolution/ConvolutionProcessor.h"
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
#include "framework/ShowMessage.h"
#include "framework/StoreLink.h"
#include "fxchain/EffectsHost.h"
#include "library/LibraryStoreLink.h"
#include "library/LibraryWindowLink.h"
#include "looper/RivettaProcessor.h"
#include "looper/SamplePlayer.h"
#include "looper/SamplePlayerEffectsHost.h"
#include "online/API_Adaptor.h"
#include "ui/EditorRegistry.h"
#include "ui/chain/ControlsContainer.h"
#include "ui/chain/EffectRowUI.h"
#include "ui/chain/EffectsRack.h"
#include "ui/editor/ADSR_ControlUI.h"
#include "ui/editor/AP_Editor.h"
#include "ui/editor/AudioNodeUI.h"
#include "ui/editor/CueControl.h"
#include "ui/editor/EditorUserData.h"
#include "ui/editor/LoopRoller.h"
#include "ui/editor/Rivetta_Editor.h"
#include "ui/editor/SamplePlayerUI.h"
#include "ui/editor/SimpleHolder.h"
#include "ui/editor/SyncControl.h"
#include "ui/effect_editors/bitcrusher/BitCrusherUI.h"
#include "ui/effect_editors/chancegate/GaterMachineUI.h"
#include "ui/effect_editors/chorus/ChorusUI.h"
#include "ui/effect_editors/compressor/CompressorUI.h"
#include "ui/effect_editors/convolution/FIRImpulseFilterUI.h"
#include "ui/effect_editors/delay/DelayUI.h"
#include "ui/effect_editors/echothief/EchoThiefUI.h"
#include "ui/effect_editors/envfollower/EnvFollowerUI.h"
#include "ui/effect_editors/fft/FFTGraphView.h"
#include "ui/effect_editors/filters/AutoFilterUI.h"
#include "ui/effect_editors/filters/DynAutoFilterUI.h"
#include "ui/effect_editors/filters/ParaEQControls.h"
#include "ui/effect_editors/flanger/FlangerUI.h"
#include "ui/effect_editors/gain/GainUI.h"
#include "ui/effect_editors/glitch/GlitchMachineUI.h"
#include "ui/effect_editors/graphiceq/GraphicEQUI.h"
#include "ui/effect_editors/lfo/LFOUI.h"
#include "ui/effect_editors/lfo/WaveGeneratorGraph.h"
#include "ui/effect_editors/limiter/LimiterUI.h"
#include "ui/effect_editors/madmod/MadModUI.h"
#include "ui/effect_editors/multibandcomp/MBandCompressorUI.h"
#include "ui/effect_editors/multibandeq/MultiBandEQ_UI.h"
#include "ui/effect_editors/overdrive/OverdriveUI.h"
#include "ui/effect_editors/picante/PicanteProcessorUI.h"
#include "ui/effect_editors/reverb/Reverb_Editor.h"
#include "ui/effect_editors/ringmod/RingModUI.h"
#include "ui/effect_editors/stutter/StutterUI.h"
#include "ui/effect_editors/tremolo/TremoloUI.h"
#include "ui/effect_editors/vibrato/VibratoUI.h"
#include "ui/effect_editors/vocoder/VocoderUI.h"
#include "ui/library/LibraryWindows.h"
#include "ui/toolkit/AutomationControl.h"
#include "ui/toolkit/DisplayWindow.h"
#include "ui/toolkit/StyleSheet.h"

#include <utility>

namespace
{
// The clip track whose own host the chain is; null for any other owner or chain. The track knows its
// host as what it is, so the screens get it from there rather than from the chain.
SamplePlayer* trackOwning (InternalPlugin& owner, EffectChain& chain)
{
    // Another kind of processor fails the cast and gives null. Comparing addresses then tells the
    // track's own host from some other chain passed with the same track.
    auto* track = dynamic_cast<SamplePlayer*> (&owner);
    return track != nullptr && &track->getSampleHost() == &chain ? track : nullptr;
}

// A track panel's creator for the clip track that owns the host; nothing for any other owner.
template <typename Make>
EditorRegistry::PanelCreator trackPanel (Make make)
{
    // The callable is captured by value because the returned creator outlives this call. The
    // return type is spelled out since the two returns, a component and nullptr, would not deduce
    // to one type.
    return [make] (InternalPlugin& owner, EffectChain& chain) -> juce::Component* {
        if (auto* track = trackOwning (owner, chain))
            return make (*track, track->getSampleHost());
        return nullptr;
    };
}

// The looper's own look: a dark blue seed at half its saturation.
void seedLooperLook()
{
    auto& style = StyleSheet::getOrCreate();
    // The starting blue is 0x8B = 139 of 255, a brightness of about 0.55, at full saturation. A
    // brightness of 0.25 brings blue to about 64; halving the saturation then lifts red and green
    // to about 32.
    auto seed = juce::Colour (0xFF00008B).withBrightness (0.25f);
    seed = seed.withSaturation (juce::jmin (1.0f, seed.getSaturation() * 0.5f));
    style.setSeedColour (seed, 1.0f, 0.0f);
}
} // namespace

// Each effect is entered under its processor's id with a function that turns the base
// InternalPlugin into a new editor. A new effect with a screen needs its own entry here and the
// includes for both classes. The registry is a parameter, so one other than the shared instance
// can be filled the same way.
void registerScreens (EditorRegistry& registry)
{
    registry.registerUI (GainProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        return new GainUI (dynamic_cast<GainProcessor*> (&p));
    });

    registry.registerUI (FFTProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        // The id chose this function, but the cast still checks the type: a processor of another
        // class gets no editor instead of one bound to the wrong class. The effect entries below
        // repeat this test.
        if (auto* analyser = dynamic_cast<FFTProcessor*> (&p))
            return new FFTGraphView (analyser);
        return nullptr;
    });

    registry.registerUI (PicanteProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* picante = dynamic_cast<PicanteProcessor*> (&p))
            return new PicanteProcessorUI (*picante);
        return nullptr;
    });

    registry.registerUI (FlangerProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* flanger = dynamic_cast<FlangerProcessor*> (&p))
            return new FlangerUI (flanger);
        return nullptr;
    });

    registry.registerUI (AutoFilterProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* filter = dynamic_cast<AutoFilterProcessor*> (&p))
            return new AutoFilterUI (filter);
        return nullptr;
    });

    registry.registerUI (DynFilterProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* filter = dynamic_cast<DynFilterProcessor*> (&p))
            return new DynAutoFilterUI (filter);
        return nullptr;
    });

    registry.registerUI (ParametricEQProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* eq = dynamic_cast<ParametricEQProcessor*> (&p))
            return new ParaEQControls (eq);
        return nullptr;
    });

    registry.registerUI (ChorusProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* chorus = dynamic_cast<ChorusProcessor*> (&p))
            return new ChorusUI (chorus);
        return nullptr;
    });

    registry.registerUI (TremoloProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* tremolo = dynamic_cast<TremoloProcessor*> (&p))
            return new TremoloUI (tremolo);
        return nullptr;
    });

    registry.registerUI (VibratoProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* vibrato = dynamic_cast<VibratoProcessor*> (&p))
            return new VibratoUI (vibrato);
        return nullptr;
    });

    // This class keeps its key under another name than the id used by the effects around it.
    registry.registerUI (WaveGenProcessor::waveGenEffectId, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* generator = dynamic_cast<WaveGenProcessor*> (&p))
            return new LFOUI (generator);
        return nullptr;
    });

    registry.registerUI (ReverbProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* reverb = dynamic_cast<ReverbProcessor*> (&p))
        {
            // A JUCE component starts at 0 x 0 unless its constructor sizes it, so the size is set
            // before the caller gets the editor. The vocoder's entry does the same; the others
            // leave the size to the editor's class or the caller.
            auto* editor = new Reverb_Editor (*reverb);
            editor->setSize (400, 200);
            return editor;
        }
        return nullptr;
    });

    registry.registerUI (CompressorProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* compressor = dynamic_cast<CompressorProcessor*> (&p))
            return new CompressorUI (compressor);
        return nullptr;
    });

    registry.registerUI (LimiterProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* limiter = dynamic_cast<LimiterProcessor*> (&p))
            return new LimiterUI (limiter);
        return nullptr;
    });

    registry.registerUI (MBandCompressorProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* multiband = dynamic_cast<MBandCompressorProcessor*> (&p))
            return new MBandCompressorUI (multiband);
        return nullptr;
    });

    registry.registerUI (RingModProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* ringMod = dynamic_cast<RingModProcessor*> (&p))
            return new RingModUI (ringMod);
        return nullptr;
    });

    registry.registerUI (BitCrusherProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* crusher = dynamic_cast<BitCrusherProcessor*> (&p))
            return new BitCrusherUI (crusher);
        return nullptr;
    });

    registry.registerUI (MadModProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* madMod = dynamic_cast<MadModProcessor*> (&p))
            return new MadModUI (madMod);
        return nullptr;
    });

    registry.registerUI (DelayProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* delay = dynamic_cast<DelayProcessor*> (&p))
            return new DelayUI (delay);
        return nullptr;
    });

    registry.registerUI (Vocoder::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* vocoder = dynamic_cast<Vocoder*> (&p))
        {
            auto* editor = new VocoderUI (vocoder);
            editor->setSize (400, 200);
            return editor;
        }
        return nullptr;
    });

    // A wave graph has no id and no processor: the caller passes the oscillator and two parameters
    // directly. The parameters are assigned after construction, so the graph's constructor cannot
    // count on them, but they are in place before the caller has the graph.
    registry.registerWaveGraph ([] (WaveOscillator* source, MidiParam* freq, MidiParam* amp) -> juce::Component* {
        auto* graph = new WaveGeneratorGraph (source);
        graph->freqParam = freq;
        graph->ampParam = amp;
        return graph;
    });

    registry.registerUI (EnvFollowerProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* follower = dynamic_cast<EnvFollowerProcessor*> (&p))
            return new EnvFollowerUI (follower);
        return nullptr;
    });

    registry.registerUI (GraphicEQProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* eq = dynamic_cast<GraphicEQProcessor*> (&p))
            return new GraphicEQUI (eq);
        return nullptr;
    });

    registry.registerUI (MultiBandEQProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* eq = dynamic_cast<MultiBandEQProcessor*> (&p))
            return new MultiBandEQ_UI (eq);
        return nullptr;
    });

    registry.registerUI (OverdriveProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* overdrive = dynamic_cast<OverdriveProcessor*> (&p))
            return new OverdriveUI (overdrive);
        return nullptr;
    });

    // Despite the variable's name this is the EchoThief processor, with a screen of its own;
    // ReverbProcessor is entered separately above.
    registry.registerUI (EchoThiefProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* reverb = dynamic_cast<EchoThiefProcessor*> (&p))
            return new EchoThiefUI (reverb);
        return nullptr;
    });

    registry.registerUI (ConvolutionProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* convolution = dynamic_cast<ConvolutionProcessor*> (&p))
            return new FIRImpulseFilterUI (convolution);
        return nullptr;
    });

    registry.registerUI (GlitchProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* glitch = dynamic_cast<GlitchProcessor*> (&p))
            return new GlitchMachineUI (glitch);
        return nullptr;
    });

    registry.registerUI (StutterProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* stutter = dynamic_cast<StutterProcessor*> (&p))
            return new StutterUI (stutter);
        return nullptr;
    });

    registry.registerUI (GaterProcessor::id, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* gate = dynamic_cast<GaterProcessor*> (&p))
            return new GaterMachineUI (gate);
        return nullptr;
    });

    // This builds the content only. The frame registered next goes around it, so both entries have
    // to keep the same id.
    registry.registerUI (RivettaProcessor::rivettaEffectId, [] (InternalPlugin& p) -> juce::Component* {
        if (auto* looper = dynamic_cast<RivettaProcessor*> (&p))
            return new Rivetta_Editor (looper);
        return nullptr;
    });

    // The looper's frame shows the full top bar with the metronome, its own look, and the meters and
    // the MIDI indicator of its main screen in the top bar.
    registry.registerFrame (RivettaProcessor::rivettaEffectId, [] (InternalPlugin& p, juce::Component* content) {
        // The frame is given ownership of content through the unique_ptr. The bare pointer stays
        // usable below because the frame is still alive there.
        auto* editor = new AP_Editor (std::unique_ptr<juce::Component> (content), p);
        auto& frame = editor->getLayout();
        // The editor is laid out again once its top bar shows. The metronome becomes visible after
        // that, so the frame gets a second layout pass; otherwise the metronome could wait for the
        // next resize to find its place.
        frame.showTopBar();
        editor->resized();
        frame.getMetronome().setVisible (true);
        frame.resized();
        // Opening the looper seeds the look itself, so it does not depend on startProgram having
        // run. It also sets the seed again each time a frame is opened.
        seedLooperLook();

        // Content of another class has no such components, and the frame then opens without them.
        if (auto* screen = dynamic_cast<Rivetta_Editor*> (content))
            for (auto* part : screen->getFrameComponents())
                editor->addTopBarComponent (part);

        // A session starts when the main editor first opens, not when a host merely scans the plug-in.
        // The one-shot client deletes itself once it has sent the report.
        if (! API_Adaptor::hasSessionStarted())
            (new API_Adaptor_Deleting())->startSession();

        return editor;
    });

    // The key is literal text rather than a constant of the class, so the compiler cannot notice
    // if it stops matching the name used to look the editor up.
    registry.registerUI ("Sample Player", [] (InternalPlugin& p) -> juce::Component* {
        if (auto* track = dynamic_cast<SamplePlayer*> (&p))
            return new SamplePlayerUI (*track);
        return nullptr;
    });

    using Track = SamplePlayer;
    // These six take the track and its host, used or not, so that trackPanel can call each the
    // same way. They capture nothing, so the copies in the registry hold no reference to this
    // function's locals.
    const auto mixing = [] (Track& t, EffectsHost& h) -> juce::Component* { return new AudioNodeUI (t.node, h.getTitle()); };
    const auto transport = [] (Track& t, EffectsHost&) -> juce::Component* { return new SamplePlayerUI (t); };
    const auto tempoAndKey = [] (Track& t, EffectsHost&) -> juce::Component* { return new SyncControl (t); };
    const auto cues = [] (Track& t, EffectsHost&) -> juce::Component* { return new CueControl (t); };
    const auto loopRoll = [] (Track& t, EffectsHost&) -> juce::Component* { return new LoopRoller (t); };
    const auto envelope = [] (Track& t, EffectsHost&) -> juce::Component* { return new ADSR_ControlUI (t.getEnvelope()); };

    // trackPanel wraps each function, so the panel is made only for a track shown with its own
    // host. Otherwise the caller gets null and must be ready for it.
    registry.registerPanel ("Mixing", trackPanel (mixing));
    registry.registerPanel ("Transport", trackPanel (transport));
    registry.registerPanel ("Tempo & Key", trackPanel (tempoAndKey));
    registry.registerPanel ("Cues", trackPanel (cues));
    registry.registerPanel ("Loop Roll", trackPanel (loopRoll));
    registry.registerPanel ("Effects Rack", trackPanel ([] (Track&, EffectsHost& h) -> juce::Component* { return new EffectsRack (&h); }));
    // Registered without trackPanel: the panel is made for whatever processor owns the chain, clip
    // track or not, and the chain itself plays no part.
    registry.registerPanel ("Automation", [] (InternalPlugin& owner, EffectChain&) -> juce::Component* {
        auto* automation = new AutomationControl();
        automation->setProcessor (&owner);
        return automation;
    });
    registry.registerPanel ("ADSR", trackPanel (envelope));

    // Builds the starting panels for a clip track's own host: two held controls, the container,
    // then one row for each filled slot. With four slots of which 0 and 2 are filled, that makes 3
    // + 2 = 5 panels.
    registry.setDefaultPanels ([] (InternalPlugin& owner, EffectChain& chain) {
        // juce::Array does not delete the components its pointers name, so the caller takes them
        // over. Any other owner or chain gets an empty array.
        juce::Array<juce::Component*> panels;
        auto* track = trackOwning (owner, chain);
        if (track == nullptr)
            return panels;

        EffectsHost& host = track->getSampleHost();
        // The holder is given ownership of the control the host made, so nothing here has to
        // delete it.
        panels.add (new SimpleHolder (std::unique_ptr<juce::Component> (host.createControl (0))));
        panels.add (new SimpleHolder (std::unique_ptr<juce::Component> (host.createControl (1))));
        panels.add (new ControlsContainer (&host));

        // An empty slot answers null and is passed over, so a row's place in the array does not
        // tell its slot number.
        for (int slot = 0; slot < host.getNumSlots(); ++slot)
            if (auto* referencer = host.getSlot (slot))
                panels.add (new EffectRowUI (referencer));

        return panels;
    });
}

void wireProgram()
{
    // exchange sets the flag and gives its old value, false the first time and true after, so
    // later calls return at once. The flag is set before the work, so a call made during wiring
    // returns too. It is a plain bool, so the calls belong on one thread.
    static bool wired = false;
    if (std::exchange (wired, true))
        return;

    auto& registry = EditorRegistry::getInstance();
    registerScreens (registry);
    // Installed after it is filled, so whoever reaches it through the hook finds the entries in
    // place.
    registry.install();

    // Editors keep their window sizes and the look in the user-data tree.
    EditorUserData::install ({ [] { return getSharedData()->getProductTree(); },
                               [] (const juce::String& name, juce::Rectangle<int> bounds) { getSharedData()->saveWindowSize (name, bounds); },
                               [] (const juce::String& name) { return getSharedData()->getSavedWindowSize (name); } });

    // Screens reach the commands, devices, preview player, library and account cache through the shared
    // data; the library opens its windows through the screens.
    AppScreenContext::install();
    LibraryWindowLink::install (&openLibraryWindow);

    // A notice fades in a window of its own; it deletes itself when it has faded.
    setMessageDisplay ([] (const juce::String& text) { new DisplayWindow (text); });

    // Every processor keeps the shared data (and with it the library) alive as long as it lives.
    StoreLink::setFactory ([] (InternalPlugin& processor) -> std::unique_ptr<StoreLink> {
        auto shared = getSharedData();
        // The lambda holds a bare pointer, which is good as long as the link keeps the shared
        // pointer passed beside it. It asks for the library at each call, so the link sees the
        // manager the shared data has at that moment.
        auto library = [raw = shared.get()] { return raw->getLibraryManager(); };
        return std::make_unique<LibraryStoreLink> (processor, library, shared);
    });
}

void startProgram()
{
    // This has a flag of its own and does not call wireProgram, so the caller has to do the wiring
    // as a separate step.
    static bool started = false;
    if (std::exchange (started, true))
        return;

    seedLooperLook();
}
