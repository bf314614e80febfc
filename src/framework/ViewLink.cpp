/*
 * Holds one process-wide pointer, atomic so that threads can read it while it is replaced.
 */
#include "framework/ViewLink.h"

#include <atomic>

namespace
{
std::atomic<ViewLink*> installed { nullptr };
} // namespace

void ViewLink::install (ViewLink* link) noexcept { installed = link; }

ViewLink* ViewLink::get() noexcept { return installed.load(); }
