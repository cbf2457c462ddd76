// ---------------------------------------------------------------- start-up

function buildParams() {
  for (const el of document.querySelectorAll('[data-path]')) {
    const path = el.dataset.path;
    if (PARAMS[path]) continue;
    const d = el.dataset;
    PARAMS[path] = {
      kind: d.kind, min: Number(d.min), max: Number(d.max), def: Number(d.def),
      labels: d.labels ? d.labels.split('|') : null,
      digits: d.digits ? Number(d.digits) : 0,
      off: d.off !== undefined ? Number(d.off) : null,
    };
    S.params[path] = PARAMS[path].def;
  }
}

function start() {
  sf = document.getElementById('sf');
  outer = document.getElementById('outer');
  crtLayer = document.getElementById('crt');
  R.main = TKR.mount(mainTemplate(), document.getElementById('scrMain'));
  R.sample = TKR.mount(sampleTemplate(), document.getElementById('scrSample'));
  R.instr = TKR.mount(instrTemplate(), document.getElementById('scrInstr'));
  R.ovl = TKR.mount(overlayTemplate(), document.getElementById('ovl'));
  buildParams();
  R.sample(sampleVals());
  R.ovl(ovlVals());

  sf.addEventListener('pointerdown', onPress);
  window.addEventListener('pointermove', onMove);
  window.addEventListener('pointerup', onRelease);
  window.addEventListener('pointercancel', e => cancelDrag(e.pointerId));
  // Heard on the window: when the captured element has left the document,
  // the browser tells the document rather than the surface.
  window.addEventListener('lostpointercapture', e => cancelDrag(e.pointerId));
  sf.addEventListener('wheel', onWheel, { passive: false });
  sf.addEventListener('dblclick', onDouble);
  sf.addEventListener('click', onClick, true);
  sf.addEventListener('contextmenu', e => e.preventDefault());
  window.addEventListener('keydown', onKeyDown);
  window.addEventListener('keyup', onKeyUp);
  window.addEventListener('paste', onPaste);
  window.addEventListener('resize', applyScale);
  window.addEventListener('blur', releaseAll);
  document.addEventListener('visibilitychange', () => { if (document.hidden) releaseAll(); });

  applyTheme();
  applyScale();
  showScreen('main');
  sf.focus({ preventScroll: true });
  requestAnimationFrame(frame);
  S.askedAt = performance.now();
  bridge('uiReady');
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
else start();
