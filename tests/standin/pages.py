"""The pages of the stand-in service. Each handler gets the request and
returns (status, content type, body, extra headers)."""

import html
import json
import re
from urllib.parse import parse_qs, quote

import draw_pages
import soak_pages

REPORT_SCRIPT_PATH = "/__standin/report.js"
COMMANDS_PATH = "/__standin/commands"
_COMMAND_MARK = "__STANDIN_COMMANDS_AFTER__"


def _page(title, body, script="", status=200):
    text = (
        "<!doctype html>\n<html><head><meta charset=\"utf-8\">\n"
        f"<title>{html.escape(title)}</title>\n"
        f"<script>window.__standinCommandsAfter = {_COMMAND_MARK};</script>\n"
        f"<script src=\"{REPORT_SCRIPT_PATH}\"></script>\n"
        "<style>body{font:15px sans-serif;margin:72px 40px;background:#f6f7f9;color:#111}"
        "a{margin-right:16px}</style>\n"
        "</head><body>\n" + body + "\n"
        + (f"<script>\n{script}\n</script>\n" if script else "")
        + "</body></html>\n"
    )
    return status, "text/html; charset=utf-8", text.encode("utf-8"), {}


def with_command_mark(payload, last_command_id):
    """Tells the page which commands were posted before it was served."""
    return payload.replace(_COMMAND_MARK.encode(), str(last_command_id).encode(), 1)


def _nav():
    return ("<nav><a id=\"chart\" href=\"/chart?source=desktop\">Chart</a>"
            "<a id=\"about\" href=\"/about\">About</a>"
            "<a id=\"pricing\" href=\"/pricing\">Pricing</a></nav>")


def chart(req):
    body = (
        _nav() + "<h1>Chart</h1>\n"
        "<canvas id=\"chart-canvas\" width=\"800\" height=\"360\"></canvas>\n"
        "<p><a id=\"start\" href=\"/app-connect/start\">Sign in</a>"
        "<a id=\"signup\" href=\"/app-connect/start?mode=signup\">Create account</a></p>"
    )
    script = """
(function () {
  var canvas = document.getElementById('chart-canvas');
  var g = canvas.getContext('2d');
  g.fillStyle = '#0B0E14';
  g.fillRect(0, 0, canvas.width, canvas.height);
  g.strokeStyle = '#3fb68b';
  g.lineWidth = 2;
  g.beginPath();
  var price = 180, seed = 7;
  for (var x = 0; x <= canvas.width; x += 4) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    price += (seed / 2147483648 - 0.5) * 9;
    price = Math.min(330, Math.max(30, price));
    if (x === 0) g.moveTo(x, price); else g.lineTo(x, price);
  }
  g.stroke();
})();"""
    return _page("Chart", body, script)


def home(req):
    return _page("Plotvane", _nav() + "<h1>Plotvane</h1><p>Charts for everyone.</p>")


def about(req):
    return _page("About", _nav() + "<h1>About</h1><p>The stand-in charting service.</p>")


def pricing(req):
    return _page("Pricing", _nav() + "<h1>Pricing</h1><p>Free while testing.</p>")


def frame(req):
    src = req.query_value("src") or "/about"
    body = (_nav() + "<h1>Frame</h1>\n"
            f"<iframe id=\"inner\" src=\"{html.escape(src)}\" width=\"640\" height=\"360\"></iframe>")
    return _page("Frame", body)


def go(req):
    """Navigates on its own after load: ?to=ADDRESS&how=assign|replace|link|
    noreferrer|blank|open|frame&after=MS (noreferrer: a link that sends no
    Referer). Lets a test drive the window from a page."""
    target = req.query_value("to") or "/chart?source=desktop"
    how = req.query_value("how") or "assign"
    try:
        after = max(0, min(int(req.query_value("after") or "0"), 60000))
    except ValueError:
        after = 0
    script = f"""
window.addEventListener('load', function () {{
  var to = {json.dumps(target)}, how = {json.dumps(how)};
  setTimeout(function () {{
    window.__standinReport('go', {{ to: to, how: how }});
    if (how === 'replace') location.replace(to);
    else if (how === 'open') window.open(to);
    else if (how === 'frame') {{
      var f = document.createElement('iframe'); f.src = to; document.body.appendChild(f);
    }} else if (how === 'link' || how === 'blank' || how === 'noreferrer') {{
      var a = document.createElement('a'); a.href = to; a.textContent = 'go';
      if (how === 'blank') a.target = '_blank';
      if (how === 'noreferrer') a.rel = 'noreferrer';
      document.body.appendChild(a); a.click();
    }} else location.assign(to);
  }}, {after});
}});"""
    return _page("Go", _nav() + f"<h1>Go</h1><p>{html.escape(how)} {html.escape(target)}</p>", script)


def links(req):
    """Three ways for the user to follow ?to=ADDRESS, each a block to click:
    #same (a link), #blank (a link with target="_blank") and #open (a
    button that calls window.open). With &only=ID just that one, filling the
    page, so that a click in the middle of a frame showing it hits it."""
    target = req.query_value("to") or "/about"
    only = req.query_value("only")
    href = html.escape(target)
    blocks = {
        "same": f"<a id=\"same\" href=\"{href}\">Follow</a>",
        "blank": f"<a id=\"blank\" href=\"{href}\" target=\"_blank\">Follow in a new window</a>",
        "open": "<button id=\"open\" type=\"button\">Open a window</button>",
    }
    if only in blocks:
        body = ("<style>body{margin:0}a,button{display:block;box-sizing:border-box;width:100vw;"
                "height:100vh;margin:0}</style>" + blocks[only])
    else:
        body = ("<style>a,button{display:block;width:320px;height:48px;margin:8px 0}</style>"
                "<h1>Links</h1>" + "".join(blocks.values()))
    script = f"""
var button = document.getElementById('open');
if (button) button.addEventListener('click', function () {{ window.open({json.dumps(target)}); }});"""
    return _page("Links", body, script)


def evaluate(req):
    """Reports the value of ?js=EXPRESSION after load, as an "eval" report."""
    expression = req.query_value("js") or "undefined"
    script = f"""
window.addEventListener('load', function () {{
  var result = {{}};
  try {{
    var value = (0, eval)({json.dumps(expression)});
    result.value = value === undefined ? null : JSON.parse(JSON.stringify(value));
  }} catch (e) {{
    result.error = String(e);
  }}
  window.__standinReport('eval', result);
}});"""
    return _page("Eval", "<h1>Eval</h1>", script)


def signin_here(req):
    """The service's own sign-in page, shown inside the window in here-mode."""
    if req.method == "POST":
        form = parse_qs(req.body.decode("utf-8", "replace"))
        redirect = (form.get("redirect") or ["/chart?source=desktop"])[0]
        if not redirect.startswith("/") or redirect.startswith("//"):
            redirect = "/chart?source=desktop"
        req.log("signin_here", email=(form.get("email") or [""])[0], redirect=redirect)
        return 303, "text/plain; charset=utf-8", b"signed in\n", {"Location": redirect}
    redirect = req.query_value("redirect") or "/chart?source=desktop"
    body = (
        "<h1>Sign in</h1>\n<form id=\"signin\" method=\"post\" action=\"/signin\">"
        f"<input type=\"hidden\" name=\"redirect\" value=\"{html.escape(redirect)}\">"
        "<input name=\"email\" value=\"user@example.com\"> <input name=\"password\" type=\"password\" value=\"x\">"
        "<button id=\"submit\" type=\"submit\">Sign in</button></form>"
    )
    return _page("Sign in", body)


def app_connect(req, service):
    """The browser sign-in page: opened in the user's browser with the
    challenge and state; offers the link back to the shell."""
    challenge = req.query_value("challenge")
    state = req.query_value("state")
    mode = "signup" if req.query_value("mode") == "signup" else "signin"
    code = service.issue(challenge, state, mode)
    if code is None:
        req.log("code_refused", challenge=challenge, state=state)
        return _page("Sign-in error", "<h1>Sign-in link is not valid</h1>", status=400)
    link = f"plotvane://auth?code={code}&state={quote(state, safe='')}"
    req.log("code_issued", code=code, state=state, challenge=challenge, mode=mode,
            platform=req.query_value("platform"), link=link)
    heading = "Create your Plotvane account" if mode == "signup" else "Sign in to Plotvane"
    body = (f"<h1>{heading}</h1>\n<p>You are signed in as user@example.com.</p>\n"
            f"<p><a id=\"open-plotvane\" href=\"{html.escape(link)}\">Open Plotvane</a></p>")
    return _page(heading, body)


def app_connect_start(req):
    # The shell intercepts this address; reaching the service means it did not.
    return _page("Start", "<h1>Start address reached the service</h1>")


def app_connect_finish(req):
    """Reads code and verifier from the fragment and has the service check them."""
    script = """
(function () {
  var fields = new URLSearchParams(location.hash.slice(1));
  var status = document.getElementById('status');
  fetch('/api/verify', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ code: fields.get('code'), verifier: fields.get('v') })
  }).then(function (r) { return r.json(); }).then(function (answer) {
    status.textContent = answer.ok ? 'Signed in' : 'Sign-in failed: ' + answer.reason;
    window.__standinReport('finish', { ok: answer.ok, reason: answer.reason });
  }).catch(function (e) {
    status.textContent = 'Sign-in failed';
    window.__standinReport('finish', { ok: false, reason: String(e) });
  });
})();"""
    return _page("Finishing sign-in", "<h1 id=\"status\">Finishing sign-in</h1>", script)


def api_verify(req, service):
    try:
        data = json.loads(req.body or b"{}")
        code, verifier = data.get("code"), data.get("verifier")
    except (ValueError, AttributeError):
        code, verifier = None, None
    ok, reason = service.verify(code, verifier)
    req.log("verify", ok=ok, reason=reason, code=code)
    answer = json.dumps({"ok": ok, "reason": reason}).encode("utf-8")
    return 200, "application/json", answer, {}


def download(req):
    """An attachment: ?name=FILE&size=BYTES (at most 8 MiB) of "x", sent
    whole, or, with &cut=N, only the first N bytes before the connection
    closes (the response still announces them all); with &announce=N the
    response says N bytes (any number) and the connection ends cleanly
    after the BYTES, as a server's that has sent all it meant to. With
    &hold=N the
    first N bytes go at once and the rest once the test posts /__release
    (or after a minute), so a test acts while the transfer is under way."""
    name = req.query_value("name") or "report.csv"
    try:
        size = max(0, min(int(req.query_value("size") or "16"), 8 << 20))
    except ValueError:
        size = 16
    headers = {"Content-Disposition": 'attachment; filename="%s"' % name.replace('"', "")}
    cut = req.query_value("cut")
    if cut is not None and cut.isdigit():
        headers[CUT_HEADER] = cut
    hold = req.query_value("hold")
    if hold is not None and hold.isdigit():
        headers[HOLD_HEADER] = hold
    announce = req.query_value("announce")
    if announce is not None and announce.isdigit():
        headers[ANNOUNCE_HEADER] = announce
    return 200, "application/octet-stream", b"x" * size, headers


CUT_HEADER = "X-Standin-Cut"
HOLD_HEADER = "X-Standin-Hold"
ANNOUNCE_HEADER = "X-Standin-Announce"


def cookie(req):
    """Sets one cookie, ?name=N&value=V, as the service's sign-in does:
    Secure, HttpOnly, for the whole site; with &max_age=SECONDS it is kept
    that long, without it it is a session cookie."""
    name = req.query_value("name") or "session"
    value = req.query_value("value") or "1"
    if not re.fullmatch(r"[A-Za-z0-9_-]+", name) or not re.fullmatch(r"[A-Za-z0-9_-]+", value):
        return _page("Cookie", "<h1>Not a cookie</h1>", status=400)
    header = f"{name}={value}; Path=/; Secure; HttpOnly"
    max_age = req.query_value("max_age")
    if max_age is not None and max_age.isdigit():
        header += f"; Max-Age={max_age}"
    status, content_type, payload, headers = _page("Cookie", f"<h1>Cookie {html.escape(name)}</h1>")
    return status, content_type, payload, {**headers, "Set-Cookie": header}


def not_found(req):
    return _page("Not found", "<h1>Not found</h1>", status=404)


def route(req, service):
    """The page for req.path (case-sensitive, like a real server)."""
    path = req.path
    if path == "/chart":
        return chart(req)
    if path == "/about":
        return about(req)
    if path == "/pricing":
        return pricing(req)
    if path == "/frame":
        return frame(req)
    if path == "/go":
        return go(req)
    if path == "/eval":
        return evaluate(req)
    if path == "/links":
        return links(req)
    if path == "/signin":
        return signin_here(req)
    if path == "/app-connect":
        return app_connect(req, service)
    if path.rstrip("/") == "/app-connect/start":
        return app_connect_start(req)
    if path == "/app-connect/finish":
        return app_connect_finish(req)
    if path == "/download":
        return download(req)
    if path == "/cookie":
        return cookie(req)
    if path == "/api/verify" and req.method == "POST":
        return api_verify(req, service)
    if path in draw_pages.PAGES:
        return draw_pages.PAGES[path](req)
    if path in soak_pages.PAGES:
        return soak_pages.PAGES[path](req)
    if path in sound_pages.PAGES:
        return sound_pages.PAGES[path](req)
    return not_found(req)


# Last: its pages are made with this module's _page.
import sound_pages  # noqa: E402
