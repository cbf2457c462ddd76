// The page's song mirror against the real document: after the snapshot and
// after every delta the mirror holds what a fresh snapshot of the document
// would give it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, Panel } from './harness.mjs';
import * as F from './fixtures.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const EMPTY_PATTERN = Array.from({ length: 64 }, () => Array(4).fill(['---', 0, 0, 0]));

// The mirror beside the document's snapshot. Cells are compared in the
// mirror's four-field form, and a pattern that one side holds beyond the
// other's count must be empty (a delta may leave one that a snapshot leaves out).
async function assertMirrors(p, doc, what, known = {}) {
  const snap = { ...JSON.parse(doc.snapshot()), ...known };
  const { song, cur } = await p.eval(() => ({ song: S.song, cur: S.cur }));
  const count = Math.max(song.patterns.length, snap.patterns.length);
  const padded = list => Array.from({ length: count }, (_, i) => list[i] ?? EMPTY_PATTERN);
  const { patterns, cursor, ...rest } = snap;
  assert.deepEqual(padded(song.patterns), padded(patterns.map(pat => pat.map(row => row.map(c => c.slice(0, 4))))), `${what}: patterns`);
  assert.deepEqual({ ...song, patterns: undefined }, { ...rest, patterns: undefined }, `${what}: song`);
  assert.deepEqual(cur, cursor, `${what}: cursor`);
}

test('before the first snapshot the mirror holds what a fresh document would send', async () => {
  const p = await Panel.open(browser);
  // The factory presets are known from the first snapshot on.
  await assertMirrors(p, new F.Doc(), 'a fresh document', { synthPresets: [] });
  await p.close();
});

test('a real song and every kind of edit: the mirror keeps up with the document', async () => {
  const p = await Panel.open(browser);
  const doc = new F.Doc({ song: F.demoSong() });
  await p.song(doc);
  await assertMirrors(p, doc, 'the demo song');

  const edits = [
    ['a cell at a finetuned period', { type: 'cell', pattern: 0, row: 1, track: 0, period: 850, sample: 2 }],
    ['a block running off the last row', { type: 'block', pattern: 1, row: 62, track: 2,
      cells: [[['C-3', 1, 12, 64], ['D-3', 2, 0, 0]], [['E-3', 3, 0, 0], ['F-3', 4, 0, 0]], [['G-3', 5, 0, 0]]] }],
    ['effects cleared', { type: 'clear', pattern: 0, row0: 0, row1: 15, what: 'fx' }],
    ['a pattern transposed', { type: 'transpose', pattern: 2, semitones: 7 }],
    ['a row inserted on one track', { type: 'insertRow', pattern: 0, row: 4, track: 1 }],
    ['a row deleted on every track', { type: 'deleteRow', pattern: 3, row: 0 }],
    ['a note in a pattern past the song', F.put(12, 0, 3, 'B-3', 6, 15, 3)],
    ['an order entry', { type: 'order', pos: 3, pattern: 12 }],
    ['a position inserted', { type: 'insertOrder', pos: 1, pattern: 5 }],
    ['a position deleted', { type: 'deleteOrder', pos: 0 }],
    ['the song length', { type: 'songLength', length: 3 }],
    ['the song name', { type: 'songName', name: 'renamed' }],
    ['a sample header and its loop', { type: 'sampleHeader', slot: 4, name: 'bass', volume: 20, finetune: -1, loopStart: 0, loopLength: 0 }],
    ['a sample cleared', { type: 'clearSample', slot: 2 }],
    ['undo', { type: 'undo' }],
    ['undo again', { type: 'undo' }],
    ['redo', { type: 'redo' }],
    // A cursor op has no delta of its own: the next one carries the cursor.
    ['the cursor', { type: 'cursor', pattern: 1, row: 62, sample: 4, octave: 3, step: 2, edit: true }],
    ['a cell with the cursor moved', F.put(1, 0, 0, 'A-1', 4)],
  ];
  for (const [what, op] of edits) {
    const [reply] = doc.run([op]);
    if (reply === '{}') continue;
    await p.call('applySongDelta', reply);
    await assertMirrors(p, doc, what);
  }
  const lines = await p.lines();
  assert.deepEqual([lines[8].rn, ...lines[8].cells.slice(2)], ['3E', ['C-3', '01', 'C40'], ['D-3', '02', '000']]);
  assert.deepEqual([lines[9].rn, ...lines[9].cells.slice(2)], ['3F', ['E-3', '03', '000'], ['F-3', '04', '000']]);
  assert.equal(lines[10].rn, '', 'the block stops at the last row');
  assert.deepEqual(p.errors, []);
  await p.close();
});

test('the keys\' ops go through the document, and the page draws its answers', async () => {
  const p = await Panel.open(browser);
  const doc = new F.Doc({ ops: [{ type: 'cursor', edit: true, track: 1, sample: 3 }] });
  await p.song(doc);
  const keys = [
    'KeyQ', 'KeyW', 'KeyE', // C-3, D-3, E-3 on rows 0..2
    'Home', 'Control+ArrowUp', // row 0 becomes C#3
    'Insert', // rows 0..2 move down one
    'ArrowDown', 'Delete', // row 1's note goes
    'Backspace', // row 2 goes, E-3 moves up to it
    'Control+KeyI', 'Control+KeyZ', 'Control+KeyY', // a position inserted, undone, redone
  ];
  for (const key of keys) {
    await p.press(key);
    await p.answer(doc);
  }
  const lines = await p.lines();
  // Rows 0..3 on lines 6..9 around the cursor's row 2.
  assert.deepEqual([6, 7, 8, 9].map(i => lines[i].cells[1]), [['---', '00', '000'], ['---', '00', '000'], ['E-3', '03', '000'], ['---', '00', '000']]);
  assert.equal(await p.eval(() => document.querySelector('[data-num="len"]').textContent), '0002');
  await assertMirrors(p, doc, 'after the keys');
  assert.deepEqual(p.errors, []);
  await p.close();
});
