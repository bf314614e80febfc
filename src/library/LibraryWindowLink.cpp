/*
 * Keeps the one installed opener and forwards window requests to it.
 */
#include "library/LibraryWindowLink.h"

namespace
{
LibraryWindowLink::Opener& installedOpener()
{
    // Created on first use, so install works however early it is called.
    static LibraryWindowLink::Opener opener;
    return opener;
}
} // namespace

void LibraryWindowLink::install (Opener opener) { installedOpener() = std::move (opener); }

bool LibraryWindowLink::open (StoreLink::LibraryWindow which, InternalPlugin& owner, LibraryManager* library)
{
    const auto& opener = installedOpener();
    if (! opener)
        return false;

    opener (which, owner, library);
    return true;
}
