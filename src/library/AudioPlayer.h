#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

// The preview player: holds up to three seconds of a local file or a web preview, converted to the device
// rate, and adds it once into the main processor's output block.
//
// The screens call playFile, playUrl and stopPlaying on the message thread; getNextAudioBlock runs on the
// audio thread and only tries the preview lock, skipping the preview while anyone else holds it. A web
// preview is read on the player's own download thread, so playUrl never blocks its caller.
class AudioPlayer : public juce::ChangeBroadcaster, public juce::AudioSource
{
public:
    // Opens an address for reading on the download thread; null when it cannot be opened. The opener
    // should give up within the connection time-out, and as soon as shouldStop answers true.
    using StreamOpener = std::function<std::unique_ptr<juce::InputStream> (
        const juce::URL& url, int connectTimeoutMs, const std::function<bool()>& shouldStop)>;

    static constexpr int defaultConnectTimeoutMs = 5000;
    static constexpr int defaultReadTimeoutMs = 15000;
    static constexpr int previewSeconds = 3;

    AudioPlayer();
    ~AudioPlayer() override;

    //==============================================================================
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override {}
    // Audio thread: adds the preview into the block's region; never waits and never allocates.
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    //==============================================================================
    // Previews a local file; asked again for the file that is loaded, it restarts that file while it plays.
    void playFile (const juce::String& path);
    // Starts fetching a web preview and returns at once. Only https addresses on the configured service
    // hosts are fetched; any other address plays nothing and opens no connection.
    void playUrl (const juce::URL& url);
    bool isPlaying() const noexcept { return playing.load(); }
    // Clears playing and answers whether it was set.
    bool stopPlaying();
    // The local file that plays; empty while nothing plays and for a web preview.
    juce::String getCurrentFile() const;
    // What plays: the web address with its query, else the local file's path; empty while stopped.
    juce::String getCurrentSource() const;

    int getDeviceRate() const noexcept { return deviceRate.load(); }
    // Samples of the preview now loaded (at the device rate); message thread.
    int getPreviewLength() const;
    // True while a web preview is being fetched.
    bool isDownloading() const noexcept { return downloading.load(); }

    // The connection time-out and the time-out for the whole read of a web preview.
    void setWebTimeouts (int connectTimeoutMs, int readTimeoutMs);
    // Replaces how web addresses are opened (tests serve bytes from memory); null restores the network.
    void setStreamOpener (StreamOpener opener);

    // Whether a web preview may be fetched from the address: https, and a host of the service endpoint
    // or of the maker's site as configured.
    static bool isAllowedPreviewAddress (const juce::URL& url);

    // The process-wide preview lock that guards the preview buffer and its position.
    static juce::CriticalSection& getPreviewLock();

private:
    class Downloader;

    void loadFile (const juce::File& file);
    void stop();
    // Installs a converted preview and starts it, unless a newer request has arrived meanwhile.
    bool install (juce::AudioBuffer<float>&& converted, juce::uint32 forRequest);
    // Reads up to maxSamples of the reader and resamples it to the device rate.
    static juce::AudioBuffer<float> convert (juce::AudioFormatReader& reader, int rate, int maxSamples);
    void handleDownloaded (juce::MemoryBlock&& bytes, juce::uint32 forRequest);

    juce::String requestedPath;
    juce::AudioFormatManager formatManager;
    std::atomic<int> deviceRate { 0 };
    int position = 0;
    std::atomic<bool> playing { false };
    juce::AudioBuffer<float> previewBuffer { 2, 6000 };
    juce::String currentFile;
    juce::String currentUrl; // the web preview asked for last; empty once a file is asked for
    std::atomic<int> maxSamples { 10000 };
    std::atomic<int> webReadLimit { 100000 };
    std::atomic<juce::uint32> requestSerial { 0 };
    std::atomic<bool> downloading { false };
    std::atomic<int> connectTimeoutMs { defaultConnectTimeoutMs }, readTimeoutMs { defaultReadTimeoutMs };

    juce::CriticalSection openerLock;
    StreamOpener streamOpener;
    std::unique_ptr<Downloader> downloader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPlayer)
};
