// ---------------------------------------------------------------- renderer and frame loop

// TKR: templates with holes {{a.b.c}}, <sc-for list="{{x}}" as="y"> and
// <sc-if test="{{x}}">. The document is built once; a render writes only the
// holes whose text changed, so an element under a pointer is never replaced.
const TKR = (() => {
  const HOLE = /\{\{\s*([^}]+?)\s*\}\}/g;
  const pathOf = text => {
    const m = /\{\{\s*([^}]+?)\s*\}\}/.exec(text || '');
    return m ? m[1].split('.') : [];
  };
  function parse(text) {
    const parts = [];
    let last = 0, m;
    HOLE.lastIndex = 0;
    while ((m = HOLE.exec(text))) {
      if (m.index > last) parts.push(text.slice(last, m.index));
      parts.push(m[1].split('.'));
      last = HOLE.lastIndex;
    }
    if (last < text.length) parts.push(text.slice(last));
    return parts;
  }

  // Innermost loop element first (its own name, then its members), then the
  // enclosing loops, then the render's values.
  function lookup(path, scope) {
    const head = path[0];
    let v, found = false;
    for (let i = scope.loops.length - 1; i >= 0 && !found; i--) {
      const { as, el } = scope.loops[i];
      if (as === head) { v = el; found = true; }
      else if (el !== null && typeof el === 'object' && head in el) { v = el[head]; found = true; }
    }
    if (!found) v = scope.vals?.[head];
    for (let i = 1; i < path.length; i++) {
      if (v === undefined || v === null) return undefined;
      v = v[path[i]];
    }
    return v;
  }
  const show = v => (v === undefined || v === null || v === false ? '' : String(v));
  function print(parts, scope) {
    if (parts.length === 1 && typeof parts[0] !== 'string') return show(lookup(parts[0], scope));
    let s = '';
    for (const p of parts) s += typeof p === 'string' ? p : show(lookup(p, scope));
    return s;
  }

  function compile(frag) {
    const binds = [];
    (function walk(node, path) {
      for (let i = 0; i < node.childNodes.length; i++) {
        const n = node.childNodes[i];
        const p = path.concat(i);
        if (n.nodeType === 1) {
          const tag = n.localName;
          if (tag === 'sc-for' || tag === 'sc-if') {
            const sub = document.createDocumentFragment();
            while (n.firstChild) sub.appendChild(n.firstChild);
            const end = document.createComment('/' + tag);
            node.replaceChild(end, n);
            node.insertBefore(document.createComment(tag), end);
            const at = path.concat(i + 1);
            if (tag === 'sc-for') binds.push({ k: 'for', p: at, list: pathOf(n.getAttribute('list')), as: n.getAttribute('as'), sub: compile(sub) });
            else binds.push({ k: 'if', p: at, test: pathOf(n.getAttribute('test')), sub: compile(sub) });
            i++;
            continue;
          }
          for (const a of Array.from(n.attributes)) {
            if (!a.value.includes('{{')) continue;
            if (a.name.startsWith('on')) {
              n.removeAttribute(a.name);
              binds.push({ k: 'ev', p, type: a.name.slice(2), path: pathOf(a.value) });
            } else {
              binds.push({ k: 'attr', p, name: a.name, parts: parse(a.value) });
            }
          }
          walk(n, p);
        } else if (n.nodeType === 3 && n.data.includes('{{')) {
          binds.push({ k: 'text', p, parts: parse(n.data) });
        }
      }
    })(frag, []);
    return { frag, binds };
  }

  function slot(b, node) {
    switch (b.k) {
      case 'text': {
        let last = null;
        return { render(scope) { const t = print(b.parts, scope); if (t !== last) { node.data = t; last = t; } } };
      }
      case 'attr': {
        let last = null;
        return { render(scope) { const t = print(b.parts, scope); if (t !== last) { node.setAttribute(b.name, t); last = t; } } };
      }
      case 'ev': {
        let cur = null;
        node.addEventListener(b.type, e => {
          const fn = cur && lookup(b.path, cur);
          if (typeof fn === 'function') fn(e);
        });
        return { render(scope) { cur = scope; } };
      }
      case 'for': {
        const items = [];
        return {
          render(scope) {
            let list = lookup(b.list, scope);
            if (!Array.isArray(list)) list = [];
            while (items.length < list.length) {
              const inst = instantiate(b.sub);
              node.parentNode.insertBefore(inst.frag, node);
              items.push(inst);
            }
            while (items.length > list.length) items.pop().remove();
            for (let i = 0; i < list.length; i++) {
              items[i].render({ vals: scope.vals, loops: scope.loops.concat({ as: b.as, el: list[i] }) });
            }
          },
          remove() { while (items.length) items.pop().remove(); },
        };
      }
      case 'if': {
        let inst = null;
        return {
          render(scope) {
            const on = !!lookup(b.test, scope);
            if (on && !inst) {
              inst = instantiate(b.sub);
              node.parentNode.insertBefore(inst.frag, node);
            } else if (!on && inst) {
              inst.remove();
              inst = null;
            }
            if (inst) inst.render(scope);
          },
          remove() { if (inst) inst.remove(); inst = null; },
        };
      }
    }
    return null;
  }

  function instantiate(c) {
    const frag = c.frag.cloneNode(true);
    const top = Array.from(frag.childNodes);
    // Resolve every bound node before any loop inserts content.
    const nodes = c.binds.map(b => b.p.reduce((n, i) => n.childNodes[i], frag));
    const slots = c.binds.map((b, i) => slot(b, nodes[i]));
    return {
      frag,
      render(scope) { for (const s of slots) s.render(scope); },
      remove() {
        for (const s of slots) if (s.remove) s.remove();
        for (const n of top) n.remove();
      },
    };
  }

  function mount(template, host) {
    const tpl = document.createElement('template');
    tpl.innerHTML = template;
    const inst = instantiate(compile(tpl.content));
    host.appendChild(inst.frag);
    return vals => inst.render({ vals, loops: [] });
  }

  return { mount };
})();

// ---------------------------------------------------------------- values of the screens

// The current theme's colours. Values carry plain colours rather than
// var(--key): a style that names a custom property costs about twice as much
// to recalculate, and the pattern view recolours many spans a frame.
let CV = THEMES[0].k;
const NONE = 'transparent';

// A label centred in a control w pixels wide.
const lab = (t, w) => ({ t, x: cx(w, t.length) });

function paramLabel(path) {
  const p = PARAMS[path];
  return p && p.labels ? p.labels[S.params[path]] ?? '' : '';
}

function paramVals() {
  const P = {};
  for (const id in CTL) {
    const c = CTL[id], v = S.params[c.path];
    if (c.kind === 'cycle') P[id] = lab(paramLabel(c.path), c.w);
    else if (c.kind === 'toggle') P[id] = { cls: v ? c.lit : '' };
    else if (c.kind === 'bits') P[id] = { b0: v & 1 ? 'on' : 'off', b1: v & 2 ? 'on' : 'off', b2: v & 4 ? 'on' : 'off', b3: v & 8 ? 'on' : 'off' };
  }
  return P;
}

function numVals(screen) {
  const N = {}, fields = NF[screen];
  for (const id in fields) {
    const key = fields[id], meta = numMeta(key);
    if (S.numEdit && S.numEdit.key === key) {
      const typed = S.numEdit.text;
      N[id] = { t: (meta.prefix || '') + typed + '_'.repeat(Math.max(0, meta.digits - typed.length)), cls: 'typ' };
    } else {
      const v = key in S.preview ? S.preview[key] : meta.get();
      N[id] = { t: meta.show(v), cls: meta.cls ? meta.cls() : '' };
    }
  }
  return N;
}

// ---- the scroller

const SCROLL_FIXED = 'A QUORVANE AUDIO WORKS PRODUCTION \u00B7 FOUR PAULA VOICES \u00B7 PROTRACKER 2.3D REPLAYER \u00B7 ' +
  'LOCKED TO YOUR DAW TO THE SAMPLE \u00B7 4 OUTPUTS \u00B7 MIDI OUT PER TRACK \u00B7 ' +
  'GREETINGS TO ALL TRACKERS, CODERS, GRAPHICIANS AND SWAPPERS \u00B7      ';
const SAMPLE_TEXT = 'SAMPLE EDIT \u00B7 BEAT SLICER \u00B7 AUTO-SLICE ON THE HITS \u00B7 SNAP TO THE 9xx GRID AND THE BREAK PLAYS ON A REAL A500 \u00B7 ' +
  'ALIGN 9xx PUTS EVERY HIT EXACTLY ON A 9xx STEP \u00B7 NUDGE ANY SLICE BY A SAMPLE, A WORD OR A 9xx STEP \u00B7 ' +
  'MAP SLICES TO KEYS \u00B7 GATE STOPS EACH KEY AT ITS SLICE END \u00B7      ';
const instrText = () => 'AMIGA SYNTH \u00B7 AHX AND HIVELYTRACKER INSTRUMENTS ON PAULA \u00B7 THE WAVEFORM IS REWRITTEN IN CHIP RAM EVERY FRAME \u00B7 ' +
  'FILTER AND PULSE-WIDTH SWEEPS, ENVELOPE, VIBRATO, AND A PERFORMANCE LIST THAT STEPS THROUGH WAVES, NOTES AND COMMANDS \u00B7 ' +
  'EXTRA: RESONANCE, A FILTER MOVED BY ENVELOPE, VELOCITY, LFO AND MOD WHEEL, WAVES FROM ANY WAV, A FIXED CLOCK \u00B7 ' +
  len(S.song.synthPresets) + ' FACTORY PRESETS \u00B7      ';

function mainText() {
  const song = S.song, sync = syncOn(), playing = S.ph.playing;
  let t = "VELKOR '77 \u00B7 ";
  if (song.name) t += song.name + ' \u00B7 ';
  t += (playing ? 'PLAYING' : 'STOPPED') + ' POS ' + pad(playing ? S.ph.pos : S.cur.pos, 2) +
    ' / PATT ' + pad(playing ? S.ph.pattern : viewPat(), 2) + ' \u00B7 ';
  if (sync) t += 'PATTERN SYNC \u00B7 CH ' + pad(S.params[PATH_PATTERN_CH] ?? 16, 2) + ' \u00B7 C3 = 00 \u00B7 ';
  const pt = S.ptSafe;
  if (!pt.safe) t += 'NOT PT-SAFE: ' + pt.issues.join(' \u00B7 ') + ' \u00B7 ';
  if (pt.notes.length) t += pt.notes.join(' \u00B7 ') + ' \u00B7 ';
  return (t + SCROLL_FIXED).toUpperCase();
}

const wave = (x, W, f) => 6 + Math.round(4 * Math.sin(3 * Math.PI * x / W + 0.12 * f));

// Each character keeps its own element while it crosses the strip (slot =
// its index mod the slot count), so a frame moves the elements and rewrites
// only the text of a character that enters.
function scrollerChars(W, endless) {
  const f = S.f, n = Math.ceil(W / 8) + 2;
  const out = new Array(n);
  for (let i = 0; i < n; i++) out[i] = { t: '', x: 0, y: 0, c: NONE };
  const put = (i, t, x, y, c) => { if (t !== ' ' && x >= -8 && x <= W) out[i % n] = { t, x, y, c: CV[c] || CV.scroll }; };
  if (S.msgF !== null && f - S.msgF < 90) {
    const text = 'COLOUR CYCLE: ' + THEMES[S.theme].name;
    const x0 = Math.round((W - 8 * text.length) / 2);
    for (let i = 0; i < text.length; i++) put(i, text[i], x0 + 8 * i, 6 + Math.round(4 * Math.sin(0.6 * i + 0.35 * f)), 'scroll');
    return out;
  }
  for (;;) {
    if (!S.msg && S.msgQ.length) S.msg = { segs: S.msgQ.shift(), f0: f };
    if (!S.msg) break;
    const chars = [];
    for (const sg of S.msg.segs) for (const ch of sg.t) chars.push([ch, sg.c || 'scroll']);
    const x0 = W - 2 * (f - S.msg.f0);
    if (x0 + 8 * chars.length < -8) { S.msg = null; continue; }
    const first = Math.max(0, Math.floor((-8 - x0) / 8));
    for (let i = first; i < chars.length; i++) {
      const x = x0 + 8 * i;
      if (x > W) break;
      put(i, chars[i][0], x, wave(x, W, f), chars[i][1]);
    }
    return out;
  }
  const o = (2 * f) % (8 * endless.length);
  for (let i = Math.floor(o / 8); i < 2 * endless.length; i++) {
    const x = 8 * i - o;
    if (x > W) break;
    put(i, endless[i % endless.length], x, wave(x, W, f), 'scroll');
  }
  return out;
}

// ---- Main screen

const BLANK_CELL = { n: '', s: '', e: '', nc: NONE, sc: NONE, ec: NONE, sel: NONE, rim: 'none' };
const BLANK_CELLS = [BLANK_CELL, BLANK_CELL, BLANK_CELL, BLANK_CELL];

// Sixteen line elements, each keyed to the rows r with r mod 16 equal to its
// index: scrolling by a row moves fifteen lines and rewrites one.
function patternLines() {
  const vp = viewPat(), vr = viewRow(), cur = S.cur;
  const sel = S.sel && S.sel.pattern === vp ? S.sel : null;
  const on = [0, 1, 2, 3].map(audible);
  const lines = new Array(16);
  for (let i = 0; i < 16; i++) {
    const r = vr - 8 + i;
    const ln = { y: 96 + 8 * i, bg: NONE, rn: '', rc: NONE, cx: 0, cw: 0, cc: NONE, c: BLANK_CELLS };
    lines[((r % 16) + 16) % 16] = ln;
    if (r < 0 || r >= ROWS) continue;
    const isCur = i === 8, beat = r % 4 === 0;
    ln.bg = isCur ? CV.cursor : beat ? CV.beat : NONE;
    ln.rn = hex(r, 2);
    ln.rc = isCur ? CV.curFg : beat ? CV.value : CV.dim;
    ln.c = [];
    for (let t = 0; t < TRACKS; t++) {
      const [note, smp, cmd, par] = cellAt(vp, r, t);
      const n = SANE(note, 3).padEnd(3, '-');
      const c = { n, s: hex(smp, 2), e: hex(cmd, 1) + hex(par, 2), sel: NONE, rim: 'none' };
      if (isCur) { c.nc = CV.curFg; c.sc = c.ec = CV.curDim; }
      else if (!on[t]) c.nc = c.sc = c.ec = CV.mute;
      else {
        c.nc = n === '---' ? CV.empty : CV.note;
        c.sc = smp ? CV.text : CV.empty;
        c.ec = CV[fxClass(cmd, par)];
      }
      if (sel && r >= Math.min(sel.ar, sel.r) && r <= Math.max(sel.ar, sel.r) &&
        t >= Math.min(sel.at, sel.t) && t <= Math.max(sel.at, sel.t)) {
        // The cursor row's text is drawn for the cursor bar, so there the bar
        // stays behind it and the block shows as a rim along its top and bottom.
        if (isCur) c.rim = `inset 0 1px ${CV.sel},inset 0 -1px ${CV.sel}`;
        else c.sel = CV.sel;
      }
      ln.c.push(c);
    }
    if (isCur) {
      ln.cx = 68 + 152 * cur.track + FIELD_X[S.field] - 1;
      ln.cw = FIELD_W[S.field] + 2;
      ln.cc = cur.edit ? CV.hot : CV.cursorHi;
    }
  }
  return lines;
}

// The list scrolls just enough to keep the current sample in view.
function followSample() {
  const s = S.cur.sample;
  if (s !== S.shownSample) {
    if (s - 1 < S.smpTop) S.smpTop = s - 1;
    else if (s > S.smpTop + 5) S.smpTop = s - 5;
    S.shownSample = s;
  }
  S.smpTop = clamp(S.smpTop, 0, SLOTS - 5);
}

function sampleLines() {
  followSample();
  const out = [];
  for (let i = 0; i < 5; i++) {
    const slot = S.smpTop + 1 + i, v = sampleView(slot);
    const synth = isObj(v.synth), b14 = v.bits === 14;
    // A full-length name would touch the length: one column stays empty.
    const name = SANE(v.name, 22).slice(0, synth || b14 ? 14 : 17).padEnd(18);
    const current = slot === S.cur.sample;
    out.push({
      t: hex(slot, 2) + ' ' + name + hex(v.length, 5) + '  ' + hex(v.volume, 2),
      badge: synth ? 'SY' : b14 ? '14' : '',
      bg: current ? CV.cursor : NONE, fg: current ? CV.curFg : CV.text, bc: current ? CV.curDim : CV.dim,
    });
  }
  return out;
}

function mainVals() {
  const song = S.song, ph = S.ph, cur = S.cur, sync = syncOn();
  const pattLit = ph.playing && (sync || S.lastMode === 'pattern');
  const q = S.hostPpq === null ? null : Math.max(0, S.hostPpq);
  const chip = num(song.chipBytes);
  const kb = Math.ceil(chip / 1024);
  const led = S.params[PATH_LED];
  return {
    A: ACTIONS,
    scr: scrollerChars(392, mainText()),
    N: numVals('main'),
    P: paramVals(),
    speed: pad(ph.speed, 2),
    bpm: String(Math.round(num(ph.bpm))).slice(0, 3).padEnd(3),
    host: 'HOST \u25BA BAR ' + (q === null ? '---\u00B7-' : pad(Math.floor(q / 4) + 1, 3) + '\u00B7' + (Math.floor(q % 4) + 1)),
    next: sync && ph.queued >= 0 ? { t: 'NEXT ' + pad(ph.queued, 2), c: S.f % 12 < 7 ? CV.warm : CV.dim } : { t: '', c: NONE },
    B: {
      song: ph.playing && !pattLit ? 'lit' : '',
      patt: pattLit ? 'lit' : '',
      stop: ph.playing ? '' : 'lit',
      edit: cur.edit ? 'lit hot' : '',
      rec: cur.record ? 'lit hot' : '',
      tick: lab(cur.recTick ? 'TICK' : 'QUANT', 44),
      vel: cur.recVel ? 'lit warm' : '',
    },
    oct: String(cur.octave),
    chip: {
      w: clamp(Math.round(chip / 524288 * 40), 0, 40),
      c: chip > 524288 ? CV.hot : chip > 393216 ? CV.warm : CV.ok,
      t: kb < 1000 ? kb + 'K' : (chip / 1048576).toFixed(1) + 'M',
    },
    SL: sampleLines(),
    tr: S.peak.map(p => ({ lvl: Math.round(clamp(num(p), 0, 1) * 64) })),
    rows: patternLines(),
    lv: S.peak.map(p => {
      const h = Math.round(clamp(num(p), 0, 1) * 26);
      return { h, y: 253 - h, c: h > 20 ? CV.hot : h > 14 ? CV.warm : CV.ok };
    }),
    pwr: led === 2 ? CV.hot : led === 1 ? CV.lampOff : CV.warm,
    ptLamp: S.ptSafe.safe ? CV.ok : CV.lampOff,
  };
}

// Scopes are canvases: a one-pixel column per scope sample shown is cheaper
// drawn than built. `list` holds [canvas, track] pairs.
const scopesDrawn = {};
function drawScopes(screen, list) {
  const key = [S.scopeGen, S.theme, ...list.map(([, t]) => t)].join();
  if (scopesDrawn[screen] === key) return;
  scopesDrawn[screen] = key;
  const k = CV;
  for (const [cv, t] of list) {
    const g = cv.getContext('2d'), w = cv.width;
    g.fillStyle = k.field;
    g.fillRect(0, 0, w, 26);
    g.fillStyle = k.grid2;
    g.fillRect(0, 13, w, 1);
    g.fillStyle = k.trace;
    // Both ends inclusive, so either half of the wave meets the centre line.
    for (let x = 0; x < w; x++) {
      const v = clamp(S.scope[t * 128 + Math.floor(x * 128 / w)] / 127, -1, 1);
      const h = Math.round(Math.abs(v) * 11);
      g.fillRect(x, v >= 0 ? 13 - h : 13, 1, h + 1);
    }
  }
}

// ---- overlays

function ptLines() {
  const lines = [];
  const add = (list, first, c) => {
    for (const item of list) {
      wrap(String(item).toUpperCase(), 46).forEach((l, i) => lines.push({ t: (i ? '  ' : first) + l, c }));
    }
  };
  add(S.ptSafe.issues, '! ', CV.hot);
  add(S.ptSafe.notes, '\u00B7 ', CV.text);
  if (!lines.length) lines.push({ t: 'NOTHING TO REPORT', c: CV.dim });
  return lines.slice(0, 14).map((l, i) => ({ ...l, y: 70 + 8 * i }));
}

function pickerVals() {
  const p = S.picker, n = p.channels;
  S.pickTop = clamp(S.pickTop, 0, Math.max(0, n - 18));
  const title = ('IMPORT \u00B7 ' + SANE(p.name, 72) + ' \u00B7 ' + SANE(p.format, 72) + ' \u00B7 ' + SANE(p.tracker, 72) +
    ' \u00B7 ' + n + ' CHANNELS').toUpperCase().slice(0, 72);
  const src = new Set(S.pickSel.map(s => s.a)), fold = new Set(S.pickSel.map(s => s.b));
  const lines = [];
  for (let i = S.pickTop; i < Math.min(n, S.pickTop + 18); i++) {
    const chosen = src.has(i), folded = fold.has(i);
    lines.push({
      y: 8 * (i - S.pickTop),
      t: ' ' + pad(i + 1, 2) + '  ' + pad(p.notes?.[i], 5) + '  ' + pad(p.busyRows?.[i], 5),
      bg: chosen ? CV.cursor : folded ? CV.sel : NONE,
      fg: chosen ? CV.curFg : CV.text,
    });
  }
  const tr = S.pickSel.map(({ a, b }) => {
    const v = { a: lab(a < 0 ? 'EMPTY' : 'CH ' + pad(a + 1, 2), 60), b: lab(b < 0 ? ' -- ' : 'CH ' + pad(b + 1, 2), 60), clash: '', cc: NONE };
    if (a >= 0 && b >= 0) {
      const c = num(p.conflicts?.[a]?.[b]);
      v.clash = c > 0 ? plural(c, 'ROW CLASHES', 'ROWS CLASH') + ', FIRST CHANNEL WINS' : 'NO CLASHES';
      v.cc = c > 0 ? CV.warm : CV.ok;
    }
    return v;
  });
  return { title, lines, tr, hint: n > 18 ? 'WHEEL SCROLLS THE CHANNELS' : '' };
}

function alertVals() {
  const lines = ['VELKOR MEDITATION #' + pad(S.alert.n, 8), ...wrap(S.alert.text.toUpperCase(), 76).slice(0, 3), 'CLICK OR PRESS A KEY TO CONTINUE'];
  return {
    h: 8 + 10 * lines.length,
    border: S.f % 25 < 13 ? CV.hot : CV.field,
    lines: lines.map((t, i) => ({ t, x: Math.round((640 - 8 * t.length) / 2), y: 6 + 10 * i, c: i === lines.length - 1 ? CV.dim : CV.hot })),
  };
}

function ovlVals() {
  const ne = S.nameEdit && S.nameEdit.kind === 'song' ? S.nameEdit : null;
  const name = ne ? ne.text.slice(-20) : SANE(S.song.name, 20);
  return {
    A: ACTIONS,
    N: S.ov.prefs ? numVals('ovl') : {},
    P: S.ov.prefs ? paramVals() : {},
    prefs: {
      display: S.ov.prefs ? 'block' : 'none',
      name,
      nameCls: ne ? 'typ' : '',
      caret: ne && S.f % 16 < 8 ? '_' : '',
      caretX: 4 + 8 * name.length,
      crt: lab(S.crt ? 'ON' : 'OFF', 36),
      build: S.buildInfo,
    },
    pt: S.ov.pt ? {
      lamp: S.ptSafe.safe ? CV.ok : CV.hot,
      title: S.ptSafe.safe ? 'PT-SAFE: A REAL A500 PLAYS IT UNCHANGED' : 'NOT PT-SAFE: A REAL A500 PLAYS IT OTHERWISE',
      lines: ptLines(),
    } : null,
    help: S.ov.help,
    pk: S.picker ? pickerVals() : null,
    al: S.alert ? alertVals() : null,
  };
}

// ---------------------------------------------------------------- display: theme, scale, render, frame loop

const R = {};
const drawn = { theme: -1, busy: null, crt: null };
let sf = null, outer = null, crtLayer = null;

function applyTheme() {
  for (const part of THEMES[S.theme].css.split(';')) {
    const i = part.indexOf(':');
    sf.style.setProperty(part.slice(0, i), part.slice(i + 1));
  }
  drawn.theme = S.theme;
}

// The pointer is inherited by everything on the surface.
function applyPointer() {
  const s = S.scale;
  sf.style.cursor = S.busy ? `url(${POINTERS.busy[s - 1]}) ${14 * s} ${14 * s}, wait` : `url(${POINTERS.arrow[s - 1]}) 0 0, default`;
}

function applyScale() {
  const s = clamp(Math.min(Math.floor(window.innerWidth / 640), Math.floor(window.innerHeight / 512)), 1, 3);
  S.scale = s;
  outer.style.width = 640 * s + 'px';
  outer.style.height = 512 * s + 'px';
  sf.style.transform = `scale(${s},${2 * s})`;
  applyPointer();
  crtLayer.style.display = S.crt ? 'block' : 'none';
  crtLayer.style.background = `repeating-linear-gradient(to bottom, transparent 0 ${s}px, rgba(0,0,0,0.35) ${s}px ${2 * s}px)`;
  drawn.crt = S.crt;
  S.dirty = true;
}

function render() {
  if (S.theme !== drawn.theme) applyTheme();
  CV = THEMES[S.theme].k;
  if (S.busy !== drawn.busy) { drawn.busy = S.busy; applyPointer(); }
  if (S.crt !== drawn.crt) applyScale();
  if (S.screen === 'main') {
    R.main(mainVals());
    drawScopes('main', [...document.querySelectorAll('canvas[data-scope]')].map(cv => [cv, Number(cv.dataset.scope)]));
  } else if (S.screen === 'sample') {
    R.sample(sampleVals());
  } else {
    R.instr(instrVals());
    drawScopes('instr', [[document.querySelector('canvas[data-scope-track]'), S.cur.track]]);
    const ins = S.ipage === 'ahx' && shownIns();
    if (ins) drawEnv(ins);
  }
  R.ovl(ovlVals());
}

let lastTime = null, backlog = 0;
function frame(now) {
  if (lastTime !== null) backlog += now - lastTime;
  lastTime = now;
  if (backlog > 400) backlog = 0;
  let stepped = false;
  while (backlog >= 40) { backlog -= 40; S.f++; stepped = true; }
  if (stepped || S.dirty) {
    S.dirty = false;
    render();
  }
  requestAnimationFrame(frame);
}

function showScreen(name) {
  S.screen = name;
  S.sel = null;
  S.nameEdit = null;
  S.numEdit = null;
  document.getElementById('scrMain').style.display = name === 'main' ? 'block' : 'none';
  document.getElementById('scrSample').style.display = name === 'sample' ? 'block' : 'none';
  document.getElementById('scrInstr').style.display = name === 'instr' ? 'block' : 'none';
  S.dirty = true;
  wantPeaks();
  render();
}
