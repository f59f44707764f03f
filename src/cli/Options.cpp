/*
 * Sorts arguments into flags, options with a value and positional words by what a COptionSpec
 * allows, and reads whole numbers within bounds.
 */
#include "cli/Options.h"

#include <cerrno>
#include <cstdlib>

namespace fh::cli {

// No value means the option was not given; "--format=" gives an empty string instead.
std::optional<std::string> COptions::Value(const std::string& option) const {
    auto it = values.find(option);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

bool ParseOptions(const std::vector<std::string>& args, const COptionSpec& spec, COptions& options,
                  std::string& error) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument are too short to be options and count as positional.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg, value;
        const std::size_t equals = arg.find('=');
        const bool inlineValue = equals != std::string::npos;
        if (inlineValue) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        // A flag takes no value, so "--existing=1" does not match here.
        if (spec.flags.count(name) && !inlineValue) {
            options.flags.insert(name);
        } else if (spec.valueOptions.count(name)) {
            if (!inlineValue) {
                if (i + 1 >= args.size()) {
                    error = name + " needs a value";
                    return false;
                }
                // The next argument is taken as it is, even when it starts with "-". A repeated
                // option keeps its last value.
                value = args[++i];
            }
            options.values[name] = value;
        } else {
            error = "unknown option '" + arg + "'";
            return false;
        }
    }
    return true;
}

std::optional<long> ParseNumber(const std::string& text, long min, long max) {
    if (text.empty()) return std::nullopt;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Text left after the digits, as in "12x", is refused.
    if (errno != 0 || *end != '\0' || value < min || value > max) return std::nullopt;
    return value;
}

}  // namespace fh::cli
