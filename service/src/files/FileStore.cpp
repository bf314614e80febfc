/*
 * Stores bytes under a name made of their SHA-256 and an extension, in subfolders named after the
 * first two hash digits. put() and pathOf() both check the name with isStoredName() before
 * placeOf() builds a path from it, so a path separator in a caller's string gets no further.
 */
#include "files/FileStore.h"
#include "accounts/Secrets.h"

#include <sodium.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace rivetta::service
{
namespace
{
bool isLowerAlnum (char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool isLowerHex (char c) { return (c >= 'a' && c <= 'f') || (c >= '0' && c <= '9'); }
} // namespace

FileStore::FileStore (std::string dataFolder) : root ((fs::path (dataFolder) / "files").string()) {}

bool FileStore::isStoredName (const std::string& name)
{
    // 64 hex digits, a dot and 1 to 8 extension characters make 66 to 73. Testing the size first
    // keeps name[64] in range.
    if (name.size() < 66 || name.size() > 73 || name[64] != '.')
        return false;
    for (std::size_t i = 0; i < 64; ++i)
        if (! isLowerHex (name[i]))
            return false;
    for (std::size_t i = 65; i < name.size(); ++i)
        if (! isLowerAlnum (name[i]))
            return false;
    return true;
}

std::string FileStore::extensionOf (const std::string& name) { return isStoredName (name) ? name.substr (65) : std::string(); }

std::string FileStore::placeOf (const std::string& name) const { return (fs::path (root) / name.substr (0, 2) / name).string(); }

std::string FileStore::put (const std::string& bytes, const std::string& extension)
{
    const auto name = Secrets::sha256Hex (bytes) + "." + extension;
    if (! isStoredName (name))
        throw std::invalid_argument ("Not a file extension: " + extension);

    const auto place = placeOf (name);
    std::error_code ec;
    // Equal bytes give an equal name, so a file already there needs no second write.
    if (fs::exists (place, ec))
        return name;

    fs::create_directories (fs::path (place).parent_path(), ec);
    if (ec)
        throw std::runtime_error ("Could not create " + fs::path (place).parent_path().string() + ": " + ec.message());

    // Eight random bytes make 16 hex digits and a closing null. The suffix keeps two writers of
    // the same content out of each other's temporary file.
    unsigned char random[8];
    randombytes_buf (random, sizeof (random));
    char suffix[17];
    sodium_bin2hex (suffix, sizeof (suffix), random, sizeof (random));
    const auto temp = place + "." + suffix + ".part";

    {
        std::ofstream out (temp, std::ios::binary | std::ios::trunc);
        out.write (bytes.data(), (std::streamsize) bytes.size());
        out.flush();
        if (! out)
        {
            fs::remove (temp, ec);
            throw std::runtime_error ("Could not write " + temp);
        }
    }

    fs::rename (temp, place, ec);
    if (ec)
    {
        fs::remove (temp, ec);
        throw std::runtime_error ("Could not store " + name);
    }
    return name;
}

std::optional<std::string> FileStore::pathOf (const std::string& name) const
{
    if (! isStoredName (name))
        return std::nullopt;
    const auto place = placeOf (name);
    std::error_code ec;
    // symlink_status() does not follow links, so a symbolic link counts as no file, just like a
    // missing one.
    if (! fs::is_regular_file (fs::symlink_status (place, ec)))
        return std::nullopt;
    return place;
}
} // namespace rivetta::service
