#include "platform/web/call_channel.h"

#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include "platform/glib/glib_ptr.h"

namespace platform {
namespace {

// Page world: the stub a page calls. Replaces window.print with a call of
// its own, so printing is put to the grant table like any other operation.
constexpr const char* PageStub = R"js((function () {
  'use strict';
  var doc = document;
  var dispatch = doc.dispatchEvent.bind(doc);
  var Event = CustomEvent;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var Failure = Error;
  var pending = new Map();
  var next = 1;
  doc.addEventListener('pv-platform-reply', function (event) {
    var reply;
    try { reply = parse(event.detail); } catch (e) { return; }
    var entry = reply && pending.get(reply.id);
    if (!entry) return;
    pending.delete(reply.id);
    if (reply.ok) entry.resolve(reply.value); else entry.reject(new Failure(String(reply.value)));
  }, true);
  function invoke(name, args) {
    return new Promise(function (resolve, reject) {
      var id = next++;
      var text;
      try {
        text = stringify({ id: id, name: name, args: args === undefined ? {} : args });
      } catch (e) {
        text = stringify({ id: id, name: typeof name === 'string' ? name : undefined });
      }
      if (text.length > MAX_CALL) {
        // Refused here, unread, as the native side refuses an oversized call:
        // a flood of large calls must not reach the UI process.
        reject(new Failure(REFUSAL_BEFORE + REFUSAL_AFTER));
        return;
      }
      pending.set(id, { resolve: resolve, reject: reject });
      dispatch(new Event('pv-platform-call', { detail: text }));
    });
  }
  Object.defineProperty(window, '__pvPlatform', {
    value: Object.freeze({ invoke: invoke }), writable: false, configurable: false, enumerable: false
  });
  window.print = function print() { return invoke('webview:print', {}); };
})();)js";

// Platform world: forwards calls with the facts only this world can vouch
// for (the calling document's origin and mark), and sends the answer back.
// As its page is hidden (left, or its frame removed) it tells the UI
// process, which drops what the document waits for, and refuses those
// calls itself, so a document that comes back from the back-forward cache
// has every call answered. A
// document's calls past MaxCallsInFlight awaiting the UI process, or past
// MaxCallsPerSecond sent in the last second, are refused here: a flood
// costs the UI thread a few messages, however long it goes on. The
// refusal is word for word the UI process's: its JSON reader names nothing
// in text that is not well-formed UTF-16 or that holds an escaped lone
// surrogate or a number out of range, and its answer goes back as C text,
// ending at a NUL.
constexpr const char* Bridge = R"js((function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.pvPlatform;
  if (!channel) return;
  var inFlight = 0;
  var sent = [];  // when the calls of the last second were sent, oldest first
  var waiting = new Map();  // the refusals of the calls awaiting the UI process, by id
  var marks = new Uint32Array(4);
  crypto.getRandomValues(marks);
  var mark = Array.prototype.join.call(marks, '-');
  function mayCross(now) {
    while (sent.length && now - sent[0] >= 1000) sent.shift();
    return inFlight < MAX_IN_FLIGHT && sent.length < MAX_PER_SECOND;
  }
  function readableName(text, call) {
    if (!text.isWellFormed()) return '';
    var open = [call];
    while (open.length) {
      var value = open.pop();
      if (typeof value === 'string') {
        if (!value.isWellFormed()) return '';
      } else if (typeof value === 'number') {
        if (!isFinite(value)) return '';
      } else if (value !== null && typeof value === 'object') {
        var keys = Object.keys(value);
        for (var i = 0; i < keys.length; i++) {
          if (!keys[i].isWellFormed()) return '';
          open.push(value[keys[i]]);
        }
      }
    }
    var named = !Array.isArray(call) && Object.prototype.hasOwnProperty.call(call, 'name');
    return named && typeof call.name === 'string' ? call.name : '';
  }
  function refusal(name) {
    var text = REFUSAL_BEFORE + name + REFUSAL_AFTER;
    var nul = text.indexOf('\0');
    return nul < 0 ? text : text.slice(0, nul);
  }
  document.addEventListener('pv-platform-call', function (event) {
    var text = event.detail;
    if (typeof text !== 'string' || text.length > MAX_CALL) return;
    var call, id;
    try { call = JSON.parse(text); id = call.id; } catch (e) { return; }
    if (typeof id !== 'number') return;
    function answer(ok, value) {
      document.dispatchEvent(new CustomEvent('pv-platform-reply',
          { detail: JSON.stringify({ id: id, ok: ok, value: value }) }));
    }
    var now = performance.now();
    if (!mayCross(now)) {
      answer(false, refusal(readableName(text, call)));
      return;
    }
    inFlight++;
    sent.push(now);
    var key = {};
    waiting.set(key, function () { answer(false, refusal(readableName(text, call))); });
    function settled() {
      if (!waiting.delete(key)) return false;
      inFlight--;
      return true;
    }
    channel.postMessage({ call: text, origin: String(location.origin), document: mark }).then(
        function (value) { if (settled()) answer(true, value === undefined ? null : value); },
        function (error) {
          if (settled())
            answer(false, String(error && error.message !== undefined ? error.message : error));
        });
  }, true);
  window.addEventListener('pagehide', function () {
    if (!waiting.size) return;
    channel.postMessage({ gone: mark }).catch(function () {});
    var refusals = Array.from(waiting.values());
    waiting.clear();
    inFlight = 0;
    for (var i = 0; i < refusals.length; i++) refusals[i]();
  }, true);
})();)js";

void fill_in(std::string& text, std::string_view placeholder, const std::string& value) {
  for (auto at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
}

// The scripts with the caps and the refusal's words filled in.
std::string filled_in(std::string_view source) {
  constexpr char Marker = '\x1f';
  const std::string sample = refusal_message(std::string_view(&Marker, 1));
  const auto at = sample.find(Marker);
  std::string text(source);
  fill_in(text, "MAX_CALL", std::to_string(MaxPageCallChars));
  fill_in(text, "MAX_IN_FLIGHT", std::to_string(MaxCallsInFlight));
  fill_in(text, "MAX_PER_SECOND", std::to_string(MaxCallsPerSecond));
  fill_in(text, "REFUSAL_BEFORE", nlohmann::json(sample.substr(0, at)).dump());
  fill_in(text, "REFUSAL_AFTER", nlohmann::json(sample.substr(at + 1)).dump());
  return text;
}

void add_script(WebKitUserContentManager* manager, const std::string& text, const char* world) {
  const char* source = text.c_str();
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

std::optional<std::string> string_property(JSCValue* object, const char* name) {
  auto value = adopt_ref(jsc_value_object_get_property(object, name));
  if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
  const GUniquePtr<char> text(jsc_value_to_string(value.get()));
  return std::string(text.get());
}

}  // namespace

std::optional<std::string> operation_named(std::string_view call_text) {
  if (call_text.size() > MaxCallBytes) return std::nullopt;
  auto call = nlohmann::json::parse(call_text, nullptr, false);
  if (!call.is_object()) return std::nullopt;
  auto name = call.find("name");
  if (name == call.end() || !name->is_string()) return std::nullopt;
  return name->get<std::string>();
}

namespace {

// The operations pages may run, by name: none. A grant for a name that is
// not here lets the call past the check to find nothing to run. (An
// operation with arguments would have them read with the call.)
std::optional<std::string> run_operation(std::string_view /*name*/) { return std::nullopt; }

}  // namespace

std::string answer_read_call(const PageGrantTable& grants, const ReadCall& call) {
  const auto& operation = call.operation;
  if (operation && grants.permits(*operation, call.who))
    if (auto answer = run_operation(*operation)) return *answer;
  return refusal_message(operation.value_or(""));
}

std::string answer_call(const PageGrantTable& grants, std::string_view call_text,
                        const CallOrigin& who) {
  return answer_read_call(grants, ReadCall{operation_named(call_text), who, {}});
}

void install_call_channel(WebKitUserContentManager* manager) {
  add_script(manager, filled_in(PageStub), nullptr);
  add_script(manager, filled_in(Bridge), CallChannelWorld);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, CallChannelHandler, CallChannelWorld);
}

ReadCall read_call(const std::string& label, JSCValue* message) {
  ReadCall call{std::nullopt, CallOrigin{label, label, "null"}, {}};
  if (message && jsc_value_is_object(message)) {
    call.operation = operation_named(string_property(message, "call").value_or(""));
    call.who.origin = string_property(message, "origin").value_or("null");
    call.document = string_property(message, "document").value_or("");
  }
  return call;
}

std::optional<std::string> document_gone(JSCValue* message) {
  if (!message || !jsc_value_is_object(message)) return std::nullopt;
  return string_property(message, "gone");
}

}  // namespace platform
