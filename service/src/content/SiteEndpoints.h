#pragma once

#include "http/HttpService.h"

namespace rivetta::service
{
struct ProductVersion
{
    std::string product, version;
    // the installer: a web address, or a path below the site root; empty when there is none to offer
    std::string download;
    std::int64_t releasedAt = 0; // seconds since 1970
    // the installer's SHA-256 in hex, which the program checks before it starts it; empty when unknown
    std::string sha256;
};

namespace Versions
{
// Sets what the update check offers for the product.
void set (Connection& c, const ProductVersion& v);
std::vector<ProductVersion> all (Connection& c);
// The product name with only a-z, A-Z, 0-9 and "_" left, as product pages are addressed.
std::string pageName (const std::string& product);
} // namespace Versions

// The web site the program reads besides the service: the root (a page, and the update check the
// program posts there), "products/<name>", "updates/get_all_current_versions/", the stored files under
// "media/", and "health" for whoever watches the service.
void addSiteRoutes (HttpService& http);
} // namespace rivetta::service
