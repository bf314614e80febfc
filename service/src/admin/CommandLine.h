#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rivetta::service
{
// "rivetta-service COMMAND [--option value | --flag]... [argument]...".
class CommandLine
{
public:
    // Options that take no value.
    CommandLine (int argc, const char* const* argv, const std::vector<std::string>& flags);

    const std::string& command() const { return name; }
    const std::vector<std::string>& arguments() const { return positional; }

    std::optional<std::string> option (const std::string& key) const;
    std::string optionOr (const std::string& key, const std::string& fallback) const;
    // Every value of an option given more than once.
    std::vector<std::string> options (const std::string& key) const;
    bool flag (const std::string& key) const;
    // Empty when every option given is one of these (flags included); else the first other one.
    std::string unknownOption (const std::vector<std::string>& known) const;
    // What was wrong with the words themselves (an option without its value); empty when nothing.
    const std::string& problem() const { return fault; }

private:
    std::string name, fault;
    std::vector<std::string> positional;
    std::multimap<std::string, std::string> values;
    std::vector<std::string> flagsGiven;
};
} // namespace rivetta::service
