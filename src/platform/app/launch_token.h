// The activation token of a launch, from a later launch to the running one.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace platform::detail {

// A GtkApplication that, started as a later launch, hands the token the
// desktop gave it (XDG_ACTIVATION_TOKEN, or DESKTOP_STARTUP_ID) to the
// running instance as "activation-token" in the platform data. GLib 2.74
// forwards neither by itself, and GTK only a startup id GDK has read, which
// a launch that never opens a display has not.
GtkApplication* new_application(const char* id, GApplicationFlags flags);

// While the application handles a remote call (an action the desktop
// activates), the token its platform data carries; "" otherwise.
std::string emitted_activation_token(GApplication* application);

// The token this launch was started with: XDG_ACTIVATION_TOKEN, or else
// DESKTOP_STARTUP_ID (which GLib 2.74's launchers set alone), or "".
std::string launch_token();

// The token a launch's platform data carries, or "".
std::string token_from(GVariant* platform_data);

}  // namespace platform::detail
