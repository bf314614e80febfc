/*
 * Stores news items, retires them and serves the current ones as JSON. Withdrawing stamps the row
 * instead of deleting it, and the public list reads just the rows without a stamp.
 */
#include "content/NewsEndpoints.h"
#include "Clock.h"
#include "Text.h"

namespace rivetta::service
{
namespace News
{
std::int64_t post (Connection& c, const NewsItem& item)
{
    return c.execute ("INSERT INTO news (headline, body, action, action_url, image, posted_at) VALUES (?, ?, ?, ?, ?, ?) RETURNING id",
                      { item.headline, item.body, item.action, item.actionUrl, item.image, Clock::seconds() })
        .front()
        .integer (0);
}

bool withdraw (Connection& c, std::int64_t id)
{
    // The NULL test keeps the first withdrawal time: a second call for the same id changes no row
    // and answers false, as an unknown id does.
    return c.execute ("UPDATE news SET withdrawn_at = ? WHERE id = ? AND withdrawn_at IS NULL", { Clock::seconds(), id }).rowsAffected > 0;
}
} // namespace News

namespace
{
void getNews (Call& call)
{
    const auto found = call.service.db.transaction (false, [] (Connection& c) {
        // Items with the same posted_at are put in order by id, so the later insert comes first.
        return c.execute ("SELECT headline, body, action, action_url, image FROM news WHERE withdrawn_at IS NULL ORDER BY posted_at DESC, id DESC LIMIT ?",
                          { (std::int64_t) News::shownItems });
    });

    auto items = nlohmann::json::array();
    for (const auto& row : found.rows)
    {
        // A web address is passed on as it is, a stored name becomes an address, and an empty
        // value stays empty.
        const auto image = row.text (4);
        items.push_back ({
            { "headline", row.text (0) },
            { "body", row.text (1) },
            { "action", row.text (2) },
            { "action_url", row.text (3) },
            { "news_image", Text::isWebAddress (image) ? image : call.service.mediaUrl (image) },
        });
    }
    call.reply (items);
}
} // namespace

void addNewsRoutes (HttpService& http)
{
    http.post ("marketing/get_news/", Access::anyone, getNews);
    http.get ("marketing/get_news/", Access::anyone, getNews);
}
} // namespace rivetta::service
