// The page call channel: how a page asks the platform to run an operation,
// and the check every call passes first.
//
// The page-side end lives in a script world of its own, so the page's
// scripts cannot reach the message handler or forge what it reports about
// the calling frame. A small stub in the page's world relays calls to it
// as DOM events, and relays the answer back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/types/grant_table.h"

using WebKitUserContentManager = struct _WebKitUserContentManager;
using JSCValue = struct _JSCValue;

namespace platform {

inline constexpr const char* CallChannelWorld = "plotvane-platform";
inline constexpr const char* CallChannelHandler = "pvPlatform";
// Longer calls are refused unread.
inline constexpr std::size_t MaxCallBytes = 1 << 20;
// The page's end refuses calls of more JSON text than this (UTF-16 units)
// before they leave the page; no operation needs a fraction of it.
inline constexpr std::size_t MaxPageCallChars = std::size_t{64} * 1024;
// Calls of one document awaiting the UI process at once, and sent to it
// in any one second; the page's end refuses the rest itself, so no page
// keeps the UI thread busy with its calls.
inline constexpr int MaxCallsInFlight = 4;
inline constexpr int MaxCallsPerSecond = 8;
// A window answers this many calls in a second, of all its documents
// together, and holds the rest: a page with many frames gets no more than
// a page with one.
inline constexpr int MaxWindowCallsPerSecond = 16;

// The operation a call's text names: the "name" member of a JSON object,
// when it is a string. Nothing for anything else.
std::optional<std::string> operation_named(std::string_view call_text);

// The answer to a call: every call is checked against the grant table
// first, and one that is not granted is refused by its name (a call whose
// name cannot be read, by the empty name). No operation is offered to
// pages yet, so a granted call is refused the same way: there is nothing
// for it to run.
std::string answer_call(const PageGrantTable& grants, std::string_view call_text,
                        const CallOrigin& who);

// Adds both ends' page scripts (every frame, document start) to the content
// manager and registers the handler in the channel's world.
void install_call_channel(WebKitUserContentManager* manager);

// Where a message arrived: the grant table and the label of the window,
// which is also its web view's.
struct CallChannelSite {
  const PageGrantTable* grants;
  std::string label;
};

// The handler's body, kept out of the signal callback: the text a message
// is answered with. The calling document's origin is the one the bridge in
// the channel's own world reports, never the page.
std::string answer_message(const CallChannelSite& site, JSCValue* message);

}  // namespace platform
