/*
 * Checks the rule by which StoreRights ties a request to the signed-in account, using the
 * parameters in the request's URL. An e-mail or user id that is present must match, and at least
 * one of them must be there.
 */
#include "framework/StoreRights.h"

#include <gtest/gtest.h>

TEST (StoreRights, ARequestIsForTheSignedInAccountWhenEveryAccountFieldItCarriesNamesIt)
{
    const juce::URL base ("https://store.example.org/api/clips/purchase");
    const juce::String email ("p@example.org");

    struct Case
    {
        const char* what;
        juce::URL request;
        int accountId;
        bool expected;
    };
    // The first row differs from the account's address in case and in a trailing space, and still
    // matches. "42x" must fail although a lenient number parser would read it as 42. In the last
    // row both ids are -1, yet equal ids do not help when nobody is signed in.
    const Case cases[] = {
        { "matching e-mail", base.withParameter ("email", "P@example.org "), 42, true },
        { "matching user_email", base.withParameter ("user_email", email), 42, true },
        { "matching user_id", base.withParameter ("user_id", "42"), 42, true },
        { "both matching", base.withParameter ("email", email).withParameter ("user_id", "42"), 42, true },
        { "another user_id", base.withParameter ("user_id", "7"), 42, false },
        { "user_id with more after the number", base.withParameter ("user_id", "42x"), 42, false },
        { "an empty user_id", base.withParameter ("user_id", ""), 42, false },
        { "e-mail matching, user_id not", base.withParameter ("email", email).withParameter ("user_id", "7"), 42, false },
        { "user_id matching, e-mail not", base.withParameter ("email", "x@example.org").withParameter ("user_id", "42"), 42, false },
        { "no account field", base.withParameter ("clip_id", "42"), 42, false },
        { "signed out", base.withParameter ("user_id", "-1"), -1, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (StoreRights::isForSignedInAccount (c.request, email, c.accountId), c.expected) << c.what;

    EXPECT_TRUE (StoreRights::isForSignedInAccount (base.withParameter ("user_id", "42"), {}, 42)) << "purchases need no e-mail";
    // Both addresses are empty here and so equal, which must not count as a match.
    EXPECT_FALSE (StoreRights::isForSignedInAccount (base.withParameter ("email", ""), {}, 42));
}
