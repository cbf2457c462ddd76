// ---------------------------------------------------------------- input

// Number fields by key: the Main screen's four, every numeric parameter
// through its path, and the fields the other screens add with defineNums.
// A meta gives digits and radix for typing (typed: false for fields that are
// only dragged), live, an optional default, min and max, the value's getter
// and setter, how it shows, and optionally: step (the value's unit), from
// (where a drag of a field without a value starts), clear (what a
// double-click does instead of a default) and cls (an extra class).
const NUMS = {};
function defineNums(table) {
  for (const key in table) {
    const m = table[key];
    m.radix = m.radix || 10;
    m.show = m.show || (v => pad(v, m.digits));
    NUMS[key] = m;
  }
}
defineNums({
  pos: {
    digits: 4, live: true, min: () => 0, max: () => Math.max(0, num(S.song.songLength) - 1),
    get: () => shownPos(), set: v => sendCursor({ pos: v, pattern: S.song.orders[v] }),
    cls: () => (syncOn() ? 'sync' : ''),
  },
  pat: {
    digits: 4, live: false, min: () => 0, max: () => MAXPAT - 1,
    get: () => (syncOn() ? S.ph.selected : viewPat()), set: setPattern,
    // A launch of the pattern already selected still cancels a queued one.
    always: () => syncOn(),
  },
  len: {
    digits: 4, live: false, min: () => 1, max: () => ORDERS,
    get: () => num(S.song.songLength), set: v => sendOp({ type: 'songLength', length: v }),
  },
  step: {
    digits: 2, radix: 16, live: true, def: 1, min: () => 0, max: () => 16,
    get: () => S.cur.step, set: v => sendCursor({ step: v }), show: v => hex(v, 2),
  },
});
const NULL_NUM = { digits: 0, live: true, min: () => 0, max: () => 0, get: () => 0, set: () => {}, show: () => '' };
const paramNums = {};

function numMeta(key) {
  if (NUMS[key]) return NUMS[key];
  if (paramNums[key]) return paramNums[key];
  const p = PARAMS[key];
  if (!p) return NULL_NUM;
  const prefix = key.endsWith('/MIDI_Channel') ? 'CH' : '';
  return (paramNums[key] = {
    digits: p.digits, live: true, def: p.def, prefix,
    min: () => p.min, max: () => p.max,
    get: () => S.params[key], set: v => setParamValue(key, v),
    show: v => (p.off !== null && v === p.off ? 'OFF' : prefix + pad(v, p.digits)),
  });
}

function applyNum(key, v) {
  const m = numMeta(key);
  if (!Number.isFinite(v)) return;
  v = clamp(Math.round(v), m.min(), m.max());
  if (v === m.get() && !(m.always && m.always())) return;
  m.set(v);
  S.dirty = true;
}

// Where a drag or a step of the field starts from.
function numStart(m) {
  const v = m.get();
  return Number.isFinite(v) ? v : m.from ?? m.min();
}

function stepNum(key, d) {
  const m = numMeta(key);
  applyNum(key, numStart(m) + d * (m.step || 1));
}

function commitNum() {
  const ne = S.numEdit;
  S.numEdit = null;
  S.dirty = true;
  if (ne && ne.text) applyNum(ne.key, parseInt(ne.text, numMeta(ne.key).radix || 10));
}

function commitName() {
  const ne = S.nameEdit;
  S.nameEdit = null;
  S.dirty = true;
  if (!ne) return;
  if (ne.kind === 'song') {
    if (ne.text !== S.song.name) sendOp({ type: 'songName', name: ne.text });
  } else if (ne.text !== sampleView(ne.slot).name) {
    sendOp({ type: 'sampleHeader', slot: ne.slot, name: ne.text });
  }
}

function dropTyping() {
  S.nameEdit = null;
  S.numEdit = null;
  S.dirty = true;
}

// ---- overlays

const overlayOpen = () => S.ov.prefs || S.ov.pt || S.ov.help || !!S.picker;
function openOverlay(which) { dropTyping(); S.ov[which] = true; }
function closeOverlay(which) { dropTyping(); S.ov[which] = false; }
function closeAlert() { dropTyping(); S.alert = null; }
function closePicker() { dropTyping(); S.picker = null; }

function pickCycle(t, which, back) {
  const n = S.picker.channels, sel = S.pickSel[t];
  let v = sel[which];
  // The fold never takes the track's own source channel.
  do v = back ? (v < 0 ? n - 1 : v - 1) : (v >= n - 1 ? -1 : v + 1);
  while (which === 'b' && v >= 0 && v === sel.a);
  sel[which] = v;
  if (which === 'a' && v >= 0 && v === sel.b) sel.b = -1;
  S.dirty = true;
}

// ---- edits over the block or the cursor cell

function blockHere() {
  return S.sel && S.sel.pattern === viewPat() ? S.sel : null;
}
function range() {
  const b = blockHere();
  if (b) {
    return { pattern: b.pattern, row0: Math.min(b.ar, b.r), row1: Math.max(b.ar, b.r), track0: Math.min(b.at, b.t), track1: Math.max(b.at, b.t) };
  }
  const r = viewRow(), t = S.cur.track;
  return { pattern: viewPat(), row0: r, row1: r, track0: t, track1: t };
}
function ensureBlock() {
  if (!blockHere()) {
    const r = viewRow(), t = S.cur.track;
    S.sel = { pattern: viewPat(), ar: r, at: t, r, t };
  }
  return S.sel;
}

// Unless the view follows playback, the cursor moves down by the edit step.
function advance() {
  if (!follow()) sendCursor({ row: (S.cur.row + S.cur.step) % ROWS });
}

function sendCell(pattern, row, track, set) {
  rememberCell(pattern, row, track, set);
  sendOp({ type: 'cell', pattern, row, track, ...set });
}

function enterNote(note) {
  const pattern = viewPat(), row = viewRow(), track = S.cur.track, sample = S.cur.sample;
  sendCell(pattern, row, track, { note, sample });
  sendOp({ type: 'jam', note, track, sample });
  advance();
}

function enterDigit(d) {
  const pattern = viewPat(), row = viewRow(), track = S.cur.track;
  const [, s, , p] = cellAsSent(pattern, row, track);
  let set;
  switch (S.field) {
    case 1: set = { sample: d * 16 + (s % 16) }; break;
    case 2: set = { sample: s - (s % 16) + d }; break;
    case 3: set = { cmd: d }; break;
    case 4: set = { param: d * 16 + (p % 16) }; break;
    default: set = { param: p - (p % 16) + d }; break;
  }
  if (set.sample > SLOTS) return;
  sendCell(pattern, row, track, set);
  advance();
}

// ---- actions of the buttons (named in the templates)

const ACTIONS = {
  theme() {
    S.theme = (S.theme + 1) % THEMES.length;
    S.msgF = S.f;
    setPref('theme', S.theme);
    S.dirty = true;
  },
  prefs: () => openOverlay('prefs'),
  posUp: () => stepNum('pos', 1),
  posDown: () => stepNum('pos', -1),
  patUp: () => patStep(1),
  patDown: () => patStep(-1),
  lenUp: () => stepNum('len', 1),
  lenDown: () => stepNum('len', -1),
  playSong: () => transport('song'),
  playPatt: () => transport('pattern'),
  stop: () => transport('stop'),
  edit: () => sendCursor({ edit: !S.cur.edit }),
  rec: () => sendCursor({ record: !S.cur.record }),
  timing: () => recPref('recTick'),
  vel: () => recPref('recVel'),
  octUp: () => sendCursor({ octave: clamp(S.cur.octave + 1, 1, 3) }),
  octDown: () => sendCursor({ octave: clamp(S.cur.octave - 1, 1, 3) }),
  samples: () => showScreen('sample'),
  instr: () => showScreen('instr'),
  main: () => showScreen('main'),
  ptSafe: () => openOverlay('pt'),
  closePrefs: () => closeOverlay('prefs'),
  loadModule() { closeOverlay('prefs'); fileAction('loadModule', {}); },
  saveModule() { closeOverlay('prefs'); fileAction('saveModule', {}); },
  stepUp: () => stepNum('step', 1),
  stepDown: () => stepNum('step', -1),
  crt() {
    S.crt = !S.crt;
    setPref('crt', S.crt ? 1 : 0);
    applyScale();
  },
  openHelp() { closeOverlay('prefs'); openOverlay('help'); },
  closePt: () => closeOverlay('pt'),
  closeHelp: () => closeOverlay('help'),
  pickOk() {
    const tracks = S.pickSel.map(({ a, b }) => ({ a, b }));
    closePicker();
    fileAction('pickChannels', { tracks });
  },
  pickCancel: () => closePicker(),
};
for (const [id, path] of [['startBar', '/Velkor77/Sync/Start_Bar'], ['patCh', PATH_PATTERN_CH], ['c2', '/Velkor77/MIDI/C2_Note'],
  ['bend', '/Velkor77/MIDI/Bend_Range'], ['volcc', '/Velkor77/MIDI/Volume_CC']]) {
  ACTIONS[id + 'Up'] = () => stepNum(path, 1);
  ACTIONS[id + 'Down'] = () => stepNum(path, -1);
}
for (let t = 0; t < TRACKS; t++) {
  ACTIONS['pickA' + t] = e => pickCycle(t, 'a', e.shiftKey);
  ACTIONS['pickB' + t] = e => pickCycle(t, 'b', e.shiftKey);
}

// In pattern sync the arrows count from the queued pattern when one is queued.
function patStep(d) {
  const base = syncOn() && S.ph.queued >= 0 ? S.ph.queued : NUMS.pat.get();
  applyNum('pat', base + d);
}

function recPref(key) {
  const v = !S.cur[key];
  sendCursor({ [key]: v });
  S.prefRec = { recTick: S.cur.recTick, recVel: S.cur.recVel };
  setPref(key, v ? 1 : 0);
}

// ---- pointer

const drags = new Map();
const held = new Map();
// The drags the other screens add, by kind: move(d, p), release(d) and cancel(d).
const DRAG_KINDS = {};

function logical(e) {
  const r = sf.getBoundingClientRect();
  return { x: (e.clientX - r.left) * 640 / r.width, y: (e.clientY - r.top) * 256 / r.height };
}

function patternHit(p) {
  const row = viewRow() - 8 + Math.floor((p.y - 96) / 8);
  const track = clamp(Math.floor((p.x - 32) / 152), 0, TRACKS - 1);
  const rel = p.x - (68 + 152 * track);
  let field = 0;
  for (let i = 0; i < FIELD_X.length; i++) if (FIELD_X[i] <= rel) field = i;
  return { row, track, field };
}

function capture(e, el) {
  try { el.setPointerCapture(e.pointerId); } catch (err) { /* the pointer is already gone */ }
}

function onPress(e) {
  if (e.button !== 0) return;
  S.swallow = false;
  S.dirty = true;
  if (S.alert) { closeAlert(); S.swallow = true; return; }
  S.busy = false;
  cancelDrag(e.pointerId);
  const t = e.target;
  const numEl = t.closest('[data-num]'), nameEl = t.closest('[data-name]');
  if (S.numEdit && !(numEl && numEl.dataset.num === S.numEdit.key)) commitNum();
  if (S.nameEdit && !nameEl) commitName();
  const bd = t.closest('[data-backdrop]');
  if (bd) {
    const which = bd.dataset.backdrop;
    if (which === 'prefs' || which === 'pt' || which === 'help') closeOverlay(which);
    S.swallow = true;
    return;
  }
  const p = logical(e);
  if (numEl) {
    if (S.numEdit) return; // typing into this very field goes on
    const key = numEl.dataset.num;
    drags.set(e.pointerId, { kind: 'num', key, x0: p.x, y0: p.y, v0: numStart(numMeta(key)), shift: e.shiftKey, moved: false });
    capture(e, numEl);
    return;
  }
  if (tabPress(e, t, p)) return;
  if (t.closest('[data-zone="pattern"]')) {
    const hit = patternHit(p);
    if (hit.row < 0 || hit.row >= ROWS) return;
    if (e.shiftKey && blockHere()) {
      S.sel.r = hit.row;
      S.sel.t = hit.track;
      return;
    }
    S.sel = null;
    S.field = hit.field;
    sendCursor(follow() ? { track: hit.track } : { track: hit.track, row: hit.row });
    drags.set(e.pointerId, { kind: 'block', pattern: viewPat(), ar: hit.row, at: hit.track });
    capture(e, t);
    return;
  }
  if (wavePress(e, t, p) || listPress(e, t, p)) return;
  if (nameEl) {
    if (S.nameEdit) return;
    drags.set(e.pointerId, { kind: 'name', which: nameEl.dataset.name, x0: p.x, y0: p.y, moved: false });
    capture(e, nameEl);
    return;
  }
  const line = t.closest('[data-line]');
  if (line) sendCursor({ sample: S.smpTop + 1 + Number(line.dataset.line) });
}

function cancelDrag(id) {
  const d = drags.get(id);
  if (!d) return;
  drags.delete(id);
  if (d.kind === 'num') delete S.preview[d.key];
  else DRAG_KINDS[d.kind]?.cancel(d);
  S.dirty = true;
}

function onMove(e) {
  const d = drags.get(e.pointerId);
  if (!d) return;
  if (e.pointerType === 'mouse' && e.buttons === 0) { cancelDrag(e.pointerId); return; }
  const p = logical(e);
  if (d.kind === 'num') {
    const dy = d.y0 - p.y;
    if (!d.moved && Math.abs(dy) < 1 && Math.abs(p.x - d.x0) < 1) return;
    d.moved = true;
    const m = numMeta(d.key);
    const v = clamp(d.v0 + Math.trunc(dy / (d.shift ? 6 : 2)) * (m.step || 1), m.min(), m.max());
    if (m.live) applyNum(d.key, v);
    else S.preview[d.key] = v;
    S.dirty = true;
  } else if (d.kind === 'block') {
    const hit = patternHit({ x: p.x, y: clamp(p.y, 96, 223) });
    const row = clamp(hit.row, 0, ROWS - 1);
    if (row !== d.ar || hit.track !== d.at || S.sel) {
      S.sel = { pattern: d.pattern, ar: d.ar, at: d.at, r: row, t: hit.track };
      S.dirty = true;
    }
  } else if (d.kind === 'name') {
    if (Math.abs(p.y - d.y0) >= 1 || Math.abs(p.x - d.x0) >= 1) d.moved = true;
  } else {
    DRAG_KINDS[d.kind]?.move(d, p);
  }
}

function onRelease(e) {
  const d = drags.get(e.pointerId);
  if (!d) return;
  drags.delete(e.pointerId);
  S.dirty = true;
  if (d.kind === 'num') {
    if (d.moved) {
      if (d.key in S.preview) {
        const v = S.preview[d.key];
        delete S.preview[d.key];
        applyNum(d.key, v);
      }
    } else if (numMeta(d.key).typed !== false) {
      S.numEdit = { key: d.key, text: '' };
    }
  } else if (d.kind === 'name') {
    if (!d.moved) startName(d.which);
  } else {
    DRAG_KINDS[d.kind]?.release(d);
  }
}

function startName(which) {
  if (which === 'song') S.nameEdit = { kind: 'song', text: SANE(S.song.name, 20), max: 20 };
  else S.nameEdit = { kind: 'sample', slot: S.cur.sample, text: SANE(sampleView(S.cur.sample).name, 22), max: 22 };
}

function onWheel(e) {
  e.preventDefault();
  const t = e.target;
  if (!overlayOpen() && waveWheel(e, t)) return;
  if (!e.deltaY) return;
  const up = e.deltaY < 0 ? 1 : -1;
  S.dirty = true;
  if (t.closest('[data-zone="picklist"]')) { S.pickTop -= up; return; }
  const numEl = t.closest('[data-num]');
  if (numEl) { stepNum(numEl.dataset.num, up); return; }
  if (overlayOpen()) return;
  if (t.closest('[data-zone="pattern"]')) {
    if (!follow()) sendCursor({ row: clamp(S.cur.row - up, 0, ROWS - 1) });
    return;
  }
  if (t.closest('[data-zone="plist"]')) plMove(S.pl.row - up);
  else if (t.closest('[data-zone="smplist"]')) S.smpTop = clamp(S.smpTop - up, 0, SLOTS - 5);
  else if (t.closest('[data-name="sample"]')) pickSlot(S.cur.sample - up);
}

function onDouble(e) {
  const t = e.target;
  const pEl = t.closest('[data-path]');
  if (pEl && pEl.dataset.kind !== 'bits') {
    S.numEdit = null;
    setParamValue(pEl.dataset.path, PARAMS[pEl.dataset.path].def);
    return;
  }
  const numEl = t.closest('[data-num]');
  if (numEl) {
    S.numEdit = null;
    const m = numMeta(numEl.dataset.num);
    if (m.def !== undefined) applyNum(numEl.dataset.num, m.def);
    else if (m.clear) m.clear();
    S.dirty = true;
    return;
  }
  if (waveDouble(e, t)) return;
  const line = t.closest('[data-line]');
  if (line) {
    const slot = S.smpTop + 1 + Number(line.dataset.line);
    sendCursor({ sample: slot });
    showScreen(isObj(sampleView(slot).synth) ? 'instr' : 'sample');
  }
}

// Clicks on parameter controls; a press that an alert or backdrop took ends there.
function onClick(e) {
  if (S.swallow) {
    S.swallow = false;
    e.stopPropagation();
    e.preventDefault();
    return;
  }
  const el = e.target.closest('[data-path]');
  if (el) {
    const path = el.dataset.path, p = PARAMS[path], v = S.params[path];
    if (el.dataset.kind === 'cycle') {
      const n = p.max - p.min + 1;
      setParamValue(path, p.min + ((v - p.min + (e.shiftKey ? -1 : 1)) % n + n) % n);
    } else if (el.dataset.kind === 'toggle') {
      setParamValue(path, v ? 0 : 1);
    } else if (el.dataset.kind === 'bits') {
      setParamValue(path, v ^ (1 << Number(el.dataset.bit)));
    }
  }
  // Buttons and links give the keyboard back to the editor at once.
  if (document.activeElement !== sf) sf.focus({ preventScroll: true });
}

// ---- keys

function hexDigit(key) {
  return key.length === 1 && /[0-9a-f]/i.test(key) ? parseInt(key, 16) : -1;
}

function nameKey(e) {
  const ne = S.nameEdit;
  if (e.ctrlKey || e.metaKey) return; // the paste shortcut must reach the browser
  e.preventDefault();
  S.dirty = true;
  if (e.key === 'Enter' || e.key === 'Tab') commitName();
  else if (e.key === 'Escape') S.nameEdit = null;
  else if (e.key === 'Backspace') ne.text = ne.text.slice(0, -1);
  else if (e.key.length === 1 && e.key >= ' ' && e.key <= '~' && ne.text.length < ne.max) ne.text += e.key;
}

function numKey(e) {
  const ne = S.numEdit, m = numMeta(ne.key);
  S.dirty = true;
  if (e.key === 'Enter' || e.key === 'Tab') { commitNum(); return true; }
  if (e.key === 'Escape') { S.numEdit = null; return true; }
  if (e.key === 'Backspace') { ne.text = ne.text.slice(0, -1); return true; }
  if (e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) {
    const ch = e.key.toUpperCase();
    if (!Number.isNaN(parseInt(ch, m.radix || 10))) {
      if (ne.text.length < m.digits) ne.text += ch;
      return true;
    }
  }
  return false;
}

function escape() {
  if (S.ov.help) closeOverlay('help');
  else if (S.ov.pt) closeOverlay('pt');
  else if (S.ov.prefs) closeOverlay('prefs');
  else if (S.picker) closePicker();
  else if (S.sel) S.sel = null;
  else S.range = null;
}

// Ctrl (or Cmd) combinations; false leaves the key to the browser.
function ctrlKey(e) {
  const main = S.screen === 'main';
  switch (e.code) {
    case 'KeyZ': sendOp({ type: e.shiftKey ? 'redo' : 'undo' }); return true;
    case 'KeyY': sendOp({ type: 'redo' }); return true;
    case 'KeyC':
    case 'KeyX':
      if (!main) return false;
      sendOp({ type: e.code === 'KeyC' ? 'copy' : 'cut', ...range() });
      return true;
    case 'KeyV': {
      if (!main) return false;
      const op = { type: 'paste', pattern: viewPat(), row: viewRow(), track: S.cur.track };
      if (e.shiftKey) op.mix = true;
      sendOp(op);
      return true;
    }
    case 'ArrowUp':
    case 'ArrowDown': {
      if (!main) return false;
      const semitones = (e.code === 'ArrowUp' ? 1 : -1) * (e.shiftKey ? 12 : 1);
      sendOp({ type: 'transpose', semitones, ...range() });
      return true;
    }
    case 'KeyI': sendOp({ type: 'insertOrder', pos: shownPos(), pattern: viewPat() }); return true;
    case 'KeyD': sendOp({ type: 'deleteOrder', pos: shownPos() }); return true;
  }
  return false;
}

// The Main screen's keys; false leaves the key to the browser.
function mainKey(e) {
  const code = e.code, shift = e.shiftKey, alt = e.altKey, edit = S.cur.edit;
  const rowTo = r => { if (!follow()) sendCursor({ row: r }); };
  switch (code) {
    case 'ArrowUp':
    case 'ArrowDown': {
      const d = code === 'ArrowUp' ? -1 : 1;
      if (alt) {
        const pattern = clamp(viewPat() - d, 0, MAXPAT - 1);
        if (S.ph.playing) S.viewLock = true;
        S.sel = null;
        sendCursor({ pattern });
      } else if (shift) {
        const b = ensureBlock();
        b.r = clamp(b.r + d, 0, ROWS - 1);
        rowTo(b.r);
      } else {
        S.sel = null;
        rowTo((S.cur.row + d + ROWS) % ROWS);
      }
      return true;
    }
    case 'ArrowLeft':
    case 'ArrowRight': {
      const d = code === 'ArrowLeft' ? -1 : 1;
      if (shift) {
        const b = ensureBlock();
        b.t = clamp(b.t + d, 0, TRACKS - 1);
      } else {
        const i = (S.cur.track * 6 + S.field + d + 24) % 24;
        S.field = i % 6;
        sendCursor({ track: Math.floor(i / 6) });
      }
      return true;
    }
    case 'PageUp': rowTo(clamp(S.cur.row - 16, 0, ROWS - 1)); return true;
    case 'PageDown': rowTo(clamp(S.cur.row + 16, 0, ROWS - 1)); return true;
    case 'Home': rowTo(0); return true;
    case 'End': rowTo(ROWS - 1); return true;
    case 'Delete':
      if (edit) {
        const hadBlock = !!blockHere();
        sendOp({ type: 'clear', what: shift ? 'all' : alt ? 'fx' : 'note', ...range() });
        if (!hadBlock) advance();
      }
      return true;
    case 'Backspace':
    case 'Insert':
      if (edit) {
        sendOp({ type: code === 'Backspace' ? 'deleteRow' : 'insertRow', pattern: viewPat(), row: viewRow(), track: shift ? -1 : S.cur.track });
      }
      return true;
  }
  if (alt) return false;
  if (edit && S.field > 0) {
    const d = hexDigit(e.key);
    if (d >= 0 && !e.repeat) enterDigit(d);
    return true;
  }
  const index = noteIndex(e);
  if (index < 0) return true;
  held.set(e.code, S.cur.track);
  if (edit) enterNote(keyName(index));
  else jamNote(index);
  return true;
}

// A note key's index at the cursor's octave; -1 for a repeat, a key that is
// no note key, or a note out of range.
function noteIndex(e) {
  const off = NOTE_KEYS[e.code];
  const index = off === undefined || e.repeat ? -1 : (S.cur.octave - 1) * 12 + off;
  return index <= 35 ? index : -1;
}

function jamNote(index) {
  sendOp({ type: 'jam', note: keyName(index), track: S.cur.track, sample: S.cur.sample });
}

// Plays a note key live, held until its release.
function playKey(e) {
  const index = noteIndex(e);
  if (index < 0) return;
  held.set(e.code, S.cur.track);
  jamNote(index);
}

function onKeyDown(e) {
  S.busy = false;
  S.dirty = true;
  if (S.alert) { closeAlert(); e.preventDefault(); return; }
  if (S.nameEdit) { nameKey(e); return; }
  if (S.numEdit && numKey(e)) { e.preventDefault(); return; }
  const ctrl = e.ctrlKey || e.metaKey;
  if (e.key === 'Escape') { escape(); e.preventDefault(); return; }
  if (e.key === 'Help' || e.code === 'Help' || (e.code === 'F1' && e.shiftKey)) { openOverlay('help'); e.preventDefault(); return; }
  if (overlayOpen()) { if (!ctrl) e.preventDefault(); return; }
  if (ctrl) { if (ctrlKey(e)) e.preventDefault(); return; }
  if (e.code === 'F1' || e.code === 'F2') {
    sendCursor({ octave: clamp(S.cur.octave + (e.code === 'F1' ? -1 : 1), 1, 3) });
    e.preventDefault();
    return;
  }
  if (e.code === 'Space') { sendCursor({ edit: !S.cur.edit }); e.preventDefault(); return; }
  if (!SCREEN_KEYS[S.screen](e)) return;
  e.preventDefault();
}

// Each screen's own keys; false leaves the key to the browser.
const SCREEN_KEYS = { main: mainKey, sample: e => sampleKey(e), instr: e => instrKey(e) };

function onKeyUp(e) {
  if (!held.has(e.code)) return;
  const track = held.get(e.code);
  held.delete(e.code);
  for (const t of held.values()) if (t === track) return;
  sendOp({ type: 'jam', off: true, track });
}

function onPaste(e) {
  if (!S.nameEdit) return;
  e.preventDefault();
  const text = (e.clipboardData && e.clipboardData.getData('text')) || '';
  S.nameEdit.text = SANE(S.nameEdit.text + text.replace(/\r\n|\r|\n/g, ' '), S.nameEdit.max);
  S.dirty = true;
}

// Losing the window or the page releases every held note and drag.
function releaseAll() {
  const tracks = new Set(held.values());
  held.clear();
  for (const track of tracks) sendOp({ type: 'jam', off: true, track });
  for (const id of [...drags.keys()]) cancelDrag(id);
}
