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
// Calls a window holds at once, of all its documents together; it refuses
// the rest unread as they come. Documents come and go, each with a share
// of its own, so only this bounds what a page's frames can leave waiting.
inline constexpr int MaxWindowCallsHeld = 32;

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

// What answering a call takes, read from the bridge's message as it
// arrives; the message, with the whole text of the call, is not kept.
struct ReadCall {
  std::optional<std::string> operation;  // nothing when the text names none
  CallOrigin who;
  // The calling document's mark, made by the bridge in the channel's own
  // world, where the page cannot read it.
  std::string document;
};

// The call of bridge message `message`, to the window labelled `label`.
// The calling document's origin is the one the bridge reports, never the
// page.
ReadCall read_call(const std::string& label, JSCValue* message);

// The mark of the document `message` says has gone (its page hidden, its
// frame removed): nothing it still waits for needs an answer. Nothing when
// `message` is a call.
std::optional<std::string> document_gone(JSCValue* message);

// The answer to a call read before, as answer_call gives it.
std::string answer_read_call(const PageGrantTable& grants, const ReadCall& call);

}  // namespace platform
