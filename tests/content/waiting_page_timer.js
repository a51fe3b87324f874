// Runs the waiting page's inline script against a stand-in document and
// fires its timer: the note changes and the "again" link goes, nothing else.
//
//   node waiting_page_timer.js <filled waiting.html>
'use strict';

const assert = require('assert');
const fs = require('fs');
const vm = require('vm');

const page = fs.readFileSync(process.argv[2], 'utf8');
const scripts = [...page.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
assert.strictEqual(scripts.length, 1, 'one inline script');

// The expired note is the page's template (its words in the user's
// language once served).
const expiredText = /<template id="expired">([^<]*)<\/template>/.exec(page);
assert.ok(expiredText, 'the expired note is a template of the page');
const expired = { id: 'expired', content: { textContent: expiredText[1] } };
const note = { id: 'note', textContent: 'before' };
const again = { id: 'again', removed: 0, remove() { this.removed += 1; } };
const timers = [];
const context = vm.createContext({
  document: { getElementById: (id) => ({ note, again, expired })[id] || null },
  setTimeout: (fn, ms) => timers.push({ fn, ms }),
});
vm.runInContext(scripts[0], context);

assert.deepStrictEqual(timers.map((t) => t.ms), [600000]);
assert.strictEqual(note.textContent, 'before', 'nothing changes before the timer fires');
timers[0].fn();
assert.strictEqual(note.textContent, '{{This sign-in expired. Press Cancel and start again.}}');
assert.strictEqual(again.removed, 1);
assert.deepStrictEqual(Object.keys(context).sort(), ['document', 'setTimeout'], 'no globals added');
console.log('waiting page timer: passed');
