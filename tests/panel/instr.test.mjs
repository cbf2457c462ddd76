// The INSTRUMENT screen: instrument edits and the copy kept until the host
// answers, the fields of the AHX and EXTRA pages, the performance list, the
// presets, and how it all is drawn.
//
// Snapshots and deltas come from the real document (vk77-doc through F.Doc):
// instruments are put in their slots by its "synth" op, and the stand-in
// bridge holds every op the page sends until a test answers it through the
// document. A message is written by hand only where the document cannot
// produce the case; each such place says why.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launch, Panel, artefactDir, near, themes } from './harness.mjs';
import * as F from './fixtures.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const SONG = F.modFile([{ name: 'LEAD', length: 4000, volume: 64 }, { name: 'WAVES', length: 8192, volume: 64 }, { name: 'DRUMS', length: 3000, volume: 64 }]);
// The instrument of NEW SYNTH, as the document makes it.
const NEW = JSON.parse(new F.Doc({ song: SONG, ops: [{ type: 'synth', slot: 1, action: 'new' }] }).snapshot()).samples[0].synth;
const ins = (more = {}) => ({ ...JSON.parse(JSON.stringify(NEW)), ...more });
const setIns = (slot, instrument) => ({ type: 'synth', slot, action: 'set', ins: instrument });

// A page on the INSTRUMENT screen; `synths` puts an instrument in slots.
async function screen({ synths = { 1: ins() }, cursor = {} } = {}) {
  const doc = new F.Doc({ song: SONG, ops: [...Object.entries(synths).map(([slot, i]) => setIns(Number(slot), i)), { type: 'cursor', ...cursor }] });
  const p = await Panel.open(browser);
  p.doc = doc;
  await p.song(doc);
  await p.eval(() => showScreen('instr'));
  await p.clear();
  return p;
}
// The document's answers to `ops`, as the host sends them.
async function run(p, ops) {
  for (const r of p.doc.run(ops)) if (r !== '{}') await p.call('applySongDelta', r);
}
const sent = async p => (await p.ops()).filter(op => op.type === 'synth');
const field = (p, key) => p.eval(k => document.querySelector(`#scrInstr [data-num="${k}"]`).textContent, key);
const typeInto = async (p, x, y, keys) => { await p.click(x, y); for (const k of keys) await p.press(k); };
const hostIns = (p, slot) => p.eval(s => S.song.samples[s - 1].synth, slot);

test('edits send the whole instrument and build on the copy sent until the host answers; an error drops it', async () => {
  const p = await screen();
  // Attack frames dragged up 6 steps: a preview until the release, the graph's time with it.
  const time = () => p.eval(() => document.querySelector('#scrInstr span[style*="top:62px;color:var(--dim)"]').textContent);
  assert.equal(await time(), '1.02 S');
  await p.drag(88, 77, [[0, -4], [0, -12]]);
  assert.equal(await field(p, 'aF'), '07');
  assert.equal(await time(), '1.14 S');
  assert.deepEqual(await sent(p), []);
  await p.release();
  // Before any answer, the volume typed in builds on the attack just sent.
  await typeInto(p, 302, 32, ['3', '0', 'Enter']);
  const [first, second] = await sent(p);
  assert.deepEqual(first, setIns(1, ins({ env: [7, 64, 20, 48, 0, 30, 0] })));
  assert.deepEqual(second.ins, ins({ volume: 48, env: [7, 64, 20, 48, 0, 30, 0] }));

  // The host answers one op at a time. The first answer leaves one send open:
  // the page still shows its own copy, not the host's volume of 40.
  const [one, two] = p.doc.run([first, second]);
  await p.clear();
  await p.call('applySongDelta', one);
  assert.deepEqual([(await hostIns(p, 1)).volume, await field(p, 'iVol'), await field(p, 'aF')], [64, '30', '07']);
  await p.call('applySongDelta', two);
  assert.deepEqual([await p.eval(() => S.syn.n), await field(p, 'iVol'), await field(p, 'aF')], [0, '30', '07']);
  assert.deepEqual(await hostIns(p, 1), second.ins, 'both edits survive in the song');

  // A refused edit is never answered. By hand: the document refuses no
  // instrument the page can build, so the refusal is the host's songError
  // alone. The copy is forgotten and the next edit builds on the host's instrument.
  await typeInto(p, 116, 77, ['2', '0', 'Enter']); // attack volume, never answered
  assert.equal(await field(p, 'aV'), '20');
  await p.clear();
  await p.call('songError', '"synth set refused"');
  assert.equal(await field(p, 'aV'), '40');
  await typeInto(p, 88, 101, ['1', 'Enter']); // sustain frames
  const [next] = await sent(p);
  assert.deepEqual(next.ins.env, [7, 64, 20, 48, 1, 30, 0]);
  await p.answer(p.doc);
  assert.deepEqual([await field(p, 'aV'), await field(p, 'sF'), await p.eval(() => S.syn.n)], ['40', '01', 0]);
  // A snapshot, too, says what the host holds: the copy waiting for an answer goes.
  await typeInto(p, 88, 101, ['2', 'Enter']);
  assert.equal(await field(p, 'sF'), '02');
  await p.call('setSong', p.doc.snapshot());
  assert.deepEqual([await field(p, 'sF'), await p.eval(() => S.syn.n)], ['01', 0]);
  assert.deepEqual(p.errors, []);
  await p.close();
});

test('fields: steps, wave length, extension defaults, signed values, and none without an instrument', async () => {
  const p = await screen({ synths: { 1: ins({ plist: [[1, 0, 3, 4, 15, 0, 0], [5, 0, 0, 0, 0, 0, 0]], ext: { ...NEW.ext, envFilter: -12, wave: [0, 64, 0, 0] } }) } });
  await typeInto(p, 606, 64, ['4', 'Enter']); // STEPS 2 -> 4
  await typeInto(p, 606, 64, ['1', 'Enter']); // 4 -> 1
  const [four, one] = await sent(p);
  assert.deepEqual(four.ins.plist, [[1, 0, 3, 4, 15, 0, 0], [5, 0, 0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0, 0]]);
  assert.deepEqual(one.ins.plist, [[1, 0, 3, 4, 15, 0, 0]]);
  await p.answer(p.doc);
  assert.deepEqual((await hostIns(p, 1)).plist, one.ins.plist);

  // The wave length shows its bytes and is dragged, never typed.
  const lengths = [];
  for (let wl = 0; wl <= 5; wl++) {
    await run(p, [setIns(1, { ...(await hostIns(p, 1)), waveLength: wl })]);
    lengths.push(await field(p, 'iWl'));
  }
  assert.deepEqual(lengths, ['04', '08', '10', '20', '40', '80']);
  await p.click(400, 32);
  assert.equal(await p.eval(() => S.numEdit), null);

  // EXTRA: signed values; a double-click restores 0, or 1 for the wave frames.
  await p.click(550, 32);
  assert.equal(await field(p, 'xE'), '-0C');
  await p.clear();
  await p.dblclick(143, 77); // ENV
  await p.dblclick(143, 158); // FRAMES
  const ext = (await sent(p)).map(op => op.ins.ext);
  assert.equal(ext[ext.length - 2].envFilter, 0);
  assert.deepEqual(ext[ext.length - 1].wave, [0, 1, 0, 0]);

  // A slot without an instrument shows a note in place of the fields and edits nothing.
  await p.clear();
  await p.press('PageDown');
  await p.click(510, 32); // AHX
  await p.render();
  assert.deepEqual(await p.eval(() => [...document.querySelectorAll('#scrInstr [data-num]')].map(e => e.textContent)), []);
  await p.click(550, 32); // EXTRA: no page without an instrument either
  assert.equal(await p.eval(() => document.querySelector('#scrInstr [data-num]')), null);
  await p.press('Insert');
  assert.deepEqual(await sent(p), []);
  assert.deepEqual(p.errors, []);
  await p.close();
});

test('the performance list: moving, hex digits, notes, Insert, Delete and Backspace', async () => {
  const p = await screen({ cursor: { octave: 1 } });
  const cur = () => p.eval(() => [S.pl.row, S.pl.col]);
  const lastList = async () => (await sent(p)).at(-1).ins.plist;
  const help = () => p.eval(() => [...document.querySelectorAll('#scrInstr span[style*="left:490px"]')].map(s => s.textContent));
  assert.deepEqual(await help(), ['NOTE: C-1 = THE', 'NOTE PLAYED, D-1 =', 'UP A TONE ...', '--- KEEPS IT']);
  // Edit off: a note key plays the instrument.
  await p.press('KeyZ');
  assert.deepEqual(await p.ops(), [{ type: 'jam', note: 'C-1', track: 0, sample: 1 }, { type: 'jam', off: true, track: 0 }]);
  await p.clear();
  await p.press('Space');
  // Insert adds an empty step at the cursor; the note column takes a note key (C-1 is 1) and moves down.
  await p.press('Insert');
  assert.deepEqual(await lastList(), [[0, 0, 0, 0, 0, 0, 0], [1, 0, 3, 4, 15, 0, 0]]);
  await p.press('KeyC'); // E-1
  assert.deepEqual((await lastList())[0], [5, 0, 0, 0, 0, 0, 0]);
  assert.deepEqual(await cur(), [1, 0]);
  // The fx1 column: 4 then F set the command and the parameter's high digit, moving right each time.
  await p.press('ArrowUp');
  for (let i = 0; i < 3; i++) await p.press('ArrowRight');
  assert.deepEqual(await help(), ['0 FILTER POSITION', '  01-3F']);
  await p.press('4');
  await p.press('f');
  assert.deepEqual((await lastList())[0], [5, 0, 0, 4, 0xF0, 0, 0]);
  assert.deepEqual(await cur(), [0, 5]);
  assert.deepEqual(await help(), ['4 MODULATION ON/OFF', '  x0 FILTER, 0y SQ', '  F = START DOWN']);
  // The low digit moves down; the waveform column keeps 5 at most; note keys are swallowed there.
  await p.press('3');
  assert.deepEqual(await cur(), [1, 5]);
  await p.press('ArrowLeft');
  await p.press('ArrowLeft');
  await p.press('ArrowLeft');
  await p.press('9');
  await p.press('KeyQ');
  assert.deepEqual((await lastList())[1], [1, 0, 5, 4, 15, 0, 0]);
  assert.equal((await p.ops()).filter(op => op.type === 'jam').length, 0, 'note keys are swallowed');
  // Delete clears the column's fields and moves down (clamped to the last step).
  await p.press('Home');
  await p.press('ArrowRight');
  await p.press('ArrowRight');
  await p.press('ArrowRight');
  await p.press('Delete');
  assert.deepEqual((await lastList())[0], [5, 0, 0, 0, 0, 0, 0]);
  // Backspace on the last step removes it and moves up.
  await p.press('End');
  await p.press('Backspace');
  assert.deepEqual(await lastList(), [[5, 0, 0, 0, 0, 0, 0]]);
  assert.deepEqual(await cur(), [0, 5]);

  // Every edit was sent before any answer; the host ends up with what the page built.
  await p.answer(p.doc);
  assert.deepEqual([(await hostIns(p, 1)).plist, await p.eval(() => S.syn.n)], [[[5, 0, 0, 0, 0, 0, 0]], 0]);
  // A press picks the step and column under the pointer; the wheel moves by a step.
  await run(p, [setIns(1, ins({ plist: Array.from({ length: 30 }, (_, i) => [i + 1, 0, 1, 0, 0, 0, 0]) }))]);
  await p.click(465, 82 + 8 * 5 + 4);
  assert.deepEqual(await cur(), [5, 7]);
  for (let i = 0; i < 20; i++) await p.wheel(400, 120, 100);
  assert.deepEqual(await cur(), [25, 7]);
  assert.equal(await p.eval(() => S.pl.top), 9, 'the list scrolls to keep the cursor in view');
  // PageDown picks the next slot with the cursor back on the first step.
  await p.clear();
  await p.press('PageDown');
  assert.deepEqual([await cur(), await p.ops()], [[0, 7], [{ type: 'cursor', sample: 2 }]]);
  assert.deepEqual(p.errors, []);
  await p.close();
});

test('pages, buttons and presets', async () => {
  const p = await screen({ synths: { 1: ins({ hardCut: [3, 0], ext: { ...NEW.ext, wave: [2, 4, 0, 0] } }) } });
  const status = () => p.eval(() => document.querySelector('#scrInstr [style^="left:6px;top:43px"]').textContent);
  const rendered = async slot => 'AMIGA SYNTH \u00B7 RENDER ' + (await p.eval(s => hex(S.song.samples[s - 1].length, 5), slot)) + ' BYTES AT C-3';
  assert.equal(await status(), await rendered(1));
  assert.ok(!(await status()).includes('00FA0'), 'the rendering, not the sample the slot held');
  await p.click(148, 200); // RELEASE
  assert.deepEqual((await sent(p))[0].ins.hardCut, [3, 1]);
  await p.answer(p.doc);
  assert.deepEqual((await hostIns(p, 1)).hardCut, [3, 1]);
  await p.click(550, 32); // EXTRA
  assert.equal(await p.eval(() => document.querySelector('#scrInstr [style^="left:82px;top:168px"]').textContent), 'SLOT 02 WAVES \u00B7 4 FRAMES');
  await p.clear();
  await p.click(40, 172); // LOAD WAV
  await p.click(560, 46); // RENDER TO SAMPLE
  assert.deepEqual((await p.events('uiFileAction')).map(e => e.payload), [{ action: 'importWave', args: { slot: 0, synthSlot: 1 } }]);
  assert.deepEqual(await sent(p), [{ type: 'synth', slot: 1, action: 'render' }]);
  await p.answer(p.doc);
  assert.equal(await hostIns(p, 1), undefined, 'rendered: the slot keeps the sample alone');

  // The presets: groups kept whole, each in the first column with room.
  await p.click(600, 32);
  assert.equal(await status(), 'A PRESET REPLACES SLOT 01 \u00B7 UNDO GOES BACK');
  const heads = await p.eval(() => instrVals().presetHeads.map(h => `${h.t} ${h.x},${h.y}`));
  assert.deepEqual(heads, ['BASS 8,60', 'LEAD 8,123', 'PAD 220,60', 'KEYS 432,60', 'STABS 220,141', 'DRUMS 432,150']);
  await p.click(100, 60 + 9 * 10 + 4); // LEAD's third: CHIP ARP
  assert.deepEqual(await sent(p), [{ type: 'synth', slot: 1, action: 'preset', preset: 8 }]);
  assert.deepEqual(await p.eval(() => [...document.querySelectorAll('#scrInstr .pre.lit')].map(b => b.textContent)), ['CHIP ARP']);
  await p.answer(p.doc);
  assert.equal(await p.eval(() => document.querySelector('#scrInstr [data-name="sample"] span').textContent), '01 CHIP ARP');
  // By hand: the document's factory list fits its columns; a longer one shows
  // how a group that fits in no column runs on below the shortest.
  const big = ['A', 'B', 'C', 'D'].flatMap(g => Array.from({ length: 10 }, (_, i) => [g, g + i]));
  await p.eval(list => { S.song.synthPresets = list; }, big);
  assert.deepEqual(await p.eval(() => instrVals().presetHeads.map(h => `${h.t} ${h.x},${h.y}`)), ['A 8,60', 'B 220,60', 'C 432,60', 'D 8,159']);

  // Nothing changed since the last render: another writes nothing.
  await p.render();
  const writes = await p.renderWrites();
  assert.deepEqual(writes, []);

  // A slot without an instrument: NEW SYNTH is offered, and the note says what it does.
  await p.press('PageDown');
  await p.press('PageDown');
  await p.click(510, 32); // AHX
  assert.equal(await status(), 'SLOT 03 HOLDS A SAMPLE');
  assert.deepEqual(await p.eval(() => instrVals().noteLines.map(l => l.t)), ['NEW SYNTH REPLACES THIS SAMPLE WITH A SYNTH INSTRUMENT. UNDO', 'BRINGS THE SAMPLE BACK.']);
  await p.answer(p.doc); // the cursor's moves
  await p.click(444, 46); // NEW SYNTH
  assert.deepEqual(await sent(p), [{ type: 'synth', slot: 3, action: 'new' }]);
  await p.answer(p.doc);
  assert.deepEqual([await status(), await field(p, 'iVol')], [await rendered(3), '40']);
  assert.deepEqual(p.errors, []);
  await p.close();
});

test('an instrument imported from a HivelyTracker file shows its own values', async () => {
  const doc = new F.Doc({ song: SONG, imported: { synth: '/usr/share/hivelytracker/Instruments/Filtered Lead1.ins', slot: 1 } });
  const p = await Panel.open(browser);
  await p.song(doc);
  await p.eval(() => showScreen('instr'));
  const shown = {};
  for (const key of ['iVol', 'iWl', 'aF', 'aV', 'dV', 'rV', 'fL', 'fU', 'fS', 'qL', 'qU', 'vD', 'vS', 'vP', 'pS', 'pL']) shown[key] = await field(p, key);
  assert.deepEqual(shown, {
    iVol: '40', iWl: '20', aF: '01', aV: '40', dV: '26', rV: '26', fL: '03', fU: '1F', fS: '04',
    qL: '08', qU: '3F', vD: '0A', vS: '07', vP: '02', pS: '01', pL: '03',
  });
  const steps = await p.eval(() => instrVals().steps.slice(0, 4).map(r => [r.n.t, r.note.t, r.wav.t, r.fx1.t, r.fx2.t].join(' ')));
  assert.deepEqual(steps, ['00 B-1 SQR 33C 01F', '01 C-2 --- F02 000', '02 --- --- 330 410', '    ']);
  assert.equal(await p.eval(() => document.querySelector('#scrInstr [data-name="sample"] span').textContent), '01 Filtered Lead1');
  assert.deepEqual(p.errors, []);
  await p.close();
});

test('the three pages in every theme: the envelope graph, the list cursor, a lit preset', async () => {
  const all = await themes(browser);
  // Attack 1, decay 20, sustain 10, release 30 frames over a span of 74.
  const shown = ins({ env: [1, 64, 20, 48, 10, 30, 0], plist: [[1, 0, 3, 4, 15, 0, 0], [13, 1, 2, 12, 0x20, 7, 3]] });
  for (let i = 0; i < all.length; i++) {
    const { name, k } = all[i];
    const p = await screen({ synths: { 1: shown } });
    await p.eval(t => { S.theme = t; S.pl = { row: 1, col: 3, top: 0 }; S.lastPreset = { slot: 1, index: 8 }; }, i);
    await p.render();
    const dir = artefactDir(), file = page => dir && path.join(dir, `instr-${page}-${i}-${name.replace(' ', '_').toLowerCase()}.png`);
    let s = await p.shot(file('ahx'));
    const at = (x, y, want, what) => near(s.px(x, y), want, `${name} ${what} at ${x},${y}`);
    at(158, 100, k.trace, 'the decay');
    at(198, 100, k.ok, 'the sustain');
    at(198, 79, k.field, 'above the sustain');
    at(308, 118, k.dim, 'after the release');
    at(308, 117, k.field, 'above it');
    at(421, 89, k.cursorHi, 'the list cursor');
    at(448, 92, k.beat, 'the cursor row');
    await p.press('Space');
    s = await p.shot();
    at(421, 89, k.hot, 'the list cursor with edit on');
    await p.click(550, 32);
    await p.shot(file('extra'));
    await p.click(600, 32);
    s = await p.shot(file('presets'));
    at(200, 152, k.cursor, 'the preset last loaded');
    at(200, 143, k.btn, 'another preset');
    assert.deepEqual(p.errors, []);
    await p.close();
  }
});
