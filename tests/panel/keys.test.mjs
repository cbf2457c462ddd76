// The tracker keyboard of the Main screen and the global keys.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, Panel } from './harness.mjs';
import * as F from './fixtures.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

// A page holding the song of `ops`, its cursor changed by `cursor`, the field set, events cleared.
async function editor(cursor = {}, { field = 0, ops = [] } = {}) {
  const p = await Panel.open(browser);
  await p.song(new F.Doc({ ops: [...ops, { type: 'cursor', ...cursor }] }));
  await p.eval(f => { S.field = f; }, field);
  return p;
}

test('note keys: octave and range', async () => {
  const cases = [
    [3, 'KeyZ', 'C-3'], [3, 'KeyM', 'B-3'], [3, 'KeyQ', null], [1, 'KeyP', 'E-3'], [1, 'KeyQ', 'C-2'],
    [2, 'Digit2', 'C#3'], [2, 'Comma', 'C-3'], [2, 'Slash', 'E-3'], [1, 'KeyS', 'C#1'],
  ];
  const p = await editor({ track: 2, sample: 7 });
  for (const [octave, key, note] of cases) {
    await p.eval(o => sendCursor({ octave: o }), octave);
    await p.clear();
    await p.press(key);
    const ops = await p.ops();
    if (note === null) assert.deepEqual(ops, [], `${key} at octave ${octave} is swallowed`);
    else assert.deepEqual(ops, [{ type: 'jam', note, track: 2, sample: 7 }, { type: 'jam', off: true, track: 2 }], `${key} at octave ${octave}`);
  }
  await p.close();
});

test('note entry writes the cell, sounds it and moves by the edit step', async () => {
  const p = await editor({ edit: true, row: 62, step: 4, pattern: 3, track: 1, sample: 12, octave: 2 });
  await p.press('KeyE');
  assert.deepEqual(await p.ops(), [
    { type: 'cell', pattern: 3, row: 62, track: 1, note: 'E-3', sample: 12 },
    { type: 'jam', note: 'E-3', track: 1, sample: 12 },
    { type: 'cursor', row: 2 },
    { type: 'jam', off: true, track: 1 },
  ]);
  // Auto-repeat never retriggers.
  await p.clear();
  await p.page.keyboard.down('KeyR');
  await p.page.evaluate(() => window.dispatchEvent(new KeyboardEvent('keydown', { code: 'KeyR', key: 'r', repeat: true })));
  await p.page.keyboard.up('KeyR');
  assert.equal((await p.ops()).filter(o => o.type === 'cell').length, 1);
  await p.close();
});

test('hex digits fill the sample and the effect', async () => {
  const song = [F.put(0, 4, 0, 'C-2', 5, 12, 0x34)];
  const cases = [
    // field, key, expected cell members (null: refused)
    [1, '1', { sample: 21 }], [1, '2', null], [2, 'a', { sample: 10 }], [3, 'F', { cmd: 15 }],
    [4, '9', { param: 0x94 }], [5, 'b', { param: 0x3B }], [1, '0', { sample: 5 }],
  ];
  for (const [field, key, set] of cases) {
    const p = await editor({ edit: true, row: 4, step: 2 }, { field, ops: song });
    await p.press(key);
    const ops = await p.ops();
    if (set === null) assert.deepEqual(ops, [], `digit ${key} at field ${field}`);
    else assert.deepEqual(ops, [{ type: 'cell', pattern: 0, row: 4, track: 0, ...set }, { type: 'cursor', row: 6 }], `digit ${key} at field ${field}`);
    await p.close();
  }
  // On a digit field with edit on a note key that is no hex digit does nothing.
  const p = await editor({ edit: true }, { field: 3 });
  await p.press('KeyZ');
  await p.press('KeyQ');
  assert.deepEqual(await p.ops(), []);
  await p.close();
});

test('digits typed before the host answers build on what was sent', async () => {
  // Edit step 0 keeps the cursor on the cell; the stand-in bridge holds every
  // op until the test answers it through the document.
  const doc = new F.Doc({ ops: [F.put(0, 4, 0, 'C-2', 5, 12, 0x34), { type: 'cursor', edit: true, row: 4, step: 0, sample: 3, octave: 2 }] });
  const p = await Panel.open(browser);
  await p.song(doc);
  const keys = async (...list) => { for (const k of list) await p.press(k); };
  // A note brings the cursor's sample; the sample's high digit builds on it.
  await keys('KeyZ', 'ArrowRight', '1');
  // Then the parameter, high digit and low digit.
  await keys('ArrowRight', 'ArrowRight', 'ArrowRight', '9', 'ArrowRight', '7');
  const cells = async () => (await p.ops()).filter(o => o.type === 'cell').map(({ type, pattern, row, track, ...set }) => set);
  assert.deepEqual(await cells(), [{ note: 'C-2', sample: 3 }, { sample: 0x13 }, { param: 0x94 }, { param: 0x97 }]);
  await p.answer(doc);
  assert.deepEqual((await p.lines())[8].cells[0], ['C-2', '13', 'C97']);
  // Once answered the page builds on its mirror again: an undo's delta counts.
  await keys('Control+KeyZ');
  await p.answer(doc);
  await keys('ArrowLeft', '2');
  assert.deepEqual(await cells(), [{ param: 0x24 }]);
  await p.answer(doc);
  // A refused op is never confirmed: the error drops what was waiting for it.
  await keys('5');
  await p.call('songError', '"bad cell"');
  await keys('ArrowRight', '6');
  assert.deepEqual(await cells(), [{ param: 0x54 }, { param: 0x26 }]);
  await p.close();
});

test('held notes: a track is released when its last key is', async () => {
  const p = await editor({ track: 3 });
  await p.down('KeyZ');
  await p.down('KeyX');
  await p.up('KeyZ');
  assert.deepEqual((await p.ops()).filter(o => o.off), []);
  await p.up('KeyX');
  assert.deepEqual((await p.ops()).filter(o => o.off), [{ type: 'jam', off: true, track: 3 }]);
  // Losing the window releases what is held.
  await p.clear();
  await p.down('KeyC');
  await p.eval(() => window.dispatchEvent(new Event('blur')));
  assert.deepEqual((await p.ops()).filter(o => o.off), [{ type: 'jam', off: true, track: 3 }]);
  await p.close();
});

test('cursor moves', async () => {
  const cases = [
    // start row, field, track, key, expected ops, expected field
    [0, 0, 0, 'ArrowUp', [{ type: 'cursor', row: 63 }], 0],
    [63, 0, 0, 'ArrowDown', [{ type: 'cursor', row: 0 }], 0],
    [10, 0, 0, 'PageUp', [{ type: 'cursor', row: 0 }], 0],
    [40, 0, 0, 'PageDown', [{ type: 'cursor', row: 56 }], 0],
    [60, 0, 0, 'PageDown', [{ type: 'cursor', row: 63 }], 0],
    [30, 0, 0, 'Home', [{ type: 'cursor', row: 0 }], 0],
    [30, 0, 0, 'End', [{ type: 'cursor', row: 63 }], 0],
    [5, 2, 0, 'ArrowRight', [], 3],
    [5, 5, 0, 'ArrowRight', [{ type: 'cursor', track: 1 }], 0],
    [5, 5, 3, 'ArrowRight', [{ type: 'cursor', track: 0 }], 0],
    [5, 0, 0, 'ArrowLeft', [{ type: 'cursor', track: 3 }], 5],
  ];
  for (const [row, field, track, key, ops, after] of cases) {
    const p = await editor({ row, track }, { field });
    await p.press(key);
    assert.deepEqual(await p.ops(), ops, `${key} from row ${row} field ${field} track ${track}`);
    assert.equal(await p.eval(() => S.field), after);
    await p.close();
  }
});

test('during playback the view follows; Alt+Up locks it onto another pattern', async () => {
  const p = await editor({ row: 5, pattern: 0 });
  await p.call('setPlayhead', { playing: true, pos: 1, pattern: 4, row: 20 });
  await p.clear();
  for (const key of ['ArrowDown', 'PageUp', 'Home']) await p.press(key);
  assert.deepEqual(await p.ops(), [], 'rows do not move while following');
  assert.equal((await p.lines())[8].rn, '14', 'the view shows the playhead row');
  assert.deepEqual(await p.eval(() => ['pos', 'pat'].map(k => document.querySelector(`[data-num="${k}"]`).textContent)), ['0001', '0004'],
    'the position and pattern fields follow too');
  await p.press('Alt+ArrowUp');
  assert.deepEqual(await p.ops(), [{ type: 'cursor', pattern: 5 }]);
  assert.equal(await p.eval(() => [S.viewLock, viewPat()].join()), 'true,5');
  await p.clear();
  await p.press('ArrowDown');
  assert.deepEqual(await p.ops(), [{ type: 'cursor', row: 6 }], 'a locked view moves the cursor again');
  await p.close();

  const q = await editor({ pattern: 0 });
  await q.press('Alt+ArrowDown');
  assert.deepEqual(await q.ops(), [], 'pattern 0 is the lowest');
  await q.press('Alt+ArrowUp');
  assert.deepEqual(await q.ops(), [{ type: 'cursor', pattern: 1 }]);
  assert.equal(await q.eval(() => S.viewLock), false, 'no lock while stopped');
  await q.close();
});

test('blocks: select with Shift, copy, cut, paste and transpose', async () => {
  const p = await editor({ row: 10, track: 1, pattern: 2 });
  await p.press('Shift+ArrowDown');
  await p.press('Shift+ArrowDown');
  await p.press('Shift+ArrowRight');
  const block = { pattern: 2, row0: 10, row1: 12, track0: 1, track1: 2 };
  await p.clear();
  await p.press('Control+KeyC');
  await p.press('Control+KeyX');
  await p.press('Control+ArrowUp');
  await p.press('Control+Shift+ArrowDown');
  assert.deepEqual(await p.ops(), [
    { type: 'copy', ...block }, { type: 'cut', ...block },
    { type: 'transpose', semitones: 1, ...block }, { type: 'transpose', semitones: -12, ...block },
  ]);
  // The cursor row followed the block; paste goes to the cursor.
  await p.clear();
  await p.press('Control+KeyV');
  await p.press('Control+Shift+KeyV');
  assert.deepEqual(await p.ops(), [
    { type: 'paste', pattern: 2, row: 12, track: 1 }, { type: 'paste', pattern: 2, row: 12, track: 1, mix: true },
  ]);
  // The block is drawn only on its own pattern, and a plain move clears it.
  const sel = await p.colour('sel');
  // Rows 10 and 11 in the block's colour; on the cursor row (12) its rim.
  assert.equal(await p.eval(c => [...document.querySelectorAll('#scrMain .pl > div')]
    .filter(d => d.style.backgroundColor === c || d.style.boxShadow.includes(c)).length, sel), 6);
  await p.press('Escape');
  assert.equal(await p.eval(() => S.sel), null);
  await p.clear();
  await p.press('Control+KeyC');
  assert.deepEqual(await p.ops(), [{ type: 'copy', pattern: 2, row0: 12, row1: 12, track0: 1, track1: 1 }], 'no block: the cursor cell');
  await p.close();
});

test('Delete, Backspace and Insert edit only with edit on', async () => {
  const cases = [
    ['Delete', { type: 'clear', what: 'note', pattern: 1, row0: 8, row1: 8, track0: 2, track1: 2 }, true],
    ['Shift+Delete', { type: 'clear', what: 'all', pattern: 1, row0: 8, row1: 8, track0: 2, track1: 2 }, true],
    ['Alt+Delete', { type: 'clear', what: 'fx', pattern: 1, row0: 8, row1: 8, track0: 2, track1: 2 }, true],
    ['Backspace', { type: 'deleteRow', pattern: 1, row: 8, track: 2 }, false],
    ['Shift+Backspace', { type: 'deleteRow', pattern: 1, row: 8, track: -1 }, false],
    ['Insert', { type: 'insertRow', pattern: 1, row: 8, track: 2 }, false],
    ['Shift+Insert', { type: 'insertRow', pattern: 1, row: 8, track: -1 }, false],
  ];
  for (const [key, op, advances] of cases) {
    const p = await editor({ edit: true, row: 8, track: 2, pattern: 1, step: 3 });
    await p.press(key);
    assert.deepEqual(await p.ops(), advances ? [op, { type: 'cursor', row: 11 }] : [op], key);
    await p.press('Space');
    await p.clear();
    await p.press(key);
    assert.deepEqual(await p.ops(), [], key + ' with edit off');
    await p.close();
  }
  // Over a block the cursor stays.
  const p = await editor({ edit: true, row: 8, track: 2, pattern: 1 });
  await p.press('Shift+ArrowUp');
  await p.clear();
  await p.press('Delete');
  assert.deepEqual(await p.ops(), [{ type: 'clear', what: 'note', pattern: 1, row0: 7, row1: 8, track0: 2, track1: 2 }]);
  await p.close();
});

test('global keys: undo, redo, positions, octave, edit, help', async () => {
  const p = await editor({ pos: 1, pattern: 6, octave: 2 }, { ops: [{ type: 'songLength', length: 3 }] });
  for (const key of ['Control+KeyZ', 'Control+Shift+KeyZ', 'Control+KeyY', 'Control+KeyI', 'Control+KeyD', 'F1', 'F1', 'F2', 'Space', 'Space']) {
    await p.press(key);
  }
  assert.deepEqual(await p.ops(), [
    { type: 'undo' }, { type: 'redo' }, { type: 'redo' },
    { type: 'insertOrder', pos: 1, pattern: 6 }, { type: 'deleteOrder', pos: 1 },
    { type: 'cursor', octave: 1 }, { type: 'cursor', octave: 2 },
    { type: 'cursor', edit: true }, { type: 'cursor', edit: false },
  ]);
  // Shift+F1 opens the help; Escape closes only the help; nothing else reacts while it is open.
  await p.eval(() => { S.ov.prefs = true; });
  await p.press('Shift+F1');
  await p.clear();
  await p.press('KeyZ');
  assert.deepEqual(await p.ops(), []);
  await p.press('Escape');
  assert.deepEqual(await p.eval(() => [S.ov.help, S.ov.prefs]), [false, true]);
  await p.press('Escape');
  assert.equal(await p.eval(() => S.ov.prefs), false);
  await p.close();
});

test('the clipboard keys belong to the Main screen', async () => {
  const p = await editor();
  await p.eval(() => showScreen('sample'));
  for (const key of ['Control+KeyV', 'Control+KeyC', 'Control+ArrowUp', 'Delete']) await p.press(key);
  assert.deepEqual(await p.ops(), []);
  await p.press('Control+KeyZ');
  assert.deepEqual(await p.ops(), [{ type: 'undo' }]);
  await p.close();
});

test('keys that do nothing are swallowed; other Ctrl and Alt keys reach the browser', async () => {
  const p = await editor();
  const prevented = key => p.page.evaluate(k => {
    const [mods, code] = k.includes('+') ? k.split('+') : ['', k];
    const e = new KeyboardEvent('keydown', { code, key: code, ctrlKey: mods === 'Control', altKey: mods === 'Alt', cancelable: true });
    window.dispatchEvent(e);
    return e.defaultPrevented;
  }, key);
  assert.equal(await prevented('Tab'), true);
  assert.equal(await prevented('KeyK'), true);
  assert.equal(await prevented('Control+KeyZ'), true);
  assert.equal(await prevented('Control+KeyL'), false);
  assert.equal(await prevented('Alt+KeyZ'), false);
  await p.close();
});
