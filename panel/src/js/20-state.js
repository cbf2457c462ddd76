// ---------------------------------------------------------------- state and song mirror

function emptySample(slot) {
  return {
    slot, name: '', length: 0, volume: 0, finetune: 0, loopStart: 0, loopLength: 2, bits: 8,
    slices: { starts: [], grid: true, zero: true, gate: true, aligned: false, note: 'C-3', period: 214 },
  };
}

function emptySong() {
  const samples = [];
  for (let s = 1; s <= SLOTS; s++) samples.push(emptySample(s));
  return {
    rev: 0, name: '', songLength: 1, numPatterns: 1, orders: new Array(ORDERS).fill(0), patterns: [],
    samples, chipBytes: 0, sliceKeys: 0, undo: false, redo: false, synthPresets: [],
  };
}

const CURSOR_FIELDS = ['pos', 'pattern', 'row', 'track', 'sample', 'octave', 'step', 'edit', 'record', 'recTick', 'recVel'];
const CURSOR_FLAGS = new Set(['edit', 'record', 'recTick', 'recVel']);

const S = {
  f: 0,
  theme: 0,
  msgF: null,
  crt: false,
  screen: 'main',
  scale: 2,
  dirty: true,
  haveSong: false,
  rev: 0,
  askedAt: null,
  song: emptySong(),
  cur: { pos: 0, pattern: 0, row: 0, track: 0, sample: 1, octave: 2, step: 1, edit: false, record: false, recTick: false, recVel: false },
  sent: {},
  sentAt: {},
  field: 0,
  sel: null,
  viewLock: false,
  prefRec: null,
  ph: { playing: false, pos: 0, pattern: 0, row: 0, tick: 0, speed: 6, patternSync: false, selected: 0, queued: -1, slice: -1, sliceHits: 0, bpm: 125, lpb: 4 },
  hostPpq: null,
  wasPlaying: false,
  lastMode: 'song',
  scope: new Int8Array(512),
  peak: [0, 0, 0, 0],
  scopeGen: 0,
  ptSafe: { safe: true, issues: [], notes: [] },
  picker: null,
  pickSel: null,
  pickTop: 0,
  alert: null,
  errN: 0,
  ov: { prefs: false, pt: false, help: false },
  params: {},
  msgQ: [],
  msg: null,
  smpTop: 0,
  shownSample: 1,
  nameEdit: null,
  numEdit: null,
  preview: {},
  busy: false,
  lastFile: null,
  buildInfo: 'v\u2014',
  // The Sample screen: the selected slice, the slicer's and the import's
  // settings, the pending counts, per slot the shown byte window, the peaks
  // and their request, the drags of markers and loop tabs, the byte range,
  // the lit slice key, the slots known aligned, the slot last auto-sliced
  // and the FIT offer.
  sliceSel: 0, sens: 3, impRate: 24, impMode: 0, impGain: 0, impNorm: false,
  equalN: null, rowsN: null, zoom: {}, peaks: null, peaksKey: null,
  dragMarker: null, dragLoop: null, range: null, keyLit: null, aligned: new Set(), autoSlot: null, fit: null,
  // The INSTRUMENT screen: the slot last edited with the instrument sent and
  // the sends not yet answered, the performance-list cursor, the page shown
  // and the preset last loaded with its slot.
  syn: { slot: 0, ins: null, n: 0 }, pl: { row: 0, col: 0, top: 0 }, ipage: 'ahx', lastPreset: null,
};

// The parameter table: path -> kind, range, default, labels and digits, read
// from the parameter controls at start-up.
const PARAMS = {};

// ---------------------------------------------------------------- values shared by the screens

const syncOn = () => S.params[PATH_SYNC_MODE] === 1;
const follow = () => S.ph.playing && !S.viewLock;
const viewPat = () => (follow() ? S.ph.pattern : S.cur.pattern);
const viewRow = () => (follow() ? S.ph.row : S.cur.row);
const shownPos = () => (follow() ? S.ph.pos : S.cur.pos);

function audible(t) {
  const p = S.params;
  if (p[`/Velkor77/T${t + 1}/Mute`]) return false;
  let solo = false;
  for (let i = 1; i <= TRACKS; i++) if (p[`/Velkor77/T${i}/Solo`]) solo = true;
  return !solo || !!p[`/Velkor77/T${t + 1}/Solo`];
}

function cellAt(pattern, row, track) {
  return S.song.patterns[pattern]?.[row]?.[track] ?? EMPTY_CELL;
}

// Cell values sent in "cell" ops whose delta has not come back yet, by
// "pattern,row,track": a digit typed before the host answers the previous
// one builds on what was sent, not on the mirror's older value.
const cellsSent = new Map();
const CELL_FIELDS = { sample: 1, cmd: 2, param: 3 };
const cellKey = (pattern, row, track) => `${pattern},${row},${track}`;

function cellAsSent(pattern, row, track) {
  const cell = cellAt(pattern, row, track).slice();
  const sent = cellsSent.get(cellKey(pattern, row, track));
  if (sent) for (const f in sent) cell[CELL_FIELDS[f]] = sent[f];
  return cell;
}

// Only a value that differs from the cell as sent is waited for: an op that
// changes nothing gets no delta to confirm it.
function rememberCell(pattern, row, track, set) {
  const cell = cellAsSent(pattern, row, track), key = cellKey(pattern, row, track);
  for (const f in CELL_FIELDS) {
    if (!(f in set) || set[f] === cell[CELL_FIELDS[f]]) continue;
    if (!cellsSent.has(key)) cellsSent.set(key, {});
    cellsSent.get(key)[f] = set[f];
  }
}

function confirmCell(pattern, row, track, cell) {
  const key = cellKey(pattern, row, track), sent = cellsSent.get(key);
  if (!sent) return;
  for (const f in sent) if (sent[f] === cell[CELL_FIELDS[f]]) delete sent[f];
  if (!Object.keys(sent).length) cellsSent.delete(key);
}

function sampleView(slot) {
  return S.song.samples[slot - 1] ?? emptySample(slot);
}

// A view's slices as the screens read them, whatever the message held.
function slicesOf(v) {
  const s = isObj(v.slices) ? v.slices : {};
  return {
    starts: Array.isArray(s.starts) ? s.starts.map(num) : [],
    grid: s.grid !== false, zero: s.zero !== false, gate: s.gate !== false,
    aligned: typeof s.aligned === 'boolean' ? s.aligned : null,
    note: typeof s.note === 'string' ? s.note : 'C-3', period: num(s.period) || 214,
  };
}

const isSynth = v => isObj(v.synth);

// The instrument that edits build on: the copy last sent while its sends are
// unanswered, else the slot's own; null for a slot without one.
function curIns() {
  const slot = S.cur.sample, v = sampleView(slot);
  if (S.syn.n > 0 && S.syn.slot === slot && S.syn.ins) return S.syn.ins;
  return isSynth(v) ? v.synth : null;
}
const loopOn = v => num(v.loopLength) > 2;
const evenDown = n => n - (((n % 2) + 2) % 2);

// The byte window the waveform shows: the stored one, or the whole sample
// when there is none or it no longer fits the sample.
function zoomOf(slot) {
  const L = num(sampleView(slot).length), z = S.zoom[slot];
  if (!z || z.to > L || z.to - z.from < 2) return { from: 0, to: L };
  return z;
}

// ---------------------------------------------------------------- the mirror: snapshots and deltas

function normCell(c) {
  if (!Array.isArray(c) || typeof c[0] !== 'string') return EMPTY_CELL;
  return [c[0], num(c[1]), num(c[2]), num(c[3])];
}

function normCells(rows) {
  const out = [];
  for (let r = 0; r < ROWS; r++) {
    const row = Array.isArray(rows) ? rows[r] : null;
    const cells = [];
    for (let t = 0; t < TRACKS; t++) cells.push(Array.isArray(row) ? normCell(row[t]) : EMPTY_CELL);
    out.push(cells);
  }
  return out;
}

function emptyPattern() {
  return normCells(null);
}

function normOrders(list) {
  const out = new Array(ORDERS).fill(0);
  if (Array.isArray(list)) for (let i = 0; i < Math.min(ORDERS, list.length); i++) out[i] = num(list[i]);
  return out;
}

function takeSamples(song, list) {
  if (!Array.isArray(list)) return;
  for (const v of list) {
    if (isObj(v) && Number.isInteger(v.slot) && v.slot >= 1 && v.slot <= SLOTS) song.samples[v.slot - 1] = v;
  }
}

const SONG_SCALARS = ['rev', 'name', 'songLength', 'numPatterns', 'chipBytes', 'sliceKeys', 'undo', 'redo'];

function setSong(snap) {
  if (!isObj(snap)) return;
  const song = emptySong();
  for (const key of SONG_SCALARS) if (key in snap) song[key] = snap[key];
  song.name = String(song.name ?? '');
  song.orders = normOrders(snap.orders);
  if (Array.isArray(snap.patterns)) song.patterns = snap.patterns.slice(0, MAXPAT).map(normCells);
  takeSamples(song, snap.samples);
  song.synthPresets = Array.isArray(snap.synthPresets) ? snap.synthPresets : S.song.synthPresets;
  S.song = song;
  cellsSent.clear();
  S.haveSong = true;
  S.rev = num(song.rev);
  S.askedAt = null;
  if (isObj(snap.cursor)) {
    takeCursor(snap.cursor);
    S.sent = { ...S.cur };
    const pr = S.prefRec;
    if (pr && (pr.recTick !== S.cur.recTick || pr.recVel !== S.cur.recVel)) pushRecPrefs();
  }
  S.sel = null;
  S.busy = false;
  S.lastFile = null;
  S.aligned = new Set();
  S.peaksKey = null;
  S.zoom = {};
  S.equalN = null;
  S.syn.n = 0;
  S.dirty = true;
  wantPeaks();
}

function takeCursor(c) {
  for (const key of CURSOR_FIELDS) {
    if (!(key in c)) continue;
    if (CURSOR_FLAGS.has(key)) { if (typeof c[key] === 'boolean') S.cur[key] = c[key]; }
    else if (typeof c[key] === 'number' && Number.isFinite(c[key])) S.cur[key] = c[key];
  }
}

function applySongDelta(d) {
  if (!isObj(d) || typeof d.rev !== 'number') return;
  if (S.haveSong && d.rev === S.song.rev) {
    queueInfo(d.info);
    S.busy = false;
    S.dirty = true;
    return;
  }
  if (!S.haveSong || d.rev !== S.song.rev + 1) {
    requestSnapshot();
    return;
  }
  const song = S.song;
  song.rev = d.rev;
  S.rev = d.rev;
  if (Array.isArray(d.cells)) {
    for (const e of d.cells) {
      if (!Array.isArray(e)) continue;
      const [p, r, t] = e;
      if (!Number.isInteger(p) || !Number.isInteger(r) || !Number.isInteger(t)) continue;
      if (p < 0 || p >= MAXPAT || r < 0 || r >= ROWS || t < 0 || t >= TRACKS) continue;
      while (song.patterns.length <= p) song.patterns.push(emptyPattern());
      // A fresh row array, so a row drawn from the old one is never changed under it.
      const row = song.patterns[p][r].slice();
      row[t] = normCell(e.slice(3));
      song.patterns[p][r] = row;
      confirmCell(p, r, t, row[t]);
    }
  }
  if ('orders' in d) song.orders = normOrders(d.orders);
  for (const key of ['numPatterns', 'songLength', 'name', 'chipBytes', 'sliceKeys', 'undo', 'redo']) {
    if (key in d) song[key] = d[key];
  }
  let peaksStale = takeViews(song, d.samples);
  if (isObj(d.cursor)) mergeCursor(d.cursor);
  if (isObj(d.info) && d.info.op === 'align') S.aligned.add(S.cur.sample);
  if (isObj(d.info) && d.info.op === 'import') offerFit(d.info);
  if (isObj(d.info) && (d.info.op === 'align' || d.info.op === 'import')) peaksStale = true;
  queueInfo(d.info);
  S.busy = false;
  S.lastFile = null;
  S.dirty = true;
  if (peaksStale) wantPeaks(true);
}

const sameStarts = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);

// A delta's sample views, with what each change means for the Sample
// screen's own state; true when the current slot's waveform must be read again.
function takeViews(song, list) {
  if (!Array.isArray(list)) return false;
  let stale = false;
  for (const v of list) {
    if (!isObj(v) || !Number.isInteger(v.slot) || v.slot < 1 || v.slot > SLOTS) continue;
    const slot = v.slot, old = song.samples[slot - 1];
    song.samples[slot - 1] = v;
    if (slot === S.syn.slot && S.syn.n > 0) S.syn.n--;
    if (v.length !== old.length) {
      delete S.zoom[slot];
      if (S.range && S.range.slot === slot) S.range = null;
    }
    const was = slicesOf(old), now = slicesOf(v);
    if (!sameStarts(was.starts, now.starts) || !now.grid) S.aligned.delete(slot);
    if (slot === S.cur.sample && (v.length !== old.length || v.loopStart !== old.loopStart ||
      v.loopLength !== old.loopLength || v.name !== old.name)) stale = true;
  }
  return stale;
}

// A cut import whose whole length fits at another rate offers that rate.
function offerFit(info) {
  const name = typeof info.fitsAt === 'string' ? info.fitsAt : '';
  const index = NAMES.indexOf(name.slice(0, 2)) + 12 * (Number(name[2]) - 1);
  S.fit = info.cut && name.length === 3 && index >= 0 && index <= 35 ? { slot: S.cur.sample, note: index } : null;
}

// A cursor field that the page itself sent less than 400 ms ago keeps the
// page's value: the delta may answer an op sent before the latest cursor op.
function mergeCursor(c) {
  const now = performance.now();
  const fresh = {};
  for (const key of CURSOR_FIELDS) if (key in c) fresh[key] = c[key];
  const old = { ...S.cur };
  takeCursor(fresh);
  for (const key of CURSOR_FIELDS) {
    if (S.cur[key] === old[key]) continue;
    if (key in S.sentAt && now - S.sentAt[key] < 400) S.cur[key] = old[key];
    else S.sent[key] = S.cur[key];
  }
}

// ---------------------------------------------------------------- other calls from the host

function setParam(path, value) {
  const p = PARAMS[path];
  if (!p || typeof value !== 'number' || !Number.isFinite(value)) return;
  S.params[path] = clamp(Math.round(value), p.min, p.max);
  S.dirty = true;
}

if (typeof window.getParam !== 'function') {
  window.getParam = path => S.params[path];
}

function setBuildInfo(text) {
  if (typeof text !== 'string') return;
  S.buildInfo = text || 'v\u2014';
  S.dirty = true;
}

function prefNum(v) {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : null;
}
const prefFlag = v => { const n = prefNum(v); return n === null ? v === true || v === 'true' : n !== 0; };

function setUiPrefs(prefs) {
  if (!isObj(prefs)) return;
  const n = key => prefNum(prefs[key]);
  if (n('theme') !== null) S.theme = clamp(Math.round(n('theme')), 0, 3);
  if ('crt' in prefs) S.crt = prefFlag(prefs.crt);
  if (n('sens') !== null) S.sens = clamp(Math.round(n('sens')), 1, 5);
  if (n('impRate') !== null) S.impRate = clamp(Math.round(n('impRate')), 0, 35);
  if (n('impMode') !== null) S.impMode = clamp(Math.round(n('impMode')), 0, 1);
  if (n('impGain') !== null) S.impGain = clamp(Math.round(n('impGain') * 2) / 2, -24, 24);
  if ('impNorm' in prefs) S.impNorm = prefFlag(prefs.impNorm);
  if ('recTick' in prefs || 'recVel' in prefs) {
    S.prefRec = {
      recTick: 'recTick' in prefs ? prefFlag(prefs.recTick) : S.cur.recTick,
      recVel: 'recVel' in prefs ? prefFlag(prefs.recVel) : S.cur.recVel,
    };
    pushRecPrefs();
  }
  S.dirty = true;
}

// The record preferences win over the host's cursor: written into the cursor
// and the sent table and sent as one op with both fields.
function pushRecPrefs() {
  const { recTick, recVel } = S.prefRec;
  S.cur.recTick = recTick;
  S.cur.recVel = recVel;
  const now = performance.now();
  for (const key of ['recTick', 'recVel']) { S.sent[key] = S.cur[key]; S.sentAt[key] = now; }
  sendOp({ type: 'cursor', recTick, recVel });
}

function setPlayhead(ph) {
  if (!isObj(ph)) return;
  const hits = S.ph.sliceHits;
  for (const key in S.ph) if (key in ph && typeof ph[key] === typeof S.ph[key]) S.ph[key] = ph[key];
  if (S.ph.sliceHits !== hits && S.ph.slice >= 0) S.keyLit = { i: S.ph.slice, until: performance.now() + 150 };
  if (S.wasPlaying && !S.ph.playing) {
    S.viewLock = false;
    sendCursor({ pos: S.ph.pos, pattern: S.ph.pattern, row: S.ph.row });
  }
  S.wasPlaying = S.ph.playing;
  S.dirty = true;
}

function setHostPpq(ppq) {
  S.hostPpq = typeof ppq === 'number' && Number.isFinite(ppq) ? ppq : null;
  S.dirty = true;
}

function setScopes(s) {
  if (!isObj(s)) return;
  if (Array.isArray(s.peak)) {
    for (let t = 0; t < TRACKS; t++) S.peak[t] = t < s.peak.length ? num(s.peak[t]) : S.peak[t];
  }
  if (typeof s.scope === 'string') {
    const data = b64(s.scope);
    if (data.length >= 512) S.scope = data;
  }
  S.scopeGen++;
  S.dirty = true;
}

let peaksGen = 0;
function setSamplePeaks(p) {
  if (!isObj(p) || p.slot !== S.cur.sample || typeof p.peaks !== 'string') return;
  S.peaks = { slot: p.slot, from: num(p.from), to: num(p.to), buckets: num(p.buckets), pairs: b64(p.peaks), gen: ++peaksGen };
  S.dirty = true;
}

function setPtSafe(p) {
  if (!isObj(p)) return;
  S.ptSafe = {
    safe: p.safe !== false,
    issues: Array.isArray(p.issues) ? p.issues.map(String) : [],
    notes: Array.isArray(p.notes) ? p.notes.map(String) : [],
  };
  S.dirty = true;
}

function setPicker(p) {
  if (!isObj(p) || p.ok === false) return;
  const channels = Math.max(0, Math.floor(num(p.channels)));
  S.picker = { ...p, channels };
  S.pickTop = 0;
  S.pickSel = [0, 1, 2, 3].map(t => ({ a: t < channels ? t : -1, b: -1 }));
  S.busy = false;
  S.dirty = true;
}

function songError(text) {
  const msg = typeof text === 'string' && text ? text : 'unknown error';
  // The refused op may be a cell or synth op whose values will never be confirmed.
  cellsSent.clear();
  S.syn.n = 0;
  if (S.lastFile) {
    S.alert = { n: ++S.errN, text: msg };
    S.lastFile = null;
  } else {
    // The error jumps the queue; a full queue still loses its oldest message.
    S.msgQ.unshift([{ t: msg.toUpperCase(), c: 'hot' }]);
    if (S.msgQ.length > 6) S.msgQ.splice(1, 1);
    S.msg = null;
  }
  S.busy = false;
  S.dirty = true;
}

// ---------------------------------------------------------------- scroller messages

function queueMsg(segs) {
  S.msgQ.push(segs);
  if (S.msgQ.length > 6) S.msgQ.shift();
  S.dirty = true;
}

const len = x => (Array.isArray(x) ? x.length : 0);
const hex2 = n => hex(n, 2);

// The remarks an import or paste shares: notes folded, effects translated,
// commands dropped.
function foldSegs(info, segs) {
  const add = (t, c = 'scroll') => segs.push({ t: ' \u00B7 ' + t, c });
  if (num(info.folded)) add(plural(info.folded, 'NOTE', 'NOTES') + ' MOVED BY OCTAVES');
  if (num(info.converted)) add(plural(info.converted, 'EFFECT', 'EFFECTS') + ' TRANSLATED');
  if (num(info.dropped)) add(info.dropped + ' LEFT OUT', 'warm');
  return add;
}

function infoSegs(info) {
  if (!isObj(info)) return null;
  const segs = [];
  const seg = (t, c = 'scroll') => segs.push({ t, c });
  switch (info.op) {
    case 'sliceWrite': {
      seg(plural(num(info.written), 'SLICE', 'SLICES') + ' WRITTEN OVER ' + num(info.rows) + ' ROWS');
      if (len(info.dropped)) seg(' \u00B7 ' + len(info.dropped) + ' DROPPED (SAME ROW)');
      if (len(info.beyond)) seg(' \u00B7 ' + len(info.beyond) + ' PAST THE PATTERN END');
      if (len(info.early)) seg(' \u00B7 ' + len(info.early) + ' START EARLY');
      if (len(info.split)) {
        const slots = info.split.map(e => (Array.isArray(e) ? num(e[1]) : 0));
        seg(' \u00B7 ' + plural(len(info.split), 'SLICE', 'SLICES') + ' PAST FF00 -> SAMPLES ' +
          hex2(Math.min(...slots)) + '-' + hex2(Math.max(...slots)));
      }
      if (len(info.unreachable)) seg(' \u00B7 ' + plural(len(info.unreachable), 'SLICE', 'SLICES') + ' NOT WRITTEN: NO FREE SAMPLE SLOT', 'hot');
      break;
    }
    case 'sliceToSamples': {
      if (!len(info.slots)) return null;
      const slots = info.slots.map(num);
      seg('SLICES 01-' + hex2(slots.length) + ' -> SAMPLES ' + hex2(slots[0]) + '-' + hex2(slots[slots.length - 1]));
      break;
    }
    case 'align': {
      const length = num(info.length);
      seg('ALIGNED: +' + num(info.added) + ' BYTES, NOW ' + hex(length, length > 0xFFFF ? 5 : 4));
      if (len(info.beyond)) seg(' \u00B7 ' + plural(len(info.beyond), 'SLICE', 'SLICES') + ' PAST FF00');
      break;
    }
    case 'import': {
      if (!info.cut) return null;
      const rate = info.fitsAt !== undefined && info.fitsAt !== null && info.fitsAt !== ''
        ? 'RATE ' + info.fitsAt + ' KEEPS IT ALL' : 'TOO LONG FOR ANY RATE';
      seg('SAMPLE CUT TO ' + num(info.kept).toFixed(1) + ' S OF ' + num(info.seconds).toFixed(1) + ' S \u00B7 ' + rate, 'warm');
      break;
    }
    case 'importModule': {
      seg(String(info.format ?? '') + ' \u00B7 ' + num(info.channels) + ' CHANNELS -> 4 TRACKS \u00B7 ' +
        plural(num(info.slots), 'SAMPLE', 'SAMPLES'));
      const add = foldSegs(info, segs);
      if (num(info.conflicts)) add(plural(info.conflicts, 'ROW', 'ROWS') + ' LOST TO A FOLD', 'warm');
      if (info.envelopes) add('INSTRUMENT ENVELOPES NOT PLAYED', 'warm');
      if (num(info.samplesLeftOut)) add(plural(info.samplesLeftOut, 'SAMPLE', 'SAMPLES') + ' PAST 31 LEFT OUT', 'hot');
      if (num(info.notesLeftOut)) add(plural(info.notesLeftOut, 'NOTE', 'NOTES') + ' WITHOUT A SAMPLE', 'warm');
      if (num(info.samplesCut)) add(plural(info.samplesCut, 'SAMPLE', 'SAMPLES') + ' CUT AT 128K', 'warm');
      if (info.unsupported) add('ADLIB NOTES SKIPPED', 'warm');
      if (info.songCut) add('SONG CUT AT 100 PATTERNS / 128 POSITIONS', 'hot');
      break;
    }
    case 'importSynth': {
      if (!len(info.slots)) return null;
      const n = info.slots.length;
      seg(plural(n, 'SYNTH INSTRUMENT', 'SYNTH INSTRUMENTS') + ' -> ' + (n === 1 ? 'SAMPLE ' : 'SAMPLES ') +
        info.slots.map(hex2).join(' '));
      if (num(info.ringMod)) seg(' \u00B7 ' + plural(info.ringMod, 'USES', 'USE') + ' RING MOD: NOT PLAYED', 'warm');
      break;
    }
    case 'paste': {
      const from = info.format && info.format !== 'MOD' ? ' FROM ' + info.format : '';
      seg('PASTED ' + num(info.rows) + ' ROWS \u00D7 ' + num(info.tracks) + ' TRACKS' + from);
      const add = foldSegs(info, segs);
      if (num(info.outside)) add(plural(info.outside, 'CELL', 'CELLS') + ' PAST THE EDGE', 'warm');
      break;
    }
    default:
      return null;
  }
  return segs.map(s => ({ t: s.t.toUpperCase(), c: s.c }));
}

function queueInfo(info) {
  const segs = infoSegs(info);
  if (segs) queueMsg(segs);
}
