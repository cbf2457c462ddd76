// ---- the Sample screen's input

const curView = () => sampleView(S.cur.sample);
const curLength = () => num(curView().length);
const curStarts = () => slicesOf(curView()).starts;
const curSel = () => selSlice(curStarts().length);
const curRange = () => (S.range && S.range.slot === S.cur.sample ? S.range : null);
const orderedRange = r => ({ a: Math.min(r.a, r.b), b: Math.max(r.a, r.b) });
const fineOf = f => (num(f) > 7 ? num(f) - 16 : num(f));

// The loop start field keeps the loop's end (the sample's end while off); the
// length field keeps the start. A loop of one word or none is switched off.
function setLoopStart(v) {
  const view = curView(), L = curLength(), s = evenDown(v);
  const end = loopOn(view) ? num(view.loopStart) + num(view.loopLength) : L;
  let length = end - s;
  if (length < 4) length = Math.min(4, L - s);
  sendHeader({ loopStart: s, loopLength: evenDown(Math.max(2, length)) });
}
function setLoopLength(v) {
  const view = curView(), length = evenDown(v);
  if (length > 2) sendHeader({ loopStart: loopOn(view) ? num(view.loopStart) : 0, loopLength: length });
  else sendHeader({ loopStart: 0, loopLength: 2 });
}

defineNums({
  vol: {
    digits: 2, radix: 16, live: false, def: 64, min: () => 0, max: () => 64,
    get: () => num(curView().volume), set: v => sendHeader({ volume: v }), show: v => hex(v, 2),
  },
  fine: {
    digits: 2, typed: false, live: false, def: 0, min: () => -8, max: () => 7,
    get: () => fineOf(curView().finetune), set: v => sendHeader({ finetune: v < 0 ? v + 16 : v }),
    show: v => (v > 0 ? '+' : '') + v,
  },
  rate: {
    digits: 2, typed: false, live: true, def: 24, min: () => 0, max: () => 35,
    get: () => S.impRate, set: v => { S.impRate = v; setPref('impRate', v); },
    show: v => keyName(v) + ' ' + Math.round(clock() / PER[v]) + ' HZ',
  },
  // Counted in half decibels.
  gain: {
    digits: 3, typed: false, live: true, def: 0, min: () => -48, max: () => 48,
    get: () => Math.round(S.impGain * 2), set: v => { S.impGain = v / 2; setPref('impGain', v / 2); },
    show: v => (v >= 0 ? '+' : '-') + (Math.abs(v) / 2).toFixed(1) + ' DB',
  },
  slices: {
    digits: 2, radix: 16, live: true, min: () => 1, max: () => 64,
    get: () => S.equalN ?? curStarts().length, set: v => { S.equalN = v; }, show: v => hex(v, 2),
    cls: () => (S.equalN !== null ? 'warm' : ''),
  },
  rows: {
    digits: 2, radix: 16, live: true, from: 0, min: () => 1, max: () => 64,
    get: () => S.rowsN, set: v => { S.rowsN = v; }, clear: () => { S.rowsN = null; },
    show: v => (v === null ? '' : hex(v, 2)),
  },
  lpS: {
    digits: 5, radix: 16, live: false, step: 2, min: () => 0, max: () => Math.max(0, curLength() - 2),
    get: () => (loopOn(curView()) ? num(curView().loopStart) : 0), set: setLoopStart, show: v => hex(v, 5),
    cls: () => (loopOn(curView()) ? '' : 'dim'),
  },
  lpL: {
    digits: 5, radix: 16, live: false, step: 2, min: () => 0, max: () => Math.max(0, curLength() - NUMS.lpS.get()),
    get: () => (loopOn(curView()) ? num(curView().loopLength) : 0), set: setLoopLength, show: v => hex(v, 5),
  },
});

// CROP and CUT work on a range only; the others on the range or the whole sample.
function cropOrCut(action) {
  const r = curRange();
  if (!r) queueMsg([{ t: 'SELECT A RANGE FIRST: DRAG ACROSS THE WAVEFORM', c: 'warm' }]);
  else sendEdit(action, orderedRange(r));
}
function editWhole(action) {
  const r = curRange();
  sendEdit(action, r && orderedRange(r));
}

function autoSlice() {
  S.equalN = null;
  sendSlice('auto', { sens: S.sens });
}

function stepSens(d) {
  S.sens = clamp(S.sens + d, 1, 5);
  setPref('sens', S.sens);
  const v = curView();
  if (S.autoSlot === S.cur.sample && num(v.length) > 0 && !isSynth(v)) autoSlice();
}

const audition = i => sendOp({ type: 'jam', slice: i, sample: S.cur.sample });

Object.assign(ACTIONS, {
  loadFile: () => fileAction('importSample', {
    slot: S.cur.sample, period: PER[S.impRate], cartridge: S.impMode === 0, gainDb: S.impGain, normalize: S.impNorm,
  }),
  impMode() { S.impMode = 1 - S.impMode; setPref('impMode', S.impMode); },
  impNorm() { S.impNorm = !S.impNorm; setPref('impNorm', S.impNorm ? 1 : 0); },
  fit() {
    const note = S.fit.note;
    S.impRate = note;
    setPref('impRate', note);
    S.fit = null;
    sendOp({ type: 'reimport', slot: S.cur.sample, period: PER[note] });
  },
  crop: () => cropOrCut('crop'),
  cut: () => cropOrCut('cut'),
  reverse: () => editWhole('reverse'),
  fadeIn: () => editWhole('fadeIn'),
  fadeOut: () => editWhole('fadeOut'),
  loop() {
    const L = curLength();
    if (loopOn(curView())) sendHeader({ loopStart: 0, loopLength: 2 });
    else if (L >= 4) sendHeader({ loopStart: 0, loopLength: evenDown(L) });
  },
  audition: () => audition(curSel()),
  sliceKey(e) {
    const i = Number(e.currentTarget.dataset.key);
    S.sliceSel = i;
    audition(i);
  },
  grid: () => sendSlice('snap', { grid: !slicesOf(curView()).grid }),
  zero: () => sendSlice('snap', { zero: !slicesOf(curView()).zero }),
  align: () => sendSlice('align'),
  gate: () => sendSlice('gate', { on: !slicesOf(curView()).gate }),
  mapKeys: () => sendSlice('keys', { on: num(S.song.sliceKeys) !== S.cur.sample }),
  autoSlice,
  sensDown: () => stepSens(-1),
  sensUp: () => stepSens(1),
  equal() {
    const count = S.equalN ?? (curStarts().length || 8);
    S.equalN = null;
    sendSlice('equal', { count });
  },
  writePattern() {
    const c = S.cur, op = { type: 'sliceWrite', slot: c.sample, pattern: c.pattern, row: c.row, track: c.track };
    op.bpm = S.ph.bpm || 125;
    op.lpb = S.ph.lpb || 4;
    if (S.rowsN !== null) op.rows = S.rowsN;
    sendOp(op);
  },
  toSamples: () => sendOp({ type: 'sliceToSamples', slot: S.cur.sample }),
});
for (const by of [1, 2, 256]) {
  ACTIONS['nudgeDown' + by] = () => sendSlice('nudge', { index: curSel(), by: -by });
  ACTIONS['nudgeUp' + by] = () => sendSlice('nudge', { index: curSel(), by });
}

// ---- pointer on the waveform

// A tab is grabbed where it was pressed: the pointer's offset from the line
// it stands for is kept while it is dragged.
function tabPress(e, t, p) {
  const mark = t.closest('[data-marker]'), loop = t.closest('[data-loop]');
  if (!mark && !loop) return false;
  const slot = S.cur.sample, v = curView(), z = zoomOf(slot);
  if (mark) {
    const index = Number(mark.dataset.marker);
    S.sliceSel = index;
    drags.set(e.pointerId, { kind: 'marker', slot, index, x0: p.x, off: waveX(z, slicesOf(v).starts[index]) - p.x, moved: false });
  } else {
    const which = loop.dataset.loop, l = shownLoop(v, slot, curLength());
    drags.set(e.pointerId, { kind: 'loop', slot, which, x0: p.x, off: waveX(z, which === 'start' ? l.s : l.e) - p.x, moved: false });
  }
  capture(e, mark || loop);
  return true;
}

function wavePress(e, t, p) {
  if (!t.closest('[data-zone="wave"]')) return false;
  const slot = S.cur.sample, L = curLength();
  if (L <= 0) return true;
  const a = evenDown(waveByte(zoomOf(slot), p.x, L - 2));
  drags.set(e.pointerId, { kind: 'range', slot, a, x0: p.x, y0: p.y, moved: false });
  capture(e, t);
  return true;
}

Object.assign(DRAG_KINDS, {
  range: {
    move(d, p) {
      if (!d.moved && Math.abs(p.x - d.x0) < 2 && Math.abs(p.y - d.y0) < 2) return;
      d.moved = true;
      const L = num(sampleView(d.slot).length);
      S.range = { slot: d.slot, a: d.a, b: Math.min(L, evenDown(waveByte(zoomOf(d.slot), p.x, L) + 1)) };
    },
    release(d) {
      if (d.moved) {
        if (S.range && S.range.a === S.range.b) S.range = null;
        return;
      }
      S.range = null;
      const i = sliceAt(slicesOf(sampleView(d.slot)).starts, d.a);
      if (i >= 0) S.sliceSel = i;
    },
    cancel() {},
  },
  marker: {
    move(d, p) {
      if (!d.moved && Math.abs(p.x - d.x0) < 1) return;
      d.moved = true;
      const L = num(sampleView(d.slot).length);
      S.dragMarker = { slot: d.slot, index: d.index, byte: waveByte(zoomOf(d.slot), p.x + d.off, L - 2) };
    },
    release(d) {
      const dm = S.dragMarker;
      S.dragMarker = null;
      if (d.moved && dm) sendSlice('move', { index: d.index, to: dm.byte });
    },
    cancel() { S.dragMarker = null; },
  },
  loop: {
    move(d, p) {
      if (!d.moved && Math.abs(p.x - d.x0) < 1) return;
      d.moved = true;
      const L = num(sampleView(d.slot).length);
      S.dragLoop = { slot: d.slot, which: d.which, byte: evenDown(waveByte(zoomOf(d.slot), p.x + d.off, L)) };
    },
    release(d) {
      const moved = d.moved && S.dragLoop;
      const l = shownLoop(sampleView(d.slot), d.slot, num(sampleView(d.slot).length));
      S.dragLoop = null;
      if (moved) sendHeader({ loopStart: evenDown(l.s), loopLength: evenDown(l.e) - evenDown(l.s) });
    },
    cancel() { S.dragLoop = null; },
  },
});

// The wheel zooms around the byte under the pointer; with Shift, or turned
// sideways, it scrolls by an eighth of the window.
function waveWheel(e, t) {
  if (!t.closest('[data-zone="wave"]')) return false;
  const slot = S.cur.sample, L = curLength(), z = zoomOf(slot), span = z.to - z.from;
  if (L <= 0 || (!e.deltaY && !e.deltaX)) return true;
  const sideways = Math.abs(e.deltaX) > Math.abs(e.deltaY);
  let from, to;
  if (e.shiftKey || sideways) {
    const d = (sideways ? e.deltaX : e.deltaY) > 0 ? 1 : -1;
    from = clamp(z.from + d * Math.round(span / 8), 0, L - span);
    to = from + span;
  } else {
    const at = waveByte(z, logical(e).x, L - 2);
    const ns = clamp(Math.round(e.deltaY < 0 ? span / 1.25 : span * 1.25), Math.min(600, L), L);
    from = clamp(Math.round(at - (at - z.from) * ns / span), 0, L - ns);
    to = from + ns;
  }
  S.zoom[slot] = { from, to };
  S.dirty = true;
  wantPeaks();
  return true;
}

function waveDouble(e, t) {
  if (!t.closest('[data-zone="wave"]')) return false;
  const L = curLength();
  if (L > 0) sendSlice('add', { at: waveByte(zoomOf(S.cur.sample), logical(e).x, L - 2) });
  return true;
}

// ---- keys

function sampleKey(e) {
  const n = curStarts().length;
  switch (e.code) {
    case 'ArrowLeft':
    case 'ArrowRight':
      if (n) S.sliceSel = clamp(curSel() + (e.code === 'ArrowLeft' ? -1 : 1), 0, n - 1);
      return true;
    case 'ArrowUp':
    case 'PageUp':
      pickSlot(S.cur.sample - 1);
      return true;
    case 'ArrowDown':
    case 'PageDown':
      pickSlot(S.cur.sample + 1);
      return true;
    case 'Delete':
    case 'Backspace':
      if (curRange()) sendEdit('cut', orderedRange(curRange()));
      else if (n) sendSlice('delete', { index: curSel() });
      return true;
  }
  if (e.altKey) return false;
  playKey(e);
  return true;
}
