#include "platform/web/media_release.h"

#include <webkit/webkit.h>

namespace platform {

// Elements whose source is their src attribute only: an element with
// <source> children would choose again on its next play. What it calls is
// taken at the document's start, so a page replacing Promise.prototype.then
// or the element's methods later does not keep players open.
const char* const MediaReleaseScript = R"((function () {
  'use strict';
  var apply = Reflect.apply, describe = Object.getOwnPropertyDescriptor;
  var media = HTMLMediaElement.prototype, element = Element.prototype;
  var original = media.play, load = media.load, then = Promise.prototype.then;
  var paused = describe(media, 'paused').get, loop = describe(media, 'loop').get;
  var getAttribute = element.getAttribute, setAttribute = element.setAttribute;
  var removeAttribute = element.removeAttribute;
  var listen = EventTarget.prototype.addEventListener;
  var released = new WeakMap(), watched = new WeakSet();
  function release(target) {
    var src = apply(getAttribute, target, ['src']);
    if (src === null || !apply(paused, target, [])) return;
    released.set(target, src);
    apply(removeAttribute, target, ['src']);
    apply(load, target, []);
  }
  function restore(target) {
    if (!released.has(target)) return;
    var src = released.get(target);
    released.delete(target);
    if (apply(getAttribute, target, ['src']) === null) apply(setAttribute, target, ['src', src]);
  }
  function ended(event) {
    if (!apply(loop, event.target, [])) release(event.target);
  }
  Object.defineProperty(media, 'play', {
    value: function play() {
      if (!(this instanceof HTMLMediaElement)) return apply(original, this, []);
      var target = this;
      restore(target);
      if (!watched.has(target)) {
        watched.add(target);
        apply(listen, target, ['ended', ended]);
      }
      var promise = apply(original, target, []);
      apply(then, promise, [null, function () { release(target); }]);
      return promise;
    },
    writable: true, configurable: true, enumerable: true
  });
})();
)";

void release_idle_media(WebKitUserContentManager* manager) {
  WebKitUserScript* script =
      webkit_user_script_new(MediaReleaseScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace platform
