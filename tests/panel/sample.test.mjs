// The Sample screen: peaks, the waveform with its markers, loop and range,
// the header and import settings, the slicer and the slice keys.
//
// Snapshots, deltas and peaks come from the real document (vk77-doc through
// F.Doc): the page is played against it as against the plug-in. A message is
// written by hand only where the document cannot produce the case; each such
// place says why.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launch, Panel, artefactDir, near, themes } from './harness.mjs';
import * as F from './fixtures.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const AMEN = { name: 'AMEN', length: 6000, volume: 64 };
const slice = (action, keys = {}) => ({ type: 'slice', slot: 1, action, ...keys });
// Starts exactly where they are put: no snapping to the 9xx grid or to zero crossings.
const UNSNAPPED = slice('snap', { grid: false, zero: false });
const HALVES = [UNSNAPPED, slice('equal', { count: 2 })]; // slices from bytes 0 and 3000 of AMEN

// A page on the Sample screen with a song of `samples` after `ops`, its
// waveform's first peaks answered.
async function screen({ samples = [AMEN], ops = [] } = {}) {
  const doc = new F.Doc({ song: F.modFile(samples), ops });
  const p = await Panel.open(browser);
  p.doc = doc;
  await p.song(doc);
  await p.eval(() => showScreen('sample'));
  await answerPeaks(p, doc);
  await p.clear();
  return p;
}
// The document's answers to the ops sent so far, as the host sends them.
async function run(p, ops) {
  for (const r of p.doc.run(ops)) if (r !== '{}') await p.call('applySongDelta', r);
}
const view = (p, slot) => p.eval(s => S.song.samples[s - 1], slot);
const text = (p, sel) => p.eval(s => [...document.querySelectorAll(s)].map(e => e.textContent), sel);
const peakAsks = async p => (await p.events('uiFileAction')).filter(e => e.payload.action === 'requestPeaks').map(e => e.payload.args);
// Every peaks request so far answered by the document, in order.
async function answerPeaks(p, doc) {
  for (const ask of await peakAsks(p)) await p.call('setSamplePeaks', doc.peaks(ask));
}
const NOTE = '#scrSample [style^="left:24px;top:93px"]';
// The scroller's messages, the running one first, as text:colour.
const pending = p => p.eval(() => [...(S.msg ? [S.msg.segs] : []), ...S.msgQ].map(m => m.map(s => s.t + ':' + s.c).join('')));
const prefs = async p => (await p.events('uiPref')).map(e => [e.payload.key, e.payload.value]);
// By hand: the playhead is the engine's meters, sent by the editor's timer,
// never by the document; written in full as the timer writes it.
const playhead = more => ({ playing: false, pos: 0, pattern: 0, row: 0, tick: 0, speed: 6, patternSync: false, selected: 0, queued: -1, slice: -1, sliceHits: 0, bpm: 125, lpb: 4, ...more });

test('peaks are asked for on opening, after a snapshot and on another slot, and taken only for the current slot', async () => {
  const doc = new F.Doc({ song: F.modFile([{ name: 'LONG', length: 100000, volume: 64 }, null, { name: 'SHORT', length: 2000, volume: 64 }]) });
  const p = await Panel.open(browser);
  await p.song(doc);
  await p.click(420, 30); // SAMPLES
  assert.deepEqual(await peakAsks(p), [{ slot: 1, buckets: 600, from: 0, to: 100000 }]);
  await p.click(600, 12); // ◄ PATT
  await p.click(420, 30);
  assert.equal((await peakAsks(p)).length, 1, 'the same window is not asked for twice');
  assert.equal(await p.eval(() => S.busy), false, 'asking for peaks is no file action the user waits for');

  await p.clear();
  await p.call('setSong', doc.snapshot());
  assert.deepEqual(await peakAsks(p), [{ slot: 1, buckets: 600, from: 0, to: 100000 }], 'a snapshot asks again');
  await p.clear();
  await p.press('ArrowDown');
  assert.deepEqual(await p.ops(), [{ type: 'cursor', sample: 2 }]);
  assert.deepEqual(await peakAsks(p), [], 'an empty slot has nothing to read');
  assert.deepEqual(await text(p, NOTE), ['SLOT 02 IS EMPTY \u00B7 LOAD FILE IMPORTS A SAMPLE']);
  await p.press('ArrowDown');
  assert.deepEqual(await peakAsks(p), [{ slot: 3, buckets: 600, from: 0, to: 2000 }]);
  assert.deepEqual(await text(p, NOTE), ['READING ...']);
  // The answer to the first slot's request comes late: the page is on slot 3 by then.
  await p.call('setSamplePeaks', doc.peaks({ slot: 1, buckets: 600, from: 0, to: 100000 }));
  assert.equal(await p.eval(() => S.peaks), null, 'peaks of another slot are dropped');
  await answerPeaks(p, doc);
  assert.deepEqual(await p.eval(() => [S.peaks.slot, S.peaks.from, S.peaks.to, S.peaks.pairs.length]), [3, 0, 2000, 1200]);
  assert.deepEqual(await text(p, NOTE), ['']);

  // The current slot's name changed: its peaks are read again; another slot's change asks nothing.
  await p.answer(doc); // the document learns the cursor's slot
  const [renamed, other] = doc.run([{ type: 'sampleHeader', slot: 3, name: 'SHORTER' }, { type: 'sampleHeader', slot: 1, volume: 3 }]);
  await p.call('applySongDelta', renamed);
  assert.deepEqual(await peakAsks(p), [{ slot: 3, buckets: 600, from: 0, to: 2000 }]);
  await p.call('applySongDelta', other);
  assert.equal((await peakAsks(p)).length, 1);
  assert.deepEqual(p.errors, []);
  await p.close();
});

test('the waveform in every theme: columns from the peaks, the selected slice, markers, loop tabs, range and ruler', async () => {
  const all = await themes(browser);
  // Four quarters of 1500 bytes (150 columns): loud, silent, full scale, and above the centre only.
  const quarters = [[-64, 64], [0, 0], [-128, 127], [10, 20]];
  const data = i => quarters[Math.floor(i / 1500)][i % 2];
  for (let i = 0; i < all.length; i++) {
    const { name, k } = all[i];
    const p = await screen({ samples: [{ ...AMEN, data }], ops: HALVES });
    await p.eval(t => { S.theme = t; S.sliceSel = 1; S.range = { slot: 1, a: 1800, b: 1200 }; }, i);
    await p.render();
    const dir = artefactDir();
    const s = await p.shot(dir && path.join(dir, `sample-${i}-${name.replace(' ', '_').toLowerCase()}.png`));
    const at = (x, y, want, what) => near(s.px(x, y), want, `${name} ${what} at ${x},${y}`);
    at(70, 82, k.trace, 'top of a loud column'); at(70, 112, k.trace, 'its bottom');
    at(70, 81, k.field, 'above it'); at(70, 113, k.field, 'below it');
    at(220, 97, k.trace, 'a silent column on the centre line'); at(220, 96, k.field, 'above a silent column');
    at(370, 68, k.scroll, 'a full column of the selected slice'); at(370, 126, k.scroll, 'its bottom');
    at(520, 92, k.scroll, 'a column above the centre'); at(520, 98, k.sel, 'the selected slice below it');
    at(520, 91, k.sel, 'the selected slice above it');
    at(320, 100, k.cursor, 'the selected marker'); at(330, 66, k.cursor, 'its tab');
    at(20, 75, k.warm, 'another marker'); at(35, 66, k.warm, 'its tab');
    at(170, 67, k.warm, 'the range, top'); at(170, 127, k.warm, 'the range, bottom'); at(140, 100, k.warm, 'the range, side');
    at(170, 100, k.field, 'inside the range');
    at(24, 124, k.ok, 'the loop start tab'); at(617, 124, k.ok, 'the loop end tab');
    at(71, 129, k.dim, 'a ruler tick');
    at(16, 100, k.lo, 'the sunken frame');
    // Peaks of half the sample leave the other half undrawn.
    await p.call('setSamplePeaks', p.doc.peaks({ slot: 1, buckets: 300, from: 0, to: 3000 }));
    const h = await p.shot();
    near(h.px(450, 97), k.grid2, `${name} the centre line where no peaks are`);
    near(h.px(450, 80), k.sel, `${name} the selected slice where no peaks are`);
    near(h.px(70, 82), k.trace, `${name} a column that stale peaks still cover`);
    assert.deepEqual(p.errors, []);
    await p.close();
  }
});

test('markers: numbered tabs, picking one, dragging it to a new byte', async () => {
  // Ten bytes a pixel: markers at x 20, 120 and 130.
  const p = await screen({ ops: [UNSNAPPED, ...[0, 1000, 1100].map(at => slice('add', { at }))] });
  const tabs = () => p.eval(() => [...document.querySelectorAll('[data-marker]')].map(t => [t.textContent, t.offsetLeft, t.offsetWidth]));
  assert.deepEqual(await tabs(), [['01', 20, 16], ['02', 120, 16], ['', 130, 3]], 'a tab 10 px after a numbered one has no number');
  await p.click(131, 62);
  assert.equal(await p.eval(() => S.sliceSel), 2, 'a press on a tab picks its slice');
  assert.deepEqual(await tabs(), [['01', 20, 16], ['', 120, 3], ['03', 130, 16]], 'the selected tab is numbered and hides the one before');
  assert.deepEqual(await p.ops(), []);

  // Dragged by 30 px from where it was grabbed: 300 bytes later.
  await p.drag(131, 62, [[0.4, 0], [15, 3], [30, 3]]);
  assert.deepEqual(await p.eval(() => S.dragMarker), { slot: 1, index: 2, byte: 1400 });
  assert.deepEqual((await tabs())[2], ['03', 160, 16], 'the marker is shown where it is dragged');
  await p.release();
  assert.deepEqual(await p.ops(), [{ type: 'slice', slot: 1, action: 'move', index: 2, to: 1400 }]);
  assert.deepEqual((await tabs())[2], ['03', 130, 16], 'until the host answers it stays where it was');
  await p.answer(p.doc);
  assert.deepEqual((await tabs())[2], ['03', 160, 16], 'the answer moves it');
  // A press without a move only picks.
  await p.click(125, 62);
  assert.deepEqual([await p.eval(() => S.sliceSel), await p.ops()], [1, []]);
  // Nothing changed since: a render writes nothing.
  const writes = await p.renderWrites();
  assert.deepEqual(writes, []);
  await p.close();
});

test('the range: drag to select, a click picks the slice under it, crop and cut, Delete and Escape', async () => {
  const p = await screen({ ops: HALVES });
  const rangeText = () => p.eval(() => document.querySelector('#scrSample [style^="left:20px;top:145px"]').textContent);
  assert.equal(await rangeText(), 'DRAG TO SELECT');
  await p.click(146 + 20, 148); // CROP
  assert.deepEqual(await p.ops(), [], 'no range: nothing is sent');
  assert.deepEqual(await pending(p), ['SELECT A RANGE FIRST: DRAG ACROSS THE WAVEFORM:warm']);

  await p.drag(140, 100, [[1, 0], [60, 4]]);
  await p.release();
  // From byte 1205 (down to even) to byte 1805 + 1 (down to even).
  assert.deepEqual(await p.eval(() => S.range), { slot: 1, a: 1204, b: 1806 });
  assert.equal(await rangeText(), 'SEL 004B4-0070E');
  await p.click(146 + 20, 148); // CROP
  await p.click(188 + 16, 148); // CUT
  await p.click(222 + 31, 148); // REVERSE
  await p.press('Delete');
  const edit = (action, range = { from: 1204, to: 1806 }) => ({ type: 'sampleEdit', slot: 1, action, ...range });
  assert.deepEqual(await p.ops(), [edit('crop'), edit('cut'), edit('reverse'), edit('cut')]);

  // A drag to the left is the same range; one that ends where it began is none.
  await p.drag(200, 100, [[-60, 0]]);
  await p.release();
  assert.deepEqual(await p.eval(() => S.range), { slot: 1, a: 1804, b: 1206 });
  await p.drag(200, 100, [[3, 0], [-0.2, 0]]); // back to byte 1803, which ends the range at 1804
  await p.release();
  assert.equal(await p.eval(() => S.range), null);

  // Escape drops a range; a click without a move drops it too and picks the slice there.
  await p.drag(140, 100, [[30, 0]]);
  await p.release();
  await p.press('Escape');
  assert.equal(await p.eval(() => S.range), null);
  await p.drag(140, 100, [[30, 0]]);
  await p.release();
  await p.click(400, 100);
  assert.deepEqual(await p.eval(() => [S.range, S.sliceSel]), [null, 1]);
  await p.clear();
  await p.click(286 + 31, 148); // FADE IN, over the whole sample
  await p.press('Backspace'); // no range: the selected slice goes
  assert.deepEqual(await p.ops(), [edit('fadeIn', {}), { type: 'slice', slot: 1, action: 'delete', index: 1 }]);
  // A double-click adds a marker at the byte there.
  await p.clear();
  await p.dblclick(250, 100);
  assert.deepEqual((await p.ops()).at(-1), { type: 'slice', slot: 1, action: 'add', at: 2305 });
  await p.close();
});

test('the wheel zooms around the pointer and scrolls; the ruler counts in 9xx steps', async () => {
  const p = await screen({ samples: [{ name: 'LONG', length: 100000, volume: 64 }, { name: 'TINY', length: 500, volume: 64 }] });
  const ruler = () => text(p, '#scrSample span[style*="top:130px"]');
  // 100,000 bytes: steps of 8192 bytes (0x20 in 9xx units), 13 ticks; the
  // last label would run past the frame.
  assert.deepEqual(await ruler(), ['00', '20', '40', '60', '80', 'A0', 'C0', 'E0', '100', '120', '140', '160', '']);
  await p.wheel(320, 100, -100);
  // Around byte 50083: the window shrinks to 80,000 bytes keeping that byte under the pointer.
  assert.deepEqual(await p.eval(() => S.zoom[1]), { from: 10017, to: 90017 });
  assert.deepEqual(await peakAsks(p), [{ slot: 1, buckets: 600, from: 10017, to: 90017 }]);
  for (let i = 0; i < 30; i++) await p.wheel(320, 100, -100);
  const z = await p.eval(() => S.zoom[1]);
  assert.equal(z.to - z.from, 600, 'zoomed in as far as 600 bytes');
  const steps = (await ruler()).map(t => parseInt(t, 16));
  assert.ok(steps.length >= 2 && steps.every((n, i) => !i || n === steps[i - 1] + 1), `in 256-byte steps: ${steps}`);
  await p.page.keyboard.down('Shift');
  await p.wheel(320, 100, 100);
  await p.page.keyboard.up('Shift');
  assert.deepEqual(await p.eval(() => S.zoom[1]), { from: z.from + 75, to: z.to + 75 }, 'Shift scrolls by an eighth of the window');
  for (let i = 0; i < 40; i++) await p.wheel(320, 100, 100);
  assert.deepEqual(await p.eval(() => S.zoom[1]), { from: 0, to: 100000 }, 'zoomed out to the whole sample at most');

  // A 500-byte sample is never narrower than itself.
  await p.press('ArrowDown');
  await p.wheel(320, 100, -100);
  assert.deepEqual(await p.eval(() => S.zoom[2]), { from: 0, to: 500 });
  // Each slot keeps its window; a length that changes drops it.
  await p.press('ArrowUp');
  await p.wheel(320, 100, -100);
  assert.ok(await p.eval(() => S.zoom[1]));
  await p.clear();
  await run(p, [{ type: 'sampleEdit', slot: 1, action: 'crop', from: 0, to: 90000 }]);
  assert.equal(await p.eval(() => S.zoom[1]), undefined);
  assert.deepEqual(await peakAsks(p), [{ slot: 1, buckets: 600, from: 0, to: 90000 }]);
  assert.deepEqual(p.errors, []);
  await p.close();
});

test('the loop: the LOOP button, its tabs dragged and its fields typed, through the document', async () => {
  const p = await screen();
  const loop = async () => { const v = await view(p, 1); return [v.loopStart, v.loopLength]; };
  const fields = () => text(p, '[data-num="lpS"], [data-num="lpL"]');
  await p.click(500, 148); // LOOP on: the whole sample
  await p.answer(p.doc);
  assert.deepEqual(await loop(), [0, 6000]);
  assert.deepEqual(await fields(), ['00000', '01770']);

  // The start tab dragged 100 px right: 1000 bytes later.
  await p.drag(23, 124, [[50, 0], [100, 0]]);
  assert.deepEqual(await p.eval(() => S.dragLoop), { slot: 1, which: 'start', byte: 1000 });
  await p.release();
  await p.answer(p.doc);
  assert.deepEqual(await loop(), [1000, 5000]);
  // The end tab dragged left past the start stops two words after it.
  await p.drag(617, 124, [[-300, 0], [-590, 0]]);
  await p.release();
  await p.answer(p.doc);
  assert.deepEqual(await loop(), [1000, 4]);

  // Typed fields: an odd start is made even and keeps the loop's end; a length of one word switches the loop off.
  const type = async (x, keys) => { await p.click(x, 148); for (const k of keys) await p.press(k); await p.answer(p.doc); };
  await type(546, ['3', 'E', '7', 'Enter']); // 0x3E7 = 999
  assert.deepEqual(await loop(), [998, 6]);
  await type(594, ['1', '0', '0', '1', 'Enter']); // 0x1001: down to even
  assert.deepEqual(await loop(), [998, 4096]);
  await type(594, ['2', 'Enter']);
  assert.deepEqual(await loop(), [0, 2]);
  assert.deepEqual(await fields(), ['00000', '00000']);
  // A loop that is off drags from the whole sample.
  await p.drag(617, 124, [[-100, 0]]);
  await p.release();
  await p.answer(p.doc);
  assert.deepEqual(await loop(), [0, 5000]);
  await p.click(500, 148); // LOOP off
  await p.answer(p.doc);
  assert.deepEqual(await loop(), [0, 2]);
  assert.deepEqual(p.errors, []);
  await p.close();
});

test('the header and the import settings', async () => {
  const p = await screen({ samples: [AMEN, { name: 'SECOND', length: 2000, volume: 10 }] });
  const field = key => p.eval(k => document.querySelector(`[data-num="${k}"]`).textContent, key);
  // Volume: typed in hex, not live (a drag shows its value and sends once).
  await p.click(366, 32);
  await p.press('3');
  await p.press('f');
  assert.equal(await field('vol'), '3F');
  await p.press('Enter');
  await p.answer(p.doc);
  await p.drag(366, 32, [[0, 2], [0, 6]]);
  assert.equal(await field('vol'), '3C');
  assert.deepEqual(await p.ops(), [], 'a dragged volume is sent on release');
  await p.release();
  await p.answer(p.doc);
  assert.equal((await view(p, 1)).volume, 60);
  await p.dblclick(366, 32);
  assert.deepEqual(await p.ops(), [{ type: 'sampleHeader', slot: 1, volume: 64 }]);
  await p.clear();
  // Finetune: signed, dragged only; a click does not start typing.
  await p.click(426, 32);
  assert.equal(await p.eval(() => S.numEdit), null);
  await p.drag(426, 32, [[0, -6]]);
  assert.equal(await field('fine'), '+3');
  await p.release();
  await p.wheel(426, 32, 100);
  assert.deepEqual(await p.ops(), [{ type: 'sampleHeader', slot: 1, finetune: 3 }, { type: 'sampleHeader', slot: 1, finetune: 15 }]);
  await p.answer(p.doc);
  assert.equal(await field('fine'), '-1');

  // Import settings are the page's own, kept as preferences.
  await p.drag(148, 45, [[0, -2], [0, -4]]); // RATE: live, each step stored
  await p.release();
  assert.equal(await field('rate'), 'D-3 18668 HZ');
  await p.call('setParam', '"/Velkor77/Board/Clock"', 1);
  assert.equal(await field('rate'), 'D-3 18840 HZ', 'the rate follows the board clock');
  await p.wheel(400, 45, -100); // GAIN +0.5 dB
  await p.click(280, 45); // MODE
  await p.click(530, 45); // NORMALIZE
  assert.deepEqual(await prefs(p), [['impRate', 25], ['impRate', 26], ['impGain', 0.5], ['impMode', 1], ['impNorm', 1]]);
  assert.deepEqual(await text(p, '#scrSample .bt.in'), ['CLEAN', 'ON']);
  assert.equal(await field('gain'), '+0.5 DB');
  for (let i = 0; i < 60; i++) await p.eval(() => stepNum('gain', -1));
  await p.render();
  assert.equal(await field('gain'), '-24.0 DB');
  await p.clear();
  await p.click(590, 45); // LOAD FILE
  assert.deepEqual((await p.events('uiFileAction')).map(e => e.payload), [
    { action: 'importSample', args: { slot: 1, period: PER26, cartridge: false, gainDb: -24, normalize: true } },
  ]);
  assert.equal(await p.eval(() => S.busy), true);

  // The name: typed from the present one, sent through the document; the wheel picks slots.
  await p.clear();
  await p.click(100, 32);
  for (const k of ['Backspace', 'Backspace', 'X', '!']) await p.press(k);
  assert.deepEqual(await text(p, '#scrSample [data-name="sample"] span'), ['AMX!', '_', '']);
  await p.press('Enter');
  await p.answer(p.doc);
  assert.equal((await view(p, 1)).name, 'AMX!');
  assert.deepEqual(await text(p, '#scrSample [data-name="sample"] span'), ['01 AMX!', '', '']);
  await p.wheel(100, 32, 100);
  assert.deepEqual(await p.ops(), [{ type: 'cursor', sample: 2 }]);
  assert.deepEqual(await text(p, '#scrSample [data-name="sample"] span'), ['02 SECOND', '', '']);
  assert.deepEqual(p.errors, []);
  await p.close();
});
const PER26 = 190; // D-3

test('the slicer\'s buttons and fields send their ops', async () => {
  const p = await screen({ ops: [slice('equal', { count: 2 })] });
  const buttons = [
    [[370, 165], slice('auto', { sens: 3 })],
    [[548, 165], ['pref sens 4', slice('auto', { sens: 4 })]], // SENS ►: the markers follow
    [[95, 188], slice('nudge', { index: 0, by: 1 })], // SMP ►
    [[536, 165], ['pref sens 3']], // SENS ◄: the last slicing moved markers by hand
    [[57, 188], slice('nudge', { index: 0, by: -1 })],
    [[109, 188], slice('nudge', { index: 0, by: -2 })], [[207, 188], slice('nudge', { index: 0, by: 256 })],
    [[270, 188], { type: 'jam', slice: 0, sample: 1 }], // AUDITION
    [[80, 203], slice('snap', { grid: false })], [[146, 203], slice('snap', { zero: false })],
    [[220, 203], slice('align')], [[350, 215], slice('gate', { on: false })],
    [[400, 199], slice('keys', { on: true })], [[550, 199], slice('equal', { count: 2 })],
    [[550, 183], { type: 'sliceToSamples', slot: 1 }],
    [[86, 240], { type: 'jam', slice: 1, sample: 1 }], // the second slice key: picked and heard
  ];
  for (const [[x, y], want] of buttons) {
    await p.clear();
    await p.click(x, y);
    const got = [...(await prefs(p)).map(([k, v]) => `pref ${k} ${v}`), ...(await p.ops())];
    assert.deepEqual(got, Array.isArray(want) ? want : [want], `at ${x},${y}`);
  }
  assert.equal(await p.eval(() => S.sliceSel), 1);

  // The pending count: typed in hex, shown in the warm colour, used once by EQUAL SLICES.
  await p.clear();
  await p.click(622, 166);
  await p.press('1');
  await p.press('0');
  await p.press('Enter');
  assert.deepEqual(await p.eval(() => [...document.querySelector('[data-num="slices"]').classList]), ['fld', 'warm']);
  await p.click(550, 199);
  assert.deepEqual(await p.ops(), [slice('equal', { count: 16 })]);
  assert.equal(await p.eval(() => document.querySelector('[data-num="slices"]').textContent), '02');
  // Rows: a drag starts from none at 0; WRITE TO PATTERN takes the cursor, the playhead's tempo and the rows.
  await p.clear();
  await p.call('setPlayhead', playhead({ bpm: 140.5, lpb: 8 }));
  await p.eval(() => sendCursor({ pattern: 3, row: 16, track: 2 }));
  await p.drag(467, 184, [[0, -4]]);
  await p.release();
  await p.click(390, 183);
  await p.dblclick(467, 184);
  await p.click(390, 183);
  const writes = (await p.ops()).filter(op => op.type === 'sliceWrite');
  const write = { type: 'sliceWrite', slot: 1, pattern: 3, row: 16, track: 2, bpm: 140.5, lpb: 8 };
  assert.deepEqual(writes, [{ ...write, rows: 2 }, write]);
  assert.deepEqual(p.errors, []);
  await p.close();
});

test('the selected slice and the safety line', async () => {
  const other = (action, keys) => ({ ...slice(action, keys), slot: 2 });
  // Per case: the slot, the slicing ops, the selected slice, the frame; what the panel reads.
  const cases = [
    // A marker at 100 starts its slice at 0 on the grid: 16,574 bytes play for 1 s at C-3.
    [2, [other('add', { at: 100 })], 0, 0, ['01', 'C-1', '00000', '00', 'ok', '040BE', 'PLAYS 1000 MS AT C-3'], ['EVERY SLICE IS A 9xx', 'ok']],
    [1, [UNSNAPPED, slice('note', { note: 'C-2' }), slice('add', { at: 0 }), slice('add', { at: 300 })], 1, 0,
      ['02', 'C#1', '0012C', '01', 'hot', '18574', 'PLAYS 12031 MS AT C-2'], ['OFF GRID: 9xx STARTS UP TO FF EARLY', 'warm']],
    [1, [slice('snap', { grid: true }), slice('clear'), slice('add', { at: 0 }), slice('add', { at: 512 })], 0, 0, null, ['ALIGNED: EVERY HIT ON A 9xx STEP', 'ok']],
    [1, [slice('snap', { grid: false }), slice('clear'), slice('add', { at: 0 }), slice('add', { at: 0x10080 })], 1, 0,
      ['02', 'C#1', '10080', '--', 'warm', '08620', null], ['OFF GRID: 9xx STARTS UP TO FF EARLY', 'warm']],
    [1, [], 1, 60, null, ['PAST FF00: OWN SAMPLE ON WRITE', 'warm']],
    [1, [slice('clear')], 0, 0, ['--', '---', '-----', '--', 'dim', '-----', ''], ['NO SLICES: AUTO-SLICE OR EQUAL SLICES', 'dim']],
  ];
  const p = await screen({ samples: [{ name: 'BREAK', length: 100000, volume: 64 }, { name: 'ONE', length: 16574, volume: 64 }] });
  for (const [slot, ops, sel, f, panel, safety] of cases) {
    await run(p, ops);
    await p.eval(([slot, s, f]) => { pickSlot(slot); S.sliceSel = s; S.f = f; }, [slot, sel, f]);
    await p.render();
    const got = await p.eval(() => {
      const v = sampleVals(), colour = c => ['ok', 'warm', 'hot', 'dim'].find(k => CV[k] === c);
      return { panel: [v.sp.n, v.sp.key, v.sp.start, v.sp.x9.t, colour(v.sp.x9.c), v.sp.len, v.sp.plays], safety: [v.safety.t, colour(v.safety.c)] };
    });
    const what = JSON.stringify((await view(p, slot)).slices);
    if (panel) assert.deepEqual(got.panel.map((t, i) => (panel[i] === null ? null : t)), panel, what);
    assert.deepEqual(got.safety, safety, what);
  }
  // An empty slot has no safety line; the line is drawn where the panel puts it.
  await p.eval(() => pickSlot(3));
  await p.render();
  assert.deepEqual(await text(p, '#scrSample [style^="left:6px;top:213px"]'), ['']);
  await p.close();
});

test('what deltas tell the screen: the aligned mark, the FIT offer, the peaks read again', async () => {
  const lit = p => p.eval(() => ['9xx GRID', 'ALIGN 9xx'].map(t => [...document.querySelectorAll('#scrSample .bt')].find(b => b.textContent === t).classList.contains('lit')));
  // Starts at 0 and 256 from markers at 0 and 300: on the grid, not aligned.
  const setUp = [UNSNAPPED, slice('add', { at: 0 }), slice('add', { at: 300 }), slice('snap', { grid: true })];
  // The document always says whether a slot is aligned; a view without the
  // flag leaves it to the page's own mark, which the "align" info sets and
  // moved starts clear. By hand: the same messages with the flag taken out.
  for (const flag of [true, false]) {
    const strip = msg => {
      if (flag) return msg;
      const m = JSON.parse(msg);
      for (const v of m.samples || []) delete v.slices.aligned;
      return JSON.stringify(m);
    };
    const doc = new F.Doc({ song: F.modFile([{ ...AMEN, data: i => Math.round(100 * Math.sin(i / 7)) }]), ops: setUp });
    const p = await Panel.open(browser);
    await p.song(strip(doc.snapshot()));
    await p.eval(() => showScreen('sample'));
    await p.clear();
    assert.deepEqual(await lit(p), [true, false]);
    const [aligned] = doc.run([slice('align')]);
    const { info } = JSON.parse(aligned);
    assert.ok(info.added > 0, aligned);
    await p.call('applySongDelta', strip(aligned));
    assert.deepEqual(await lit(p), [true, true], `aligned, flag ${flag}`);
    assert.deepEqual(await peakAsks(p), [{ slot: 1, buckets: 600, from: 0, to: info.length }]);
    assert.deepEqual(await pending(p), [`ALIGNED: +${info.added} BYTES, NOW ${info.length.toString(16).toUpperCase()}:scroll`]);
    // Starts that move lose the mark.
    const [moved] = doc.run([slice('move', { index: 1, to: 1300 })]);
    await p.call('applySongDelta', strip(moved));
    assert.deepEqual(await lit(p), [true, false], `moved, flag ${flag}`);
    assert.deepEqual(p.errors, []);
    await p.close();
  }

  // An import that was cut offers the rate that keeps it all: 10 s at C-3 fill 7.9 s.
  const doc = new F.Doc({ imported: { file: F.wavFile(10, 2000, i => Math.sin(i / 5)), slot: 1 } });
  const p = await Panel.open(browser);
  p.doc = doc;
  await p.song(doc.replay([])[0]);
  await p.eval(() => showScreen('sample'));
  await p.clear();
  await p.call('applySongDelta', doc.importDelta());
  assert.deepEqual(await text(p, '#scrSample .bt.warm'), ['FIT G-2']);
  assert.deepEqual(await peakAsks(p), [{ slot: 1, buckets: 600, from: 0, to: 131070 }]);
  assert.deepEqual((await pending(p)).at(-1), 'SAMPLE CUT TO 7.9 S OF 10.0 S \u00B7 RATE G-2 KEEPS IT ALL:warm');
  await p.clear();
  await p.click(451, 148); // FIT
  assert.deepEqual(await p.ops(), [{ type: 'reimport', slot: 1, period: 285 }]);
  assert.deepEqual(await prefs(p), [['impRate', 19]]);
  assert.deepEqual(await text(p, '#scrSample .bt.warm'), [], 'the offer is taken');
  await p.answer(doc);
  // All of it kept now (at 12,445 Hz), and no offer.
  const { length } = await view(p, 1);
  assert.ok(length > 124000 && length < 131070, `length ${length}`);
  assert.equal(await p.eval(() => S.fit), null);
  assert.deepEqual(await peakAsks(p), [{ slot: 1, buckets: 600, from: 0, to: length }], 'the new length is read');
  await p.close();
  // Too long for any rate: no offer.
  const long = new F.Doc({ imported: { file: F.wavFile(40, 1000, i => Math.sin(i / 5)), slot: 1 } });
  const q = await Panel.open(browser);
  await q.song(long.replay([])[0]);
  await q.call('applySongDelta', long.importDelta());
  assert.equal(await q.eval(() => S.fit), null);
  assert.deepEqual(q.errors, []);
  await q.close();
});

test('slice keys: Left and Right pick, the strip follows, a live hit lights a key; Up and Down pick slots', async () => {
  const p = await screen({ samples: [{ name: 'BREAK', length: 30720, volume: 64 }, AMEN], ops: [slice('equal', { count: 30 })] });
  assert.deepEqual((await view(p, 1)).slices.starts, Array.from({ length: 30 }, (_, i) => 1024 * i));
  const keys = () => p.eval(() => [...document.querySelectorAll('[data-key]')].map(k => k.textContent + (k.classList.contains('hi') ? '*' : k.classList.contains('lit') ? '+' : '')));
  assert.deepEqual((await keys()).slice(0, 2), ['C-1 01+', 'C#1 02']);
  for (let i = 0; i < 20; i++) await p.press('ArrowRight');
  // Slice 20 selected: the strip shows slices 11 to 29.
  const strip = await keys();
  assert.deepEqual([strip.length, strip[0], strip[9], strip[18]], [19, 'B-1 0C', 'G#2 15+', 'F-3 1E']);
  await p.press('ArrowRight');
  await p.press('ArrowRight');
  await p.press('ArrowLeft');
  assert.equal(await p.eval(() => S.sliceSel), 21);
  await p.call('setPlayhead', playhead({ slice: 21, sliceHits: 1 }));
  assert.equal((await keys())[10], 'A-2 16*', 'hit and selected');
  await p.call('setPlayhead', playhead({ slice: 22, sliceHits: 2 }));
  assert.equal((await keys())[11], 'A#2 17+', 'hit');
  await p.eval(() => { S.keyLit.until = performance.now() - 1; });
  await p.render();
  assert.equal((await keys())[11], 'A#2 17', 'out after 150 ms');
  await p.call('setPlayhead', playhead({ slice: 22, sliceHits: 2, row: 1 }));
  assert.equal((await keys())[11], 'A#2 17', 'no new hit, no light');

  // Note keys play the sample; Up and Down pick the slot and start on its first slice.
  await p.press('KeyQ');
  await p.press('ArrowDown');
  await p.press('ArrowDown');
  assert.deepEqual(await p.ops(), [
    { type: 'jam', note: 'C-3', track: 0, sample: 1 }, { type: 'jam', off: true, track: 0 },
    { type: 'cursor', sample: 2 }, { type: 'cursor', sample: 3 },
  ]);
  assert.equal(await p.eval(() => S.sliceSel), 0);
  assert.deepEqual(p.errors, []);
  await p.close();
});

test('a synth slot: INSTR lit, no sample edits or loop tabs, and slicing refused by the host', async () => {
  const p = await screen({ ops: [{ type: 'synth', slot: 1, action: 'new' }] });
  const got = await p.eval(() => { const v = sampleVals(); return [v.instrLit, v.E.data, v.lp.start.d, v.lp.end.d, v.rangeText.t]; });
  assert.deepEqual(got, ['lit', 'dim', 'none', 'none', '']);
  assert.deepEqual(await text(p, '#scrSample [data-name="sample"] span'), ['01 AMEN', '', 'SY']);
  // AUTO-SLICE goes out; the host refuses it with the document's own message.
  await p.click(370, 165);
  const [auto] = await p.ops();
  assert.deepEqual(auto, slice('auto', { sens: 3 }));
  const { error } = JSON.parse(p.doc.replay([auto]).at(-1));
  await p.call('songError', JSON.stringify(error));
  assert.deepEqual(await pending(p), ['A SYNTH SLOT HAS NO SAMPLE TO SLICE:hot']);
  // SENS does not slice a synth slot again.
  await p.clear();
  await p.click(548, 165);
  assert.deepEqual([await p.ops(), await prefs(p)], [[], [['sens', 4]]]);
  await p.click(547, 12); // INSTR ►
  assert.equal(await p.eval(() => S.screen), 'instr');
  assert.deepEqual(p.errors, []);
  await p.close();
});
