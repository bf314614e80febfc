#pragma once

#include "http/HttpService.h"

namespace rivetta::service
{
// The three reports the program sends by itself: a session start, the last run's crash log and an
// error report. Anyone may send them, at most a few an hour from one address or account.
void addReportRoutes (HttpService& http);

namespace Reports
{
// A crash log beyond this is cut to its first part.
inline constexpr std::size_t maxCrashLogBytes = 1000000;
} // namespace Reports
} // namespace rivetta::service
