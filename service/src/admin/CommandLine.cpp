/*
 * Sorts the words of a command line into a command name, positional arguments, options with values
 * and flags. The constructor does all the parsing, and the other methods look up what it stored.
 * It does not throw over a missing value but records it, so the caller has to ask problem() and
 * unknownOption() before relying on the rest.
 */
#include "admin/CommandLine.h"

#include <algorithm>

namespace rivetta::service
{
CommandLine::CommandLine (int argc, const char* const* argv, const std::vector<std::string>& flags)
{
    int i = 1;
    // When the first word is an option the name stays empty and the loop starts at that same word.
    if (argc > 1 && std::string (argv[1]).rfind ("--", 0) != 0)
        name = argv[i++];

    for (; i < argc; ++i)
    {
        const std::string word (argv[i]);
        // A lone "--" counts as an argument and does not end the options; so does a word with a
        // single dash.
        if (word.rfind ("--", 0) != 0 || word == "--")
        {
            positional.push_back (word);
            continue;
        }

        auto key = word.substr (2);
        std::optional<std::string> value;
        if (const auto equals = key.find ('='); equals != std::string::npos)
        {
            value = key.substr (equals + 1);
            key = key.substr (0, equals);
        }

        if (std::find (flags.begin(), flags.end(), key) != flags.end())
        {
            flagsGiven.push_back (key);
            continue;
        }

        if (! value)
        {
            if (i + 1 >= argc)
            {
                if (fault.empty())
                    fault = "--" + key + " needs a value";
                continue;
            }
            // The next word is taken as it stands, even when it starts with "--".
            value = argv[++i];
        }
        values.emplace (key, *value);
    }
}

std::optional<std::string> CommandLine::option (const std::string& key) const
{
    const auto found = values.find (key);
    if (found == values.end())
        return std::nullopt;
    return found->second;
}

std::string CommandLine::optionOr (const std::string& key, const std::string& fallback) const { return option (key).value_or (fallback); }

std::vector<std::string> CommandLine::options (const std::string& key) const
{
    std::vector<std::string> all;
    // A multimap keeps equal keys in the order of insertion, so the values come out as they were
    // typed.
    const auto range = values.equal_range (key);
    for (auto i = range.first; i != range.second; ++i)
        all.push_back (i->second);
    return all;
}

bool CommandLine::flag (const std::string& key) const { return std::find (flagsGiven.begin(), flagsGiven.end(), key) != flagsGiven.end(); }

std::string CommandLine::unknownOption (const std::vector<std::string>& known) const
{
    // The map is walked in key order, so of several unknown options the alphabetically first is
    // named, and flags come after those with values.
    for (const auto& [key, value] : values)
        if (std::find (known.begin(), known.end(), key) == known.end())
            return key;
    for (const auto& key : flagsGiven)
        if (std::find (known.begin(), known.end(), key) == known.end())
            return key;
    return {};
}
} // namespace rivetta::service
