"""A live chart for the soak benchmark (bench/soak/): a WebSocket feed of
ticks, a canvas redrawn on each tick, a table of the latest trades, and a
navigation to another page and back every minute.

/soak/chart?who=NAME           the chart; NAME tells the benchmark whose page reports
/soak/away?who=NAME            the other page; it goes back to the chart after 2 s
/soak/ticks?who=NAME           the feed (WebSocket): a hello naming the connection,
                               then a tick every 50 ms

For narrowing down where memory goes, the chart also takes &stay=SECONDS
(60: how long before it goes away), &rate=TICKS (20 a second), which it
passes on to the feed, and &work=canvas, table or none (both by default:
what a tick does besides being counted).

The chart page measures itself and POSTs "soak_stats" to /__report every
5 s and once more as it is left: ticks received, ticks missing from the
sequence (lost), the longest gaps between ticks and between frames, how
many were over 250 ms (stalls), and the delivery latency. The feed records
"soak_feed" when a connection ends, with the ticks it sent.
"""

import base64
import hashlib
import itertools
import json
import select
import ssl
import struct
import time

from draw_pages import bench_page

TICKS_PATH = "/soak/ticks"
TICK_SECONDS = 0.05
# A connection that outlives any soak ends by itself.
_MAX_CONNECTION_SECONDS = 24 * 3600
_WS_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
_connections = itertools.count(1)

_CHART = """
(function () {
  'use strict';
  var query = new URLSearchParams(location.search);
  var who = query.get('who') || '';
  var work = query.get('work') || 'all';
  var view = Math.random().toString(36).slice(2);
  var canvas = document.getElementById('view');
  var g = canvas.getContext('2d');
  var rows = document.getElementById('trades');
  var prices = [], maxPrices = 600, pending = false;
  var s = { who: who, view: view, conn: null, received: 0, lost: 0, frames: 0,
            tick_gap_max_ms: 0, tick_stalls: 0, frame_gap_max_ms: 0, frame_stalls: 0,
            latency_max_ms: 0, latency_sum_ms: 0, latency_over_100: 0, closed: null, silent_ms: 0 };
  var lastSeq = 0, lastTick = null, lastFrame = null, begun = performance.now();
  var STALL_MS = 250;

  function draw() {
    pending = false;
    var now = performance.now();
    // Frames are asked for by ticks only; a gap between them is a stall
    // once ticks have been coming for a second.
    if (lastFrame !== null && now - begun > 1000) {
      var gap = now - lastFrame;
      s.frame_gap_max_ms = Math.max(s.frame_gap_max_ms, gap);
      if (gap > STALL_MS) ++s.frame_stalls;
    }
    lastFrame = now;
    ++s.frames;
    var w = canvas.width, h = canvas.height;
    g.fillStyle = '#0B0E14';
    g.fillRect(0, 0, w, h);
    if (prices.length < 2) return;
    var lo = Infinity, hi = -Infinity;
    for (var i = 0; i < prices.length; ++i) { lo = Math.min(lo, prices[i]); hi = Math.max(hi, prices[i]); }
    if (hi - lo < 1e-9) hi = lo + 1;
    g.strokeStyle = '#1c2230';
    g.lineWidth = 1;
    g.beginPath();
    for (var gy = 0; gy < h; gy += 50) { g.moveTo(0, gy + 0.5); g.lineTo(w, gy + 0.5); }
    g.stroke();
    g.strokeStyle = '#3fb68b';
    g.lineWidth = 1.5;
    g.beginPath();
    for (var j = 0; j < prices.length; ++j) {
      var x = j / (maxPrices - 1) * (w - 70), y = 10 + (hi - prices[j]) / (hi - lo) * (h - 20);
      if (j === 0) g.moveTo(x, y); else g.lineTo(x, y);
    }
    g.stroke();
    g.fillStyle = '#f0b90b';
    g.font = '13px sans-serif';
    g.fillText(prices[prices.length - 1].toFixed(2), w - 64, 20);
  }

  function trade(t) {
    var row = document.createElement('tr');
    row.className = t.side > 0 ? 'up' : 'down';
    [new Date(t.t).toISOString().slice(11, 23), t.p.toFixed(2), t.q, t.side > 0 ? 'buy' : 'sell']
      .forEach(function (text) {
        var cell = document.createElement('td');
        cell.textContent = text;
        row.appendChild(cell);
      });
    rows.insertBefore(row, rows.firstChild);
    while (rows.childNodes.length > 40) rows.removeChild(rows.lastChild);
  }

  function tick(t) {
    var now = performance.now();
    if (lastTick !== null) {
      var gap = now - lastTick;
      s.tick_gap_max_ms = Math.max(s.tick_gap_max_ms, gap);
      if (gap > STALL_MS) ++s.tick_stalls;
    }
    lastTick = now;
    if (lastSeq && t.seq > lastSeq + 1) s.lost += t.seq - lastSeq - 1;
    lastSeq = Math.max(lastSeq, t.seq);
    ++s.received;
    var latency = Date.now() - t.t;
    s.latency_max_ms = Math.max(s.latency_max_ms, latency);
    s.latency_sum_ms += latency;
    if (latency > 100) ++s.latency_over_100;
    prices.push(t.p);
    if (prices.length > maxPrices) prices.shift();
    if (work !== 'canvas' && work !== 'none') trade(t);
    if (work !== 'table' && work !== 'none' && !pending) { pending = true; requestAnimationFrame(draw); }
  }

  function report(final) {
    s.final = final;
    // A feed that has gone quiet shows here, before any late tick would.
    s.silent_ms = lastTick === null ? performance.now() - begun : performance.now() - lastTick;
    s.since_load_ms = performance.now() - begun;
    window.__standinReport('soak_stats', s);
  }

  canvas.width = 1200;
  canvas.height = 420;
  var stay = Number(query.get('stay')) || 60, rate = Number(query.get('rate')) || 20;
  var socket = new WebSocket('wss://' + location.host + '/soak/ticks?who=' + encodeURIComponent(who) +
                             '&rate=' + rate);
  socket.onmessage = function (event) {
    var m = JSON.parse(event.data);
    if (m.hello) s.conn = m.hello; else tick(m);
  };
  socket.onclose = function (event) { s.closed = event.code; };
  var reporting = setInterval(function () { report(false); }, 5000);
  setTimeout(function () {
    location.assign('/soak/away' + location.search);
  }, stay * 1000);
  window.addEventListener('pagehide', function () {
    clearInterval(reporting);
    socket.onclose = null;
    socket.close(1000);
    report(true);
  });
})();
"""

_AWAY = """
setTimeout(function () {
  location.assign('/soak/chart' + location.search);
}, 2000);
"""

_STYLE = ("html,body{margin:0;padding:0;background:#0B0E14;color:#d1d4dc;font:13px sans-serif}"
          "canvas{display:block}table{border-collapse:collapse;width:480px}"
          "td{padding:2px 8px;border-bottom:1px solid #1c2230}.up{color:#26a69a}.down{color:#ef5350}")


def _page(title, body, script):
    return bench_page(title, _STYLE, body, script)


PAGES = {
    "/soak/chart": lambda req: _page(
        "Live chart", "<canvas id=\"view\"></canvas><table><tbody id=\"trades\"></tbody></table>", _CHART),
    "/soak/away": lambda req: _page("Markets", "<h1>Markets</h1><p>Back to the chart shortly.</p>", _AWAY),
}


def _frame(opcode, payload):
    """One unmasked, unfragmented frame, as a server sends them."""
    head = bytes([0x80 | opcode])
    if len(payload) < 126:
        head += bytes([len(payload)])
    elif len(payload) < 1 << 16:
        head += bytes([126]) + struct.pack("!H", len(payload))
    else:
        head += bytes([127]) + struct.pack("!Q", len(payload))
    return head + payload


class _ClientFrames:
    """The client's frames, read without blocking between ticks. One thread
    does both the reading and the writing: a TLS connection must not be used
    from two threads at once."""

    def __init__(self, connection):
        self._connection = connection
        self._data = b""
        self.closed = False

    def wait(self, seconds):
        """Waits up to `seconds` for the client; True once it has closed or hung up."""
        deadline = time.monotonic() + seconds
        while not self.closed:
            left = deadline - time.monotonic()
            pending = getattr(self._connection, "pending", lambda: 0)()
            if left <= 0 and not pending:
                break
            if not pending and not select.select([self._connection], [], [], max(0.0, left))[0]:
                break
            self._connection.settimeout(0.0)
            try:
                piece = self._connection.recv(4096)
                if not piece:
                    self.closed = True
                self._take(piece)
            except (ssl.SSLWantReadError, BlockingIOError):
                pass
            except OSError:
                self.closed = True
            finally:
                self._connection.settimeout(30)
        return self.closed

    def _take(self, piece):
        self._data += piece
        while len(self._data) >= 2 and not self.closed:
            data = self._data
            length, at = data[1] & 0x7F, 2
            if length == 126:
                length, at = (struct.unpack("!H", data[2:4])[0], 4) if len(data) >= 4 else (None, 0)
            elif length == 127:
                length, at = (struct.unpack("!Q", data[2:10])[0], 10) if len(data) >= 10 else (None, 0)
            if length is None:
                return
            end = at + (4 if data[1] & 0x80 else 0) + length
            if len(data) < end:
                if end > 1 << 20:
                    self.closed = True
                return
            if data[0] & 0x0F == 0x8:
                self.closed = True
            self._data = data[end:]


def serve_ticks(handler, req):
    """Answers a WebSocket upgrade on `handler`'s connection with the tick
    feed, until the client goes."""
    key = handler.headers.get("Sec-WebSocket-Key")
    if handler.headers.get("Upgrade", "").lower() != "websocket" or not key:
        handler._send(400, "text/plain", b"a WebSocket, please\n")
        return
    accept = base64.b64encode(hashlib.sha1((key + _WS_GUID).encode("ascii")).digest()).decode("ascii")
    handler.send_response(101, "Switching Protocols")
    handler.send_header("Upgrade", "websocket")
    handler.send_header("Connection", "Upgrade")
    handler.send_header("Sec-WebSocket-Accept", accept)
    handler.end_headers()
    handler.wfile.flush()
    handler.close_connection = True
    handler.connection.settimeout(30)

    conn = next(_connections)
    who = req.query_value("who") or ""
    client = _ClientFrames(handler.connection)
    try:
        every = 1.0 / min(200.0, max(1.0, float(req.query_value("rate") or 1 / TICK_SECONDS)))
    except ValueError:
        every = TICK_SECONDS
    sent, price, seed = 0, 100.0, conn
    started = time.monotonic()
    try:
        handler.wfile.write(_frame(0x1, json.dumps({"hello": conn}).encode()))
        while not client.closed and time.monotonic() - started < _MAX_CONNECTION_SECONDS:
            seed = (seed * 1103515245 + 12345) % 2147483648
            price = max(5.0, price + (seed / 2147483648 - 0.5) * 0.4)
            tick = {"seq": sent + 1, "t": round(time.time() * 1000, 1), "p": round(price, 2),
                    "q": 1 + seed % 500, "side": 1 if seed & 1 else -1}
            handler.wfile.write(_frame(0x1, json.dumps(tick, separators=(",", ":")).encode()))
            sent += 1
            # On a fixed schedule, so a late tick does not shift the rest.
            client.wait(max(0.0, started + (sent + 1) * every - time.monotonic()))
        if not client.closed:
            handler.wfile.write(_frame(0x8, struct.pack("!H", 1000)))
    except OSError:
        pass
    finally:
        req.log("soak_feed", who=who, conn=conn, sent=sent,
                seconds=round(time.monotonic() - started, 3))
