// Where the engine keeps the service's site data and cache: the user's
// alone, and with the cookies a browser would keep.
#pragma once

#include <string>

namespace platform {

// The file, in the engine's data folder, that holds the cookies that carry
// an expiry (Max-Age, Expires). Session cookies are never written to it and
// end with the application, as in a browser.
inline constexpr const char* CookiesFileName = "cookies.sqlite";

// Creates the folder, and the parents it lacks, with mode 0700, or brings
// an existing folder the user owns down to 0700. Anything else there (a
// file, a folder of another user's) is left as it is. False when there is
// no such private folder afterwards.
bool make_private_folder(const std::string& path);

// Main thread, before anything of the engine: makes the default network
// session's data and cache folders private, then has its cookies kept in
// the data folder. The folders are the ones the engine derives from the
// program's name under the user's XDG data and cache homes; they are made
// private before the engine first sees them, so nothing it writes there is
// ever readable by others.
void keep_web_data();

}  // namespace platform
