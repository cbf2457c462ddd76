// ---------------------------------------------------------------- commands to the host

function sendOp(op) {
  if (op.type !== 'cursor' && op.type !== 'jam') S.lastFile = null;
  bridge('onSongEdit', JSON.stringify(op));
}

// Writes the fields into the page's cursor at once; sends only those whose
// value differs from what was last sent for them.
function sendCursor(fields) {
  const op = { type: 'cursor' };
  const now = performance.now();
  let any = false;
  for (const key in fields) {
    const v = fields[key];
    S.cur[key] = v;
    if (S.sent[key] === v) continue;
    S.sent[key] = v;
    S.sentAt[key] = now;
    op[key] = v;
    any = true;
  }
  S.dirty = true;
  if (any) sendOp(op);
}

function setParamValue(path, value) {
  const p = PARAMS[path];
  if (!p || !Number.isFinite(value)) return;
  const v = clamp(Math.round(value), p.min, p.max);
  if (S.params[path] === v) return;
  S.params[path] = v;
  S.dirty = true;
  bridge('onParamChange', path, v);
}

function fileAction(action, args = {}) {
  if (action !== 'requestPeaks') {
    S.lastFile = action;
    if (action !== 'saveModule') S.busy = true;
  }
  S.dirty = true;
  bridge('onFileAction', action, args);
}

function setPref(key, value) {
  bridge('onUiPref', key, value);
}

// Drops the mirror's claim to be current and asks for a snapshot, at most
// once a second; deltas are dropped until it arrives.
function requestSnapshot() {
  S.haveSong = false;
  const now = performance.now();
  if (S.askedAt !== null && now - S.askedAt < 1000) return;
  S.askedAt = now;
  bridge('uiReady');
}

function transport(mode) {
  if (mode === 'stop') sendOp({ type: 'transport', mode: 'stop' });
  else if (mode === 'song') sendOp({ type: 'transport', mode: 'song', pos: S.cur.pos });
  else sendOp({ type: 'transport', mode: 'pattern', pattern: syncOn() ? S.ph.selected : viewPat() });
  if (mode !== 'stop') S.lastMode = mode;
  S.dirty = true;
}

// The pattern field: in pattern sync it queues a pattern launch; otherwise the
// position shown plays that pattern, as in ProTracker.
function setPattern(v) {
  const pattern = clamp(Math.round(v), 0, MAXPAT - 1);
  if (syncOn()) {
    sendOp({ type: 'launch', pattern });
  } else {
    sendOp({ type: 'order', pos: shownPos(), pattern });
    sendCursor({ pattern });
  }
}

// ---- the Sample screen's messages

// Asks for the current slot's peaks over its shown window: unless forced,
// only when slot, window or length differ from the last request.
function wantPeaks(force = false) {
  if (S.screen !== 'sample' || !S.haveSong) return;
  const slot = S.cur.sample, length = num(sampleView(slot).length);
  if (length <= 0) {
    S.peaks = null;
    S.peaksKey = null;
    return;
  }
  const { from, to } = zoomOf(slot), k = S.peaksKey;
  if (!force && k && k.slot === slot && k.from === from && k.to === to && k.length === length) return;
  S.peaksKey = { slot, from, to, length };
  if (S.peaks && S.peaks.slot !== slot) S.peaks = null;
  fileAction('requestPeaks', { slot, buckets: 600, from, to });
}

// Picking another slot starts on its first slice with no pending count.
function pickSlot(slot) {
  slot = clamp(slot, 1, SLOTS);
  if (slot === S.cur.sample) return;
  S.sliceSel = 0;
  S.equalN = null;
  sendCursor({ sample: slot });
  wantPeaks();
}

function sendHeader(fields) {
  sendOp({ type: 'sampleHeader', slot: S.cur.sample, ...fields });
}

// The markers follow the sensitivity only while the slot's last slicing was
// AUTO-SLICE; actions that move no marker keep that.
const KEEPS_AUTO = new Set(['snap', 'keys', 'gate', 'align', 'note']);
function sendSlice(action, keys = {}) {
  const slot = S.cur.sample;
  sendOp({ type: 'slice', slot, action, ...keys });
  if (action === 'auto') S.autoSlot = slot;
  else if (!KEEPS_AUTO.has(action)) S.autoSlot = null;
}

function sendEdit(action, range) {
  sendOp({ type: 'sampleEdit', slot: S.cur.sample, action, ...(range ? { from: range.a, to: range.b } : {}) });
}

// ---- the INSTRUMENT screen's messages

const EXT_DEFAULT = { clock: 0, reso: 0, envFilter: 0, velFilter: 0, wheel: [0, 0], lfo: [0, 0, 0, 0, 0], wave: [0, 1, 0, 0] };
const INS_LISTS = { filter: 3, square: 3, vibrato: 3, hardCut: 2, env: 7 };
const copyJson = v => JSON.parse(JSON.stringify(v));

// A member of an instrument by its path (["env", 2], ["ext", "lfo", 1]); the
// extension reads its defaults where the instrument lacks them.
function insGet(ins, path) {
  let v = ins, d = { ext: EXT_DEFAULT };
  for (const k of path) {
    v = v == null ? undefined : v[k];
    d = d == null ? undefined : d[k];
  }
  return num(v ?? d);
}
function insPut(ins, path, value) {
  if (path[0] === 'ext') {
    ins.ext = { ...copyJson(EXT_DEFAULT), ...(isObj(ins.ext) ? ins.ext : {}) };
  } else if (path.length > 1 && !Array.isArray(ins[path[0]])) {
    ins[path[0]] = new Array(INS_LISTS[path[0]] || path[1] + 1).fill(0);
  }
  let o = ins;
  for (const k of path.slice(0, -1)) o = o[k];
  o[path[path.length - 1]] = value;
}

// Every edit sends the whole instrument and keeps the copy until the host
// answers, so a quick second edit builds on the first.
function editIns(change) {
  const ins = curIns();
  if (!ins) return;
  const copy = copyJson(ins), slot = S.cur.sample;
  change(copy);
  S.syn = { slot, ins: copy, n: (S.syn.slot === slot ? S.syn.n : 0) + 1 };
  sendOp({ type: 'synth', slot, action: 'set', ins: copy });
}

function sendSynth(action, keys = {}) {
  sendOp({ type: 'synth', slot: S.cur.sample, action, ...keys });
}
