// Links the window does not show itself: those a page asks to open in a
// window of their own, and addresses of another program's scheme.
#pragma once

#include <string_view>

#include "url/url.h"

namespace signin {

enum class LinkAction {
  Nothing,
  LoadInWindow,   // put to the navigation policy in the main window
  HandToDesktop,  // the default browser, or the handler of the address's scheme
};

// A request for a new window (a link targeting "_blank", window.open, the
// context menu's "Open Link in New Window"); there is never a second web
// view. Nothing opens without the user's click. The service's own hosts
// load in the window; other web addresses, and those of another program's
// scheme, go to the desktop. The shell's own links do not: nothing says
// which frame asked for them.
LinkAction decide_new_window(const url::Url& address, bool by_user);

// Whether addresses of `scheme` (lower case, as the URL parser gives it)
// are another program's: none of the web's (http, https), the engine's
// own (about, blob, data, javascript), a local file's, or the shell's
// asset or link scheme.
bool is_other_programs_scheme(std::string_view scheme);

}  // namespace signin
