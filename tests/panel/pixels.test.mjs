// Pixels read back from screenshots at scale 2, in every theme; the
// screenshots of the Main screen and each overlay are kept as artefacts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launch, Panel, artefactDir, near, themes as themeList } from './harness.mjs';
import { rgbOf } from './png.mjs';
import * as F from './fixtures.mjs';

let browser, themes, busy;
before(async () => {
  const doc = F.busySong();
  doc.run([{ type: 'cursor', row: 8 }]);
  busy = doc.snapshot();
  browser = await launch();
  themes = await themeList(browser);
});
after(async () => { await browser.close(); });

const file = name => { const d = artefactDir(); return d ? path.join(d, name) : null; };

async function mainScreen(theme) {
  const p = await Panel.open(browser);
  await p.song(busy);
  await p.call('setPtSafe', { safe: false, issues: ['synth slot 5 will export as a sample rendered at C-3 (other notes by resampling, no live modulation)'], notes: ['24000 bytes of samples in chip RAM'] });
  await p.call('setScopes', { peak: [0.1, 0.4, 0.7, 0.95], scope: Buffer.from(Array.from({ length: 512 }, (_, i) => Math.round(110 * Math.sin(i / 9)) & 255)).toString('base64') });
  await p.call('setHostPpq', 33.5);
  await p.eval(t => { S.theme = t; S.f = 0; }, theme);
  await p.render();
  return p;
}

test('theme colours, copper bar, chrome, cursor bar and bevels', async () => {
  for (let i = 0; i < themes.length; i++) {
    const { name, k, copper, chrome } = themes[i];
    const p = await mainScreen(i);
    const s = await p.shot(file(`main-${i}-${name.replace(' ', '_').toLowerCase()}.png`));
    const at = (x, y, want, what) => near(s.px(x, y), want, `${name} ${what} at ${x},${y}`);
    for (let y = 0; y < 24; y++) at(637, y, copper[y], 'copper bar');
    at(9, 8, chrome[1], 'chrome band in the title');
    at(9, 14, chrome[4], 'chrome band in the title');
    at(12, 9, k.shadow, 'title shadow');
    at(28, 107, k.bg, 'background');
    at(28, 131, k.beat, 'beat row');
    at(620, 163, k.cursor, 'cursor bar');
    at(67, 163, k.cursorHi, 'field cursor');
    at(3, 60, k.panel, 'box face');
    at(100, 24, k.panelHi, 'box bevel top');
    at(100, 79, k.lo, 'box bevel bottom');
    at(2, 82, k.header, 'track header strip');
    at(6, 29, k.label, 'label text');
    at(32, 150, k.grid, 'track separator');
    at(215, 44, k.cursor, 'lit STOP face');
    at(214, 43, k.cursorHi, 'lit STOP bevel');
    // Scope column 4 holds 77/127: a bar of 7 px above the centre line, down to it.
    at(10, 233, k.trace, 'scope trace');
    at(10, 240, k.trace, 'scope bar on the centre line');
    at(10, 241, k.field, 'scope ground below a rising bar');
    at(10, 232, k.field, 'scope ground above it');
    at(310, 251, k.hot, 'level bar of a loud track');
    at(76, 251, k.ok, 'level bar of a quiet track');
    at(76, 240, k.bg, 'level bar ground');
    at(568 + 3, 243 + 3, k.lampOff, 'PT-SAFE lamp off');
    await p.close();
  }
});

test('edit mode frames the field in the hot colour; a block is drawn in the selection colour', async () => {
  const p = await mainScreen(1);
  const { k } = themes[1];
  await p.eval(() => { S.cur.edit = true; S.sel = { pattern: 0, ar: 2, at: 1, r: 3, t: 2 }; });
  await p.render();
  const s = await p.shot();
  near(s.px(67, 163), k.hot, 'field cursor with edit on');
  near(s.px(66 + 152, 96 + 2 * 8 + 1), k.sel, 'block cell');
  near(s.px(66 + 152 * 3, 96 + 2 * 8 + 1), k.bg, 'outside the block');
  await p.close();
});

test('the cursor row keeps its bar and readable text where a block covers it', async () => {
  for (let i = 0; i < themes.length; i++) {
    const { name, k } = themes[i];
    const p = await mainScreen(i);
    // Rows 6 to 10 of tracks 2 and 3: the cursor row (8, drawn at y 160) runs through it.
    await p.eval(() => { S.sel = { pattern: 0, ar: 6, at: 1, r: 10, t: 2 }; });
    await p.render();
    const s = await p.shot();
    const at = (x, y, want, what) => near(s.px(x, y), want, `${name} ${what} at ${x},${y}`);
    // Colours seen in the glyph rows of a cell's part on the cursor row.
    const seen = (x0, x1) => {
      const out = new Set();
      for (let x = x0; x < x1; x++) for (let y = 161; y < 167; y++) out.add(s.px(x, y).join());
      return out;
    };
    const rgb = key => rgbOf(k[key]).join();
    for (const t of [1, 2]) {
      const x = 68 + 152 * t;
      assert.deepEqual([...seen(x, x + 24)].sort(), [rgb('cursor'), rgb('curFg')].sort(), `${name} track ${t + 1}'s note on the cursor bar`);
      assert.deepEqual([...seen(x + 32, x + 48)].sort(), [rgb('cursor'), rgb('curDim')].sort(), `${name} track ${t + 1}'s sample on the cursor bar`);
      at(x + 30, 160, k.sel, 'the block\'s rim above the cursor row');
      at(x + 30, 167, k.sel, 'the block\'s rim below the cursor row');
      at(x + 30, 163, k.cursor, 'the cursor bar inside the block');
      at(x + 30, 159, k.sel, 'the block on the row above');
    }
    at(68 + 152 * 3 + 30, 160, k.cursor, 'the cursor bar outside the block');
    await p.close();
  }
});

test('a long sample name leaves a column before the length', async () => {
  const p = await mainScreen(0);
  const { k } = themes[0];
  await p.song(new F.Doc({ song: F.modFile([{ name: 'MUSIC BY REG & ZBB0234', length: 1000, volume: 64 }]) }));
  assert.equal(await p.eval(() => document.querySelector('[data-line="0"]').textContent), '01 MUSIC BY REG & ZB 003E8  40');
  const s = await p.shot();
  const lit = (x0, line) => {
    let n = 0;
    for (let x = x0; x < x0 + 8; x++) for (let y = 37 + 8 * line; y < 45 + 8 * line; y++) if (s.px(x, y).join() === rgbOf(k.curFg).join()) n++;
    return n;
  };
  // Columns 3 to 19 hold the name, 20 stays empty, 21 starts the length (the list's text starts at x 397).
  assert.ok(lit(397 + 8 * 19, 0) > 0, 'the name\'s last column');
  assert.equal(lit(397 + 8 * 20, 0), 0, 'the empty column');
  assert.ok(lit(397 + 8 * 21, 0) > 0, 'the length');
  await p.close();
});

test('scope bars meet the centre line from above and below', async () => {
  const p = await mainScreen(2);
  const { k } = themes[2];
  // Tracks: full positive, full negative, silent, half positive.
  const levels = [127, -127, 0, 64];
  await p.call('setScopes', { peak: [0, 0, 0, 0], scope: Buffer.from(levels.flatMap(v => Array(128).fill(v & 255))).toString('base64') });
  const s = await p.shot();
  const column = t => Array.from({ length: 26 }, (_, y) => s.px(6 + 78 * t + 20, 227 + y).join() === rgbOf(k.trace).join());
  const lit = t => column(t).flatMap((on, y) => (on ? [y] : []));
  const rows = (a, b) => Array.from({ length: b - a + 1 }, (_, i) => a + i);
  assert.deepEqual(lit(0), rows(2, 13), '+127: eleven pixels above the centre line, and the line');
  assert.deepEqual(lit(1), rows(13, 24), '-127: the line and eleven pixels below');
  assert.deepEqual(lit(2), [13], 'silence: the line alone');
  assert.deepEqual(lit(3), rows(7, 13), '+64: six pixels above, and the line');
  await p.close();
});

test('the song name\'s caret stands on the text\'s grid', async () => {
  const p = await mainScreen(0);
  const { k } = themes[0];
  await p.call('setSong', new F.Doc({ ops: [{ type: 'songName', name: 'OLD' }] }).snapshot());
  await p.click(610, 12);
  await p.click(250, 76);
  await p.eval(() => { S.f = 0; });
  await p.render();
  const s = await p.shot();
  // The field at (196, 70) writes its text from x 200 on the glyphs' row 0 at
  // y 72; "_" fills the bottom row of the cell after the three letters.
  const row = Array.from({ length: 48 }, (_, i) => s.px(196 + i, 79).join() === rgbOf(k.curFg).join());
  assert.deepEqual(row.flatMap((on, i) => (on ? [196 + i] : [])), Array.from({ length: 8 }, (_, i) => 224 + i));
  await p.close();
});

test('the middle dot is a square dot on the line of the dashes', async () => {
  const p = await mainScreen(3);
  const { k } = themes[3];
  await p.call('setHostPpq', 'null');
  assert.equal(await p.eval(() => document.querySelector('#scrMain [style*="top:66px"]').textContent), 'HOST \u25BA BAR ---\u00B7-');
  const { img, px } = await p.shot();
  const dim = rgbOf(k.dim).join();
  // Device pixels of a character cell in dim; the text starts at x 6, y 66.
  const scale = img.width / 640;
  const cell = i => {
    const on = [];
    for (let x = (6 + 8 * i) * scale; x < (14 + 8 * i) * scale; x++) {
      for (let y = 66 * 2 * scale; y < 74 * 2 * scale; y++) if (img.rgb(x, y).join() === dim) on.push([x, y]);
    }
    const xs = on.map(q => q[0]), ys = on.map(q => q[1]);
    return { w: Math.max(...xs) - Math.min(...xs) + 1, h: Math.max(...ys) - Math.min(...ys) + 1, top: Math.min(...ys) };
  };
  const dot = cell(14), dash = cell(15);
  assert.equal(dot.w, dot.h, 'as wide as tall on screen');
  assert.equal(dot.top, dash.top, 'on the dashes\' line');
  assert.ok(px(6 + 8 * 14 + 3, 70).join() === dim, 'in the middle of its cell');
  await p.close();
});

// Samples that fill `bytes` of chip memory, each as long as a MOD sample can be.
const silence = bytes => Array.from({ length: Math.ceil(bytes / 131070) }, (_, i) => ({ name: '', length: Math.min(131070, bytes - 131070 * i), volume: 64 }));

test('chip meter at 400,000 and 600,000 bytes', async () => {
  const cases = [[400000, 'warm', '391K', 31], [600000, 'hot', '586K', 40], [1048576, 'hot', '1.0M', 40], [100000, 'ok', '98K', 8]];
  for (const [bytes, key, text, width] of cases) {
    const p = await mainScreen(0);
    const { k } = themes[0];
    await p.song(new F.Doc({ song: F.modFile(silence(bytes)) }));
    const s = await p.shot();
    near(s.px(500, 30), k[key], `meter at ${bytes}`);
    near(s.px(499 + width - 1, 31), k[key], `meter end at ${bytes}`);
    if (width < 40) near(s.px(499 + width, 31), k.field, `meter track at ${bytes}`);
    assert.equal(await p.eval(() => document.querySelector('#scrMain [style*="left:544px"]').textContent), text);
    await p.close();
  }
});

test('a soloed track silences the others\' colours', async () => {
  const p = await mainScreen(0);
  await p.call('setParam', '"/Velkor77/T2/Solo"', 1);
  const mute = await p.colour('mute');
  const styles = await p.eval(() => {
    const line = [...document.querySelectorAll('#scrMain .pl')].find(l => l.style.top === '120px');
    return [...line.querySelectorAll('span')].map(s => s.style.color);
  });
  assert.deepEqual(styles.slice(1, 4), [mute, mute, mute]);
  assert.notEqual(styles[4], mute);
  assert.deepEqual(styles.slice(7, 13), Array(6).fill(mute));
  const s = await p.shot();
  // Row 3, track 3's note: its first glyph's left column.
  const { k } = themes[0];
  const note = await p.eval(() => cellAt(0, 3, 2)[0]);
  assert.ok(note !== '---');
  let found = false;
  for (let x = 372; x < 380 && !found; x++) for (let y = 121; y < 127 && !found; y++) found = s.px(x, y).join() === rgbOf(k.mute).join();
  assert.ok(found, 'the note of a silent track is drawn in the mute colour');
  await p.close();
});

test('overlays in every theme', async () => {
  const picker = {
    ok: true, name: 'Six Voices', format: '6CHN', tracker: 'FastTracker', channels: 6, patterns: 2, songLength: 2, needsPicker: true,
    notes: [64, 32, 16, 8, 4, 2], busyRows: [64, 40, 20, 10, 5, 2], conflicts: Array.from({ length: 6 }, () => Array(6).fill(3)),
  };
  for (let i = 0; i < themes.length; i++) {
    const { name, k } = themes[i];
    const tag = `${i}-${name.replace(' ', '_').toLowerCase()}`;
    const p = await mainScreen(i);
    const shots = {
      prefs: async () => { await p.eval(() => { S.ov.prefs = true; }); },
      pt: async () => { await p.eval(() => { S.ov.pt = true; }); },
      help: async () => { await p.eval(() => { S.ov.help = true; }); },
      picker: async () => { await p.call('setPicker', picker); await p.eval(() => { S.pickSel[1].b = 5; }); },
      alert: async () => { await p.eval(() => { S.lastFile = 'loadModule'; songError('cannot read this module: the file ends inside pattern 3 (truncated download?)'); }); },
    };
    for (const [what, open] of Object.entries(shots)) {
      await p.eval(() => { S.ov = { prefs: false, pt: false, help: false }; S.picker = null; S.alert = null; });
      await open();
      await p.render();
      const s = await p.shot(file(`${what}-${tag}.png`));
      const at = (x, y, key) => near(s.px(x, y), k[key], `${name} ${what} ${key} at ${x},${y}`);
      if (what === 'prefs') { at(116, 100, 'panel'); at(300, 42, 'header'); at(112, 100, 'panelHi'); at(300, 168, 'lo'); }
      if (what === 'pt') { at(124, 120, 'panel'); at(300, 58, 'header'); at(127, 57, 'hot'); }
      if (what === 'help') { at(14, 200, 'panel'); at(300, 31, 'header'); }
      if (what === 'picker') { at(26, 100, 'panel'); at(100, 63, 'cursor'); at(100, 103, 'sel'); at(100, 120, 'field'); }
      if (what === 'alert') { at(1, 1, 'hot'); at(320, 3, 'field'); }
    }
    await p.close();
  }
});
