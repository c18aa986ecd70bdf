// kelvarn-pack's three commands. Each returns the process exit code and prints at most one
// error line on stderr; arguments are what follows the command word.
#pragma once

#include <string>
#include <vector>

namespace kelvarn::pack {

inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1; // bad input: a file, an archive, a name
inline constexpr int kExitUsage = 2; // a command line that cannot be understood

int RunCreate(const std::vector<std::string>& args);
int RunList(const std::vector<std::string>& args);
int RunExtract(const std::vector<std::string>& args);

// "kelvarn-pack: <message>" on stderr; returns code.
int Fail(int code, const std::string& message);

} // namespace kelvarn::pack
