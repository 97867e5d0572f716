#pragma once
// Restarting the program: switching company writes the new choice into the registry, and the
// program then starts again, which opens the newly active company.
//
// The command that asks for it still answers: restart_program() only ends the current run in
// order (the loopback server stops after writing the replies in flight, the company database is
// closed) and, once the process has wound down, re-executes /proc/self/exe with the command line
// it was started with.
//
// A page served by `velquorn --serve` carries on across the restart: the new process listens on
// the same port with the same access token, so the page's cookie stays valid and its next
// request simply reaches the new process. The token travels in an environment variable, never on
// the command line, which every user of the machine can read.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace velquorn::platform {

// Holds the access token a restarted server takes over; read and removed at start.
inline constexpr const char* kServeTokenVariable = "VELQUORN_SERVE_TOKEN";

// Set by the window's program when it found no display it could open and handed the run back to
// the main program, which then serves the page instead of trying the window again (restarts too).
inline constexpr const char* kNoWindowVariable = "VELQUORN_NO_WINDOW";

// Asks for a restart and returns at once. The run is ended through the stopper the front door
// installed; without one, the process sends itself SIGTERM, which the front door handles as an
// orderly stop. The process re-executes itself when it exits.
void restart_program();

// True once restart_program() was called in this process and no stop was asked for since.
bool restart_requested();

// The person asked the program to stop (a stop signal from outside): a restart asked for before or
// after is not made, so a stop that arrives while a company switch winds down really stops.
void cancel_restart();

// Installed by the front door: ends its run in order, from any thread, without waiting.
void set_run_stopper(std::function<void()> stop);

// Remembered by the server once it listens, so a restart comes back on the same port with the
// same token.
void remember_serving_endpoint(int port, std::string token);

// Takes the token handed down by the program that restarted into this one and removes it from
// the environment, so no program started later inherits it. None when absent or not 64 lower-case
// hexadecimal digits (a token is 32 random bytes).
std::optional<std::string> take_inherited_serve_token();

// The restarted program's command line: `original` with every "--port N" and "--port=N" replaced
// by one "--port <port>" at the end when a port is given, else unchanged.
std::vector<std::string> restart_arguments(const std::vector<std::string>& original,
                                           std::optional<int> port);

// Re-executes the program now, with the command line it was started with (see above). Returns only
// when that failed, with the reason.
AppError exec_restart();

// The program `name` in this program's folder, when it is there and may be run.
std::optional<std::filesystem::path> program_beside(std::string_view name);

// Runs the program `name` from this program's folder in place of this one, with the command line
// this one was started with and the same start-up conditions as exec_restart(). Returns only when
// that failed, with the reason.
AppError exec_beside(std::string_view name);

// Tests replace what restart_program() does; the previous hook is handed back. An empty hook
// restores the real restart.
using RestartHook = std::function<void()>;
RestartHook replace_restart_hook(RestartHook hook);

}  // namespace velquorn::platform
