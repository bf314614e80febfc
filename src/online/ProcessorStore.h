#pragma once

#include "framework/StoreLink.h"
#include "online/API_Adaptor.h"
#include "online/Preset_Scanner.h"
#include "online/ScannerPresetUploader.h"

#include <memory>

// A processor's link to the web service: its own web client, the account read from the shared account
// tree, the replies applied to the processor, the account look-up thread and the Admin menu's content
// rescanner. The media library's part of the link is added by the library's subclass; this one has none.
class ProcessorStore : public StoreLink, private juce::ChangeListener
{
public:
    explicit ProcessorStore (InternalPlugin& owner);
    ~ProcessorStore() override;

    //==============================================================================
    juce::String getEmail() const override;
    int getUserId() const override;
    bool isLoggedIn() const override;
    bool isSignedIn() const override;
    bool isPrivilegedAccount() const override;

    //==============================================================================
    bool hasServiceFor (const juce::String& path) const override;
    bool isReplyTo (const ApiReply& reply, const juce::String& path) const override;
    juce::String localPathForUrl (const juce::URL& url) const override;
    bool isDownloading (const juce::String& path) const override;
    int getDownloadProgress() const override;
    bool isUploading() const override;
    bool hasPendingRequests() const override;

    void downloadPreset (const juce::String& presetName) override;
    void requestPresetByName (const juce::String& product, const juce::String& preset, bool synchronous) override;
    void requestAudioInfo (int assetId, bool synchronous, bool owned) override;
    juce::ValueTree requestAudioInfoByFile (const juce::String& fileName, bool synchronous, const juce::String& pack) override;
    ApiReply getLatestReply() const override;
    bool downloadStoreAudio (const juce::URL& url) override;
    void downloadAudioClip (int clipId, const juce::String& pack, bool owned) override;
    void uploadAudioInBackground (const juce::File& file, const juce::String& pack) override;
    void uploadPreset (juce::ValueTree presetInfo, const juce::String& presetFilePath) override;
    void fetchAudioFile (const juce::String& file, const juce::String& pack) override;
    bool takeFetchedAudio (const ApiReply& reply) override;

    void requestUserInfo() override;
    void handleWebReplies() override;
    void applyWebReply (const ApiReply& reply) override;
    void fetchAssetAudioIfMissing() override;

    bool startAdminJob (int menuId) override;
    bool isAdminJobRunning() const override;
    bool startPresetUploader() override;
    void stopThreads() override;

    // The processor's own web client (tests inject replies into it).
    API_Adaptor webClient;
    // The Admin menu's job in progress, or the last one.
    std::unique_ptr<Preset_Scanner> contentScanner;
    // The clip track's preset uploader in progress, or the last one.
    std::unique_ptr<ScannerPresetUploader> presetUploader;

private:
    class UserInfoRequest;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    std::unique_ptr<UserInfoRequest> userInfoRequest;
    // The audio files asked for ("pack/file") whose reply has not come, and the download targets their
    // replies named; asked from any thread, answered on the message thread.
    juce::StringArray pendingFetches, fetchedTargets;
    juce::CriticalSection fetchLock;

    void applyFetchReply (const ApiReply& reply);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorStore)
};
