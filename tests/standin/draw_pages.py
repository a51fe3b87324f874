"""The stand-in's drawing pages: they draw as a charting service does, each
frame from requestAnimationFrame, and report how the frames went.

  /draw/candles   a 2D canvas candlestick chart of 5,000 bars, panned every frame
  /draw/lines     a 1,000,000-point line series in WebGL (?webgl=2 for WebGL 2), panned
  /draw/table     a long DOM table, scrolled every frame

Query: warmup=MS (default 1000) of frames before measuring, seconds=S
(default 5) of measured frames. Reports: "draw_start" when the measured
frames begin, "draw_done" with frames, fps, the frame intervals' median,
p95 and max (ms, from the rAF timestamps), and the median and p95 of the
time the page's own drawing code took per frame (script time, ms).
The lines page reports "draw_done" with an error when it gets no WebGL.
"""

import html

_MEASURE = """
function pvMeasure(name, step) {
  var query = new URLSearchParams(location.search);
  var warmup = Number(query.get('warmup') || 1000);
  var span = Number(query.get('seconds') || 5) * 1000;
  var first = null, begun = null, last = null, intervals = [], work = [];
  function percentile(values, p) {
    if (!values.length) return null;
    var sorted = values.slice().sort(function (a, b) { return a - b; });
    return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
  }
  function frame(now) {
    var before = performance.now();
    step(now);
    var spent = performance.now() - before;
    if (first === null) first = now;
    if (begun === null) {
      if (now - first >= warmup) {
        begun = last = now;
        window.__standinReport('draw_start', { page: name });
      }
    } else {
      intervals.push(now - last);
      work.push(spent);
      last = now;
      if (now - begun >= span) {
        var seconds = (now - begun) / 1000;
        window.__standinReport('draw_done', {
          page: name, frames: intervals.length, seconds: seconds,
          fps: intervals.length / seconds,
          median_ms: percentile(intervals, 0.5), p95_ms: percentile(intervals, 0.95),
          max_ms: percentile(intervals, 1), script_median_ms: percentile(work, 0.5),
          script_p95_ms: percentile(work, 0.95)
        });
        return;
      }
    }
    requestAnimationFrame(frame);
  }
  requestAnimationFrame(frame);
}
function pvSeries(count, seed) {
  var values = new Float32Array(count), price = 100;
  for (var i = 0; i < count; ++i) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    price = Math.max(5, price + (seed / 2147483648 - 0.5) * 2);
    values[i] = price;
  }
  return values;
}
"""

_CANDLES = """
(function () {
  var canvas = document.getElementById('view');
  canvas.width = innerWidth;
  canvas.height = innerHeight;
  var g = canvas.getContext('2d');
  var count = 5000, closes = pvSeries(count + 1, 11), bars = [];
  for (var i = 0; i < count; ++i) {
    var open = closes[i], close = closes[i + 1];
    var wiggle = Math.abs(Math.sin(i * 12.9898) * 1.5);
    bars.push({ o: open, c: close, h: Math.max(open, close) + wiggle,
                l: Math.min(open, close) - wiggle, v: 200 + Math.abs(Math.sin(i * 7.1)) * 800 });
  }
  var step = 7, offset = 0;
  function draw() {
    var w = canvas.width, h = canvas.height, priceH = h * 0.75, axis = 64;
    var visible = Math.ceil((w - axis) / step) + 1;
    offset = (offset + 2) % ((count - visible) * step);
    var firstBar = Math.floor(offset / step), shift = offset % step;
    var lo = Infinity, hi = -Infinity, vmax = 0;
    for (var i = firstBar; i < firstBar + visible; ++i) {
      lo = Math.min(lo, bars[i].l); hi = Math.max(hi, bars[i].h); vmax = Math.max(vmax, bars[i].v);
    }
    function y(p) { return 8 + (hi - p) / (hi - lo) * (priceH - 16); }
    g.fillStyle = '#0B0E14';
    g.fillRect(0, 0, w, h);
    g.strokeStyle = '#1c2230';
    g.lineWidth = 1;
    g.beginPath();
    for (var gx = -shift; gx < w - axis; gx += step * 10) { g.moveTo(gx + 0.5, 0); g.lineTo(gx + 0.5, h); }
    for (var gy = 0; gy < priceH; gy += 60) { g.moveTo(0, gy + 0.5); g.lineTo(w - axis, gy + 0.5); }
    g.stroke();
    var kinds = [['#26a69a', true], ['#ef5350', false]];
    for (var k = 0; k < 2; ++k) {
      g.strokeStyle = g.fillStyle = kinds[k][0];
      g.beginPath();
      for (var j = 0; j < visible; ++j) {
        var b = bars[firstBar + j];
        if ((b.c >= b.o) !== kinds[k][1]) continue;
        var x = j * step - shift + step / 2;
        g.moveTo(x, y(b.h)); g.lineTo(x, y(b.l));
      }
      g.stroke();
      for (var j2 = 0; j2 < visible; ++j2) {
        var b2 = bars[firstBar + j2];
        if ((b2.c >= b2.o) !== kinds[k][1]) continue;
        var x2 = j2 * step - shift + 1, top = y(Math.max(b2.o, b2.c));
        g.fillRect(x2, top, step - 2, Math.max(1, y(Math.min(b2.o, b2.c)) - top));
        var vh = b2.v / vmax * (h - priceH - 8);
        g.globalAlpha = 0.5;
        g.fillRect(x2, h - vh, step - 2, vh);
        g.globalAlpha = 1;
      }
    }
    g.strokeStyle = '#f0b90b';
    g.lineWidth = 1.5;
    g.beginPath();
    for (var m = 0; m < visible; ++m) {
      var sum = 0, n = 0;
      for (var a = Math.max(0, firstBar + m - 19); a <= firstBar + m; ++a) { sum += bars[a].c; ++n; }
      var mx = m * step - shift + step / 2;
      if (m === 0) g.moveTo(mx, y(sum / n)); else g.lineTo(mx, y(sum / n));
    }
    g.stroke();
    g.fillStyle = '#0B0E14';
    g.fillRect(w - axis, 0, axis, h);
    g.fillStyle = '#9aa4b2';
    g.font = '12px sans-serif';
    for (var ty = 20; ty < priceH; ty += 60)
      g.fillText((hi - (ty - 8) / (priceH - 16) * (hi - lo)).toFixed(2), w - axis + 6, ty + 4);
  }
  window.addEventListener('load', function () { pvMeasure('candles', draw); });
})();
"""

_LINES = """
(function () {
  var canvas = document.getElementById('view');
  canvas.width = innerWidth;
  canvas.height = innerHeight;
  var wanted = new URLSearchParams(location.search).get('webgl') === '2' ? 'webgl2' : 'webgl';
  var gl = canvas.getContext(wanted, { antialias: false });
  if (!gl) {
    window.addEventListener('load', function () {
      window.__standinReport('draw_done', { page: 'lines', error: 'no ' + wanted });
    });
    return;
  }
  var count = 1000000, values = pvSeries(count, 23), points = new Float32Array(count * 2);
  var lo = Infinity, hi = -Infinity;
  for (var i = 0; i < count; ++i) { lo = Math.min(lo, values[i]); hi = Math.max(hi, values[i]); }
  for (var j = 0; j < count; ++j) {
    points[2 * j] = j / (count - 1) * 2 - 1;
    points[2 * j + 1] = (values[j] - lo) / (hi - lo) * 1.8 - 0.9;
  }
  function shader(type, text) {
    var s = gl.createShader(type);
    gl.shaderSource(s, text);
    gl.compileShader(s);
    return s;
  }
  var program = gl.createProgram();
  gl.attachShader(program, shader(gl.VERTEX_SHADER,
    'attribute vec2 p; uniform float pan; uniform float zoom;' +
    'void main() { gl_Position = vec4((p.x - pan) * zoom, p.y, 0.0, 1.0); }'));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
    'precision mediump float; void main() { gl_FragColor = vec4(0.25, 0.71, 0.55, 1.0); }'));
  gl.linkProgram(program);
  gl.useProgram(program);
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, points, gl.STATIC_DRAW);
  var at = gl.getAttribLocation(program, 'p');
  gl.enableVertexAttribArray(at);
  gl.vertexAttribPointer(at, 2, gl.FLOAT, false, 0, 0);
  var pan = gl.getUniformLocation(program, 'pan'), zoom = gl.getUniformLocation(program, 'zoom');
  gl.viewport(0, 0, canvas.width, canvas.height);
  gl.clearColor(0.043, 0.055, 0.078, 1);
  var frame = 0;
  function draw() {
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.uniform1f(pan, Math.sin(frame++ / 60) * 0.2);
    gl.uniform1f(zoom, 1.25);
    gl.drawArrays(gl.LINE_STRIP, 0, count);
  }
  window.__drawContext = wanted;
  window.addEventListener('load', function () { pvMeasure('lines', draw); });
})();
"""

_TABLE = """
(function () {
  var rows = [], seedPrices = pvSeries(10000, 5);
  for (var i = 0; i < 10000; ++i) {
    var p = seedPrices[i];
    rows.push('<tr><td>' + (i + 1) + '</td><td>SYM' + (i % 997) + '</td><td>' + p.toFixed(2) +
      '</td><td>' + (p * 1.01).toFixed(2) + '</td><td>' + (p * 0.99).toFixed(2) + '</td><td class="' +
      (i % 3 ? 'up' : 'down') + '">' + ((i % 7) - 3).toFixed(2) + '%</td><td>' + (1000 + i * 37 % 9000) +
      '</td><td>2026-12-' + (1 + i % 28) + '</td></tr>');
  }
  document.getElementById('rows').innerHTML = rows.join('');
  var scroller = document.scrollingElement;
  function draw() {
    var next = scroller.scrollTop + 9;
    scroller.scrollTop = next + innerHeight >= scroller.scrollHeight ? 0 : next;
  }
  window.addEventListener('load', function () { pvMeasure('table', draw); });
})();
"""

_STYLE = ("html,body{margin:0;padding:0;background:#0B0E14;color:#d1d4dc;font:13px sans-serif}"
          "canvas{display:block;position:fixed;left:0;top:0}"
          "table{border-collapse:collapse;width:100%}td{padding:3px 8px;border-bottom:1px solid #1c2230}"
          "tr:nth-child(even){background:#111520}.up{color:#26a69a}.down{color:#ef5350}")


def bench_page(title, style, body, script):
    """A benchmark's page: the stand-in's report script, `style`, `body`,
    then `script`."""
    from pages import REPORT_SCRIPT_PATH  # pages imports this module

    text = (
        "<!doctype html>\n<html><head><meta charset=\"utf-8\">\n"
        f"<title>{html.escape(title)}</title>\n"
        f"<script src=\"{REPORT_SCRIPT_PATH}\"></script>\n"
        f"<style>{style}</style>\n"
        "</head><body>\n" + body + "\n"
        f"<script>\n{script}\n</script>\n</body></html>\n"
    )
    return 200, "text/html; charset=utf-8", text.encode("utf-8"), {}


def _draw_page(title, body, script):
    return bench_page(title, _STYLE, body, _MEASURE + "\n" + script)


PAGES = {
    "/draw/candles": lambda req: _draw_page("Candles", "<canvas id=\"view\"></canvas>", _CANDLES),
    "/draw/lines": lambda req: _draw_page("Lines", "<canvas id=\"view\"></canvas>", _LINES),
    "/draw/table": lambda req: _draw_page("Table", "<table><tbody id=\"rows\"></tbody></table>", _TABLE),
}
