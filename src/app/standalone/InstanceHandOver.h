#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

// The single-instance rule of the standalone program: the first start claims a local socket named after
// the application, the user and the data folder; a later start finds it taken, hands its command line
// over and ends. Only a peer of the same user is heard.
class InstanceHandOver : private juce::Thread, private juce::AsyncUpdater
{
public:
    // The name for this application, user and data root.
    static juce::String nameFor (const juce::String& applicationName);

    explicit InstanceHandOver (const juce::String& name);
    ~InstanceHandOver() override;

    // True when this process is now the running instance, also when the system offers no way to tell;
    // false when another instance already holds the name.
    bool claim();

    enum class Notified
    {
        yes,        // the running instance took the command line
        no,         // nobody took it
        anotherUser // the name is held by a process of another user: nothing was sent, run on normally
    };

    // Second start: gives the running instance the command line, after checking that the listener is a
    // process of this user.
    Notified notifyRunningInstance (const juce::String& commandLine, int timeoutMs = 3000);

    // The user whose processes may hand over to this one and take its hand-over; tests pretend to be
    // someone else.
    std::atomic<unsigned int> sameUser;

    // Called on the message thread with the command line of each later start.
    std::function<void (const juce::String&)> onAnotherInstance;

    static constexpr int maxMessageBytes = 4096;

private:
    void run() override;
    void handleAsyncUpdate() override;
    void serve (int connection);

    juce::String name;
    int listener = -1;
    juce::CriticalSection lock;
    juce::StringArray received;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceHandOver)
};
