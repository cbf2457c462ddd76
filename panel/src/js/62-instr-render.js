// ---- INSTRUMENT screen

const WAVE_NAMES = ['---', 'TRI', 'SAW', 'SQR', 'NSE', 'WAV'];
// Frames a second: a fixed clock, or 50 (one a tick at 125 BPM).
const insFps = ins => { const c = insGet(ins, ['ext', 'clock']); return c > 0 ? 50 * c : 50; };
const ENV = i => ['env', i];

// The envelope from its frame counts and levels, as the graph shows it:
// column i stands for frame i * span / 174.
// The AHX page is built afresh each time it is shown, and its canvas with it.
const envDrawn = { key: '', canvas: null };
function drawEnv(ins) {
  const env = [0, 1, 2, 3, 4, 5, 6].map(i => insGet(ins, ENV(i)));
  const key = env.join() + '|' + S.theme, canvas = document.querySelector('canvas[data-env]');
  if (!canvas || (key === envDrawn.key && canvas === envDrawn.canvas)) return;
  Object.assign(envDrawn, { key, canvas });
  const [aF, aV, dF, dV, sF, rF, rV] = env, used = aF + dF + sF + rF;
  const span = Math.max(8, Math.round(used * 1.15) + 4), k = CV;
  const g = canvas.getContext('2d');
  g.fillStyle = k.field;
  g.fillRect(0, 0, 174, 58);
  for (let i = 0; i < 174; i++) {
    const t = i * span / 174;
    let level, c = k.trace;
    if (t < aF) level = aV * t / aF;
    else if (t < aF + dF) level = aV + (dV - aV) * (t - aF) / dF;
    else if (t < aF + dF + sF) { level = dV; c = k.ok; }
    else if (t < used) level = dV + (rV - dV) * (t - aF - dF - sF) / rF;
    else { level = rV; c = k.dim; }
    const h = Math.max(1, Math.round(level / 64 * 52));
    g.fillStyle = c;
    g.fillRect(i, 58 - h, 1, h);
  }
}

// What the help column says about the list cursor's column.
const FX_HELP = {
  0: ['0 FILTER POSITION', '  01-3F'], 1: ['1 SLIDE PITCH UP', '  BY xx A FRAME'], 2: ['2 SLIDE PITCH DOWN', '  BY xx A FRAME'],
  3: ['3 SQUARE POSITION', '  (PULSE WIDTH)'], 4: ['4 MODULATION ON/OFF', '  x0 FILTER, 0y SQ', '  F = START DOWN'],
  5: ['5 JUMP TO STEP xx'], 7: ['7 RING MOD', '  NOT ON PAULA'], 8: ['8 RING MOD', '  NOT ON PAULA'], 9: ['9 PAN', '  NOT ON PAULA'],
  12: ['C VOLUME', '  00-40 NOTE', '  50-90 STEP', '  A0-E0 MASTER'], 15: ['F SPEED: FRAMES', '  PER STEP'],
};
function listHelp(step) {
  const { row, col } = S.pl;
  let lines;
  if (col === 0 && row === 0 && !step[0]) lines = ['NOTE: STEP 00 HAS', 'NO NOTE, SO IT', 'PLAYS A SEMITONE', 'LOW (AS IN AHX).', 'C-1 = IN TUNE'];
  else if (col === 0) lines = ['NOTE: C-1 = THE', 'NOTE PLAYED, D-1 =', 'UP A TONE ...', '--- KEEPS IT'];
  else if (col === 1) lines = ['* = FIXED PITCH', '(NOTE C-1 = C-1)'];
  else if (col === 2) lines = ['WAVE:', '1 TRI 2 SAW', '3 SQUARE 4 NOISE', '5 WAVE (EXTRA PAGE)', '0 KEEPS IT'];
  else {
    const cmd = col <= 5 ? step[3] : step[5];
    lines = FX_HELP[cmd] ?? [hex(cmd, 1) + ' NO COMMAND'];
  }
  return lines.map((t, i) => ({ t, y: 82 + 10 * i, c: i ? CV.dim : CV.label }));
}

const fxCell = (f, p) => ({ t: hex(f, 1) + hex(p, 2), c: (!f && !p) || (f >= 7 && f <= 9) ? CV.dim : CV.fxF });
const BLANK_STEP = { bg: NONE, n: { t: '' }, note: { t: '' }, fix: { t: '' }, wav: { t: '' }, fx1: { t: '' }, fx2: { t: '' } };

// Seventeen rows from the first shown; the cursor stays on a step and in view.
function listRows(list) {
  const n = list.length, pl = S.pl;
  pl.row = clamp(pl.row, 0, Math.max(0, n - 1));
  if (pl.row < pl.top) pl.top = pl.row;
  if (pl.row >= pl.top + 17) pl.top = pl.row - 16;
  const rows = [];
  for (let i = 0; i < 17; i++) {
    const s = pl.top + i, y = 1 + 8 * i;
    if (s >= n) { rows.push({ ...BLANK_STEP, y }); continue; }
    const [note, fixed, wav, f1, p1, f2, p2] = Array.from({ length: 7 }, (_, k) => num(list[s]?.[k]));
    const cur = s === pl.row;
    rows.push({
      y, bg: cur ? CV.beat : NONE,
      n: { t: hex(s, 2), c: cur ? CV.value : CV.dim },
      note: { t: note ? keyName(note - 1) : '---', c: CV.note },
      fix: { t: fixed ? '*' : '', c: CV.warm },
      wav: { t: WAVE_NAMES[wav] ?? '---', c: wav ? CV.value : CV.dim },
      fx1: fxCell(f1, p1), fx2: fxCell(f2, p2),
    });
  }
  return rows;
}

// Each group whole into the first of three columns of 18 lines with room
// for it, else below the shortest column.
function presetLayout(list, slot) {
  const groups = new Map();
  list.forEach((p, i) => {
    const g = Array.isArray(p) ? String(p[0]) : '';
    if (!groups.has(g)) groups.set(g, []);
    groups.get(g).push({ name: Array.isArray(p) ? p[1] : '', i });
  });
  const used = [0, 0, 0], heads = [], items = [];
  const lit = i => S.lastPreset && S.lastPreset.slot === slot && S.lastPreset.index === i;
  for (const [name, members] of groups) {
    const size = members.length + 1;
    let c = used.findIndex(u => u + size <= 18);
    if (c < 0) c = used.indexOf(Math.min(...used));
    heads.push({ x: 8 + 212 * c, y: 60 + 9 * used[c], t: SANE(name, 24) });
    members.forEach((m, k) => items.push({ x: 16 + 212 * c, y: 60 + 9 * (used[c] + 1 + k), t: SANE(m.name, 23), i: m.i, cls: lit(m.i) ? 'lit' : '' }));
    used[c] += size;
  }
  return { heads, items };
}

function statusLine(slot, v, ins) {
  const L = num(v.length), s = hex(slot, 2);
  if (S.ipage === 'presets') {
    return { t: ins || L > 0 ? 'A PRESET REPLACES SLOT ' + s + ' \u00B7 UNDO GOES BACK' : 'A PRESET PUTS A SYNTH IN SLOT ' + s, c: CV.dim };
  }
  if (ins) return { t: 'AMIGA SYNTH \u00B7 ' + (L > 0 ? 'RENDER ' + hex(L, 5) + ' BYTES AT C-3' : ''), c: CV.ok };
  return { t: 'SLOT ' + s + (L > 0 ? ' HOLDS A SAMPLE' : ' IS EMPTY'), c: CV.dim };
}

function waveText(ins) {
  const ws = insGet(ins, ['ext', 'wave', 0]), frames = insGet(ins, ['ext', 'wave', 1]);
  if (!ws) return 'NO WAVE YET \u00B7 ANY .WAV FILE';
  const w = sampleView(ws);
  if (num(w.length) <= 0) return 'SLOT ' + hex(ws, 2) + ' IS EMPTY';
  // The name gives way so that the frames fit beside the button.
  const tail = ' \u00B7 ' + frames + (frames === 1 ? ' CYCLE' : ' FRAMES');
  return 'SLOT ' + hex(ws, 2) + ' ' + SANE(w.name, 22).slice(0, Math.min(12, 29 - 8 - tail.length)).trimEnd() + tail;
}

function extraHelp(ins, fps) {
  const hz = insGet(ins, ['ext', 'lfo', 1]) * fps / 1024, clocked = insGet(ins, ['ext', 'clock']) > 0;
  return [
    'ENV/VEL/LFO/WHEEL MOVE THE FILTER SET', 'BY PLIST 0XX. + OPENS A LOW-PASS.',
    'WAVE: PLIST WAVE 5 \u00B7 LFO ' + hz.toFixed(hz < 10 ? 2 : 1) + ' HZ',
    clocked ? 'CLOCK ' + fps + ' HZ: SAME SPEED AT ANY BPM' : 'TICK: FRAMES FOLLOW THE TEMPO (AHX)',
  ];
}

const NO_SYNTH_NOTES = [
  'NEW SYNTH PUTS A SYNTH INSTRUMENT IN THIS SLOT. LOAD FILE ON THE SAMPLE SCREEN ALSO TAKES .INS, .AHX AND .HVL FILES FROM HIVELYTRACKER AND AHX.',
  'NEW SYNTH REPLACES THIS SAMPLE WITH A SYNTH INSTRUMENT. UNDO BRINGS THE SAMPLE BACK.',
];

function instrVals() {
  const slot = S.cur.sample, v = sampleView(slot), ins = shownIns(), page = S.ipage;
  const vals = {
    A: ACTIONS,
    scr: scrollerChars(318, instrText()),
    N: numVals('instr'),
    nm: nameZone(slot, v, true),
    synth: ins ? { bytes: 4 * 2 ** clamp(insGet(ins, ['waveLength']), 0, 5) + ' BYTES' } : null,
    T: {
      ahx: page === 'ahx' ? 'lit' : '', extra: page === 'extra' ? 'lit' : '', presets: page === 'presets' ? 'lit' : '',
      newSynth: ins ? '' : 'lit', render: ins ? '' : 'dim',
    },
    status: statusLine(slot, v, ins),
    pg: { ahx: !!ins && page === 'ahx', extra: !!ins && page === 'extra', list: !!ins && page !== 'presets', wide: !ins || page === 'presets' },
    noteLines: !ins && page !== 'presets'
      ? wrap(NO_SYNTH_NOTES[num(v.length) > 0 ? 1 : 0], 60).map((t, i) => ({ t, x: 320 - 4 * t.length, y: 120 + 12 * i }))
      : [],
    presetHeads: [],
    presets: [],
    trackText: 'TRK ' + (S.cur.track + 1) + ' OCT ' + S.cur.octave,
    editText: S.cur.edit ? { t: 'EDIT ON', c: CV.hot } : { t: 'EDIT OFF', c: CV.dim },
  };
  if (page === 'presets') {
    const { heads, items } = presetLayout(Array.isArray(S.song.synthPresets) ? S.song.synthPresets : [], slot);
    vals.presetHeads = heads;
    vals.presets = items;
  }
  if (!ins) return vals;
  const fps = insFps(ins), list = Array.isArray(ins.plist) ? ins.plist : [];
  const used = [0, 2, 4, 5].reduce((a, i) => a + insGet(ins, ENV(i)), 0), time = (used / fps).toFixed(2) + ' S';
  vals.envTime = { t: time, x: 312 - 8 * time.length };
  vals.fpsNote = insGet(ins, ['ext', 'clock']) > 0 ? 'TIMES ARE IN FRAMES: ' + fps + ' = 1 S' : 'FRAMES: 50 = 1 S AT 125 BPM (TICK)';
  vals.hardLit = insGet(ins, ['hardCut', 1]) ? 'lit' : '';
  vals.waveText = waveText(ins);
  vals.extraHelp = extraHelp(ins, fps);
  if (page === 'presets') return vals;
  vals.steps = listRows(list);
  const { row, col, top } = S.pl;
  vals.plCur = list.length
    ? { x: PL_X[col] - 327, y: 8 * (row - top), w: PL_W[col] + 2, d: 'block', c: S.cur.edit ? CV.hot : CV.cursorHi }
    : { x: 0, y: 0, w: 0, d: 'none', c: NONE };
  vals.emptyList = list.length ? '' : 'NO STEPS \u00B7 INS ADDS ONE';
  vals.plHelp = listHelp(Array.from({ length: 7 }, (_, k) => num(list[row]?.[k])));
  return vals;
}
