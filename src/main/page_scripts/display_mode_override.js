// Lets the service's pages see the window as an installed standalone app.
// Only script queries through window.matchMedia are affected; style sheets
// keep the real display mode.
(function () {
  'use strict';

  // Exactly the service host or its "www." form; the dots match only dots.
  var serviceHost = /^(?:www\.)?@SERVICE_HOST_PATTERN@$/;
  if (!serviceHost.test(window.location.hostname)) {
    return;
  }

  var standalone = '(display-mode: standalone)';
  var realMatchMedia = window.matchMedia.bind(window);

  // Accessors of a MediaQueryList check their receiver, so every read and
  // write is made on the real list, never through the proxy.
  var handler = {
    get: function (list, key) {
      if (key === 'matches') {
        return true;
      }
      var value = Reflect.get(list, key, list);
      return typeof value === 'function' ? value.bind(list) : value;
    },
    set: function (list, key, value) {
      return Reflect.set(list, key, value, list);
    }
  };

  window.matchMedia = function matchMedia(query) {
    // The argument goes on untouched, so a missing one fails as it would.
    var list = realMatchMedia.apply(undefined, arguments);
    if (String(query).trim() !== standalone) {
      return list;
    }
    return new Proxy(list, handler);
  };
})();
