#pragma once

#include "http/HttpService.h"

namespace rivetta::service
{
// Sign-up, sign-in and sign-out, and the account's profile and picture.
void addAccountRoutes (HttpService& http);
} // namespace rivetta::service
