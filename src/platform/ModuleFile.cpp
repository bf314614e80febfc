/*
 * Returns a replacement path, kept behind a lock, when one is set, and otherwise asks JUCE for the
 * running module, which inside a host is the plug-in's own binary.
 */
#include "platform/ModuleFile.h"

namespace
{
struct Holder
{
    juce::CriticalSection lock;
    juce::File file;
};

Holder& holder()
{
    static Holder h;
    return h;
}
} // namespace

juce::File ModuleFile::get()
{
    {
        auto& h = holder();
        const juce::ScopedLock sl (h.lock);
        if (h.file != juce::File())
            return h.file;
    }
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

void ModuleFile::setOverrideForTests (const juce::File& file)
{
    auto& h = holder();
    const juce::ScopedLock sl (h.lock);
    h.file = file;
}
