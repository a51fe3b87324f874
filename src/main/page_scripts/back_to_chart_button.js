// A fixed button on every top-level page except the chart page and the
// shell's own pages, leading back to the chart. Pages may remove it or
// change their address without a new document, so it is kept in step on a
// timer rather than placed once.
(function () {
  'use strict';

  if (window.top !== window) {
    return;
  }

  var serviceHost = /^(?:www\.)?@SERVICE_HOST_PATTERN@$/;
  // Case-sensitive on purpose: "/Chart" is not the chart page here.
  var chartPath = /^\/chart(\/|$)/;
  var chartUrl = '@CHART_URL@';
  // Where the shell serves its own pages, exactly; a host of the same name
  // under another scheme is anybody's.
  var localAssetProtocol = '@LOCAL_ASSET_SCHEME@:';
  var localAssetHost = 'localhost';
  var buttonId = 'pv-shell-back';
  // The shell puts in its label in the user's language.
  var buttonText = '__BACK_TO_CHART__';
  var buttonShadow = '0 4px 14px rgba(0,0,0,.3)';
  var buttonStyle =
    'position:fixed;left:16px;top:16px;z-index:2147483647;height:40px;' +
    'padding:0 16px;border:1px solid rgba(255,255,255,.25);border-radius:20px;' +
    'background:#0B0E14;color:#fff;font:600 14px -apple-system,sans-serif;' +
    'cursor:pointer;box-shadow:' + buttonShadow;

  // A white ring between the button's dark fill and a dark halo: 3:1 and
  // more against the button and against any page behind it (WCAG 2.2,
  // focus appearance). Set through the element's style, as pages' style
  // policies allow.
  function showRing(event) {
    var button = event.target;
    var visible = event.type === 'focus' && button.matches(':focus-visible');
    button.style.outline = visible ? '3px solid #fff' : '';
    button.style.boxShadow = visible ? '0 0 0 6px #0B0E14, ' + buttonShadow : buttonShadow;
  }

  function goToChart() {
    // An ordinary navigation: the page being left stays in the history.
    window.location.assign(chartUrl);
  }

  function synchronise() {
    var body = document.body;
    if (!body) {
      return;
    }
    var here = window.location;
    if (here.protocol === localAssetProtocol && here.hostname.toLowerCase() === localAssetHost) {
      return;
    }
    var button = document.getElementById(buttonId);
    if (serviceHost.test(here.hostname) && chartPath.test(here.pathname)) {
      if (button) {
        button.remove();
      }
      return;
    }
    if (button) {
      return;
    }
    button = document.createElement('button');
    button.id = buttonId;
    button.type = 'button';
    button.textContent = buttonText;
    // A right-to-left language's label reads from the right.
    button.dir = 'auto';
    button.setAttribute('style', buttonStyle);
    button.addEventListener('click', goToChart);
    button.addEventListener('focus', showRing);
    button.addEventListener('blur', showRing);
    // Last, so that the page's own first-child rules still select its own
    // first element. Placed once: moving it again would take the focus
    // from it.
    body.appendChild(button);
  }

  window.setInterval(synchronise, 500);
  document.addEventListener('DOMContentLoaded', synchronise);
})();
