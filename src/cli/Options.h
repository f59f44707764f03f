#pragma once
// The command line's arguments: flags, options with a value, and the rest in order.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fh::cli {

struct COptionSpec {
    std::set<std::string> flags;         // e.g. "--existing"
    std::set<std::string> valueOptions;  // e.g. "--format"
};

struct COptions {
    std::set<std::string> flags;
    std::map<std::string, std::string> values;
    std::vector<std::string> positional;

    bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
    std::optional<std::string> Value(const std::string& option) const;
};

// False with a message for an unknown option or a missing value; "--" ends the options.
bool ParseOptions(const std::vector<std::string>& args, const COptionSpec& spec, COptions& options,
                  std::string& error);

// A whole decimal number within [min, max].
std::optional<long> ParseNumber(const std::string& text, long min, long max);

}  // namespace fh::cli
