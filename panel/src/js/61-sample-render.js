// ---- Sample screen

const clock = () => (S.params['/Velkor77/Board/Clock'] === 1 ? 3579545 : 3546895);

// Screen position of byte b in a window, and the byte at a pointer's x
// (at most `top`: L - 2 for markers, L for the ends of a range or a loop).
function waveX(z, b) {
  return 20 + Math.round((b - z.from) / Math.max(1, z.to - z.from) * 600);
}
function waveByte(z, x, top) {
  return clamp(Math.round(z.from + (x - 20) / 600 * (z.to - z.from)), 0, Math.max(0, top));
}

// The slice that holds byte b: the last start at or before it, or -1.
function sliceAt(starts, b) {
  let i = -1;
  while (i + 1 < starts.length && starts[i + 1] <= b) i++;
  return i;
}

// The selected slice, kept inside the slot's slices (-1 without any).
const selSlice = n => (n ? clamp(S.sliceSel, 0, n - 1) : -1);

function sliceBounds(starts, i, L) {
  return i < 0 ? null : { a: starts[i], b: i + 1 < starts.length ? starts[i + 1] : L };
}

// The slot's name zone: its number, its name and a badge; while it is typed
// into, the end of the text and a blinking caret. The INSTRUMENT screen's
// zone names only synth slots.
function nameZone(slot, v, synthOnly = false) {
  const ne = S.nameEdit && S.nameEdit.kind === 'sample' ? S.nameEdit : null;
  if (ne) {
    const t = ne.text.slice(-17);
    return { t, cls: 'typ', caret: S.f % 16 < 8 ? '_' : '', caretX: 1 + 8 * t.length, badge: '' };
  }
  const badge = isSynth(v) ? 'SY' : v.bits === 14 && !synthOnly ? '14' : '';
  return { t: hex(slot, 2) + ' ' + SANE(v.name, 22).slice(0, badge || synthOnly ? 14 : 17), cls: '', caret: '', caretX: 0, badge };
}

// Markers in the window (a dragged one at its dragged byte). A tab carries its
// number when it is the selected one, or when it stands 16 px clear of the
// last numbered tab and the selected one does not follow within 16 px.
function markerItems(z, starts, sel, slot) {
  const dm = S.dragMarker && S.dragMarker.slot === slot ? S.dragMarker : null;
  const shown = [];
  starts.forEach((s, i) => {
    const b = dm && dm.index === i ? dm.byte : s;
    if ((b >= z.from && b <= z.to) || (dm && dm.index === i)) shown.push({ i, x: clamp(waveX(z, b), 20, 620) });
  });
  const selX = shown.find(m => m.i === sel)?.x;
  let last = -Infinity;
  return shown.map(({ i, x }) => {
    const isSel = i === sel;
    const label = isSel || (x - last >= 16 && !(selX !== undefined && i < sel && selX - x < 16));
    if (label) last = x;
    return { i, x, sel: isSel, tx: Math.min(x, 623 - (label ? 16 : 3)), t: label ? hex(i + 1, 2) : '', cls: (label ? 'lab' : '') + (isSel ? ' sel' : '') };
  });
}

// The loop as shown: a dragged tab previews its end, from the whole sample
// when the loop is off; a loop keeps two words at least.
function shownLoop(v, slot, L) {
  const on = loopOn(v);
  let s = on ? num(v.loopStart) : 0, e = on ? s + num(v.loopLength) : L;
  const dl = S.dragLoop && S.dragLoop.slot === slot ? S.dragLoop : null;
  if (dl && dl.which === 'start') s = clamp(dl.byte, 0, e - 4);
  if (dl && dl.which === 'end') e = clamp(dl.byte, s + 4, L);
  return { on: on || !!dl, s, e };
}

function rulerTicks(z) {
  const span = z.to - z.from, ticks = [];
  let step = 256;
  while (span / step > 16) step *= 2;
  for (let b = Math.ceil(z.from / step) * step; b <= z.to && ticks.length < 17; b += step) {
    const x = waveX(z, b), n = Math.floor(b / 256), t = hex(n, n > 0xFF ? 3 : 2);
    // A label that would run past the frame is left out.
    ticks.push({ x, lx: x + 2, t: x + 2 + 8 * t.length - 2 <= 622 ? t : '' });
  }
  return ticks;
}

function slicePanel(v, sl, sel, L) {
  if (sel < 0) return { n: '--', key: '---', start: '-----', x9: { t: '--', c: CV.dim }, len: '-----', plays: '' };
  const { a, b } = sliceBounds(sl.starts, sel, L);
  const past = a > 0xFF00;
  return {
    n: hex(sel + 1, 2), key: keyName(sel), start: hex(a, 5),
    x9: { t: past ? '--' : hex(Math.floor(a / 256), 2), c: past ? CV.warm : a % 256 ? CV.hot : CV.ok },
    len: hex(b - a, 5),
    plays: 'PLAYS ' + Math.round((b - a) * sl.period / clock() * 1000) + ' MS AT ' + sl.note,
  };
}

function safetyLine(sl, aligned, L) {
  if (!sl.starts.length) return { t: L > 0 ? 'NO SLICES: AUTO-SLICE OR EQUAL SLICES' : '', c: CV.dim };
  if (sl.starts.some(s => s > 0xFF00) && Math.floor(S.f / 60) % 2) return { t: 'PAST FF00: OWN SAMPLE ON WRITE', c: CV.warm };
  if (sl.grid) return { t: aligned ? 'ALIGNED: EVERY HIT ON A 9xx STEP' : 'EVERY SLICE IS A 9xx', c: CV.ok };
  return { t: 'OFF GRID: 9xx STARTS UP TO FF EARLY', c: CV.warm };
}

function keyItems(n, sel) {
  const k0 = clamp(sel - 9, 0, Math.max(0, n - 19)), now = performance.now(), items = [];
  for (let i = k0; i < Math.min(n, k0 + 19); i++) {
    const lit = S.keyLit && S.keyLit.i === i && now < S.keyLit.until;
    items.push({ i, x: 40 + 31 * (i - k0), a: keyName(i), b: ' ' + hex(i + 1, 2), cls: lit ? (i === sel ? 'lit hi' : 'lit') : i === sel ? 'lit' : '' });
  }
  return items;
}

function sampleVals() {
  const slot = S.cur.sample, v = sampleView(slot), L = num(v.length), synth = isSynth(v);
  const sl = slicesOf(v), n = sl.starts.length, sel = selSlice(n), z = zoomOf(slot);
  const data = L > 0, plain = data && !synth;
  const aligned = sl.aligned ?? S.aligned.has(slot);
  const range = S.range && S.range.slot === slot ? S.range : null;
  const lo = range && Math.min(range.a, range.b), hi = range && Math.max(range.a, range.b);
  const loop = shownLoop(v, slot, L);
  const chip = num(S.song.chipBytes);
  const tab = (b, dx) => ({ x: clamp(waveX(z, b) + dx, 16, 617), d: plain ? 'block' : 'none' });
  const marks = markerItems(z, sl.starts, sel, slot), ruler = data ? rulerTicks(z) : [];
  drawWave({
    slot, z, L, sel: sliceBounds(sl.starts, sel, L), marks,
    loop: loop.on ? [loop.s, loop.e].filter(b => b >= z.from && b <= z.to).map(b => clamp(waveX(z, b), 20, 620)) : [],
    range: range && [waveX(z, lo), waveX(z, hi)], ticks: ruler.map(r => r.x),
  });
  return {
    A: ACTIONS,
    scr: scrollerChars(326, SAMPLE_TEXT),
    N: numVals('sample'),
    instrLit: synth ? 'lit' : '',
    nm: nameZone(slot, v),
    len: hex(L, 5),
    chip: { t: Math.ceil(chip / 1024) + 'K/512K', c: chip > 524288 ? CV.hot : CV.value },
    mode: lab(S.impMode ? 'CLEAN' : 'CARTRIDGE', 84),
    norm: lab(S.impNorm ? 'ON' : 'OFF', 40),
    marks,
    lp: { start: tab(loop.s, 0), end: tab(loop.e, -6) },
    ruler,
    waveNote: !data ? 'SLOT ' + hex(slot, 2) + ' IS EMPTY \u00B7 LOAD FILE IMPORTS A SAMPLE' : S.peaks && S.peaks.slot === slot ? '' : 'READING ...',
    rangeText: range ? { t: 'SEL ' + hex(lo, 5) + '-' + hex(hi, 5), c: CV.warm } : { t: plain ? 'DRAG TO SELECT' : '', c: CV.dim },
    E: { crop: range ? '' : 'dim', data: plain ? '' : 'dim', loop: loopOn(v) ? 'lit' : '' },
    fit: S.fit && S.fit.slot === slot ? lab('FIT ' + keyName(S.fit.note), 58) : null,
    sp: slicePanel(v, sl, sel, L),
    K: {
      grid: sl.grid ? 'lit' : '',
      // While the grid snaps, the zero-crossing setting waits unused.
      zero: sl.grid ? (sl.zero ? 'lit low' : 'dim') : sl.zero ? 'lit' : '',
      align: aligned ? 'lit' : '',
      map: num(S.song.sliceKeys) === slot ? 'lit' : '',
      gate: sl.gate ? 'lit' : '',
      gateText: sl.gate ? 'KEYS STOP AT THE SLICE END' : 'KEYS PLAY ON PAST THE END',
    },
    safety: safetyLine(sl, aligned, L),
    sensW: S.sens * 13,
    keys: keyItems(n, sel),
  };
}

// The waveform's canvas covers the frame's inside, (17, 59) to (622, 140);
// it is painted as one image. Its 600 columns are computed again only when
// the peaks, the window, the selected slice, the theme or the length change;
// the image is painted again when anything on it changes.
const WAVE_W = 606, WAVE_H = 82, WAVE_X = 17, WAVE_Y = 59;
const waveArt = { colKey: '', top: new Int16Array(600), height: new Int16Array(600), inSel: new Uint8Array(600), key: '', img: null, px: null };

// A theme colour as the canvas image holds it (bytes R, G, B, A in memory).
const rgbaCache = new Map();
function rgba(c) {
  if (!rgbaCache.has(c)) {
    const h = c.length === 4 ? c.slice(1).split('').map(d => d + d) : [c.slice(1, 3), c.slice(3, 5), c.slice(5, 7)];
    const [r, g, b] = h.map(x => parseInt(x, 16));
    rgbaCache.set(c, ((255 << 24) | (b << 16) | (g << 8) | r) >>> 0);
  }
  return rgbaCache.get(c);
}

function waveColumns(w) {
  const p = S.peaks && S.peaks.slot === w.slot ? S.peaks : null, z = w.z;
  const key = [p ? p.gen : 0, z.from, z.to, w.sel ? w.sel.a + ':' + w.sel.b : '', S.theme, w.L].join();
  if (key === waveArt.colKey) return;
  waveArt.colKey = key;
  waveArt.height.fill(0);
  if (!p) return;
  const rs = p.to - p.from, nb = Math.min(p.buckets, p.pairs.length >> 1), span = Math.max(1, z.to - z.from);
  if (rs <= 0 || nb <= 0) return;
  for (let c = 0; c < 600; c++) {
    const b0 = z.from + c * span / 600, b1 = z.from + (c + 1) * span / 600;
    if (b1 <= p.from || b0 >= p.to) continue;
    const i0 = clamp(Math.floor((b0 - p.from) / rs * nb), 0, nb - 1);
    const i1 = clamp(Math.ceil((b1 - p.from) / rs * nb) - 1, i0, nb - 1);
    let mn = 127, mx = -128;
    for (let i = i0; i <= i1; i++) {
      mn = Math.min(mn, p.pairs[2 * i]);
      mx = Math.max(mx, p.pairs[2 * i + 1]);
    }
    const up = Math.round(Math.max(0, mx) / 128 * 29), dn = Math.round(Math.max(0, -mn) / 128 * 29);
    const mid = z.from + (c + 0.5) * span / 600;
    waveArt.top[c] = 97 - up;
    waveArt.height[c] = Math.max(1, up + dn + 1);
    waveArt.inSel[c] = w.sel && mid >= w.sel.a && mid < w.sel.b ? 1 : 0;
  }
}

function drawWave(w) {
  waveColumns(w);
  const key = [waveArt.colKey, w.marks.map(m => m.x + (m.sel ? '*' : '')).join(), w.loop.join(), w.range ? w.range.join() : '', w.ticks.join()].join('|');
  if (key === waveArt.key) return;
  waveArt.key = key;
  const g = document.querySelector('canvas[data-wave]').getContext('2d');
  if (!waveArt.img) {
    waveArt.img = g.createImageData(WAVE_W, WAVE_H);
    waveArt.px = new Uint32Array(waveArt.img.data.buffer);
  }
  const px = waveArt.px;
  // A rectangle in surface coordinates, cut to the canvas.
  const rect = (x, y, wd, h, c) => {
    const x0 = Math.max(x - WAVE_X, 0), x1 = Math.min(x - WAVE_X + wd, WAVE_W), colour = rgba(c);
    if (x1 <= x0) return;
    for (let r = Math.max(y - WAVE_Y, 0); r < Math.min(y - WAVE_Y + h, WAVE_H); r++) px.fill(colour, r * WAVE_W + x0, r * WAVE_W + x1);
  };
  const k = CV;
  rect(WAVE_X, WAVE_Y, WAVE_W, WAVE_H, k.field);
  if (w.sel) {
    const a = clamp(waveX(w.z, w.sel.a), 20, 620), b = clamp(waveX(w.z, w.sel.b), 20, 620);
    rect(a, WAVE_Y, b - a, WAVE_H, k.sel);
  }
  rect(20, 97, 600, 1, k.grid2);
  const colours = [rgba(k.trace), rgba(k.scroll)];
  for (let c = 0; c < 600; c++) {
    const colour = colours[waveArt.inSel[c]], end = (waveArt.top[c] - WAVE_Y + waveArt.height[c]) * WAVE_W;
    for (let i = (waveArt.top[c] - WAVE_Y) * WAVE_W + 20 - WAVE_X + c; i < end; i += WAVE_W) px[i] = colour;
  }
  for (const x of w.ticks) rect(x, 128, 1, 3, k.dim);
  for (const m of w.marks) if (!m.sel) rect(m.x, 67, 1, 61, k.warm);
  for (const m of w.marks) if (m.sel) rect(m.x, 67, 1, 61, k.cursor);
  for (const x of w.loop) rect(x, 67, 1, 61, k.ok);
  if (w.range) {
    const [a, b] = w.range, wd = Math.max(1, b - a + 1);
    rect(a, 67, wd, 2, k.warm);
    rect(a, 126, wd, 2, k.warm);
    rect(a, 67, 1, 61, k.warm);
    rect(a + wd - 1, 67, 1, 61, k.warm);
  }
  g.putImageData(waveArt.img, 0, 0);
}
