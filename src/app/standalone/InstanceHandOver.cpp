/*
 * Passes the command line of a later start to the running instance over a Linux abstract socket.
 * In the running one, claim() binds the name and starts the thread, which serves one connection at
 * a time, answers '1' and queues the text for the message thread. The later start sends its text,
 * closes its writing half to mark the end and waits for that '1'. The lock guards the queue, which
 * both threads change.
 */
#include "app/standalone/InstanceHandOver.h"
#include "platform/AppFolders.h"
#include "platform/CooperativeStop.h"
#include "platform/OutsideText.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// An abstract socket address: no file to clean up, gone when its holder ends.
socklen_t makeAddress (const juce::String& name, sockaddr_un& address)
{
    std::memset (&address, 0, sizeof (address));
    address.sun_family = AF_UNIX;
    const auto* utf8 = name.toRawUTF8();
    // Byte 0 of sun_path stays zero, which marks the name as abstract. A name too long for the
    // rest is cut, in the same way for bind and connect.
    const auto length = juce::jmin (std::strlen (utf8), sizeof (address.sun_path) - 1);
    std::memcpy (address.sun_path + 1, utf8, length);
    // The length tells the kernel where the name ends, as there is no terminator: "abc" gives 2 +
    // 1 + 3 = 6.
    return (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + length);
}

// The kernel's word on who is at the other end of a connected local socket.
bool isPeerOfSameUser (int fd, unsigned int user)
{
    ucred peer {};
    socklen_t peerSize = sizeof (peer);
    return ::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) == 0 && peerSize == sizeof (peer)
           && (unsigned int) peer.uid == user;
}

bool waitFor (int fd, short events, int timeoutMs)
{
    pollfd p { fd, events, 0 };
    for (;;)
    {
        const auto result = poll (&p, 1, timeoutMs);
        if (result < 0 && errno == EINTR)
            continue;
        // False on a timeout, on an error, and when poll reports only conditions not asked for.
        return result > 0 && (p.revents & events) != 0;
    }
}
} // namespace

juce::String InstanceHandOver::nameFor (const juce::String& applicationName)
{
    const auto root = AppFolders::getDataRoot().getFullPathName();
    return applicationName + "." + juce::String ((int) getuid()) + "."
           + juce::String::toHexString ((juce::int64) root.hashCode64());
}

InstanceHandOver::InstanceHandOver (const juce::String& nameToUse)
    : juce::Thread ("Instance hand-over"), sameUser ((unsigned int) getuid()), name (nameToUse)
{
}

InstanceHandOver::~InstanceHandOver()
{
    // The thread goes first: it polls the listener and can trigger another update, so cancelling
    // or closing earlier would come too soon.
    rivetta::stopThreadCooperatively (*this);
    cancelPendingUpdate();
    if (listener >= 0)
        ::close (listener);
}

bool InstanceHandOver::claim()
{
    if (listener >= 0)
        return true;

    const auto fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;

    sockaddr_un address;
    const auto length = makeAddress (name, address);

    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), length) != 0)
    {
        // Kept before close(), which may change errno.
        const auto error = errno;
        ::close (fd);
        // Only a taken name means another instance. After other failures the program still runs,
        // but without listening.
        return error != EADDRINUSE;
    }

    if (::listen (fd, 4) != 0)
    {
        ::close (fd);
        return true;
    }

    // Set before the thread starts, because run() polls it.
    listener = fd;
    startThread();
    return true;
}

InstanceHandOver::Notified InstanceHandOver::notifyRunningInstance (const juce::String& commandLine, int timeoutMs)
{
    const auto fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Notified::no;

    sockaddr_un address;
    const auto length = makeAddress (name, address);
    auto delivered = false;

    if (::connect (fd, reinterpret_cast<sockaddr*> (&address), length) == 0)
    {
        // Anyone on the machine may take an abstract name first: our command line goes only to our own user.
        if (! isPeerOfSameUser (fd, sameUser.load()))
        {
            ::close (fd);
            return Notified::anotherUser;
        }

        // A character takes at most 4 bytes in UTF-8, so 4096 / 4 = 1024 characters fit the
        // receiver's limit.
        const auto text = commandLine.substring (0, maxMessageBytes / 4);
        const auto* bytes = text.toRawUTF8();
        const auto size = std::strlen (bytes);
        // An empty command line counts as sent. MSG_NOSIGNAL makes a closed peer an error instead
        // of a SIGPIPE.
        const auto sent = size == 0 || ::send (fd, bytes, size, MSG_NOSIGNAL) == (ssize_t) size;
        ::shutdown (fd, SHUT_WR);

        char ack = 0;
        delivered = sent && waitFor (fd, POLLIN, timeoutMs) && ::recv (fd, &ack, 1, 0) == 1 && ack == '1';
    }

    ::close (fd);
    return delivered ? Notified::yes : Notified::no;
}

void InstanceHandOver::run()
{
    while (! threadShouldExit())
    {
        // The short wait lets the loop notice a stop request within about 100 ms.
        if (! waitFor (listener, POLLIN, 100))
            continue;

        const auto connection = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;

        serve (connection);
        ::close (connection);
    }
}

void InstanceHandOver::serve (int connection)
{
    // Anyone on the machine can reach an abstract socket: only our own user may speak to us.
    if (! isPeerOfSameUser (connection, sameUser.load()))
        return;

    juce::MemoryBlock message;
    char chunk[512];
    // One deadline covers the whole message, so a slow sender cannot hold up later starts: if the
    // first chunk takes 700 ms, 300 ms are left.
    const auto deadline = juce::Time::getMillisecondCounter() + 1000;

    while (message.getSize() < (size_t) maxMessageBytes && ! threadShouldExit())
    {
        const auto left = (int) deadline - (int) juce::Time::getMillisecondCounter();
        if (left <= 0 || ! waitFor (connection, POLLIN, left))
            return;

        const auto got = ::recv (connection, chunk, sizeof (chunk), 0);
        if (got < 0)
            return;
        // Zero bytes mean the sender closed its writing half: the message is complete.
        if (got == 0)
            break;
        message.append (chunk, (size_t) got);
    }

    // only whole UTF-8 is taken, before JUCE's text calls see it
    juce::String commandLine;
    if (! OutsideText::decodeUtf8 (message.getData(), message.getSize(), commandLine))
        return;

    // Sent before the callback runs, so it confirms receipt, not that the command line was acted
    // on.
    const char ack = '1';
    ::send (connection, &ack, 1, MSG_NOSIGNAL);

    {
        const juce::ScopedLock sl (lock);
        received.add (commandLine);
    }
    // Several triggers may merge into one callback, hence a list and not a single string.
    triggerAsyncUpdate();
}

void InstanceHandOver::handleAsyncUpdate()
{
    juce::StringArray messages;
    {
        const juce::ScopedLock sl (lock);
        // Swapping empties the queue under the lock; the callbacks then run without it and do not
        // block serve().
        messages.swapWith (received);
    }

    for (const auto& commandLine : messages)
        if (onAnotherInstance)
            onAnotherInstance (commandLine);
}
