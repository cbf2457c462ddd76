import { launch, Panel } from './harness.mjs';
import * as F from './fixtures.mjs';
const doc = F.busySong();
doc.run([{ type: 'cursor', row: 8 }]);
const snap = doc.snapshot();
const b = await launch();
for (let i = 0; i < 4; i++) {
  const p = await Panel.open(b);
  await p.song(snap);
  await p.call('setScopes', { peak: [0.1, 0.4, 0.7, 0.95], scope: Buffer.from(Array.from({ length: 512 }, (_, i) => Math.round(110 * Math.sin(i / 9)) & 255)).toString('base64') });
  await p.eval(t => { S.theme = t; S.f = 0; S.sel = { pattern: 0, ar: 6, at: 1, r: 10, t: 2 }; S.cur.edit = true; }, i);
  await p.render();
  await p.shot(`/tmp/vk77-panel19/shots/block-${i}.png`);
  await p.close();
}
await b.close();
