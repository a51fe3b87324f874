"""A live chart that plays an alert sound, for the display tests of sound
and of a page that keeps running in the background, and for the alerts
benchmark (bench/alerts/):

/alerts?every=N&rate=R&alerts=M&report=each&keep=1
    a WebSocket feed of R ticks a second (10) from /soak/ticks; every Nth
    tick (10) plays a new Audio('/alerts/ding.wav'), at most M times, and
    with keep=1 holds on to each (window.__sounds), so none is collected. The
    state is window.__alerts. It reports "second" at each tick of a 1 s
    timer and "ticks" every 50 ticks (ticks, timers, alerts settled so
    far), "alert" as each play() settles when report=each, and "alerts_done"
    once the Mth has settled.
/alerts/ding.wav
    0.3 s of an 880 Hz tone.
"""

import io
import math
import struct
import wave

from pages import _page


def _ding():
    rate, seconds = 22050, 0.3
    samples = (int(16000 * math.sin(2 * math.pi * 880 * i / rate)) for i in range(int(rate * seconds)))
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", s) for s in samples))
    return out.getvalue()


_DING = _ding()

_ALERTS = """
(function () {
  'use strict';
  var q = new URLSearchParams(location.search);
  var every = Number(q.get('every')) || 10, rate = Number(q.get('rate')) || 10;
  var limit = Number(q.get('alerts')) || Infinity, each = q.get('report') === 'each';
  var kept = q.get('keep') === '1' ? window.__sounds = [] : null;
  var s = window.__alerts = { ticks: 0, timers: 0, alerts: 0, settled: 0, played: 0, ended: 0,
                              refused: {} };
  function counts() {
    return { ticks: s.ticks, timers: s.timers, alerts: s.alerts, settled: s.settled,
             played: s.played, ended: s.ended, refused: s.refused };
  }
  setInterval(function () { ++s.timers; window.__standinReport('second', counts()); }, 1000);
  function settle(n, outcome) {
    ++s.settled;
    if (each) window.__standinReport('alert', { n: n, outcome: outcome });
    if (s.settled === limit) window.__standinReport('alerts_done', counts());
  }
  var socket = new WebSocket('wss://' + location.host + '/soak/ticks?rate=' + rate);
  socket.onmessage = function (event) {
    if (JSON.parse(event.data).hello) return;
    ++s.ticks;
    if (s.ticks % 50 === 0) window.__standinReport('ticks', counts());
    if (s.ticks % every || s.alerts >= limit) return;
    var n = ++s.alerts;
    var sound = new Audio('/alerts/ding.wav');
    sound.onended = function () { ++s.ended; };
    if (kept) kept.push(sound);
    sound.play().then(function () { ++s.played; settle(n, 'played'); },
                      function (e) { s.refused[e.name] = (s.refused[e.name] || 0) + 1; settle(n, e.name); });
  };
})();
"""

PAGES = {
    "/alerts": lambda req: _page("Alerts", "<h1>Alerts</h1>", _ALERTS),
    "/alerts/ding.wav": lambda req: (200, "audio/wav", _DING, {}),
}
