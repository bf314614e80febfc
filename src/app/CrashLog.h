#pragma once

#include <juce_core/juce_core.h>

// The crash log "crashLog" in the data root: the stack backtrace of a crash, CR LF line ends, no header.
namespace CrashLog
{
juce::File getFile();

// Writes a trace (trimmed; line ends made CR LF) as the whole crash log. An empty trace writes nothing.
// Not for use inside a signal handler.
bool write (const juce::String& trace);

// Installs the crash handler. The handler only makes async-signal-safe calls: it writes the raw backtrace
// to the path prepared here, and convertPending() turns it into the final form at the next start.
void installHandler();

// Gives a crash log left by the handler its final form (trimmed, CR LF); removes one that is empty.
void convertPending();

// The handler itself, as given to the system.
void handleCrash (void*);
} // namespace CrashLog
