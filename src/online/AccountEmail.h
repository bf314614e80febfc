#pragma once

#include "online/API_Adaptor.h"
#include "online/Account.h"

// The three ways a request builder asks about the account's e-mail, read from the account tree each
// time a request is built. The service needs the address as the user gave it; it must still
// authenticate the account itself.
namespace AccountEmail
{
// The "email" property as text; empty when absent.
inline juce::String text() { return API_Adaptor::getAccountTree().getProperty ("email").toString(); }
// The property exists, whatever its text.
inline bool isPresent() { return API_Adaptor::getAccountTree().hasProperty ("email"); }
// Not empty and not the address that stands for nobody signed in.
inline bool isLoggedIn() { return Account::isLoggedIn (API_Adaptor::getAccountTree()); }
} // namespace AccountEmail
