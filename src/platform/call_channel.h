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

#include "platform/grant_table.h"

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

// The operation a call's text names: the "name" member of a JSON object,
// when it is a string. Nothing for anything else.
std::optional<std::string> operation_named(std::string_view call_text);

// The refusal a call is answered with. No operation is offered to pages, so
// every call is refused, whatever a grant table would say: there is nothing
// a grant could let it run.
std::string refuse_call(std::string_view call_text);

// Adds both ends' page scripts (every frame, document start) to the content
// manager and registers the handler in the channel's world.
void install_call_channel(WebKitUserContentManager* manager);

// The handler's body, kept out of the signal callback: the refusal text a
// message is answered with.
std::string answer_message(JSCValue* message);

}  // namespace platform
