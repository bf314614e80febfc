/*
 * Answers the public site: small HTML pages, the update check, the version list, stored media and
 * a health probe. The product pages, the list and the check each read all versions afresh through
 * versionsOf(). An installer is stored as one string, which downloadAddress() makes absolute for
 * pages and the list, and downloadPath() cuts back to a path for the update check. Links on the
 * home page and the lookup in productPage() both go through pageName(), so they agree on how a
 * product is addressed.
 */
#include "content/SiteEndpoints.h"
#include "ProductInfo.h"
#include "Text.h"

#include <fstream>
#include <sstream>

namespace rivetta::service
{
namespace Versions
{
void set (Connection& c, const ProductVersion& v)
{
    // Needs a unique constraint on product. Setting a product again replaces its other four
    // columns, so an empty sha256 clears the earlier hash.
    c.execute ("INSERT INTO product_versions (product, version, download, sha256, released_at) VALUES (?, ?, ?, ?, ?) "
               "ON CONFLICT (product) DO UPDATE SET version = excluded.version, download = excluded.download, sha256 = excluded.sha256, "
               "released_at = excluded.released_at",
               { v.product, v.version, v.download, v.sha256, v.releasedAt });
}

std::vector<ProductVersion> all (Connection& c)
{
    std::vector<ProductVersion> versions;
    // The brace list fills ProductVersion by position, so the selected columns have to follow the
    // order of its members.
    for (const auto& row : c.execute ("SELECT product, version, download, released_at, sha256 FROM product_versions ORDER BY product").rows)
        versions.push_back ({ row.text (0), row.text (1), row.text (2), row.integer (3), row.text (4) });
    return versions;
}

// Different products can share a page name: "Synth 2" and "Synth2" both give "Synth2". A name
// without a permitted character gives an empty string.
std::string pageName (const std::string& product)
{
    std::string name;
    for (const auto c : product)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            name += c;
    return name;
}
} // namespace Versions

namespace
{
std::vector<ProductVersion> versionsOf (Call& call)
{
    return call.service.db.transaction (false, [] (Connection& c) { return Versions::all (c); });
}

// The installer as a web address; empty when there is none.
std::string downloadAddress (const ServiceContext& service, const std::string& download)
{
    if (download.empty() || Text::isWebAddress (download))
        return download;
    // publicBase() ends in a slash, so a leading one is dropped: "/dl/a.zip" and "dl/a.zip" give
    // the same address.
    return service.publicBase() + (download.front() == '/' ? download.substr (1) : download);
}

// The installer's path below the site root, which the update check names; empty when it lies elsewhere.
std::string downloadPath (const ServiceContext& service, const std::string& download)
{
    const auto address = downloadAddress (service, download);
    const auto base = service.publicBase();
    // The base has to stand at the very start. "/dl/a.zip" comes back as "dl/a.zip", while an
    // installer on another host gives an empty string.
    return address.rfind (base, 0) == 0 ? address.substr (base.size()) : std::string();
}

void currentVersions (Call& call)
{
    auto list = nlohmann::json::array();
    for (const auto& v : versionsOf (call))
    {
        nlohmann::json row { { "product", v.product }, { "version", v.version }, { "download", downloadAddress (call.service, v.download) } };
        // An unknown hash is left out of the row, not sent as an empty string.
        if (! v.sha256.empty())
            row["sha256"] = v.sha256;
        list.push_back (row);
    }
    call.reply (list);
}

// The title is escaped here, but content goes in as markup, so callers must escape each stored
// value they put into it.
void page (Call& call, const std::string& title, const std::string& content)
{
    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << Text::escapeHtml (title) << "</title></head>\n<body>\n<h1>"
         << Text::escapeHtml (title) << "</h1>\n"
         << content << "</body></html>\n";
    call.response.status = 200;
    // This policy also blocks styles, scripts and images, so a page that needs one must loosen it
    // here.
    call.response.set_header ("Content-Security-Policy", "default-src 'none'");
    call.response.set_content (html.str(), "text/html; charset=utf-8");
}

void home (Call& call)
{
    std::ostringstream content;
    content << "<p>The community service of " << Text::escapeHtml (productName) << ": accounts, news and updates.</p>\n<ul>\n";
    for (const auto& v : versionsOf (call))
        content << "<li><a href=\"products/" << Text::escapeHtml (Versions::pageName (v.product)) << "\">" << Text::escapeHtml (v.product)
                << "</a> " << Text::escapeHtml (v.version) << "</li>\n";
    content << "</ul>\n";
    page (call, productName + std::string (" community"), content.str());
}

// The program's update check: {"update": {"date", "path"}} for a product with an installer to offer.
void checkUpdate (Call& call)
{
    if (call.fieldOr ("action") != "checkUpdate")
        return call.refuse (400, "Unknown action");

    const auto product = call.fieldOr ("product");
    for (const auto& v : versionsOf (call))
    {
        // A product whose installer lies outside the site is passed over like one that does not
        // match, and the answer is then an empty object.
        const auto path = downloadPath (call.service, v.download);
        if (v.product == product && ! path.empty())
            return call.reply ({ { "update", { { "date", v.releasedAt }, { "path", path } } } });
    }
    call.reply (nlohmann::json::object());
}

void productPage (Call& call)
{
    const auto name = call.request.matches[1].str();
    for (const auto& v : versionsOf (call))
    {
        // Where products share a page name, the first in product order is shown.
        if (Versions::pageName (v.product) != name)
            continue;

        std::ostringstream content;
        content << "<p>Current version: " << Text::escapeHtml (v.version) << "</p>\n";
        const auto address = downloadAddress (call.service, v.download);
        if (! address.empty())
            content << "<p><a href=\"" << Text::escapeHtml (address) << "\">Download</a></p>\n";
        return page (call, v.product, content.str());
    }
    call.refuse (404, "No such product");
}

// Other types go out as plain bytes, "jpeg" among them. HttpService's nosniff header tells
// browsers not to guess a type.
std::string mimeTypeOf (const std::string& extension)
{
    if (extension == "png")
        return "image/png";
    if (extension == "jpg")
        return "image/jpeg";
    return "application/octet-stream";
}

void media (Call& call)
{
    const auto name = call.request.matches[1].str();
    // The route admits well-formed names that were never stored; those end here with a 404.
    const auto path = call.service.files.pathOf (name);
    if (! path)
        return call.refuse (404, "No such file");

    std::ifstream in (*path, std::ios::binary);
    std::ostringstream bytes;
    // The whole file is read into memory before it is sent.
    bytes << in.rdbuf();
    call.response.status = 200;
    // named by their content: they never change
    call.response.set_header ("Cache-Control", "public, max-age=31536000, immutable");
    call.response.set_content (bytes.str(), mimeTypeOf (FileStore::extensionOf (name)));
}

void health (Call& call)
{
    const auto version = call.service.db.transaction (false, [] (Connection& c) {
        // MAX over an empty table is NULL, which COALESCE turns into 0. A DatabaseError thrown
        // here becomes a 503 in dispatch(), so the probe covers the database too.
        const auto found = c.execute ("SELECT COALESCE (MAX (version), 0) FROM schema_migrations");
        return found.empty() ? (std::int64_t) 0 : found.front().integer (0);
    });
    call.reply ({ { "status", 1 }, { "schema", version } });
}
} // namespace

void addSiteRoutes (HttpService& http)
{
    // The pattern forms take regular expressions as they stand. The media pattern repeats the rule
    // in FileStore::isStoredName(), so the two must change together.
    http.getPattern ("/", Access::anyone, home);
    http.postPattern ("/", Access::anyone, checkUpdate);
    http.getPattern ("/products/([A-Za-z0-9_]{1,100})/?", Access::anyone, productPage);
    http.getPattern ("/media/([0-9a-f]{64}\\.[a-z0-9]{1,8})", Access::anyone, media);
    http.get ("health", Access::anyone, health);
    http.post ("updates/get_all_current_versions/", Access::anyone, currentVersions);
    http.get ("updates/get_all_current_versions/", Access::anyone, currentVersions);
}
} // namespace rivetta::service
