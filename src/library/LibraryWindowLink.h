#pragma once

#include "framework/StoreLink.h"

#include <functional>

class InternalPlugin;
class LibraryManager;

// How the library's store link opens the library's windows (scan, preset browser, preset save): the
// screens that show them live above the library, so the application installs the opener at start, the
// way the engine asks its screens through ViewLink. The library's load menus take their icons from
// ViewLink::createIcon for the same reason. Without an opener nothing opens. Message thread.
class LibraryWindowLink
{
public:
    using Opener = std::function<void (StoreLink::LibraryWindow which, InternalPlugin& owner, LibraryManager* library)>;

    // An empty opener removes the one installed.
    static void install (Opener opener);
    // False when no opener is installed.
    static bool open (StoreLink::LibraryWindow which, InternalPlugin& owner, LibraryManager* library);
};
