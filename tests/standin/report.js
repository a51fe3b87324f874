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
      notification: typeof Notification === 'undefined' ? null : Notification.permission,
      readyState: document.readyState
    };
  }

  function report(event, extra) {
    var body = snapshot();
    body.event = event;
    if (extra) {
      Object.keys(extra).forEach(function (key) { body[key] = extra[key]; });
    }
    // Settles once the stand-in has answered, or the report has failed.
    try {
      return fetch('/__report', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(body),
        keepalive: true
      }).catch(function () {});
    } catch (e) {
      // A page that cannot report is seen by its absence.
      return Promise.resolve();
    }
  }

  // Commands posted by a test (POST /__command) after this page was served.
  // {"do": "assign"|"replace"|"open"|"blank"|"frame"|"click"|"eval"|"back",
  //  "to": ADDRESS, "selector": CSS, "js": EXPRESSION,
  //  "frames": false (default: the top frame only) | true, "path": PATH}
  function perform(command, result) {
    switch (command['do']) {
      case 'assign': location.assign(command.to); break;
      case 'replace': location.replace(command.to); break;
      case 'back': history.back(); break;
      case 'open': result.value = window.open(command.to) === null ? 'null' : 'window'; break;
      case 'blank':
      case 'link': {
        var a = document.createElement('a');
        a.href = command.to;
        if (command['do'] === 'blank') a.target = '_blank';
        document.body.appendChild(a);
        a.click();
        break;
      }
      case 'frame': {
        var f = document.createElement('iframe');
        f.src = command.to;
        document.body.appendChild(f);
        break;
      }
      case 'click': result.target.click(); break;
      case 'eval': {
        var value = (0, eval)(command.js);
        result.value = value === undefined ? null : JSON.parse(JSON.stringify(value));
        break;
      }
      default: result.error = 'unknown command';
    }
  }

  // Commands that may take this page away report first and are carried
  // out once the stand-in has answered. A report sent after the click
  // races the navigation it starts, each on a connection of its own, and
  // is lost when the page's loads are cut off as it goes (or when a reset
  // connection ends the engine's network process, as with libsoup 3.6).
  // What these commands can get wrong is checked before the report.
  var LEAVING = { assign: true, replace: true, back: true, link: true, click: true };

  function check_leaving(command, result) {
    if (command['do'] === 'click') {
      result.target = document.querySelector(command.selector);
      if (!result.target) throw new TypeError('no element matches ' + command.selector);
    } else if (command['do'] === 'assign' || command['do'] === 'replace') {
      new URL(command.to, location.href);  // throws as location would
    }
  }

  function carry_out(command) {
    var result = {};
    var leaving = LEAVING[command['do']] === true;
    try {
      if (leaving) check_leaving(command, result);
      else perform(command, result);
    } catch (e) {
      result.error = String(e);
    }
    var target = result.target;
    delete result.target;
    result.id = command.id;
    result['do'] = command['do'];
    var reported = report('done', result);
    if (!leaving || result.error !== undefined) return;
    var go = function () {
      try {
        perform(command, { target: target });
      } catch (e) {
        // Checked before; the test sees nothing happen.
      }
    };
    reported.then(go, go);
  }

  function mine(command) {
    // Commands for the recording browser are not the pages' business.
    if (String(command['do']).indexOf('browser_') === 0) return false;
    if (command.path !== undefined && command.path !== location.pathname) return false;
    return command.frames ? window.top !== window : window.top === window;
  }

  function poll(after) {
    fetch('/__standin/commands?after=' + after + '&wait=20', { cache: 'no-store' })
      .then(function (r) { return r.json(); })
      .then(function (commands) {
        commands.forEach(function (command) {
          after = Math.max(after, command.id);
          if (mine(command)) carry_out(command);
        });
        poll(after);
      })
      .catch(function () { setTimeout(function () { poll(after); }, 1000); });
  }

  window.__standinReport = report;
  report('script');
  if (typeof window.__standinCommandsAfter === 'number') poll(window.__standinCommandsAfter);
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
