// The page's frame: the handshake, the song mirror, the host's calls, scale
// and the scroller.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, Panel } from './harness.mjs';
import * as F from './fixtures.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

async function open(opts) {
  const p = await Panel.open(browser, opts);
  // Messages waiting for the scroller, the running one first.
  await p.eval(() => { window.pending = () => [...(S.msg ? [S.msg.segs] : []), ...S.msgQ].map(m => m.map(s => s.t).join('')); });
  return p;
}

test('start-up asks for the song once, and again when a delta skips a revision', async () => {
  const p = await open();
  assert.deepEqual((await p.events()).map(e => e.name), ['uiReady']);
  assert.deepEqual((await p.events('uiReady'))[0].payload, {});

  const doc = new F.Doc();
  await p.song(doc);
  const [d1, , d3, d4] = doc.run([F.put(0, 0, 0, 'E-1', 2), F.put(0, 3, 1, 'C-2', 1), F.put(0, 6, 2, 'D-3', 4), F.put(0, 7, 2, 'F-3', 4)]);
  await p.call('applySongDelta', d1);
  assert.equal((await p.lines())[8].cells[0][0], 'E-1');
  // The second reply never arrives, so the third skips a revision.
  await p.call('applySongDelta', d3);
  assert.equal((await p.events('uiReady')).length, 1, 'a gap asks for a snapshot');
  assert.equal((await p.lines())[14].cells[2][0], '---', 'the delta after the gap is dropped');

  // Until the snapshot comes every delta is dropped; a second request waits a second.
  await p.call('applySongDelta', d4);
  assert.equal((await p.events('uiReady')).length, 1);
  await p.eval(() => { S.askedAt -= 1000; });
  await p.call('applySongDelta', d4);
  assert.equal((await p.events('uiReady')).length, 2);

  await p.call('setSong', doc.snapshot());
  const lines = await p.lines();
  assert.deepEqual([lines[11].cells[1][0], lines[14].cells[2][0], lines[15].cells[2][0]], ['C-2', 'D-3', 'F-3']);
  assert.deepEqual(p.errors, []);
  await p.close();
});

test('a snapshot and its deltas are drawn at the right cells', async () => {
  const p = await open();
  const doc = new F.Doc({ ops: [
    F.put(0, 0, 0, 'C-1', 1, 12, 32),
    // A finetuned period names its nearest note.
    { type: 'cell', pattern: 0, row: 5, track: 3, period: 850, sample: 31, cmd: 14, param: 0x93 },
    { type: 'cursor', row: 4 },
  ] });
  await p.song(doc);
  let lines = await p.lines();
  // Line i shows row (cursor row - 8 + i): rows 0..12 on lines 4..16.
  assert.equal(lines[3].rn, '', 'rows above 0 are blank');
  assert.deepEqual(lines[4], { rn: '00', cells: [['C-1', '01', 'C20'], ['---', '00', '000'], ['---', '00', '000'], ['---', '00', '000']] });
  assert.deepEqual(lines[9].cells[3], ['C-1', '1F', 'E93']);

  // A block of one step arrives as one delta of several cells.
  const [block, far] = doc.run([
    { type: 'block', pattern: 0, row: 5, track: 2, cells: [[['---', 0, 0, 0], ['---', 0, 0, 0]], [['G#3', 2, 10, 0x0F]]] },
    F.put(3, 4, 0, 'E-2', 9),
  ]);
  await p.call('applySongDelta', block);
  lines = await p.lines();
  assert.deepEqual(lines[9].cells[3], ['---', '00', '000']);
  assert.deepEqual(lines[10].cells[2], ['G#3', '02', 'A0F']);
  assert.equal(await p.eval(() => S.song.undo), true);

  // A delta into a pattern the mirror lacks creates it; Alt+Down views it.
  await p.call('applySongDelta', far);
  await p.eval(() => sendCursor({ pattern: 3 }));
  await p.render();
  assert.deepEqual((await p.lines())[8].cells[0], ['E-2', '09', '000']);
  await p.close();
});

test('the mirror normalises what the host sends', async () => {
  const p = await open();
  // Messages of shapes the document never writes, by hand.
  // 20 orders become 128; a pattern of 10 rows reads as empty from row 10.
  await p.call('setSong', { rev: 3, orders: Array(20).fill(7), patterns: [Array(10).fill([['D-1', 3, 0, 0]])] });
  const m = await p.eval(() => ({
    orders: S.song.orders, rows: S.song.patterns[0].length, r9: S.song.patterns[0][9][0], r10: S.song.patterns[0][10][0],
    cut: S.song.patterns[0][9].length, haveSong: S.haveSong, rev: S.rev,
  }));
  assert.equal(m.orders.length, 128);
  assert.deepEqual(m.orders.slice(18, 22), [7, 7, 0, 0]);
  assert.deepEqual([m.rows, m.cut], [64, 4]);
  assert.deepEqual(m.r9, ['D-1', 3, 0, 0]);
  assert.deepEqual(m.r10, ['---', 0, 0, 0]);
  assert.deepEqual([m.haveSong, m.rev], [true, 3]);

  // Out-of-range entries of a delta are skipped; malformed calls do nothing.
  await p.call('applySongDelta', { rev: 4, cells: [[100, 0, 0, 'C-1', 1, 0, 0], [0, 64, 0, 'C-1', 1, 0, 0], [0, 1, 4, 'C-1', 1, 0, 0], [0, 1, 1, 'B-3', 2, 0, 0]] });
  assert.deepEqual(await p.eval(() => [S.song.patterns.length, S.song.patterns[0][1][1]]), [1, ['B-3', 2, 0, 0]]);
  for (const bad of ['null', '"text"', '[]', '{"rev":"5"}']) await p.call('applySongDelta', bad);
  await p.call('setSong', '42');
  assert.equal(await p.eval(() => S.rev), 4);
  assert.deepEqual(p.errors, []);
  await p.close();
});

test('a delta of the mirror\'s own revision only shows its info', async () => {
  const p = await open();
  const doc = new F.Doc({ ops: [F.put(0, 1, 0, 'D-1', 1)] });
  await p.song(doc);
  const { rev, cursor } = JSON.parse(doc.snapshot());
  // The document moves its revision on with every delta it writes, even one
  // that only reports, so a reply of the mirror's own revision is written by hand.
  await p.call('applySongDelta', { rev, cells: [[0, 0, 0, 'C-1', 1, 0, 0]], info: { op: 'paste', rows: 4, tracks: 2, format: 'MOD' }, undo: true, redo: false, cursor });
  const m = await p.eval(() => ({ cell: cellAt(0, 0, 0), q: pending() }));
  assert.deepEqual(m.cell, ['---', 0, 0, 0]);
  assert.deepEqual(m.q, ['PASTED 4 ROWS \u00D7 2 TRACKS']);
  assert.equal((await p.events('uiReady')).length, 0);
  await p.close();
});

test('the cursor of a delta yields to fields the page sent in the last 400 ms', async () => {
  const p = await open();
  const doc = new F.Doc();
  await p.song(doc);
  // The host's cursor moved before the page's op reached it. The deltas are
  // made first: the document's run must not eat into the 400 ms.
  const [, d1, d2] = doc.run([{ type: 'cursor', row: 2, octave: 3 }, F.put(0, 0, 0, 'C-1', 1), F.put(0, 1, 0, 'C-1', 1)]);
  await p.eval(() => sendCursor({ row: 9 }));
  await p.call('applySongDelta', d1);
  assert.deepEqual(await p.eval(() => [S.cur.row, S.cur.octave]), [9, 3]);
  await p.eval(() => { S.sentAt.row -= 500; });
  await p.call('applySongDelta', d2);
  assert.deepEqual(await p.eval(() => [S.cur.row, S.sent.row]), [2, 2]);
  await p.close();
});

test('host calls: parameters, preferences, playhead, scopes, build text', async () => {
  const p = await open();
  await p.song(new F.Doc());
  // Parameters are rounded and clamped and never echoed back.
  await p.call('setParam', '"/Velkor77/Sync/LPB"', 40);
  await p.call('setParam', '"/Velkor77/T2/MIDI_Channel"', 3.6);
  await p.call('setParam', '"/Velkor77/Nope"', 1);
  await p.call('setParam', '"/Velkor77/Sync/Mode"', 'NaN');
  assert.deepEqual(await p.eval(() => [getParam('/Velkor77/Sync/LPB'), getParam('/Velkor77/T2/MIDI_Channel'), getParam('/Velkor77/Sync/Mode'), getParam('/Velkor77/T3/MIDI_Channel')]), [16, 4, 0, 3]);
  assert.equal((await p.events('uiParamChange')).length, 0);

  await p.call('setUiPrefs', { theme: 9, crt: 1, sens: 0, impGain: 3.3, recVel: 1 });
  const prefs = await p.eval(() => [S.theme, S.crt, S.sens, S.impGain, S.cur.recTick, S.cur.recVel]);
  assert.deepEqual(prefs, [3, true, 1, 3.5, false, true]);
  assert.deepEqual(await p.ops(), [{ type: 'cursor', recTick: false, recVel: true }]);
  // A later snapshot whose cursor disagrees is put right with one op.
  await p.clear();
  await p.call('setSong', new F.Doc().snapshot());
  assert.deepEqual(await p.ops(), [{ type: 'cursor', recTick: false, recVel: true }]);

  await p.call('setBuildInfo', '"v0.8.1 (801)"');
  assert.equal(await p.eval(() => S.buildInfo), 'v0.8.1 (801)');
  await p.call('setBuildInfo', '""');
  assert.equal(await p.eval(() => S.buildInfo), 'v\u2014');

  // When playback stops the cursor stays where it stopped.
  await p.clear();
  await p.call('setPlayhead', { playing: true, pos: 2, pattern: 5, row: 30, speed: 3 });
  await p.eval(() => { S.viewLock = true; });
  await p.call('setPlayhead', { playing: false, pos: 2, pattern: 5, row: 33 });
  assert.deepEqual(await p.ops(), [{ type: 'cursor', pos: 2, pattern: 5, row: 33 }]);
  assert.equal(await p.eval(() => S.viewLock), false);

  // Scope data shorter than 512 values is ignored; peaks take numbers only.
  await p.call('setScopes', { peak: [0.5, 'x'], scope: Buffer.alloc(100).toString('base64') });
  assert.deepEqual(await p.eval(() => [S.peak[0], S.peak[1], S.scope.length, S.scope[0]]), [0.5, 0, 512, 0]);
  await p.call('setScopes', { peak: [], scope: Buffer.alloc(512, 200).toString('base64') });
  assert.equal(await p.eval(() => S.scope[0]), -56);
  await p.call('setHostPpq', 'null');
  assert.equal(await p.eval(() => S.hostPpq), null);
  assert.deepEqual(p.errors, []);
  await p.close();
});

test('the scale follows the window', async () => {
  for (const [width, height, s] of [[1400, 900, 1], [1920, 1100, 2], [4000, 3000, 3], [500, 300, 1]]) {
    const p = await open({ width, height });
    const m = await p.eval(() => [S.scale, outer.style.width, sf.style.transform]);
    assert.deepEqual(m, [s, 640 * s + 'px', `scale(${s}, ${2 * s})`], `${width} x ${height}`);
    await p.close();
  }
});

test('formatters', async () => {
  const p = await open();
  const r = await p.eval(() => ({
    hex: [hex(300, 2), hex(-5, 2), hex(0xABCDE, 5), hex(7.9, 1)],
    pad: [pad(5, 3), pad(1234, 2)],
    sane: SANE('Ab\u00E9\tc', 4),
    plural: [plural(1, 'ROW', 'ROWS'), plural(0, 'ROW', 'ROWS')],
    wrap: wrap('one two three fourfourfour', 8),
    fx: [fxClass(0, 0), fxClass(0, 0x37), fxClass(3, 1), fxClass(14, 0x13), fxClass(12, 0x20), fxClass(14, 0xA1), fxClass(15, 6), fxClass(14, 0x93)],
    keys: [keyName(0), keyName(24), keyName(35)],
    b64: [Array.from(b64('gH8=')), b64('!!').length],
  }));
  assert.deepEqual(r, {
    hex: ['2C', '00', 'ABCDE', '7'],
    pad: ['005', '34'],
    sane: 'Ab??',
    plural: ['1 ROW', '0 ROWS'],
    wrap: ['one two', 'three', 'fourfour'],
    fx: ['empty', 'fxP', 'fxP', 'fxP', 'fxV', 'fxV', 'fxF', 'fxF'],
    keys: ['C-1', 'C-3', 'B-3'],
    b64: [[-128, 127], 0],
  });
  await p.close();
});

test('scroller: queue of six, errors first, info texts', async () => {
  const p = await open();
  await p.song(new F.Doc());
  const q = () => p.eval(() => pending());
  await p.eval(() => { for (let i = 1; i <= 7; i++) queueMsg([{ t: 'M' + i }]); });
  assert.deepEqual(await q(), ['M2', 'M3', 'M4', 'M5', 'M6', 'M7']);
  await p.eval(() => { S.msg = { segs: [{ t: 'RUNNING' }], f0: S.f }; });
  await p.call('songError', '"bad order"');
  assert.deepEqual(await q(), ['BAD ORDER', 'M3', 'M4', 'M5', 'M6', 'M7'], 'the running message stops for the error');
  await p.call('songError', '""');
  assert.equal((await q())[0], 'UNKNOWN ERROR');

  const text = info => p.eval(i => { const s = infoSegs(i); return s && s.map(x => x.t).join(''); }, info);
  const cases = [
    [{ op: 'paste', rows: 16, tracks: 4, format: 'XM', folded: 2, dropped: 1, outside: 1 },
      'PASTED 16 ROWS \u00D7 4 TRACKS FROM XM \u00B7 2 NOTES MOVED BY OCTAVES \u00B7 1 LEFT OUT \u00B7 1 CELL PAST THE EDGE'],
    [{ op: 'importModule', format: 'IT', channels: 12, slots: 9, converted: 1, conflicts: 3, envelopes: true, songCut: true },
      'IT \u00B7 12 CHANNELS -> 4 TRACKS \u00B7 9 SAMPLES \u00B7 1 EFFECT TRANSLATED \u00B7 3 ROWS LOST TO A FOLD \u00B7 INSTRUMENT ENVELOPES NOT PLAYED \u00B7 SONG CUT AT 100 PATTERNS / 128 POSITIONS'],
    [{ op: 'sliceWrite', written: 8, rows: 32, dropped: [1], split: [[5, 12], [6, 14]], unreachable: [7] },
      '8 SLICES WRITTEN OVER 32 ROWS \u00B7 1 DROPPED (SAME ROW) \u00B7 2 SLICES PAST FF00 -> SAMPLES 0C-0E \u00B7 1 SLICE NOT WRITTEN: NO FREE SAMPLE SLOT'],
    [{ op: 'sliceToSamples', slots: [3, 4, 5] }, 'SLICES 01-03 -> SAMPLES 03-05'],
    [{ op: 'align', added: 12, length: 0x12345, beyond: [1, 2] }, 'ALIGNED: +12 BYTES, NOW 12345 \u00B7 2 SLICES PAST FF00'],
    [{ op: 'import', cut: true, kept: 2.54, seconds: 10, fitsAt: 'C-1' }, 'SAMPLE CUT TO 2.5 S OF 10.0 S \u00B7 RATE C-1 KEEPS IT ALL'],
    [{ op: 'import', cut: false }, null],
    [{ op: 'importSynth', slots: [1, 17], ringMod: 1 }, '2 SYNTH INSTRUMENTS -> SAMPLES 01 11 \u00B7 1 USES RING MOD: NOT PLAYED'],
    [{ op: 'songLength' }, null],
  ];
  for (const [info, want] of cases) assert.equal(await text(info), want, info.op);
  await p.close();
});

test('the scroller draws the theme notice, then messages, then the endless text', async () => {
  const p = await open();
  await p.song(new F.Doc());
  const chars = () => p.eval(() => {
    const out = [];
    for (const s of document.querySelectorAll('#scrMain .sc')) if (s.textContent) out.push({ t: s.textContent, x: parseInt(s.style.left, 10) });
    return out.sort((a, b) => a.x - b.x);
  });
  await p.eval(() => { S.f = 1000; S.msgF = 1000; });
  await p.render();
  let c = await chars();
  assert.equal(c.map(x => x.t).join(''), 'COLOURCYCLE:COPPER');
  // The notice is centred in the 392 px strip: 20 characters from x 116.
  assert.equal(c[0].x, 116);
  await p.eval(() => { S.f = 1090; queueMsg([{ t: 'HELLO' }]); });
  await p.render();
  c = await chars();
  assert.deepEqual(c.map(x => x.t).join(''), 'H', 'a message enters at the right edge');
  assert.equal(c[0].x, 392);
  await p.eval(() => { S.f = 1090 + 230; });
  await p.render();
  const drawn = (await chars()).map(x => x.t).join('');
  const endless = (await p.eval(() => mainText())).replace(/ /g, '');
  assert.ok(drawn.length > 30 && (endless + endless).includes(drawn), 'once past, the endless text returns');
  await p.close();
});

test('the parameter table comes from the controls: 37 parameters at their defaults', async () => {
  const p = await open();
  const table = await p.eval(() => Object.fromEntries(Object.entries(PARAMS).map(([k, v]) => [k, [v.kind, v.min, v.max, S.params[k]]])));
  assert.equal(Object.keys(table).length, 37);
  const want = {
    '/Velkor77/Sync/LPB': ['num', 1, 16, 4], '/Velkor77/Sync/Mode': ['cycle', 0, 2, 0], '/Velkor77/Board/Paula_Bits': ['cycle', 0, 1, 0],
    '/Velkor77/Board/Model': ['cycle', 0, 2, 0], '/Velkor77/Board/LED': ['cycle', 0, 2, 0], '/Velkor77/Board/Clock': ['cycle', 0, 1, 0],
    '/Velkor77/Board/Stereo': ['cycle', 0, 1, 0], '/Velkor77/Board/Voicing': ['cycle', 0, 1, 1], '/Velkor77/Sync/Start_Bar': ['num', 1, 999, 1],
    '/Velkor77/Sync/Pattern_Channel': ['num', 1, 16, 16], '/Velkor77/MIDI/C2_Note': ['num', 0, 127, 60], '/Velkor77/MIDI/Bend_Range': ['num', 1, 24, 12],
    '/Velkor77/MIDI/Volume_CC': ['num', 0, 128, 7],
  };
  for (let t = 1; t <= 4; t++) {
    Object.assign(want, {
      [`/Velkor77/T${t}/Mute`]: ['toggle', 0, 1, 0], [`/Velkor77/T${t}/Solo`]: ['toggle', 0, 1, 0], [`/Velkor77/T${t}/Out_Mode`]: ['cycle', 0, 2, 0],
      [`/Velkor77/T${t}/MIDI_Channel`]: ['num', 1, 16, t], [`/Velkor77/T${t}/Route`]: ['bits', 0, 15, 1], [`/Velkor77/Bus${t}/Pan_Mode`]: ['cycle', 0, 1, t === 1 ? 0 : 1],
    });
  }
  assert.deepEqual(table, want);
  await p.close();
});

test('a failing bridge leaves the page going', async () => {
  const p = await open();
  await p.song(new F.Doc());
  await p.eval(() => { window.onSongEdit = () => { throw new Error('host gone'); }; window.onUiPref = null; });
  await p.press('Space');
  await p.press('ArrowDown');
  await p.click(80, 12);
  assert.deepEqual(await p.eval(() => [S.cur.edit, S.cur.row, S.theme]), [true, 1, 1]);
  assert.deepEqual(p.errors, []);
  await p.close();
});

test('a render of an unchanged screen writes nothing; a change writes only its holes', async () => {
  const p = await open();
  const doc = F.busySong();
  doc.run([{ type: 'cursor', row: 20 }]);
  await p.song(doc);
  await p.call('setPtSafe', { safe: false, issues: ['x'], notes: [] });
  await p.eval(() => { S.ov.pt = true; });
  await p.render();
  const count = () => p.renderWrites();
  assert.deepEqual(await count(), []);
  // One cell changed by a delta: its note text and nothing else.
  const [delta] = doc.run([F.put(0, 22, 1, 'D#1', 1, 0, 0x37)]);
  await p.eval(d => { const dirty = S.dirty; applySongDelta(JSON.parse(d)); S.dirty = dirty; }, delta);
  const seen = await count();
  assert.ok(seen.length > 0 && seen.length <= 3 && seen.every(t => t === 'characterData'), `mutations: ${seen}`);
  await p.close();
});
