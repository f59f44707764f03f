#pragma once

#include <span>
#include <string>
#include <vector>

namespace fh::cli {

// Exit statuses shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitProblem = 1;
inline constexpr int kExitUsage = 2;

struct CCommand {
    const char* name;
    const char* synopsis;  // the arguments, as the usage text shows them
    int (*run)(const std::vector<std::string>& args);
};

std::span<const CCommand> Commands();

// Prints "fernhollow-cli: <message>" on standard error and returns kExitUsage.
int UsageError(const std::string& message);

int RunHash(const std::vector<std::string>& args);
int RunList(const std::vector<std::string>& args);
int RunCheck(const std::vector<std::string>& args);
int RunWanted(const std::vector<std::string>& args);
int RunRequests(const std::vector<std::string>& args);
int RunRepair(const std::vector<std::string>& args);
int RunDuplicates(const std::vector<std::string>& args);
int RunSelect(const std::vector<std::string>& args);

}  // namespace fh::cli
