// The preferences box, the safety report, the channel picker, the help and the alert.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, Panel } from './harness.mjs';
import * as F from './fixtures.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

async function editor(doc = new F.Doc()) {
  const p = await Panel.open(browser);
  await p.song(doc);
  return p;
}
const ov = p => p.eval(() => ({ ...S.ov, picker: !!S.picker, alert: !!S.alert }));
const texts = (p, sel) => p.eval(s => [...document.querySelectorAll(s)].map(e => e.textContent), sel);

test('preferences: open, close, parameters, CRT and help', async () => {
  const p = await editor();
  await p.call('setBuildInfo', '"v0.8.1 (801)"');
  await p.call('setParam', '"/Velkor77/MIDI/Volume_CC"', 128);
  await p.click(610, 12);
  assert.equal((await ov(p)).prefs, true);
  const shown = await texts(p, '#ovl [data-num]');
  assert.deepEqual(shown, ['001', '16', '060', '12', 'OFF', '01']);
  assert.ok((await texts(p, '#ovl .t')).includes('v0.8.1 (801)'));
  // The README link lies under the page's own address, where the window finds it.
  assert.deepEqual(await p.eval(() => { const a = document.querySelector('#ovl a'); return [a.textContent, a.href]; }),
    ['README', await p.eval(() => new URL('README', location.href).href)]);
  await p.click(306, 91); // START BAR up
  await p.click(477, 107); // VOL CC down from 128
  await p.click(228, 124); // bus 1 pan: AMIGA -> MONO
  await p.click(288, 124); // bus 2 pan: MONO -> AMIGA
  assert.deepEqual((await p.events('uiParamChange')).map(e => [e.payload.path, e.payload.value]), [
    ['/Velkor77/Sync/Start_Bar', 2], ['/Velkor77/MIDI/Volume_CC', 127], ['/Velkor77/Bus1/Pan_Mode', 1], ['/Velkor77/Bus2/Pan_Mode', 0],
  ]);
  // CRT: stored, and the scanline layer shown.
  await p.click(380, 140);
  assert.deepEqual((await p.events('uiPref')).map(e => e.payload), [{ key: 'crt', value: 1 }]);
  assert.equal(await p.eval(() => crtLayer.style.display), 'block');
  // Closing: CLOSE, the backdrop, Escape; KEYBOARD HELP trades the box for the help.
  await p.click(500, 43);
  assert.equal((await ov(p)).prefs, false);
  await p.click(610, 12);
  await p.click(40, 240);
  assert.equal((await ov(p)).prefs, false);
  await p.click(610, 12);
  await p.press('Escape');
  assert.equal((await ov(p)).prefs, false);
  await p.click(610, 12);
  await p.click(250, 156);
  assert.deepEqual(await ov(p), { prefs: false, pt: false, help: true, picker: false, alert: false });
  assert.ok((await texts(p, '#ovl .t')).includes('CTRL+I / D  INSERT / DELETE POSITION'));
  await p.click(600, 33);
  assert.equal((await ov(p)).help, false);
  // The box stays in the document while closed.
  assert.equal(await p.eval(() => !!document.querySelector('[data-name="song"]')), true);
  await p.close();
});

test('the song name is typed in the preferences box', async () => {
  const p = await editor(new F.Doc({ ops: [{ type: 'songName', name: 'OLD' }] }));
  await p.click(610, 12);
  await p.click(250, 76);
  assert.deepEqual(await p.eval(() => S.nameEdit), { kind: 'song', text: 'OLD', max: 20 });
  await p.press('Backspace');
  for (const k of ['Shift+KeyN', 'KeyE', 'KeyW', 'Space', 'Digit2', 'ArrowUp']) await p.press(k);
  await p.eval(() => {
    const dt = new DataTransfer();
    dt.setData('text', 'ab\ncd\u00E9 and far too long');
    window.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt }));
  });
  assert.equal(await p.eval(() => S.nameEdit.text), 'OLNew 2ab cd? and fa');
  await p.press('Enter');
  assert.deepEqual(await p.ops(), [{ type: 'songName', name: 'OLNew 2ab cd? and fa' }]);
  // Unchanged, or abandoned, sends nothing; a press elsewhere commits.
  await p.clear();
  await p.click(250, 76);
  await p.press('Enter');
  await p.click(250, 76);
  await p.press('KeyX');
  await p.press('Escape');
  assert.deepEqual(await p.ops(), []);
  await p.click(250, 76);
  await p.press('KeyX');
  await p.click(500, 200);
  assert.deepEqual(await p.ops(), [{ type: 'songName', name: 'OLDx' }]);
  assert.equal((await ov(p)).prefs, true);
  await p.close();
});

test('file actions: busy, and an error answering one opens the numbered alert', async () => {
  const p = await editor();
  await p.click(610, 12);
  await p.click(240, 60); // LOAD MODULE
  assert.deepEqual((await p.events('uiFileAction')).map(e => e.payload), [{ action: 'loadModule', args: {} }]);
  assert.deepEqual(await p.eval(() => [S.ov.prefs, S.busy, S.lastFile, sf.style.cursor.endsWith('28 28, wait')]), [false, true, 'loadModule', true]);
  // A cancelled dialog never answers: the next press clears busy.
  await p.click(300, 240);
  assert.equal(await p.eval(() => S.busy), false);
  await p.call('songError', '"not a module this page knows"');
  assert.deepEqual(await p.eval(() => [S.alert, S.errN, S.lastFile]), [{ n: 1, text: 'not a module this page knows' }, 1, null]);
  const lines = async () => (await texts(p, '#ovl .t')).slice(-3);
  assert.deepEqual(await lines(), ['VELKOR MEDITATION #00000001', 'NOT A MODULE THIS PAGE KNOWS', 'CLICK OR PRESS A KEY TO CONTINUE']);
  // A key closes it and does nothing else.
  await p.clear();
  await p.press('KeyZ');
  assert.deepEqual(await p.events(), []);
  assert.equal((await ov(p)).alert, false);

  // SAVE MODULE is not busy; its error takes the next number; a long text keeps three lines.
  await p.click(610, 12);
  await p.click(350, 60);
  assert.deepEqual(await p.eval(() => [S.busy, S.lastFile]), [false, 'saveModule']);
  await p.call('songError', JSON.stringify('word '.repeat(80)));
  const all = await texts(p, '#ovl .t');
  assert.equal(all.filter(t => t.startsWith('WORD')).length, 3);
  assert.ok(all.includes('VELKOR MEDITATION #00000002'));
  await p.click(300, 100);
  assert.equal((await ov(p)).alert, false, 'a press closes it');
  // An op in between makes a later error the op's: it goes to the scroller.
  await p.click(610, 12);
  await p.click(350, 60);
  await p.press('Escape');
  await p.press('Control+KeyZ');
  await p.call('songError', '"nothing to undo"');
  assert.deepEqual(await p.eval(() => [S.alert, S.msgQ.concat(S.msg ? [S.msg.segs] : []).map(m => m[0].t)]), [null, ['NOTHING TO UNDO']]);
  await p.close();
});

test('the safety report', async () => {
  const p = await editor();
  await p.call('setPtSafe', { safe: true, issues: [], notes: [] });
  await p.click(600, 247);
  assert.equal((await ov(p)).pt, true);
  let t = await texts(p, '#ovl .t');
  assert.ok(t.includes('PT-SAFE: A REAL A500 PLAYS IT UNCHANGED') && t.includes('NOTHING TO REPORT'));
  await p.click(480, 194);
  assert.equal((await ov(p)).pt, false);
  const issue = 'synth slots 1, 2 will export as a sample rendered at C-3 (other notes by resampling, no live modulation)';
  await p.call('setPtSafe', { safe: false, issues: [issue], notes: Array.from({ length: 20 }, (_, i) => `note ${i}`) });
  await p.click(600, 247);
  t = await texts(p, '#ovl .t');
  assert.ok(t.includes('NOT PT-SAFE: A REAL A500 PLAYS IT OTHERWISE'));
  const lines = await p.eval(() => [...document.querySelectorAll('#ovl .t')].filter(e => e.style.left === '128px').map(e => e.textContent));
  assert.equal(lines.length, 14);
  assert.deepEqual(lines.slice(0, 4), [
    '! SYNTH SLOTS 1, 2 WILL EXPORT AS A SAMPLE',
    '  RENDERED AT C-3 (OTHER NOTES BY RESAMPLING, NO',
    '  LIVE MODULATION)',
    '\u00B7 NOTE 0',
  ]);
  await p.press('Escape');
  assert.equal((await ov(p)).pt, false);
  await p.close();
});

const probe = (channels, extra = {}) => ({
  ok: true, name: 'Fold me', format: 'XM', tracker: 'FastTracker 2', channels, patterns: 3, songLength: 3, needsPicker: true,
  notes: Array.from({ length: channels }, (_, i) => 10 * i), busyRows: Array.from({ length: channels }, (_, i) => 12 * i),
  conflicts: Array.from({ length: channels }, (_, i) => Array.from({ length: channels }, (_, j) => (i === j ? 0 : i + j))),
  ...extra,
});

test('the channel picker', async () => {
  const p = await editor();
  await p.call('setPicker', { ok: false, error: 'x' });
  assert.equal((await ov(p)).picker, false);
  await p.eval(() => { S.busy = true; });
  await p.call('setPicker', probe(6));
  assert.deepEqual(await p.eval(() => [S.pickSel, S.busy]), [[{ a: 0, b: -1 }, { a: 1, b: -1 }, { a: 2, b: -1 }, { a: 3, b: -1 }], false]);
  let t = await texts(p, '#ovl .t');
  assert.ok(t.includes('IMPORT \u00B7 FOLD ME \u00B7 XM \u00B7 FASTTRACKER 2 \u00B7 6 CHANNELS'));
  assert.equal(t.filter(x => /^ \d\d {2}/.test(x)).length, 6);
  assert.ok(!t.includes('WHEEL SCROLLS THE CHANNELS'));
  const fold = t0 => p.click(480, 58 + 34 * t0);
  const from = (t0, shift) => p.click(370, 58 + 34 * t0, { shift });
  // Track 1's fold: forward skips its source (CH 01), runs to CH 06, then none.
  const seen = [];
  for (let i = 0; i < 6; i++) { await fold(0); seen.push(await p.eval(() => S.pickSel[0].b)); }
  assert.deepEqual(seen, [1, 2, 3, 4, 5, -1]);
  await fold(0);
  t = await texts(p, '#ovl .t');
  assert.ok(t.includes('1 ROW CLASHES, FIRST CHANNEL WINS'), 'conflicts[0][1] is 1');
  // A source equal to the fold clears the fold; Shift-click goes back, none to the last.
  await from(0);
  assert.deepEqual(await p.eval(() => S.pickSel[0]), { a: 1, b: -1 });
  await from(3, true); await from(3, true); await from(3, true); await from(3, true); await from(3, true);
  assert.equal(await p.eval(() => S.pickSel[3].a), 5);
  await p.click(500, 214); // OK
  assert.deepEqual((await p.events('uiFileAction')).map(e => e.payload), [{ action: 'pickChannels', args: { tracks: [{ a: 1, b: -1 }, { a: 1, b: -1 }, { a: 2, b: -1 }, { a: 5, b: -1 }] } }]);
  assert.deepEqual(await p.eval(() => [!!S.picker, S.busy, S.lastFile]), [false, true, 'pickChannels']);

  // Twenty channels: eighteen lines, the hint, and the wheel; the backdrop closes nothing.
  await p.call('setPicker', probe(20));
  t = await texts(p, '#ovl .t');
  assert.equal(t.filter(x => /^ \d\d {2}/.test(x)).length, 18);
  assert.ok(t.includes('WHEEL SCROLLS THE CHANNELS'));
  for (let i = 0; i < 4; i++) await p.wheel(100, 100, 100);
  assert.equal(await p.eval(() => S.pickTop), 2);
  await p.wheel(610, 12, 100);
  assert.equal(await p.eval(() => S.pickTop), 2, 'only the list takes the wheel');
  await p.click(10, 240);
  assert.equal((await ov(p)).picker, true);
  await p.clear();
  await p.click(570, 214); // CANCEL
  assert.equal((await ov(p)).picker, false);
  assert.deepEqual(await p.events(), []);
  await p.call('setPicker', probe(18));
  assert.ok(!(await texts(p, '#ovl .t')).includes('WHEEL SCROLLS THE CHANNELS'));
  await p.close();
});

test('the picker\'s title joins its parts before it is cut', async () => {
  const p = await editor();
  const name = 'Songs from the long road home, part two (remix)';
  await p.call('setPicker', probe(8, { name, format: 'XM 1.04 (FT2)', tracker: 'FastTracker 2' }));
  const title = ('IMPORT \u00B7 ' + name + ' \u00B7 XM 1.04 (FT2) \u00B7 FASTTRACKER 2 \u00B7 8 CHANNELS').toUpperCase().slice(0, 72);
  assert.equal(title.length, 72);
  assert.ok((await texts(p, '#ovl .t')).includes(title));
  // Drawn to the 72nd character cell, which ends at x 30 + 576.
  const s = await p.shot();
  const lit = x0 => { let n = 0; for (let x = x0; x < x0 + 8; x++) for (let y = 33; y < 41; y++) if (s.px(x, y).join() !== s.px(x0, 32).join()) n++; return n; };
  assert.ok(lit(30 + 8 * 71) > 0, 'the last character');
  assert.equal(lit(30 + 8 * 72), 0, 'nothing after it');
  await p.close();
});
