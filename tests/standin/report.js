// Included first by every stand-in page: tells the stand-in what the page
// sees (address, frame, viewport, the shell's globals) at script start,
// DOM ready, load, the second frame after load, and once more when the
// back-to-chart button's 500 ms cycle has surely run.
(function () {
  'use strict';

  function shellMarker() {
    var marker = window.__pvShell;
    if (marker === undefined) return null;
    var seen = { type: typeof marker };
    try {
      seen.v = marker.v;
      seen.platform = marker.platform;
      seen.frozen = Object.isFrozen(marker);
      seen.keys = Object.keys(marker);
    } catch (e) {
      seen.error = String(e);
    }
    return seen;
  }

  function storageMark() {
    try {
      return window.sessionStorage.getItem('pvShellHere');
    } catch (e) {
      return 'unavailable';
    }
  }

  function snapshot() {
    var button = document.getElementById('pv-shell-back');
    return {
      url: location.href,
      path: location.pathname,
      top: window.top === window,
      innerWidth: window.innerWidth,
      innerHeight: window.innerHeight,
      shell: shellMarker(),
      shellHere: window.__pvShellHere === undefined ? null : window.__pvShellHere,
      standalone: window.matchMedia('(display-mode: standalone)').matches,
      button: button ? button.textContent : null,
      storage: storageMark(),
      historyLength: history.length,
      readyState: document.readyState
    };
  }

  function report(event, extra) {
    var body = snapshot();
    body.event = event;
    if (extra) {
      Object.keys(extra).forEach(function (key) { body[key] = extra[key]; });
    }
    try {
      fetch('/__report', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(body),
        keepalive: true
      }).catch(function () {});
    } catch (e) {
      // A page that cannot report is seen by its absence.
    }
  }

  window.__standinReport = report;
  report('script');
  document.addEventListener('DOMContentLoaded', function () { report('ready'); });
  window.addEventListener('load', function () {
    report('load', { sinceStart: performance.now() });
    requestAnimationFrame(function () {
      requestAnimationFrame(function () {
        report('frame', { sinceStart: performance.now() });
      });
    });
    setTimeout(function () { report('settled'); }, 1200);
  });
})();
