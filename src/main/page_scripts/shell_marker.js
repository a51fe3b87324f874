// Tells a service page that it runs inside the shell (__pvShell), or that
// the user is signing in inside the window (__pvShellHere). Here-mode is
// carried from page to page in session storage under "pvShellHere".
(function () {
  'use strict';

  if (window.top !== window) {
    return;
  }

  var serviceHost = /^(?:www\.)?@SERVICE_HOST_PATTERN@$/;
  var here = window.location;
  if (!serviceHost.test(here.hostname)) {
    return;
  }

  // Case-sensitive, on the raw query text including its leading "?".
  var hereQuery = /[?&]pvshell=here(&|$)/;
  // The chart page and the sign-in finish page end here-mode, in any case.
  var hereEnds = /^\/(chart|app-connect\/finish)(\/|$)/i;
  var storageKey = 'pvShellHere';
  var askedHere = hereQuery.test(here.search);

  var hereMode;
  try {
    var storage = window.sessionStorage;
    if (askedHere) {
      storage.setItem(storageKey, '1');
    } else if (hereEnds.test(here.pathname)) {
      storage.removeItem(storageKey);
    }
    hereMode = storage.getItem(storageKey) === '1';
  } catch (unusableStorage) {
    // Without storage only this document's own address can ask for it.
    hereMode = askedHere;
  }

  if (hereMode) {
    window.__pvShellHere = true;
  } else {
    window.__pvShell = Object.freeze({ v: 1, platform: '__PLATFORM__' });
  }
})();
