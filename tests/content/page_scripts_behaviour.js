// Runs the filled-in page scripts against a small stand-in of a browser
// window (node's vm), one fresh document per case, and checks what they
// leave behind. The real web view is exercised by the display tests; this
// catches faults in the scripts' own logic without a display.
//
//   node page_scripts_behaviour.js <filled-scripts-dir> <service-host> <chart-url>
//        <local-asset-scheme> <local-asset-host-alias>
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const [dir, serviceHost, chartUrl, localScheme, localHostAlias] = process.argv.slice(2);
const read = (name) => fs.readFileSync(path.join(dir, name + '.js'), 'utf8');
const marker = read('shell_marker').replace('__PLATFORM__', 'testos');
const override = read('display_mode_override');
const button = read('back_to_chart_button').replace('__BACK_TO_CHART__', '\u2190 Back to chart');

// Session storage of one origin in one window, kept across documents.
class Storage {
  constructor(throws) { this.map = new Map(); this.throws = throws; }
  check() { if (this.throws) throw new Error('SecurityError'); }
  getItem(k) { this.check(); return this.map.has(k) ? this.map.get(k) : null; }
  setItem(k, v) { this.check(); this.map.set(k, String(v)); }
  removeItem(k) { this.check(); this.map.delete(k); }
}

// An element and its children in order; `doc.children` holds every
// element in the document, for the lookup by id.
class Element {
  constructor(tag, doc) {
    this.tag = tag; this.doc = doc; this.attributes = {}; this.listeners = {}; this.nodes = [];
  }
  setAttribute(name, value) { this.attributes[name] = String(value); }
  addEventListener(type, fn) { this.listeners[type] = fn; }
  appendChild(child) { return this.insertBefore(child, null); }
  insertBefore(child, next) {
    child.remove();
    const at = next ? this.nodes.indexOf(next) : -1;
    this.nodes.splice(at < 0 ? this.nodes.length : at, 0, child);
    child.parent = this;
    this.doc.children.push(child);
    return child;
  }
  get firstChild() { return this.nodes[0] || null; }
  get lastChild() { return this.nodes[this.nodes.length - 1] || null; }
  remove() {
    if (this.parent) this.parent.nodes = this.parent.nodes.filter((c) => c !== this);
    this.parent = null;
    this.doc.children = this.doc.children.filter((c) => c !== this);
  }
}

// A fresh document at `address`; `frame` makes it a sub-frame's.
function load(address, { storage = new Storage(false), frame = false } = {}) {
  const url = new URL(address);
  const timers = [];
  const assigned = [];
  const doc = {
    children: [],
    body: null,
    listeners: {},
    getElementById(id) { return this.children.find((c) => c.id === id) || null; },
    createElement(tag) { return new Element(tag, doc); },
    addEventListener(type, fn) { this.listeners[type] = fn; },
  };
  // Like a MediaQueryList, its accessors and methods refuse any receiver
  // but the real list (a proxy included).
  const lists = [];
  const real = new WeakSet();
  const brand = (self) => { if (!real.has(self)) throw new TypeError('Illegal invocation'); };
  const listPrototype = {
    get media() { brand(this); return this.query; },
    get matches() { brand(this); return false; },
    get onchange() { brand(this); return this.handler; },
    set onchange(fn) { brand(this); this.handler = fn; },
    addEventListener(type, fn) { brand(this); this.seen.push(type, fn); },
  };
  function realMatchMedia(query) {
    if (arguments.length === 0) throw new TypeError('not enough arguments');
    const list = Object.create(listPrototype);
    Object.assign(list, { query: String(query), handler: null, seen: [] });
    real.add(list);
    lists.push(list);
    return list;
  }
  const window = {
    location: {
      hostname: url.hostname, pathname: url.pathname, search: url.search, protocol: url.protocol,
      assign(to) { assigned.push(to); },
    },
    document: doc,
    setInterval(fn, ms) { timers.push({ fn, ms }); },
  };
  window.window = window;
  window.top = frame ? {} : window;
  window.matchMedia = realMatchMedia;
  Object.defineProperty(window, 'sessionStorage', {
    get() { storage.check(); return storage; },
  });
  const context = vm.createContext(window);
  for (const text of [override, button, marker]) vm.runInContext(text, context);
  return {
    window, doc, timers, assigned, realMatchMedia, lists, context,
    run: (code) => vm.runInContext(code, context),
    sync() { for (const t of timers) t.fn(); },
    withBody() {
      doc.body = new Element('body', doc);
      doc.body.appendChild(new Element('header', doc));
      return this;
    },
  };
}

const site = (host, rest) => 'https://' + host + rest;
const www = 'www.' + serviceHost;
const failures = [];
function check(name, fn) {
  try { fn(); } catch (e) { failures.push(name + ': ' + e.message); }
}

// --- shell marker -------------------------------------------------------

function globals(page) {
  const w = page.window;
  if (w.__pvShellHere !== undefined) return w.__pvShell === undefined && w.__pvShellHere === true ? 'here' : 'both';
  return w.__pvShell === undefined ? 'none' : 'shell';
}

// Each row is one window: documents loaded in turn and the mark each gets.
const markerCases = [
  ['plain service page', [[site(serviceHost, '/x'), 'shell']]],
  ['www form', [[site(www, '/x'), 'shell']]],
  ['other subdomain', [[site('app.' + serviceHost, '/x'), 'none']]],
  ['host merely containing the service host', [[site(serviceHost + '.example', '/x'), 'none']]],
  ['dots are literal', [[site(serviceHost.replace(/\./g, 'x'), '/x'), 'none']]],
  ['here-mode on, kept, ended by the chart page', [
    [site(serviceHost, '/signin?pvshell=here'), 'here'],
    [site(serviceHost, '/pricing'), 'here'],
    [site(serviceHost, '/CHART'), 'shell'],
    [site(serviceHost, '/pricing'), 'shell']]],
  ['ended by the finish path and its subpaths', [
    [site(serviceHost, '/a?x=1&pvshell=here'), 'here'],
    [site(serviceHost, '/App-Connect/Finish/done'), 'shell']]],
  ['query wins on the chart path', [[site(serviceHost, '/chart?pvshell=here&y'), 'here']]],
  ['longer first segment does not end it', [
    [site(serviceHost, '/?pvshell=here'), 'here'],
    [site(serviceHost, '/charts'), 'here'],
    [site(serviceHost, '/app-connect/finished'), 'here']]],
  ['look-alike parameters', [
    [site(serviceHost, '/?xpvshell=here'), 'shell'],
    [site(serviceHost, '/?pvshellx=here'), 'shell'],
    [site(serviceHost, '/?pvshell=heres'), 'shell'],
    [site(serviceHost, '/?PVSHELL=here'), 'shell'],
    [site(serviceHost, '/#?pvshell=here'), 'shell']]],
];
for (const [name, documents] of markerCases) {
  check('marker: ' + name, () => {
    const storage = new Storage(false);
    documents.forEach(([address, want], i) => {
      assert.strictEqual(globals(load(address, { storage })), want, 'document ' + i + ' ' + address);
    });
  });
}

check('marker: storage that throws narrows here-mode to the address', () => {
  const storage = new Storage(true);
  assert.strictEqual(globals(load(site(serviceHost, '/?pvshell=here'), { storage })), 'here');
  assert.strictEqual(globals(load(site(serviceHost, '/next'), { storage })), 'shell');
});

check('marker: frozen object with exactly v and platform', () => {
  const page = load(site(serviceHost, '/x'));
  assert.strictEqual(page.run('JSON.stringify(Object.keys(__pvShell))'), '["v","platform"]');
  assert.strictEqual(page.run('__pvShell.v'), 1);
  assert.strictEqual(page.run('__pvShell.platform'), 'testos');
  assert.strictEqual(page.run('Object.isFrozen(__pvShell)'), true);
  assert.throws(() => page.run("'use strict'; __pvShell.v = 2"), (e) => e.name === 'TypeError');
  assert.throws(() => page.run("'use strict'; __pvShell.extra = 1"), (e) => e.name === 'TypeError');
  // The global itself stays a plain writable property.
  page.run('__pvShell = 5');
  assert.strictEqual(page.window.__pvShell, 5);
});

check('marker and override: nothing in a frame', () => {
  const page = load(site(serviceHost, '/?pvshell=here'), { frame: true });
  assert.strictEqual(globals(page), 'none');
  assert.strictEqual(page.timers.length, 0);
});

// --- display-mode override ----------------------------------------------

check('override: the standalone query matches, trimmed', () => {
  const page = load(site(serviceHost, '/x'));
  for (const query of ['(display-mode: standalone)', '  (display-mode: standalone)\n\t']) {
    const list = page.window.matchMedia(query);
    assert.strictEqual(list.matches, true, JSON.stringify(query));
    assert.strictEqual(list.media, query);
  }
  for (const query of ['(display-mode:standalone)', '(display-mode: fullscreen)', '(DISPLAY-MODE: standalone)']) {
    assert.strictEqual(page.window.matchMedia(query).matches, false, query);
  }
});

check('override: the proxy forwards to the real list', () => {
  const page = load(site(www, '/x'));
  const list = page.window.matchMedia('(display-mode: standalone)');
  const handler = () => {};
  list.addEventListener('change', handler);
  list.onchange = handler;
  const [real] = page.lists;
  assert.strictEqual(real.seen[1], handler);
  assert.strictEqual(real.onchange, handler);
  assert.strictEqual(real.matches, false);
  assert.throws(() => page.window.matchMedia(), /not enough arguments/);
});

check('override: left alone outside the service host', () => {
  const page = load(site('app.' + serviceHost, '/x'));
  assert.strictEqual(page.window.matchMedia, page.realMatchMedia);
});

// --- back-to-chart button -----------------------------------------------

const buttons = (page) => page.doc.children.filter((c) => c.id === 'pv-shell-back');

check('button: waits for the body, then one button with its fixed parts', () => {
  const page = load(site('example.org', '/page'));
  assert.deepStrictEqual(page.timers.map((t) => t.ms), [500]);
  page.sync();
  assert.strictEqual(buttons(page).length, 0);
  page.withBody();
  page.doc.listeners.DOMContentLoaded();
  page.sync();
  const [b] = buttons(page);
  assert.strictEqual(buttons(page).length, 1);
  assert.strictEqual(b.tag, 'button');
  assert.strictEqual(b.type, 'button');
  assert.strictEqual(b.textContent, '\u2190 Back to chart');
  assert.strictEqual(b.parent, page.doc.body);
  // The page's own first element stays first, for its first-child rules.
  assert.ok(page.doc.body.lastChild === b, 'appended last');
  assert.strictEqual(page.doc.body.firstChild.tag, 'header');
  assert.match(b.attributes.style, /^position:fixed;left:16px;top:16px;z-index:2147483647;height:40px;/);
  assert.match(b.attributes.style, /font:600 14px -apple-system,sans-serif;/);
  b.listeners.click();
  assert.deepStrictEqual(page.assigned, [chartUrl]);
});

const buttonCases = [
  [site(serviceHost, '/chart'), 0],
  [site(www, '/chart/2?x'), 0],
  [site(serviceHost, '/Chart'), 1],
  [site(serviceHost, '/charts'), 1],
  [site('app.' + serviceHost, '/chart'), 1],
  // The shell's pages are served under its scheme with the host localhost
  // and under nothing else: the alias host under any scheme is someone else's.
  [localScheme + '://localhost/waiting.html', 0],
  [localScheme + '://LOCALHOST/index.html', 0],
  [site(localHostAlias, '/waiting.html'), 1],
  ['http://' + localHostAlias + ':8080/waiting.html', 1],
  [localScheme + '://' + localHostAlias + '/waiting.html', 1],
  [site('localhost', '/waiting.html'), 1],
];
for (const [address, want] of buttonCases) {
  check('button: ' + address, () => {
    const page = load(address).withBody();
    page.sync();
    assert.strictEqual(buttons(page).length, want);
  });
}

check('button: follows address changes and removal, and stays where it is', () => {
  const page = load(site(serviceHost, '/pricing')).withBody();
  page.sync();
  const body = page.doc.body;
  // Moved again, a focused button would lose the focus.
  const footer = body.appendChild(new Element('footer', page.doc));
  page.sync();
  assert.deepStrictEqual(body.nodes.map((c) => c.id || c.tag), ['header', 'pv-shell-back', 'footer']);
  buttons(page)[0].remove();
  page.sync();
  assert.strictEqual(buttons(page).length, 1);
  assert.ok(body.lastChild === buttons(page)[0], 'back as the last child');
  assert.ok(footer.parent === body);
  page.window.location.pathname = '/chart';
  page.sync();
  assert.strictEqual(buttons(page).length, 0);
});

check('button: nothing in a frame', () => {
  const page = load(site('example.org', '/x'), { frame: true }).withBody();
  assert.strictEqual(page.timers.length, 0);
  assert.strictEqual(page.doc.listeners.DOMContentLoaded, undefined);
});

if (failures.length) {
  console.error(failures.join('\n'));
  process.exit(1);
}
console.log('page scripts: all cases passed');
