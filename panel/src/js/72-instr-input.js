// ---- the INSTRUMENT screen's input

const signedHex = v => (v >= 0 ? '+' : '-') + hex(Math.abs(v), 2);
const CLOCKS_SHOWN = ['TICK', '50HZ', '100HZ', '150HZ', '200HZ'];
const WHEEL_TO = ['OFF', 'FLT', 'LFO', 'VOL'];
const LFO_SHAPES = ['TRI', 'SIN', 'SAW', 'SQR', 'RND'];

// An instrument field: its member's path, range and how it shows; not live
// (a drag previews, the release sends). `typed` fields take hex digits;
// `def` is what a double-click restores. Every field reads "--" without an
// instrument.
function insField(path, min, max, { show = v => hex(v, 2), typed = true, digits = 2, def } = {}) {
  return {
    digits, radix: 16, typed, live: false, def, min: () => min, max: () => max,
    get: () => { const ins = curIns(); return ins ? insGet(ins, path) : null; },
    put: (ins, v) => insPut(ins, path, v),
    set: v => editIns(ins => insPut(ins, path, v)),
    show: v => (v === null || v === undefined ? '--' : show(v)),
  };
}
const extField = (path, min, max, opts = {}) => insField(['ext', ...path], min, max, { def: 0, ...opts });
const signedField = path => extField(path, -63, 63, { show: signedHex, typed: false });
const labelled = (path, labels) => extField(path, 0, labels.length - 1, { show: v => labels[v] ?? '', typed: false });

// Steps beyond the list's end are appended empty; fewer cut the list.
function resizeList(ins, n) {
  const list = Array.isArray(ins.plist) ? ins.plist : [];
  ins.plist = list.slice(0, n);
  while (ins.plist.length < n) ins.plist.push([0, 0, 0, 0, 0, 0, 0]);
}

const INS_FIELDS = {
  iVol: insField(['volume'], 0, 64),
  iWl: insField(['waveLength'], 0, 5, { show: v => hex(4 * 2 ** v, 2), typed: false }),
  aF: insField(['env', 0], 0, 255), aV: insField(['env', 1], 0, 64),
  dF: insField(['env', 2], 0, 255), dV: insField(['env', 3], 0, 64),
  sF: insField(['env', 4], 0, 255),
  rF: insField(['env', 5], 0, 255), rV: insField(['env', 6], 0, 64),
  fL: insField(['filter', 0], 0, 63), fU: insField(['filter', 1], 0, 63), fS: insField(['filter', 2], 0, 63),
  qL: insField(['square', 0], 0, 255), qU: insField(['square', 1], 0, 255), qS: insField(['square', 2], 0, 255),
  vD: insField(['vibrato', 0], 0, 255), vS: insField(['vibrato', 1], 0, 255), vP: insField(['vibrato', 2], 0, 15),
  hF: insField(['hardCut', 0], 0, 7),
  pS: insField(['plSpeed'], 0, 255),
  pL: {
    ...insField(['plist'], 0, 255),
    get: () => { const ins = curIns(); return ins ? len(ins.plist) : null; },
    put: resizeList,
    set: v => editIns(ins => resizeList(ins, v)),
  },
  xC: labelled(['clock'], CLOCKS_SHOWN),
  xR: extField(['reso'], 0, 63),
  xE: signedField(['envFilter']), xV: signedField(['velFilter']),
  xWt: labelled(['wheel', 0], WHEEL_TO), xWa: signedField(['wheel', 1]),
  xLs: labelled(['lfo', 0], LFO_SHAPES), xLr: extField(['lfo', 1], 0, 255),
  xLf: signedField(['lfo', 2]), xLq: signedField(['lfo', 3]), xLw: signedField(['lfo', 4]),
  xWs: extField(['wave', 0], 0, 31, { show: v => (v ? hex(v, 2) : '--') }),
  xWf: extField(['wave', 1], 1, 256, { show: v => pad(v, 3), typed: false, def: 1 }),
  xWo: extField(['wave', 2], 0, 255),
  xWc: signedField(['wave', 3]),
};
defineNums(INS_FIELDS);

// The instrument as shown: the one edits build on, with the values of
// fields being dragged.
function shownIns() {
  const ins = curIns();
  if (!ins) return null;
  const keys = Object.keys(S.preview).filter(k => k in INS_FIELDS);
  if (!keys.length) return ins;
  const copy = copyJson(ins);
  for (const k of keys) INS_FIELDS[k].put(copy, S.preview[k]);
  return copy;
}

// ---- the performance list

const PL_X = [350, 374, 390, 422, 430, 438, 454, 462, 470];
const PL_W = [24, 8, 24, 8, 8, 8, 8, 8, 8];
const plSteps = () => { const ins = curIns(); return ins && Array.isArray(ins.plist) ? ins.plist.length : 0; };
const listShown = () => S.screen === 'instr' && S.ipage !== 'presets' && !!curIns();

function plMove(row, col = S.pl.col) {
  S.pl.row = clamp(row, 0, Math.max(0, plSteps() - 1));
  S.pl.col = clamp(col, 0, 8);
  S.dirty = true;
}
// Back to the first step; another slot keeps the column, a new instrument not.
const plReset = (col = 0) => { S.pl = { row: 0, col, top: 0 }; };

// Edits of the step under the cursor need edit on and a step there.
function editStep(change) {
  const row = S.pl.row;
  if (!S.cur.edit || row >= plSteps()) return false;
  editIns(ins => change(ins.plist[row]));
  return true;
}

// The fields a digit sets, by column: fixed, waveform, then per effect its
// command and the high and low digit of its parameter.
function stepDigit(step, col, d) {
  switch (col) {
    case 1: step[1] = d ? 1 : 0; break;
    case 2: step[2] = Math.min(d, 5); break;
    case 3: step[3] = d; break;
    case 4: step[4] = d * 16 + (step[4] % 16); break;
    case 5: step[4] = step[4] - (step[4] % 16) + d; break;
    case 6: step[5] = d; break;
    case 7: step[6] = d * 16 + (step[6] % 16); break;
    default: step[6] = step[6] - (step[6] % 16) + d; break;
  }
}
const CLEARS = [[0, 1], [0, 1], [2], [3, 4], [3, 4], [3, 4], [5, 6], [5, 6], [5, 6]];

function listKey(e) {
  const { row, col } = S.pl, n = plSteps();
  switch (e.code) {
    case 'ArrowUp': plMove(row - 1); return true;
    case 'ArrowDown': plMove(row + 1); return true;
    case 'ArrowLeft': plMove(row, col - 1); return true;
    case 'ArrowRight': plMove(row, col + 1); return true;
    case 'Home': plMove(0); return true;
    case 'End': plMove(n - 1); return true;
    case 'Delete':
      if (editStep(step => { for (const i of CLEARS[col]) step[i] = 0; })) plMove(row + 1);
      return true;
    case 'Insert':
      if (S.cur.edit && n < 255) editIns(ins => { resizeList(ins, n); ins.plist.splice(Math.min(row, n), 0, [0, 0, 0, 0, 0, 0, 0]); });
      return true;
    case 'Backspace':
      if (S.cur.edit && row < n) {
        editIns(ins => ins.plist.splice(row, 1));
        if (row === n - 1) plMove(row - 1);
      }
      return true;
  }
  if (e.altKey) return false;
  const editing = S.cur.edit && row < n;
  // On the digit columns, with edit on, the keys are digits: note keys are swallowed.
  if (editing && col > 0) {
    const d = hexDigit(e.key);
    const right = [3, 4, 6, 7].includes(col);
    if (d >= 0 && !e.repeat && editStep(step => stepDigit(step, col, d))) plMove(right ? row : row + 1, right ? col + 1 : col);
    return true;
  }
  const index = noteIndex(e);
  if (index >= 0 && editing) {
    editStep(step => { step[0] = index + 1; });
    plMove(row + 1);
  } else {
    playKey(e);
  }
  return true;
}

function instrKey(e) {
  if (e.code === 'PageUp' || e.code === 'PageDown') {
    const slot = S.cur.sample;
    pickSlot(slot + (e.code === 'PageUp' ? -1 : 1));
    if (S.cur.sample !== slot) plReset(S.pl.col);
    return true;
  }
  if (listShown()) return listKey(e);
  if (e.altKey) return false;
  playKey(e);
  return true;
}

function listPress(e, t, p) {
  if (!t.closest('[data-zone="plist"]')) return false;
  let col = 0;
  for (let i = 0; i < PL_X.length; i++) if (PL_X[i] <= p.x) col = i;
  plMove(S.pl.top + Math.floor((p.y - 82) / 8), col);
  return true;
}

Object.assign(ACTIONS, {
  ahxPage: () => { S.ipage = 'ahx'; },
  extraPage: () => { S.ipage = 'extra'; },
  presetsPage: () => { S.ipage = 'presets'; },
  newSynth() {
    plReset();
    sendSynth('new');
  },
  renderSynth: () => sendSynth('render'),
  hardRelease: () => editIns(ins => insPut(ins, ['hardCut', 1], insGet(ins, ['hardCut', 1]) ? 0 : 1)),
  loadWav() {
    if (curIns()) fileAction('importWave', { slot: 0, synthSlot: S.cur.sample });
  },
  preset(e) {
    const index = Number(e.currentTarget.dataset.preset);
    S.lastPreset = { slot: S.cur.sample, index };
    plReset();
    sendSynth('preset', { preset: index });
  },
});
