#pragma once
// Where a named pipe "\\.\pipe\NAME" lives here: a Unix domain socket NAME in a private folder of the user,
// /run/user/<uid>/zelta when /run/user/<uid> is a folder that belongs to the user and is closed to others (0700),
// else /tmp/zelta-<uid>.
// The folder comes from the user id alone, never from the environment: the console bridge is started with a
// bare environment and must find the same socket as the program.
// This file uses nothing but the standard library and POSIX, so the bridge compiles it into itself.
#include <string>
#include <string_view>

namespace zelt::platform {

inline constexpr std::string_view kPipePrefix = "\\\\.\\pipe\\";

// The NAME of "\\.\pipe\NAME" (a name without the prefix is taken as it is). Empty when the name is empty or
// holds anything but ASCII letters, digits, '-', '_' and '.', or begins with '.', so it can never reach
// outside the folder.
std::string pipeBareName(std::string_view pipeName);

// The socket folder for the user, by the rule above; runRoot and tmpRoot are "/run/user" and "/tmp" except in
// tests.
std::string pipeSocketFolder(unsigned uid, std::string_view runRoot = "/run/user", std::string_view tmpRoot = "/tmp");

// The socket's full path for this process's user (the effective user id), or empty when the name is refused
// or the path would not fit a socket address.
std::string pipeSocketPath(std::string_view pipeName);
std::string pipeSocketPathFor(std::string_view pipeName, unsigned uid, std::string_view runRoot = "/run/user",
                              std::string_view tmpRoot = "/tmp");

// Longest socket path a Unix socket address holds (without its terminator).
inline constexpr std::size_t kMaxSocketPathBytes = 107;

}  // namespace zelt::platform
