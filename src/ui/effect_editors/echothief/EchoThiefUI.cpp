/*
 * Lays the editor out from two toggle buttons and the curator state, which resized() reads afresh,
 * so a click needs just a new layout. A picture lookup starts in refreshThumbnail(), which notes
 * the clip asked for and sends the request; the client's change message later runs
 * applyLookupReplies(), which passes the newest fitting answer to showThumbnail(). The processor's
 * feedback flag is shared by the alert, which polls and clears it, and by paintOverChildren(),
 * which lights up the meter. Uploads run on a one-thread pool that must be empty before the client
 * is destroyed.
 */
#include "ui/effect_editors/echothief/EchoThiefUI.h"

#include "effects/motion/echothief/EchoThiefProcessor.h"
#include "framework/DataFolders.h"
#include "framework/EngineContext.h"
#include "online/ServiceSettings.h"
#include "platform/PathHelper.h"
#include "platform/SafePaths.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
constexpr int loadIcon = 12, imageIcon = 63, controlsIcon = 72, browserIcon = 61;
const juce::Colour warningColour (0xFFFF8C00), lowered (0xFFFFA500);

// Matches by substring and ignores case, so "aif" also accepts "AIFF", and it makes no difference
// whether the extension comes with its dot.
bool extensionHasAny (const juce::String& path, std::initializer_list<const char*> kinds)
{
    const auto ext = PathHelper::extensionOf (path);
    for (const auto* kind : kinds)
        if (ext.containsIgnoreCase (kind))
            return true;
    return false;
}

void setIcon (juce::DrawableButton& button, int index)
{
    if (auto* icon = StyleSheet::getOrCreate().getIcon (index))
    {
        // The button makes its own copy of the drawable it is given, so this one may be freed at
        // the end of the block. A missing icon leaves the button as it was.
        auto image = icon->createCopy();
        button.setImages (image.get());
    }
}

void drawBanner (juce::Graphics& g, const juce::Component& c, juce::Rectangle<int> area, const juce::String& text)
{
    g.setColour (c.findColour (StyleSheet::baseColourId).withAlpha ((juce::uint8) 178));
    g.fillRect (area);
    g.setColour (warningColour);
    g.setFont (juce::Font (22.0f));
    g.drawText (text, area, juce::Justification::centred, false);
}

// Built without the query parameters, because it is compared with the replies' addresses. An empty
// result is taken to mean that no service is set up.
juce::String lookupAddress() { return API_Adaptor::makeRequestUrl (EchoThiefUI::lookupPath).toString (false); }

// The store clip of the current preset, -1 for none; read without adding an "asset" child to the state.
int assetIdOf (EchoThiefProcessor& p) { return (int) p.getMetaTree().getChildWithName ("asset").getProperty ("id", -1); }
} // namespace

//==============================================================================
// Sends a picture as the store clip's thumbnail on the editor's client, off the message thread.
class EchoThiefUI::ThumbnailUpload : public juce::ThreadPoolJob
{
public:
    ThumbnailUpload (API_Adaptor& clientToUse, int clipIdToSet, const juce::String& imagePath)
        : juce::ThreadPoolJob ("Thumbnail Upload"), client (clientToUse), clipId (clipIdToSet), path (imagePath)
    {
    }

    JobStatus runJob() override
    {
        // Checked once, before the transfer starts; a transfer already running is ended through
        // the client's cancelTransfers().
        if (! shouldExit())
            client.setAudioThumbnail (clipId, path);
        return jobHasFinished;
    }

private:
    // Owned by the editor, whose destructor waits for the pool to empty, so the reference stays
    // valid for as long as the job runs.
    API_Adaptor& client;
    const int clipId;
    const juce::String path;
};

//==============================================================================
EchoThiefUI::ParamPanel::ParamPanel (EchoThiefProcessor* processorToEdit) : processor (processorToEdit)
{
    if (processor != nullptr)
        for (int i = 0; i < processor->getNumParams(); ++i)
        {
            auto* slider = sliders.add (new QM_Slider (processor->getParam (i)));
            slider->forceKnob = true;
            addAndMakeVisible (slider);
        }
}

EchoThiefUI::ParamPanel::~ParamPanel() { sliders.clear(); }

void EchoThiefUI::ParamPanel::paint (juce::Graphics& g)
{
    updateShiftedColours();
    drawRoundedFrame (g, getLocalBounds().toFloat(), findColour (StyleSheet::baseColourId).withAlpha ((juce::uint8) 230));
}

void EchoThiefUI::ParamPanel::resized()
{
    const auto n = sliders.size();
    // Also keeps the divisor n - 2 below at 1 or more.
    if (n < 3)
        return;

    const auto w = getWidth(), h = getHeight();
    // The first three knobs take slots of height a, the following ones quarter slots of what is
    // left, so up to four of those fit. With 7 sliders and h = 423, a is 83 and the large knobs
    // start at 0, 83 and 166; b is then 249 and c is 41, putting the small ones at 249, 290 and
    // 331.
    const auto a = (h - 8) / (n - 2);
    for (int i = 0; i < 3; ++i)
        sliders[i]->setBounds (4, i * a, w - 8, a - 4);

    const auto b = sliders[2]->getBottom() + 4;
    const auto c = (h - b - 8) / 4;
    // the last parameter sits on the meter
    for (int i = 3; i < n - 1; ++i)
        sliders[i]->setBounds (4, (i - 3) * c + b, w - 8, c - 4);
}

//==============================================================================
EchoThiefUI::FeedbackAlert::FeedbackAlert (EchoThiefProcessor* processorToWatch) : processor (processorToWatch)
{
    setName ("FeedbackAlert");
    startTimer (timerIntervalMs);
}

EchoThiefUI::FeedbackAlert::~FeedbackAlert() { stopTimer(); }

void EchoThiefUI::FeedbackAlert::timerCallback()
{
    // Acts just while the alert is hidden, so one already up is not raised and repainted at each
    // tick. Hiding it again is left to mouseDown().
    if (! isVisible() && processor != nullptr && processor->feedbackDetected.load())
    {
        setVisible (true);
        toFront (false);
        repaint();
    }
}

void EchoThiefUI::FeedbackAlert::paint (juce::Graphics& g)
{
    if (processor != nullptr && processor->feedbackDetected.load())
        drawBanner (g, *this, getLocalBounds(), "-= Feedback Detected =-");
}

void EchoThiefUI::FeedbackAlert::mouseDown (const juce::MouseEvent&)
{
    if (processor != nullptr)
        processor->feedbackDetected = false;
    setVisible (false);
}

// The alert is as large as the editor, so without this test a visible alert whose flag has been
// cleared elsewhere would swallow the clicks meant for the controls below.
bool EchoThiefUI::FeedbackAlert::hitTest (int, int) { return processor != nullptr && processor->feedbackDetected.load(); }

//==============================================================================
EchoThiefUI::EchoThiefUI (EchoThiefProcessor* processorToEdit)
    : meter (processorToEdit != nullptr ? processorToEdit->getOutputLevelSource (0) : nullptr,
             processorToEdit != nullptr ? processorToEdit->getOutputLevelSource (1) : nullptr),
      browser (processorToEdit),
      alert (processorToEdit),
      panel (processorToEdit),
      processor (processorToEdit)
{
    // The members above are built from the parameter because processor is declared after them and
    // is set last. The two curator components depend on the account alone here; resized() decides
    // whether they show, so the debug flag can change while the editor is open.
    if (processor != nullptr && processor->getStore().isPrivilegedAccount())
    {
        // the compressor's transfer curve goes here
        curveGraph = std::make_unique<DynamicsCurveGraph> (processor != nullptr ? &processor->compressor : nullptr);
        curveGraph->setName ("DynamicsCurveGraph");
        addChildComponent (*curveGraph);

        // The unique_ptr takes ownership of the editor created here. It may be null, which is why
        // each use tests it.
        equaliserEditor.reset (processor->multiBandEq.createUI());
        if (equaliserEditor != nullptr)
            addChildComponent (*equaliserEditor);
    }

    addAndMakeVisible (meter);
    meter.attachGainSlider (processor != nullptr ? processor->getParam (EchoThiefProcessor::volumeIndex) : nullptr, false);
    meter.setShowGainSlider (true);
    meter.resized();

    addAndMakeVisible (panel);
    panel.setAlpha (0.85f);
    addAndMakeVisible (pictureBox);
    pictureBox.showVignette = true;
    addAndMakeVisible (browser);
    browser.setAlpha (0.9f);
    browser.table.setColumns ({ "name", "user_name", "pack_name" });

    const auto setUp = [this] (juce::DrawableButton& button, int icon, juce::Colour colour, const juce::String& tip) {
        addAndMakeVisible (button);
        setIcon (button, icon);
        button.addListener (this);
        button.setColour (juce::TextButton::buttonColourId, colour);
        button.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                                  | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
        button.setTooltip (tip);
    };

    setUp (loadButton, loadIcon, juce::Colour (0xFF000000), "Load IR\nLoad your own impulse responses!");
    setUp (imageButton, imageIcon, juce::Colour (0xFF008000), "Image\nAdd an image of the space");
    setUp (controlsButton, controlsIcon, juce::Colour (0xFF008000), "Show Controls");
    setUp (browserButton, browserIcon, juce::Colour (0xFFFFA500), "Show Browser");

    // Both toggles start off, so the knob panel, meter and browser are hidden by the first layout.
    for (auto* toggle : { &controlsButton, &browserButton })
    {
        toggle->setColour (StyleSheet::panelColourId, toggle->findColour (juce::TextButton::buttonColourId));
        toggle->setClickingTogglesState (true);
    }

    // Added hidden. The toFront calls in resized() can lift other children above it, so the
    // alert's timer brings it to the front when it shows.
    addChildComponent (alert);

    // Listening starts before the first lookup, so that its answer is not missed.
    client.addChangeListener (this);
    refreshThumbnail();

    // Triggers the first resized(), so the children it places have to be added before this.
    setSize (920, 460);

    if (processor != nullptr)
        processor->addChangeListener (this);
}

EchoThiefUI::~EchoThiefUI()
{
    // Both listeners go first, so no change message reaches an editor that is partly torn down.
    if (processor != nullptr)
        processor->removeChangeListener (this);
    client.removeChangeListener (this);

    // a thumbnail still being sent is broken off
    uploads.removeAllJobs (true, 0);
    // The call above drops waiting jobs and tells a running one to stop, but does not wait for it.
    // The cancel is repeated because the job may pass its shouldExit() test and begin its transfer
    // just after an earlier cancel. Leaving before the pool is empty would let the job use a
    // destroyed client.
    while (uploads.getNumJobs() > 0)
    {
        client.cancelTransfers();
        juce::Thread::sleep (5);
    }

    chooser.reset();
    equaliserEditor.reset();
    curveGraph.reset();
    // The meter holds a plain pointer to glow, which is declared later and therefore destroyed
    // first; clearing it keeps the meter from pointing at a dead effect.
    meter.setComponentEffect (nullptr);
}

bool EchoThiefUI::isCuratorMode() const
{
    return processor != nullptr && processor->getStore().isPrivilegedAccount() && processor->context != nullptr
           && processor->context->sharedFlag.load() != 0;
}

void EchoThiefUI::resized()
{
    const auto w = getWidth(), h = getHeight();

    pictureBox.setBounds (0, 0, w, h);
    pictureBox.toBack();
    pictureBox.setOpaque (true);

    controlsButton.setBounds (4, 4, 25, 25);
    const auto controlsShown = controlsButton.getToggleState();
    panel.setVisible (controlsShown);
    meter.setVisible (controlsShown);
    // At 920 x 460 the panel is 115 wide and runs from 33 to 456, which leaves 4 pixels at the
    // bottom.
    panel.setBounds (4, controlsButton.getBottom() + 4, w / 8, h - 37);

    browserButton.setBounds (w - 24, 4, 20, 20);
    browserButton.toFront (false);

    // whole-pixel products of 0.7 w and 0.3 w
    browser.setBounds (w * 7 / 10, browserButton.getBottom() + 4, w * 3 / 10, h - 32);
    // Sits in the row above the browser's left edge: at 920 x 460 the browser starts at (644, 28),
    // so this button lands at (644, 4), level with the browser button.
    loadButton.setBounds (browser.getX(), browser.getY() - 24, 20, 20);
    loadButton.toFront (false);
    const auto browserShown = browserButton.getToggleState();
    browser.setVisible (browserShown);
    loadButton.setVisible (browserShown);

    const auto curator = isCuratorMode();
    imageButton.setBounds (w / 2 - 140, h - 34, 30, 30);
    if (curator)
        imageButton.toFront (false);
    imageButton.setVisible (curator);

    // Null unless the account was privileged when the editor was built, even if isCuratorMode()
    // has become true since.
    if (curveGraph != nullptr)
    {
        curveGraph->setBounds (100, h - 100, 100, 100);
        curveGraph->setVisible (curator);
    }

    if (equaliserEditor != nullptr)
    {
        equaliserEditor->setBounds (300, 50, 300, 300);
        equaliserEditor->setVisible (curator);
    }

    // Only the size is set here; the alert's visibility belongs to its timer and its click.
    alert.setSize (w, h);

    // Takes the lower third beside the panel: at 920 x 460 it starts at (123, 306) and is 149
    // high.
    meter.setBounds (panel.getRight() + 4, 2 * h / 3, 25, h / 3 - 4);
    meter.toFront (false);
}

void EchoThiefUI::paint (juce::Graphics& g)
{
    g.setColour (findColour (StyleSheet::baseColourId).withAlpha ((juce::uint8) 128));
    g.fillRect (0, 0, 70, getHeight());
}

void EchoThiefUI::paintOverChildren (juce::Graphics& g)
{
    if (processor == nullptr)
        return;

    const auto w = getWidth(), h = getHeight();
    const auto irPath = processor->convolution.getImpulseResponsePath();

    // An empty path means no response was chosen and gives no banner. A relative path counts as
    // missing, and it is tested first because juce::File expects an absolute one.
    if (irPath.isNotEmpty() && ! (juce::File::isAbsolutePath (irPath) && juce::File (irPath).existsAsFile()))
    {
        pictureBox.setImageSource ({});
        drawBanner (g, *this, { w / 2 - 200, h / 2 - 20, 400, 40 }, "-= Not Loaded =-");
    }

    if (processor->feedbackDetected.load())
    {
        // The effect is set and the meter repainted just when the state changes; doing so on each
        // pass would make painting request more painting.
        if (meter.getComponentEffect() == nullptr)
        {
            glow.setGlowProperties (3.0f, lowered);
            meter.setComponentEffect (&glow);
            meter.repaint();
        }
        // Shows the meter even when the controls are toggled off. Once the flag is clear, the
        // meter stays up until the next resized() goes by the toggle again.
        meter.setVisible (true);

        g.setColour (lowered);
        g.setFont (juce::Font (14.0f));
        g.drawText ("Volume lowered", juce::Rectangle<int> (meter.getRight() + 4, meter.getBottom() - 20, 100, 20),
                    juce::Justification::centredLeft, false);
    }
    else if (meter.getComponentEffect() != nullptr)
    {
        meter.setComponentEffect (nullptr);
        meter.repaint();
    }
}

void EchoThiefUI::buttonClicked (juce::Button* button)
{
    const auto choose = [this] (const juce::String& patterns, int flags, std::function<void (const juce::String&)> then) {
        // launchAsync returns at once, so the chooser is kept in a member to live until the user
        // answers. Cancelling gives an empty path, which both load methods reject.
        chooser = std::make_unique<juce::FileChooser> ("Load Impulse Response", juce::File(), patterns);
        chooser->launchAsync (flags, [then] (const juce::FileChooser& fc) { then (fc.getResult().getFullPathName()); });
    };

    if (button == &loadButton)
    {
        choose ("*.wav;*.aif;*.aiff;*.mp3",
                juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::canSelectDirectories,
                [safe = juce::Component::SafePointer<EchoThiefUI> (this)] (const juce::String& path) {
                    // The SafePointer turns null when the editor is deleted, so an answer that
                    // comes after that is dropped.
                    if (safe != nullptr)
                        safe->loadImpulseResponseFile (path);
                });
    }
    else if (button == &imageButton)
    {
        choose ("*.png;*.jpeg;*.jpg", juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                [safe = juce::Component::SafePointer<EchoThiefUI> (this)] (const juce::String& path) {
                    if (safe != nullptr)
                        safe->loadImageFile (path);
                });
    }
    else if (button == &controlsButton || button == &browserButton)
    {
        // JUCE flips the toggle state before it calls the listeners, so the layout already sees
        // the new state.
        resized();
    }
}

void EchoThiefUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // A change in the processor may mean another preset and so another clip, hence the new lookup.
    if (processor != nullptr && source == processor)
        refreshThumbnail();
    else if (source == &client)
        applyLookupReplies();
}

//==============================================================================
void EchoThiefUI::loadImpulseResponseFile (const juce::String& path)
{
    if (processor == nullptr || path.isEmpty() || ! extensionHasAny (path, { "wav", "aif", "mp3", "aiff" }))
        return;

    // Only a response that loaded becomes the preset: a missing file leaves everything as it was.
    if (! processor->convolution.loadUserImpulseResponse (path))
        return;

    // The old picture belongs to the previous response.
    pictureBox.setImageSource ({});

    // Copies of a ValueTree share their data, so these edits reach the processor's own tree.
    // Properties are removed but child trees stay, so an "asset" child from the earlier preset
    // survives.
    auto meta = processor->getMetaTree();
    meta.removeAllProperties (nullptr);
    processor->setDirty (true);
    processor->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));

    const auto name = PathHelper::baseName (path);
    meta.setProperty ("product_name", processor->getName(), nullptr);
    meta.setProperty ("product_version", 8.28, nullptr);
    meta.setProperty ("name", name, nullptr);
    meta.setProperty ("preset_name", name, nullptr);
    meta.removeProperty ("id", nullptr);

    if (isCuratorMode())
    {
        // the file just written goes, never an older one of that name
        juce::File written;
        // The upload also takes meta, so the names above must be set before this point. If saving
        // fails, nothing is uploaded.
        if (processor->savePresetFile (written))
            processor->getStore().uploadPreset (meta, written.getFullPathName());
    }
}

void EchoThiefUI::loadImageFile (const juce::String& path)
{
    if (processor == nullptr || path.isEmpty() || ! extensionHasAny (path, { "png", "jpg", "jpeg" }))
        return;

    // Shown at once, whether or not it can be sent.
    pictureBox.setImageSource (path);

    const auto assetId = assetIdOf (*processor);
    // Both ids are needed: loading a user's own response removes "id" but leaves the "asset"
    // child, and without the first test the picture would go to the earlier clip. The pool deletes
    // the job when it is done, and its single thread sends pictures one after another.
    if (processor->getMetaTree().hasProperty ("id") && assetId != -1)
        uploads.addJob (new ThumbnailUpload (client, assetId, path), true);
}

//==============================================================================
void EchoThiefUI::refreshThumbnail()
{
    if (processor == nullptr)
        return;

    const auto id = assetIdOf (*processor);
    // Stored before anything is sent, and also when it is -1, so that answers to an earlier
    // request can be told apart when they arrive.
    askedAssetId = id;

    if (id == -1)
    {
        pictureBox.setImageSource ({});
        return;
    }

    // The answer arrives on the client's change message; without a service there is none to wait for.
    if (lookupAddress().isEmpty())
    {
        showLocalPicture();
        return;
    }

    client.requestAudioInfo (id, false, false);
}

void EchoThiefUI::applyLookupReplies()
{
    const auto address = lookupAddress();
    if (address.isEmpty())
        return;

    ApiReply newest;
    bool found = false;

    // Walks a copy, because removeReply() changes the client's own list during the loop.
    for (const auto& reply : client.getRepliesCopy())
    {
        // Downloads and replies to other requests stay in the client's list.
        if (reply.isDownload() || reply.getAddress() != address)
            continue;

        // Removed before it is judged, so outdated answers do not pile up and are not looked at
        // again.
        client.removeReply (reply);

        // an answer without an id is no answer (no network, a time-out, not JSON); one for another clip
        // is not this one's
        const auto& info = reply.response;
        // A reply without an id passes this test and can still be the newest; having no
        // "thumb_link", it leads to the local picture.
        if (info.hasProperty ("id") && (int) info.getProperty ("id") != askedAssetId)
            continue;

        // The later time wins, and on a tie the one further down the list: of replies timed 100,
        // 140 and 140, the third is kept.
        if (! found || reply.time >= newest.time)
        {
            newest = reply;
            found = true;
        }
    }

    // With no clip asked for, the picture has been cleared, and a late reply must not bring one
    // back.
    if (found && askedAssetId != -1)
        showThumbnail (newest.response);
}

void EchoThiefUI::showThumbnail (const juce::ValueTree& info)
{
    // The processor is used below without a null test. That holds because askedAssetId leaves -1
    // only in refreshThumbnail(), which returns early without a processor.
    if (info.hasProperty ("thumb_link"))
    {
        const juce::URL link (info.getProperty ("thumb_link").toString());

        // only from the service's own hosts, and only to a place inside the download folders
        const auto local = ServiceSettings::isAllowedServiceAddress (link) ? API_Adaptor::localPathForUrl (link) : juce::String();
        // Empty for a host that is not allowed as well as for a link with no local place; both end
        // at the local picture.
        if (local.isNotEmpty())
        {
            const juce::File file (local);
            // A picture already on disk is shown from there and its file name noted in the state;
            // otherwise the box gets the full link, query parameters included.
            if (file.existsAsFile())
            {
                pictureBox.setImageFile (file);
                processor->getMetaTree().setProperty ("thumb_fileName", file.getFileName(), nullptr);
            }
            else
            {
                pictureBox.setImageSource (link.toString (true));
            }
            return;
        }
    }

    showLocalPicture();
}

void EchoThiefUI::showLocalPicture()
{
    // Files are looked up without spaces: the preset "Big Hall" leads to BigHall.png, then .jpeg,
    // .jpg and .JPG, and the first one found is shown.
    const auto name = processor->getMetaTree().getProperty ("preset_name").toString().removeCharacters (" ");
    const auto folder = mediaDownloadsFolder().getChildFile ("30").getChildFile ("EchoThief");
    // The name comes from the preset's state, so it is confined to the folder; an empty File
    // stands for no usable name.
    const auto base = name.isNotEmpty() ? SafePaths::childInside (folder, name) : juce::File();

    if (base != juce::File())
    {
        for (const auto* ext : { ".png", ".jpeg", ".jpg", ".JPG" })
        {
            const auto candidate = base.withFileExtension (ext);
            if (candidate.existsAsFile() && SafePaths::isInside (candidate, folder))
            {
                pictureBox.setImageFile (candidate);
                return;
            }
        }
    }

    // Reached when there is no usable name or no matching file, so the previous preset's picture
    // does not linger.
    pictureBox.setImageSource ({});
}
