#pragma once

#include "http/HttpService.h"

namespace rivetta::service
{
struct NewsItem
{
    std::string headline, body, action, actionUrl;
    // a stored file's name, or a web address of the picture; empty for none
    std::string image;
};

namespace News
{
inline constexpr int shownItems = 20;
std::int64_t post (Connection& c, const NewsItem& item);
// Takes an item off the list; false when there is no such item.
bool withdraw (Connection& c, std::int64_t id);
} // namespace News

// "marketing/get_news/": the newest items, newest first.
void addNewsRoutes (HttpService& http);
} // namespace rivetta::service
