// Start-up: the application assembled in its fixed order, the generated
// context built on its own thread, and the event loop.
#pragma once

#include <functional>

#include "platform/app/app.h"

namespace app {

inline constexpr std::size_t ContextWorkerStack = 8u << 20;  // 8 MiB
inline constexpr const char* ContextWorkerName = "gen-context";

// The builder with, in order: single instance, deep link, link opening
// (its page script off), the Shell behind its mutex, and the setup step.
platform::AppBuilder assemble();

// Runs `make` on the context worker and gives back what it made. A worker
// that cannot start is fatal; one that throws ends the process with 101.
platform::GeneratedContext context_from_worker(std::function<platform::GeneratedContext()> make);

// The whole start-up; returns the process's exit status. `argc` and `argv`
// are main()'s, handed to the platform unread.
int start_up(std::function<platform::GeneratedContext()> make_context, int argc, char** argv);

}  // namespace app
