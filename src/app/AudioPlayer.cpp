/*
 * Records the device rate and the last requested path; stopPlaying swaps the flag atomically, so
 * it returns the earlier state.
 */
#include "app/AudioPlayer.h"

void AudioPlayer::prepareToPlay (int, double sampleRate) { deviceRate = (int) sampleRate; }

void AudioPlayer::playFile (const juce::String& path) { requestedPath = path; }

void AudioPlayer::playUrl (const juce::URL&) {}

bool AudioPlayer::stopPlaying() { return playing.exchange (false); }

juce::String AudioPlayer::getCurrentFile() const { return {}; }
