// Drives the built panel page in Debian's Chromium through playwright-core.
// The page runs with a stand-in for the plug-in's bridge: window.__JUCE__
// records every event, and the bridge script's five functions emit through it
// exactly as the plug-in's user script does.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { buildPage } from '../../panel/build.mjs';
import assert from 'node:assert/strict';
import { readPng, rgbOf } from './png.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../../panel/package.json'));
const { chromium } = require('playwright-core');

export const CHROMIUM = process.env.VK77_CHROMIUM || '/usr/bin/chromium';
export const ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

let pageFile = null;
// The built page, written once per test process (init scripts run only on a
// real navigation, so the page is loaded from a file rather than set inline).
export function pageUrl() {
  if (pageFile === null) {
    pageFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'vk77-page-')), 'panel.html');
    fs.writeFileSync(pageFile, buildPage());
    process.on('exit', () => fs.rmSync(path.dirname(pageFile), { recursive: true, force: true }));
  }
  return 'file://' + pageFile;
}

// Where screenshots go; nothing when unset.
export function artefactDir() {
  const dir = process.env.VK77_PANEL_ARTEFACTS;
  if (!dir) return null;
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

const STANDIN = `
window.__events = [];
window.__wheels = 0;
window.addEventListener('wheel', () => { window.__wheels++; }, true);
window.__JUCE__ = { backend: { emitEvent(name, payload) {
  window.__events.push({ name, payload: JSON.parse(JSON.stringify(payload)), t: performance.now() });
} } };
(function () {
  const emit = (name, payload) => {
    try { window.__JUCE__.backend.emitEvent(name, payload); } catch (e) { console.log('Velkor bridge:', e); }
  };
  window.onParamChange = (path, value) => emit('uiParamChange', { path, value });
  window.onSongEdit = op => emit('uiSongEdit', { op: typeof op === 'string' ? op : JSON.stringify(op) });
  window.onFileAction = (action, args) => emit('uiFileAction', { action, args: args || {} });
  window.onUiPref = (key, value) => emit('uiPref', { key, value });
  window.uiReady = () => emit('uiReady', {});
})();
`;

export async function launch() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vk77-panel-'));
  const ctx = await chromium.launchPersistentContext(dir, {
    executablePath: CHROMIUM, headless: true, args: ARGS, viewport: { width: 1280, height: 1024 },
  });
  return {
    ctx,
    async close() {
      await ctx.close();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// A colour read back from a screenshot against a theme colour, within 3 a channel.
export function near(got, want, what) {
  const w = rgbOf(want);
  assert.ok(got.every((v, i) => Math.abs(v - w[i]) <= 3), `${what}: got rgb(${got}) want ${want}`);
}

// The four themes' names and colours, as the page holds them.
export async function themes(browser) {
  const p = await Panel.open(browser);
  const list = await p.eval(() => THEMES.map(t => ({ name: t.name, k: t.k, copper: t.copper, chrome: t.chrome })));
  await p.close();
  return list;
}

export class Panel {
  constructor(page) { this.page = page; }

  // Unless `live`, the page's frame loop is held so that each test renders
  // when it chooses and the frame counter stays where the test puts it.
  static async open(browser, { width = 1280, height = 1024, live = false } = {}) {
    const page = await browser.ctx.newPage();
    await page.setViewportSize({ width, height });
    await page.addInitScript(STANDIN);
    if (!live) await page.addInitScript('window.requestAnimationFrame = () => 0;');
    const errors = [];
    page.on('pageerror', e => errors.push(String(e)));
    await page.goto(pageUrl());
    await page.evaluate(() => document.fonts.ready);
    const p = new Panel(page);
    p.errors = errors;
    await p.render();
    return p;
  }

  close() { return this.page.close(); }

  // Calls a page function the way the plug-in does: the argument is source text.
  async call(fn, ...args) {
    const text = args.map(a => (typeof a === 'string' ? a : JSON.stringify(a))).join(',');
    await this.page.evaluate(`if (typeof window.${fn} === 'function') window.${fn}(${text});`);
    await this.render();
  }

  // Renders now rather than on the next animation frame.
  render() { return this.page.evaluate(() => { S.dirty = false; render(); }); }

  // The kinds of the changes that one render makes to the document.
  renderWrites() {
    return this.page.evaluate(() => new Promise(done => {
      const seen = [];
      const mo = new MutationObserver(list => { for (const m of list) seen.push(m.type); });
      mo.observe(sf, { subtree: true, attributes: true, characterData: true, childList: true });
      render();
      setTimeout(() => { mo.disconnect(); done(seen); }, 0);
    }));
  }
  eval(fn, arg) { return this.page.evaluate(fn, arg); }

  async events(name) {
    const all = await this.page.evaluate(() => window.__events);
    return name ? all.filter(e => e.name === name) : all;
  }
  async ops() {
    return (await this.events('uiSongEdit')).map(e => JSON.parse(e.payload.op));
  }
  clear() { return this.page.evaluate(() => { window.__events.length = 0; }); }

  async press(key) { await this.page.keyboard.press(key); await this.render(); }
  async down(key) { await this.page.keyboard.down(key); await this.render(); }
  async up(key) { await this.page.keyboard.up(key); await this.render(); }

  // The pattern view as drawn: per line its row number and four [note, sample, effect].
  lines() {
    return this.page.evaluate(() => [...document.querySelectorAll('#scrMain .pl')].sort((a, b) => parseInt(a.style.top, 10) - parseInt(b.style.top, 10)).map(l => {
      const t = [...l.querySelectorAll('span')].map(s => s.textContent);
      return { rn: t[0], cells: [0, 1, 2, 3].map(k => t.slice(1 + 3 * k, 4 + 3 * k)) };
    }));
  }

  // How the browser writes a theme colour back, for comparing inline styles.
  colour(key) {
    return this.page.evaluate(k => { const d = document.createElement('i'); d.style.color = CV[k]; return d.style.color; }, key);
  }

  // Loads a song (a Doc or a snapshot's text) and forgets the events that led there.
  async song(doc) {
    await this.call('setSong', typeof doc === 'string' ? doc : doc.snapshot());
    await this.clear();
  }

  // Plays the host: the ops the page has sent go through `doc` (a Doc) and
  // the deltas come back; the events are forgotten.
  async answer(doc) {
    const ops = await this.ops();
    await this.clear();
    for (const r of doc.run(ops)) if (r !== '{}') await this.call('applySongDelta', r);
  }

  // Logical (x, y) to page coordinates (the centre of that logical pixel).
  async at(x, y) {
    const r = await this.page.evaluate(() => { const b = sf.getBoundingClientRect(); return { l: b.left, t: b.top, w: b.width, h: b.height }; });
    return { x: r.l + (x + 0.5) * r.w / 640, y: r.t + (y + 0.5) * r.h / 256 };
  }
  async click(x, y, opts = {}) {
    const p = await this.at(x, y);
    if (opts.shift) await this.page.keyboard.down('Shift');
    await this.page.mouse.click(p.x, p.y, { clickCount: opts.count || 1 });
    if (opts.shift) await this.page.keyboard.up('Shift');
    await this.render();
  }
  async dblclick(x, y) {
    const p = await this.at(x, y);
    await this.page.mouse.dblclick(p.x, p.y);
    await this.render();
  }
  async drag(x, y, path) {
    const p = await this.at(x, y);
    await this.page.mouse.move(p.x, p.y);
    await this.page.mouse.down();
    for (const [dx, dy] of path) {
      const q = await this.at(x + dx, y + dy);
      await this.page.mouse.move(q.x, q.y);
      await this.render();
    }
  }
  async release() { await this.page.mouse.up(); await this.render(); }
  async wheel(x, y, dy) {
    const p = await this.at(x, y);
    await this.page.mouse.move(p.x, p.y);
    const n = await this.page.evaluate(() => window.__wheels);
    await this.page.mouse.wheel(0, dy);
    // Wheel events reach the page asynchronously.
    await this.page.waitForFunction(k => window.__wheels > k, n);
    await this.render();
  }

  // A screenshot of the outer box, read back per logical pixel.
  async shot(file) {
    const box = await this.page.evaluate(() => { const b = outer.getBoundingClientRect(); return { x: b.left, y: b.top, width: b.width, height: b.height }; });
    const buf = await this.page.screenshot({ clip: box });
    if (file) fs.writeFileSync(file, buf);
    const img = readPng(buf);
    const s = img.width / 640;
    return {
      img,
      // The colour at the centre of logical pixel (x, y).
      px: (x, y) => img.rgb(Math.floor((x + 0.5) * s), Math.floor((y + 0.5) * 2 * s)),
    };
  }
}
