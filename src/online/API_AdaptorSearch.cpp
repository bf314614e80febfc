// The store's searches, pack and preset look-ups and preset downloads of the web client.
#include "online/API_Adaptor.h"
#include "online/AccountEmail.h"
#include "framework/ProductInfo.h"
#include "platform/OutsideText.h"

#include <locale>
#include <sstream>

namespace
{
// Six significant digits, no trailing zeros, always a point: 120 -> "120", 92.5 -> "92.5".
juce::String tempoText (float bpm)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out.precision (6);
    out << (double) bpm;
    return out.str();
}

juce::URL withEmailIfNotEmpty (juce::URL url, const juce::String& field)
{
    const auto email = AccountEmail::text();
    return email.isNotEmpty() ? url.withParameter (field, email) : url;
}

// The clip and pack searches share their fields; they differ in when a tempo bound counts.
juce::URL clipOrPackSearch (const juce::String& path, const SearchQuery& q, bool anyTempoBound)
{
    auto url = API_Adaptor::makeRequestUrl (path);
    if (url.isEmpty())
        return {};

    url = url.withParameter ("search", q.searchText).withParameter ("searchPlatform", applicationName);
    if (q.pageCount > 0)
        url = url.withParameter ("page", juce::String (q.page));
    if (anyTempoBound ? q.bpmLow != 0.0f : q.bpmLow >= 80.0f)
        url = url.withParameter ("bpm_low", tempoText (q.bpmLow));
    if (anyTempoBound ? q.bpmHigh != 0.0f : q.bpmHigh >= 85.0f)
        url = url.withParameter ("bpm_high", tempoText (q.bpmHigh));
    if (q.artistId != -1)
        url = url.withParameter ("artist", juce::String (q.artistId));
    else if (q.artistName.isNotEmpty())
        url = url.withParameter ("artist", q.artistName);
    if (q.contentType.isNotEmpty())
        url = url.withParameter ("type", q.contentType);
    if (q.genre.isNotEmpty())
        url = url.withParameter ("genre", q.genre);
    return withEmailIfNotEmpty (url, "email");
}
} // namespace

//==============================================================================
void API_Adaptor::runSearch (SearchQuery query)
{
    currentQuery = query;

    switch (currentQuery.searchType)
    {
        case 0: searchClips (currentQuery); break;
        case 1: searchPacks (currentQuery); break;
        case 2: searchPresets (currentQuery); break;
        case 3: searchPresetPacks (currentQuery); break;
        default: break;
    }
}

void API_Adaptor::requestNextPage()
{
    if (currentQuery.page >= currentQuery.pageCount)
        return;

    ++currentQuery.page;
    runSearch (currentQuery);
}

void API_Adaptor::searchClips (SearchQuery query)
{
    currentQuery = query;

    if (query.packId != -1)
    {
        searchPackClips (query.packId, query.page);
        return;
    }

    enqueueRequest (clipOrPackSearch ("audioclip/search_audio/", query, false));
}

void API_Adaptor::searchPacks (SearchQuery query)
{
    // a new pack search never waits for the one in flight, whose reply would only be stale
    abandonRequestInFlight();
    currentQuery = query;
    enqueueRequest (clipOrPackSearch ("pack/search/", query, true));
}

void API_Adaptor::searchPresets (SearchQuery query)
{
    currentQuery = query;

    auto url = makeRequestUrl ("presets/get_presets/");
    if (url.isEmpty())
        return;

    // the service wants "user_email" even when nobody is signed in
    url = url.withParameter ("product_name", query.productName)
              .withParameter ("user_email", AccountEmail::text())
              .withParameter ("page", juce::String (query.page));
    if (query.packId != -1)
        url = url.withParameter ("pack_id", juce::String (query.packId));
    if (query.searchText.isNotEmpty())
        url = url.withParameter ("search", query.searchText);
    if (query.ownedOnly)
        url = url.withParameter ("owned_only", "1");
    enqueueRequest (url);
}

void API_Adaptor::searchPresetPacks (SearchQuery query)
{
    currentQuery = query;

    auto url = makeRequestUrl ("presets/search_packs/");
    if (url.isEmpty())
        return;

    url = url.withParameter ("search", query.searchText)
              .withParameter ("product_name", query.productName)
              .withParameter ("page", juce::String (query.page));
    enqueueRequest (withEmailIfNotEmpty (url, "email"));
}

void API_Adaptor::searchPackClips (int packId, int page)
{
    abandonRequestInFlight();

    // page 0 stands until the caller writes the reply's page numbers into the query
    currentQuery.packId = packId;
    currentQuery.page = 0;
    currentQuery.pageCount = 1;
    currentQuery.searchText = {};
    currentQuery.searchType = 0;

    auto url = makeRequestUrl ("audioclip/search_audio/");
    if (url.isEmpty())
        return;

    url = url.withParameter ("pack", juce::String (packId))
              .withParameter ("search", {})
              .withParameter ("searchPlatform", applicationName)
              .withParameter ("page", juce::String (page));
    enqueueRequest (withEmailIfNotEmpty (url, "email"));
}

void API_Adaptor::searchPackPresets (int packId)
{
    abandonRequestInFlight();

    currentQuery.packId = packId;
    currentQuery.page = 0;
    currentQuery.pageCount = 1;
    currentQuery.searchText = {};
    currentQuery.searchType = 2;

    auto url = makeRequestUrl ("presets/get_presets/");
    if (url.isEmpty())
        return;

    url = url.withParameter ("pack_id", juce::String (packId)).withParameter ("search", {}).withParameter ("page", "1");
    enqueueRequest (withEmailIfNotEmpty (url, "user_email"));
}

//==============================================================================
void API_Adaptor::requestPackInfo (int packId)
{
    const auto url = makeRequestUrl ("pack/get_pack_info/");
    if (! url.isEmpty())
        enqueueRequest (url.withParameter ("id", juce::String (packId)));
}

void API_Adaptor::requestPackInfoByName (const juce::String& packName)
{
    const auto url = makeRequestUrl ("pack/get_pack_info/");
    if (! url.isEmpty())
        enqueueRequest (url.withParameter ("name", packName));
}

void API_Adaptor::requestPack (int packId)
{
    const auto url = makeRequestUrl ("presets/get_pack/");
    if (! url.isEmpty())
        enqueueRequest (url.withParameter ("pack_id", juce::String (packId)));
}

void API_Adaptor::requestPackByName (const juce::String& productName, const juce::String& packName)
{
    const auto url = makeRequestUrl ("presets/get_pack/");
    if (! url.isEmpty())
        enqueueRequest (url.withParameter ("product_name", productName).withParameter ("pack_name", packName));
}

ApiReply API_Adaptor::requestPackList (const juce::String& productName)
{
    const auto url = makeRequestUrl ("presets/list_packs/");
    if (! url.isEmpty())
        postRequest (url.withParameter ("product", getShortProductName (productName)), false);
    return {};
}

ApiReply API_Adaptor::requestPresetById (int presetId)
{
    auto url = makeRequestUrl ("presets/get_preset/");
    if (url.isEmpty())
        return {};

    url = url.withParameter ("preset_id", juce::String (presetId));
    if (AccountEmail::isLoggedIn())
        url = url.withParameter ("user_email", AccountEmail::text());
    postRequest (url, false);
    return {};
}

void API_Adaptor::downloadPreset (const juce::String& presetName, const juce::String& productName)
{
    auto url = makeRequestUrl ("presets/download_preset/");
    if (url.isEmpty())
        return;

    // a GET: the two fields travel as the address's query
    url = url.withParameter ("preset_name", presetName).withParameter ("product_name", getShortProductName (productName));
    queueDownload (url, localPathForUrl (url));
}

//==============================================================================
juce::String API_Adaptor::linkInLookupReply (const juce::ValueTree& reply)
{
    // an empty "download_link" means no file, even beside a preview
    if (reply.hasProperty ("download_link"))
        return reply.getProperty ("download_link").toString();
    return reply.getProperty ("preview_link").toString();
}

juce::String API_Adaptor::fetchPathForLink (const juce::URL& link)
{
    // the address is outside text, decoded here and once more by the mapping: a byte that is no
    // character, a separator or control character named by an escape, or a dot segment after either
    // decoding names no file (one with dot segments fetches another file than the one it maps to)
    juce::StringArray once, twice;
    if (! OutsideText::decodeUrlPath (link.getSubPath (false), once))
        return {};

    const auto decoded = once.joinIntoString ("/");
    if (! OutsideText::decodeUrlPath (decoded, twice))
        return {};

    for (const auto* segments : { &once, &twice })
        if (segments->contains (".") || segments->contains (".."))
            return {};

    // a URL of the path alone: its first segment drops out of the local path, so
    // "devev-ivodez/Media/1/EchoThief/Room.wav" lands in "Downloads/API/Media/1/EchoThief"
    const auto path = localPathForUrl (juce::URL::createWithoutParsing (decoded));
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && isInsideDownloadFolders (juce::File (path)) ? path : juce::String();
}
