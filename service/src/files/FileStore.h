#pragma once

#include <optional>
#include <string>

namespace rivetta::service
{
// The uploaded and posted files, kept under their content's hash in the data folder, which every service
// process of a community shares. A file is written beside its place and moved there in one step, so no
// reader ever sees half of one, and two processes storing the same bytes write the same file.
class FileStore
{
public:
    explicit FileStore (std::string dataFolder);

    // Keeps the bytes; answers their name ("<sha256>.<extension>"). The extension is 1 to 8 letters or
    // digits, lower case. Throws when the file cannot be written.
    std::string put (const std::string& bytes, const std::string& extension);

    // Where a name's file lies, when the name is one put() gives and the file exists.
    std::optional<std::string> pathOf (const std::string& name) const;
    static bool isStoredName (const std::string& name);
    // The extension of a stored name ("png").
    static std::string extensionOf (const std::string& name);

private:
    std::string placeOf (const std::string& name) const;
    const std::string root;
};
} // namespace rivetta::service
