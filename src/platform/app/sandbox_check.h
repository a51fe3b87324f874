// Whether the web engine's sandbox can start here. The engine runs its
// helper processes under bubblewrap, which, for any user but root, makes a
// user namespace of its own and mounts inside it. Where the system allows
// no user namespaces (a kernel setting, a container's policy, an AppArmor
// rule for unconfined programs) the engine cannot launch a web process and
// aborts the whole program, with nothing a user who started it from the
// menu would see. So this asks first, the way the sandbox would, in a child
// process that does nothing else.
#pragma once

#include <optional>
#include <string>

namespace platform {

// What the sandbox could not do ("creating a user namespace: No space left
// on device"), or nothing when it can start. Any thread; blocks for the
// child, a millisecond or two.
std::optional<std::string> sandbox_cannot_start();

// The description of a start-up that ends for it, naming `cause` and what
// an administrator can do: in English, or in the user's language.
std::string sandbox_failure_description(const std::string& cause, bool translated);

}  // namespace platform
