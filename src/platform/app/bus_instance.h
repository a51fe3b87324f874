// Whether the instance that holds the application's name on the session
// bus answers. A later launch hands itself over to that instance through
// GApplication, which waits 25 s for an instance that is stopped (SIGSTOP,
// a debugger) or whose main loop is stuck, and then fails without saying
// why; this asks first, for a few seconds at most.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

namespace platform {

// Nothing when no instance holds the name or the one that does answers on
// its main loop; otherwise why the launch gives up.
std::optional<std::string> bus_instance_silent(GDBusConnection* bus,
                                               const std::string& application_id);

}  // namespace platform
