#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Reading the signed-in account from the account tree (the shared data's "userData", which the web
// client also reads its account fields from).
namespace Account
{
// The e-mail the account answers while no one is signed in.
inline constexpr const char* signedOutEmail = "signed-out@rivetta.invalid";

juce::String getEmail (const juce::ValueTree& account);
int getUserId (const juce::ValueTree& account);
// Signed in by e-mail: an e-mail other than the signed-out one.
bool isLoggedIn (const juce::ValueTree& account);
// Gates the curator and administration screens only; the service must enforce administrator rights.
bool isPrivileged (const juce::ValueTree& account);
// Takes every property of a reply except "password", then appends deep copies of its children.
void mergeReply (juce::ValueTree account, const juce::ValueTree& reply);
// The account fields of a service reply, as a new "userData" tree without children: "userId", "name",
// "headline", "url", "user_name", "userHeadline", "userURL" and "balance", and "id" and "email" only from a
// sign-in or sign-up reply, so a user record never changes who is signed in. Nothing else (no password,
// no token) reaches the account cache.
juce::ValueTree fieldsFromReply (const juce::ValueTree& reply, bool fromSignIn);
} // namespace Account
