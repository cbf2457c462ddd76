// Measures the panel page in headless Chromium; prints, asserts nothing.
//   VK77_DOC=BUILD/tools/doc/vk77-doc node tests/panel/measure.mjs
// 1. Drawing one frame at scale 3: the Main screen with a full pattern
//    scrolled one row every frame; the Sample screen with its scroller
//    moving, zoomed every frame, and with a marker dragged; the INSTRUMENT
//    screen with its scroller moving, its list cursor moving, and an
//    envelope field dragged. The render with
//    its style and layout is timed in the page, and a trace gives each stage
//    of the main thread's frame (rasterising runs on other threads).
// 2. Key press to event: from the keydown's time stamp to the bridge event.
// 3. Key press to delta drawn: a stand-in host answers the cell op with its
//    delta at once, so that only the page's time is measured; the time runs
//    until the animation frame that renders the new note (and, as an upper
//    bound, until the frame after it begins).
import { launch, Panel } from './harness.mjs';
import * as F from './fixtures.mjs';

const FRAMES = 300, KEYS = 200;
const browser = await launch();
const ms = v => v.toFixed(3) + ' ms';
const stats = list => {
  const s = [...list].sort((a, b) => a - b);
  return `median ${ms(s[Math.floor(s.length / 2)])}, p95 ${ms(s[Math.floor(s.length * 0.95)])}, max ${ms(s[s.length - 1])}`;
};

// Runs `change` (page-side source) before every animation frame: first
// timing render + style + layout in the page, then tracing each stage of the
// main thread's frame over as many frames again.
async function measureFrames(p, what, change) {
  const run = timed => p.eval(([n, timed, src]) => new Promise(done => {
    const times = [], step0 = new Function(src);
    const orig = window.render;
    if (timed) {
      window.render = function () {
        const t = performance.now();
        orig();
        // Style and layout are forced here so that they count with the render.
        document.body.getBoundingClientRect();
        times.push(performance.now() - t);
      };
    }
    let i = 0;
    const step = () => {
      step0();
      S.dirty = true;
      if (++i < n) requestAnimationFrame(step);
      else requestAnimationFrame(() => { window.render = orig; done(times); });
    };
    requestAnimationFrame(step);
  }), [FRAMES, timed, change]);
  const js = await run(true);
  const cdp = await p.page.context().newCDPSession(p.page);
  const trace = [];
  cdp.on('Tracing.dataCollected', d => trace.push(...d.value));
  const traced = new Promise(done => cdp.once('Tracing.tracingComplete', done));
  await cdp.send('Tracing.start', { categories: 'devtools.timeline,disabled-by-default-devtools.timeline', transferMode: 'ReportEvents' });
  await run(false);
  await cdp.send('Tracing.end');
  await traced;
  await cdp.detach();
  const stages = ['FireAnimationFrame', 'UpdateLayoutTree', 'Layout', 'PrePaint', 'Paint', 'Layerize', 'Commit'];
  const per = Object.fromEntries(stages.map(k => [k, 0]));
  for (const e of trace) if (e.ph === 'X' && e.name in per) per[e.name] += e.dur / 1000 / FRAMES;
  const total = Object.values(per).reduce((a, b) => a + b, 0);
  console.log(`frame at scale ${await p.eval(() => S.scale)}, ${what}, ${js.length} frames:`);
  console.log(`  render + style + layout (in page): ${stats(js)}`);
  console.log(`  main-thread frame (traced, mean, tracing adds its own cost): ${ms(total)} = ` +
    stages.map(k => `${k} ${per[k].toFixed(2)}`).join(' + '));
}

try {
  const p = await Panel.open(browser, { width: 1920, height: 1536, live: true });
  const doc = F.busySong();
  doc.run([{ type: 'cursor', row: 32 }]);
  await p.song(doc);
  console.log('scale', await p.eval(() => S.scale), '| pattern cells filled:',
    await p.eval(() => S.song.patterns[0].flat().filter(c => c[0] !== '---').length));

  await measureFrames(p, 'Main screen, full pattern scrolled a row every frame', 'S.cur.row = (S.cur.row + 1) % 64;');
  await p.close();

  // The Sample screen on a long slot with 64 slices, a loop and a range.
  const sp = await Panel.open(browser, { width: 1920, height: 1536, live: true });
  const sdoc = new F.Doc({ song: F.modFile([{ name: 'BREAK', length: 100000, volume: 64 }]) });
  const snap = JSON.parse(sdoc.snapshot());
  Object.assign(snap.samples[0], {
    loopStart: 20000, loopLength: 60000,
    slices: { starts: Array.from({ length: 64 }, (_, i) => 1536 * i), grid: true, zero: true, gate: true, aligned: true, note: 'C-3', period: 214 },
  });
  await sp.song(JSON.stringify(snap));
  await sp.eval(() => {
    showScreen('sample');
    S.sliceSel = 20;
    S.range = { slot: 1, a: 30000, b: 34000 };
    const bytes = new Uint8Array(1200);
    for (let i = 0; i < 600; i++) { const a = Math.round(120 * Math.sin(i / 5) * Math.exp(-(i % 30) / 10)); bytes[2 * i] = -Math.abs(a) & 255; bytes[2 * i + 1] = Math.abs(a); }
    window.__peaks = btoa(String.fromCharCode(...bytes));
    setSamplePeaks({ slot: 1, from: 0, to: 100000, buckets: 600, peaks: window.__peaks });
  });
  await measureFrames(sp, 'Sample screen, the scroller moving', 'S.f++;');
  await measureFrames(sp, 'Sample screen, zoomed every frame with its peaks answered at once',
    'const i = (window.__i = (window.__i || 0) + 1), span = 600 + (i % 50) * 1990;' +
    'S.zoom[1] = { from: 0, to: span }; setSamplePeaks({ slot: 1, from: 0, to: span, buckets: 600, peaks: window.__peaks }); S.f++;');
  await measureFrames(sp, 'Sample screen, a marker dragged every frame',
    'const i = (window.__j = (window.__j || 0) + 1); S.dragMarker = { slot: 1, index: 20, byte: 30000 + 97 * (i % 200) }; S.f++;');
  await sp.close();

  // The INSTRUMENT screen on the AHX page with a performance list of 40 steps.
  const ip = await Panel.open(browser, { width: 1920, height: 1536, live: true });
  const isnap = JSON.parse(new F.Doc().snapshot());
  isnap.samples[0].synth = {
    volume: 64, waveLength: 3, filter: [1, 63, 4], square: [32, 63, 1], vibrato: [0, 0, 0], hardCut: [0, 0],
    env: [1, 64, 20, 48, 10, 30, 0], plSpeed: 1, plist: Array.from({ length: 40 }, (_, i) => [1 + i % 36, i % 2, 1 + i % 5, i % 16, i * 7 % 256, 0, 0]),
    ext: { clock: 2, reso: 0, envFilter: 0, velFilter: 0, wheel: [0, 0], lfo: [0, 0, 0, 0, 0], wave: [0, 1, 0, 0] },
  };
  await ip.song(JSON.stringify(isnap));
  await ip.eval(() => showScreen('instr'));
  await measureFrames(ip, 'INSTRUMENT screen, the scroller moving', 'S.f++;');
  await measureFrames(ip, 'INSTRUMENT screen, the list cursor moved a step every frame',
    'S.pl.row = (S.pl.row + 1) % 40; S.f++;');
  await measureFrames(ip, 'INSTRUMENT screen, an envelope field dragged every frame (graph and time redrawn)',
    'const i = (window.__k = (window.__k || 0) + 1); S.preview.dF = i % 200; S.f++;');
  await ip.close();

  const q = await Panel.open(browser, { live: true });
  const d2 = new F.Doc({ ops: [{ type: 'cursor', edit: true }] }).snapshot();
  await q.song(d2);
  const lat = await q.eval(n => new Promise(done => {
    const keyAt = [], eventAt = [], renderedAt = [], drawnAt = [];
    window.addEventListener('keydown', e => keyAt.push(e.timeStamp), true);
    const emit = window.__JUCE__.backend.emitEvent;
    let rev = S.song.rev;
    const startRev = rev;
    window.__JUCE__.backend.emitEvent = (name, payload) => {
      emit(name, payload);
      if (name !== 'uiSongEdit') return;
      const op = JSON.parse(payload.op);
      if (op.type !== 'cell') return;
      eventAt.push(performance.now());
      // The host's answer comes in a later task, as a script evaluation would.
      setTimeout(() => applySongDelta({ rev: ++rev, cells: [[op.pattern, op.row, op.track, op.note, op.sample, 0, 0]], undo: true, redo: false }), 0);
    };
    const orig = window.render;
    window.render = function () {
      orig();
      const op = eventAt.length - 1;
      if (op >= 0 && renderedAt[op] === undefined && S.song.rev > op + startRev) {
        renderedAt[op] = performance.now();
        requestAnimationFrame(() => { drawnAt[op] = performance.now(); });
      }
    };
    let i = 0;
    const codes = ['KeyZ', 'KeyX', 'KeyC', 'KeyV'];
    const next = () => {
      if (i === n) { window.render = orig; done({ keyAt, eventAt, renderedAt, drawnAt }); return; }
      const code = codes[i++ % 4];
      window.dispatchEvent(new KeyboardEvent('keydown', { code, key: code.slice(3).toLowerCase() }));
      window.dispatchEvent(new KeyboardEvent('keyup', { code, key: code.slice(3).toLowerCase() }));
      setTimeout(next, 60);
    };
    next();
  }), KEYS);
  const toEvent = lat.eventAt.map((t, i) => t - lat.keyAt[i]);
  const since = list => list.map((t, i) => (t == null ? NaN : t - lat.keyAt[i])).filter(Number.isFinite);
  const toRendered = since(lat.renderedAt), toNext = since(lat.drawnAt);
  console.log(`key press to "uiSongEdit" (${toEvent.length} notes entered): ${stats(toEvent)}`);
  console.log(`key press to its delta rendered (stand-in host answering at once, ${toRendered.length}): ${stats(toRendered)}`);
  console.log(`  ... to the start of the frame after it: ${stats(toNext)}`);
  await q.close();

  // The same through the browser's input pipeline, as a user's key arrives.
  const r = await Panel.open(browser, { live: true });
  await r.song(d2);
  await r.eval(() => { window.__keyAt = []; window.addEventListener('keydown', e => window.__keyAt.push(e.timeStamp), true); });
  for (let i = 0; i < 50; i++) await r.page.keyboard.press('KeyZ');
  const real = await r.eval(() => {
    const ev = window.__events.filter(e => e.name === 'uiSongEdit' && JSON.parse(e.payload.op).type === 'cell');
    return ev.map((e, i) => e.t - window.__keyAt[i]);
  });
  console.log(`key press through Chromium's input to "uiSongEdit" (${real.length}): ${stats(real)}`);
  await r.close();
} finally {
  await browser.close();
}
