/*
 * Reads and updates the account tree it is handed; no state is kept between calls. The sign-in
 * questions all rest on the tree's "email" property. A service reply can enter in two ways:
 * fieldsFromReply picks listed properties into a fresh tree, while mergeReply writes nearly the
 * whole reply into the caller's tree.
 */
#include "online/Account.h"
#include "online/JsonToTree.h"
#include "online/ServiceSettings.h"

namespace
{
const juce::Identifier emailKey ("email"), idKey ("id"), passwordKey ("password");
} // namespace

namespace Account
{
juce::String getEmail (const juce::ValueTree& account)
{
    return account.hasProperty (emailKey) ? account.getProperty (emailKey).toString() : juce::String (signedOutEmail);
}

int getUserId (const juce::ValueTree& account) { return (int) account.getProperty (idKey, -1); }

bool isLoggedIn (const juce::ValueTree& account)
{
    // getEmail answers signedOutEmail for a missing property, so a missing, an empty and a
    // signed-out e-mail all give false here.
    const auto email = getEmail (account);
    return email.isNotEmpty() && email != signedOutEmail;
}

bool isPrivileged (const juce::ValueTree& account)
{
    if (! account.hasProperty (emailKey))
        return false;

    const auto email = getEmail (account).trim();
    if (email.isEmpty() || email == signedOutEmail)
        return false;

    for (const auto& entry : ServiceSettings::getPrivilegedAccounts())
        if (entry.trim().isNotEmpty() && email.equalsIgnoreCase (entry.trim()))
            return true;
    return false;
}

juce::ValueTree fieldsFromReply (const juce::ValueTree& reply, bool fromSignIn)
{
    juce::ValueTree fields ("userData");
    if (! reply.isValid())
        return fields;

    if (fromSignIn)
        for (const auto& key : { idKey, emailKey })
            if (reply.hasProperty (key))
                fields.setProperty (key, reply.getProperty (key), nullptr);

    for (const auto* name : { "userId", "name", "headline", "url", "user_name", "userHeadline", "userURL", "balance" })
    {
        const juce::Identifier key (name);
        if (reply.hasProperty (key))
            fields.setProperty (key, reply.getProperty (key), nullptr);
    }
    return fields;
}

// The tree is taken by value, but a ValueTree is a handle to shared data, so these writes reach
// the caller's tree.
void mergeReply (juce::ValueTree account, const juce::ValueTree& reply)
{
    if (! reply.isValid())
        return;

    for (int i = 0; i < reply.getNumProperties(); ++i)
    {
        const auto name = reply.getPropertyName (i);
        if (name != passwordKey)
            account.setProperty (name, reply.getProperty (name), nullptr);
    }

    for (const auto& child : reply)
    {
        if (child.hasType (passwordKey))
            continue;
        // A tree node can have only one parent, so the child is copied before it is appended; the
        // copy also keeps the reply intact while passwords are stripped. Children already in the
        // account stay, so merging twice leaves two of each.
        auto copy = child.createCopy();
        JsonToTree::removePasswords (copy);
        account.appendChild (copy, nullptr);
    }
}
} // namespace Account
