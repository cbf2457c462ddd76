// Presses, drags, wheel turns and double-clicks on the Main screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, Panel } from './harness.mjs';
import * as F from './fixtures.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

async function editor(cursor = {}, doc = new F.Doc()) {
  const p = await Panel.open(browser);
  doc.run([{ type: 'cursor', ...cursor }]);
  await p.song(doc);
  return p;
}
const params = async p => (await p.events('uiParamChange')).map(e => [e.payload.path, e.payload.value]);

test('parameter controls: cycles, toggles, route bits and defaults', async () => {
  const p = await editor();
  await p.click(270, 65); // SYNC: SONG -> PATTERN
  await p.click(270, 65); // -> FREE
  await p.click(270, 65); // wraps to SONG
  await p.click(270, 65, { shift: true }); // back to FREE
  await p.click(66, 83); // T1 mute
  await p.click(66 + 152 * 3, 83); // T4 mute
  await p.click(78, 83); // T1 solo
  await p.click(77, 91); // T1 output 2: route 1 -> 3
  await p.click(62, 91); // T1 output 1: route 3 -> 2
  await p.click(260, 83); // T2 out mode: AUDIO -> MIDI
  assert.deepEqual(await params(p), [
    ['/Velkor77/Sync/Mode', 1], ['/Velkor77/Sync/Mode', 2], ['/Velkor77/Sync/Mode', 0], ['/Velkor77/Sync/Mode', 2],
    ['/Velkor77/T1/Mute', 1], ['/Velkor77/T4/Mute', 1], ['/Velkor77/T1/Solo', 1],
    ['/Velkor77/T1/Route', 3], ['/Velkor77/T1/Route', 2], ['/Velkor77/T2/Out_Mode', 1],
  ]);
  // A double-click takes the default (the two clicks before it step first).
  await p.clear();
  await p.dblclick(500, 246); // FILTER: MEASURED -> SCHEMATIC -> MEASURED, then the default
  await p.dblclick(77, 91); // output buttons have no default: two toggles
  const got = await params(p);
  assert.deepEqual(got.slice(0, 2), [['/Velkor77/Board/Voicing', 0], ['/Velkor77/Board/Voicing', 1]]);
  assert.deepEqual(got.slice(-2), [['/Velkor77/T1/Route', 0], ['/Velkor77/T1/Route', 2]]);
  assert.equal(await p.eval(() => S.params['/Velkor77/Board/Voicing']), 1);
  // The labels follow the stored values.
  await p.call('setParam', '"/Velkor77/Board/Model"', 1);
  assert.equal(await p.eval(() => document.querySelector('[data-path="/Velkor77/Board/Model"]').textContent), 'A1200');
  await p.close();
});

test('number fields: drag, wheel, typing and double-click', async () => {
  const p = await editor();
  const lpb = () => p.eval(() => S.params['/Velkor77/Sync/LPB']);
  // Live: every step of the drag is sent.
  await p.drag(197, 43, [[0, -4], [0, -10], [0, -10]]);
  await p.release();
  assert.deepEqual(await params(p), [['/Velkor77/Sync/LPB', 6], ['/Velkor77/Sync/LPB', 9]]);
  await p.clear();
  await p.wheel(197, 43, -100);
  await p.wheel(197, 43, 100);
  await p.wheel(197, 43, 100);
  assert.deepEqual(await params(p), [['/Velkor77/Sync/LPB', 10], ['/Velkor77/Sync/LPB', 9], ['/Velkor77/Sync/LPB', 8]]);
  // A press without a drag starts typing; the field shows what is typed.
  await p.click(197, 43);
  await p.press('Digit1');
  assert.equal(await p.eval(() => document.querySelector('[data-num="/Velkor77/Sync/LPB"]').textContent), '1_');
  await p.press('Digit2');
  await p.press('Digit3'); // a third digit does not fit
  await p.press('Enter');
  assert.equal(await lpb(), 12);
  await p.click(197, 43);
  await p.press('Digit9');
  await p.press('Digit9');
  await p.press('Enter');
  assert.equal(await lpb(), 16, 'typed values are clamped');
  await p.click(197, 43);
  await p.press('Digit3');
  await p.press('Escape');
  assert.equal(await lpb(), 16, 'Escape abandons');
  // Pressing elsewhere commits the typing first.
  await p.click(197, 43);
  await p.press('Digit5');
  await p.click(300, 240);
  assert.equal(await lpb(), 5);
  await p.dblclick(197, 43);
  assert.equal(await lpb(), 4, 'the default');
  assert.equal(await p.eval(() => S.numEdit), null);
  await p.close();
});

test('the length field previews its drag and sends once; the edit step sends every step', async () => {
  const p = await editor({}, new F.Doc({ ops: [{ type: 'songLength', length: 10 }] }));
  await p.drag(95, 53, [[0, -3], [0, -6], [0, -9]]);
  assert.equal(await p.eval(() => document.querySelector('[data-num="len"]').textContent), '0014');
  assert.deepEqual(await p.ops(), []);
  await p.release();
  assert.deepEqual(await p.ops(), [{ type: 'songLength', length: 14 }]);
  // With Shift at the press one step takes 6 pixels.
  await p.clear();
  await p.page.keyboard.down('Shift');
  await p.drag(95, 53, [[0, -13]]);
  await p.page.keyboard.up('Shift');
  await p.release();
  assert.deepEqual(await p.ops(), [{ type: 'songLength', length: 12 }]);

  await p.clear();
  await p.click(610, 12); // PREFS
  await p.drag(282, 140, [[0, -2], [0, -4]]);
  await p.release();
  assert.deepEqual(await p.ops(), [{ type: 'cursor', step: 2 }, { type: 'cursor', step: 3 }]);
  await p.close();
});

test('a drag whose release never came is cancelled with its preview, by a new press or a lost capture', async () => {
  const p = await editor({}, new F.Doc({ ops: [{ type: 'songLength', length: 10 }] }));
  const len = () => p.eval(() => document.querySelector('[data-num="len"]').textContent);
  const state = () => p.eval(() => [drags.size, Object.keys(S.preview).length]);
  await p.drag(95, 53, [[0, -6]]);
  assert.equal(await len(), '0013');
  // The same pointer presses again without a release on the box's face.
  await p.eval(() => {
    const id = [...drags.keys()][0], r = sf.getBoundingClientRect();
    document.querySelector('#scrMain .bx').dispatchEvent(new PointerEvent('pointerdown', {
      pointerId: id, button: 0, bubbles: true, clientX: r.left + 3 * r.width / 640, clientY: r.top + 60 * r.height / 256,
    }));
  });
  await p.render();
  assert.deepEqual(await state(), [0, 0]);
  assert.equal(await len(), '0010');
  await p.release();
  // The dragged field leaves the document: the browser tells the document, not the surface.
  await p.drag(95, 53, [[0, -6]]);
  assert.equal(await len(), '0013');
  await p.eval(() => document.querySelector('[data-num="len"]').remove());
  await p.page.waitForFunction(() => drags.size === 0);
  assert.deepEqual(await state(), [0, 0]);
  await p.release();
  assert.deepEqual(await p.ops(), []);
  await p.close();
});

test('positions, patterns and transport', async () => {
  const p = await editor({ pos: 0, pattern: 0 }, new F.Doc({ ops: [{ type: 'songLength', length: 3 }, { type: 'order', pos: 1, pattern: 7 }] }));
  await p.click(122, 31); // position up
  await p.click(122, 31);
  await p.click(122, 31); // the song ends at position 2
  await p.click(122, 42); // pattern up: the shown position plays pattern 1
  assert.deepEqual(await p.ops(), [
    { type: 'cursor', pos: 1, pattern: 7 }, { type: 'cursor', pos: 2, pattern: 0 },
    { type: 'order', pos: 2, pattern: 1 }, { type: 'cursor', pattern: 1 },
  ]);
  await p.clear();
  await p.click(250, 33); // PLAY SONG
  await p.click(340, 33); // PLAY PATT
  await p.click(230, 48); // STOP
  assert.deepEqual(await p.ops(), [
    { type: 'transport', mode: 'song', pos: 2 }, { type: 'transport', mode: 'pattern', pattern: 1 }, { type: 'transport', mode: 'stop' },
  ]);
  // In pattern sync the pattern field launches, counting from the queued pattern.
  await p.call('setParam', '"/Velkor77/Sync/Mode"', 1);
  await p.call('setPlayhead', { playing: true, selected: 4, queued: -1 });
  assert.deepEqual(await p.eval(() => [...document.querySelector('[data-num="pos"]').classList]), ['fld', 'sync'], 'the position is dim in pattern sync');
  assert.equal(await p.eval(() => document.querySelector('[data-num="pat"]').textContent), '0004', 'the pattern field shows the selected pattern');
  await p.clear();
  await p.click(122, 42);
  await p.call('setPlayhead', { queued: 9 });
  await p.click(133, 42);
  await p.click(340, 33);
  assert.deepEqual(await p.ops(), [{ type: 'launch', pattern: 5 }, { type: 'launch', pattern: 8 }, { type: 'transport', mode: 'pattern', pattern: 4 }]);
  await p.close();
});

test('buttons of the middle box: edit, record, timing, velocity, octave', async () => {
  const p = await editor({ octave: 3 });
  await p.click(268, 48); // EDIT
  await p.click(268, 48);
  await p.click(300, 48); // REC
  await p.click(338, 48); // QUANT -> TICK
  await p.click(375, 48); // VEL
  await p.click(366, 65); // octave up: already 3
  await p.click(377, 65); // octave down
  assert.deepEqual(await p.ops(), [
    { type: 'cursor', edit: true }, { type: 'cursor', edit: false }, { type: 'cursor', record: true },
    { type: 'cursor', recTick: true }, { type: 'cursor', recVel: true }, { type: 'cursor', octave: 2 },
  ]);
  assert.deepEqual((await p.events('uiPref')).map(e => e.payload), [{ key: 'recTick', value: 1 }, { key: 'recVel', value: 1 }]);
  assert.deepEqual(await p.eval(() => S.prefRec), { recTick: true, recVel: true });
  assert.equal(await p.eval(() => document.querySelector('#scrMain [style*="317px"]').textContent), 'TICK');
  await p.close();
});

test('the title cycles the themes', async () => {
  const p = await editor();
  for (let i = 0; i < 4; i++) await p.click(80, 12);
  assert.deepEqual((await p.events('uiPref')).map(e => e.payload.value), [1, 2, 3, 0]);
  assert.equal(await p.eval(() => [S.theme, S.msgF === S.f].join()), '0,true');
  await p.close();
});

test('the pattern zone: pick a cell, drag a block, extend it with Shift', async () => {
  const p = await editor({ row: 20 });
  // Line 10 shows row 22; x 68 + 304 + 60 lies in the command digit of track 2.
  await p.click(432, 96 + 80 + 3);
  assert.deepEqual(await p.ops(), [{ type: 'cursor', track: 2, row: 22 }]);
  assert.equal(await p.eval(() => S.field), 3);
  await p.render();
  // The view is centred on row 22 now: drag from its line 8 two lines down and one track left.
  await p.drag(432, 160 + 3, [[0, 8], [-152, 16]]);
  await p.release();
  assert.deepEqual(await p.eval(() => { const b = S.sel; return [b.ar, b.at, b.r, b.t]; }), [22, 2, 24, 1]);
  await p.click(600, 96 + 120 + 3, { shift: true });
  assert.deepEqual(await p.eval(() => { const b = S.sel; return [b.ar, b.at, b.r, b.t]; }), [22, 2, 29, 3]);
  // During playback a press picks the track only.
  await p.call('setPlayhead', { playing: true, row: 40 });
  await p.clear();
  await p.click(100, 163);
  assert.deepEqual(await p.ops(), [{ type: 'cursor', track: 0 }]);
  await p.close();
});

test('the sample list: pick, scroll, follow the current sample, open a screen', async () => {
  const doc = F.busySong();
  const p = await editor({ sample: 3 }, doc);
  // A 14-bit slot comes only from an audio import or a saved state, and the
  // synth op is not in the document yet: these two views are written by hand
  // over the document's own.
  const snap = JSON.parse(doc.snapshot());
  const view = (slot, extra) => ({ ...snap.samples[slot - 1], ...extra });
  const synth = { volume: 60, waveLength: 3, env: [1, 64, 20, 48, 0, 30, 0], plSpeed: 1, plist: [[1, 0, 3, 4, 15, 0, 0]] };
  await p.call('applySongDelta', { rev: snap.rev + 1, samples: [view(3, { bits: 14 }), view(5, { synth })], chipBytes: snap.chipBytes,
    undo: snap.undo, redo: snap.redo, cursor: snap.cursor });
  await p.clear();
  await p.click(450, 55); // third line
  assert.deepEqual(await p.ops(), [], 'the current sample is not sent again');
  await p.click(450, 63); // fourth line
  assert.deepEqual(await p.ops(), [{ type: 'cursor', sample: 4 }]);
  // Moving the current sample from 4 to 9 scrolls just enough: slot 9 is the last line.
  await p.eval(() => sendCursor({ sample: 9 }));
  await p.render();
  assert.equal(await p.eval(() => S.smpTop), 4);
  await p.wheel(450, 55, 100);
  await p.wheel(450, 55, 100);
  assert.equal(await p.eval(() => S.smpTop), 6);
  for (let i = 0; i < 30; i++) await p.eval(() => { onWheel({ preventDefault() {}, deltaY: 1, target: document.querySelector('[data-line="0"]') }); });
  assert.equal(await p.eval(() => S.smpTop), 26);
  // Lines: hex slot, name, length, volume; the 14-bit and synth badges.
  await p.eval(() => { S.smpTop = 0; });
  await p.render();
  const text = await p.eval(() => [...document.querySelectorAll('[data-line]')].map(l => l.textContent));
  assert.equal(text[0], '01 KICK              007D0  40');
  assert.equal(text[2], '03 HIHAT             01770  3E14');
  assert.equal(text[4], '05 PAD               02710  3CSY');
  await p.dblclick(450, 71); // slot 5 holds a synth
  assert.equal(await p.eval(() => S.screen), 'instr');
  await p.click(600, 12); // ◄ PATT
  await p.dblclick(450, 39);
  assert.equal(await p.eval(() => S.screen), 'sample');
  await p.click(600, 12);
  await p.click(420, 30); // SAMPLES
  assert.equal(await p.eval(() => S.screen), 'sample');
  await p.close();
});
