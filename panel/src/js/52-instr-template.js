// ---- the INSTRUMENT screen's template

// A number field of this screen whose key is its id.
const iField = (key, x, y, w, chars) => nField(key, key, x, y, w, 10, chars);

function ahxPage() {
  const h = [box(0, 56, 320, 168)];
  h.push(tx(6, 62, 'ENVELOPE', 'label'), tx(76, 62, 'FRM', 'label'), tx(104, 62, 'VOL', 'label'));
  for (const [name, y, frames, volume] of [['ATTACK', 73, 'aF', 'aV'], ['DECAY', 85, 'dF', 'dV'], ['SUSTAIN', 97, 'sF', null], ['RELEASE', 109, 'rF', 'rV']]) {
    h.push(tx(6, y, name, 'label'), iField(frames, 78, y - 1, 20, 2));
    if (volume) h.push(iField(volume, 106, y - 1, 20, 2));
  }
  h.push(box(136, 60, 178, 60, 'fld'), `<canvas class="scope" width="174" height="58" style="${at(138, 61, 174, 58)}" data-env></canvas>`);
  h.push(`<span class="t" style="left:{{envTime.x}}px;top:62px;color:var(--dim)">{{envTime.t}}</span>`);
  h.push(`<div style="${at(6, 124, 308, 1)}background:var(--lo)"></div>`);
  h.push(tx(82, 130, 'LOWER UPPER SPEED', 'label'));
  for (const [name, y, keys] of [['FILTER', 141, ['fL', 'fU', 'fS']], ['SQUARE', 153, ['qL', 'qU', 'qS']]]) {
    h.push(tx(6, y, name, 'label'), ...keys.map((k, i) => iField(k, 82 + 48 * i, y - 1, 20, 2)));
  }
  h.push(tx(82, 168, 'DELAY SPEED DEPTH', 'label'), tx(6, 179, 'VIBRATO', 'label'), ...['vD', 'vS', 'vP'].map((k, i) => iField(k, 82 + 48 * i, 178, 20, 2)));
  h.push(tx(6, 196, 'HARD CUT', 'label'), iField('hF', 82, 195, 20, 2), hb(110, 194, 76, 12, 'RELEASE', 'hardRelease', 'hardLit'));
  h.push(tx(6, 212, '{{fpsNote}}', 'dim'));
  return h.join('');
}

function extraPage() {
  const h = [box(0, 56, 320, 168)];
  h.push(tx(82, 62, 'RESO  ENV   VEL', 'label'), tx(6, 73, 'FILTER', 'label'));
  h.push(iField('xR', 82, 72, 18, 2), iField('xE', 130, 72, 26, 3), iField('xV', 178, 72, 26, 3));
  h.push(tx(82, 89, 'SHAPE RATE  FLT   SQR   WAV', 'label'), tx(6, 100, 'LFO', 'label'));
  h.push(iField('xLs', 82, 99, 26, 3), iField('xLr', 130, 99, 18, 2), iField('xLf', 178, 99, 26, 3), iField('xLq', 226, 99, 26, 3), iField('xLw', 274, 99, 26, 3));
  h.push(tx(82, 116, 'TO    AMOUNT', 'label'), tx(6, 127, 'WHEEL', 'label'));
  h.push(iField('xWt', 82, 126, 26, 3), iField('xWa', 130, 126, 26, 3), tx(202, 127, 'CLOCK', 'label'), iField('xC', 250, 126, 42, 5));
  h.push(tx(82, 143, 'SLOT  FRAMES START SCAN', 'label'), tx(6, 154, 'WAVE', 'label'));
  h.push(iField('xWs', 82, 153, 18, 2), iField('xWf', 130, 153, 26, 3), iField('xWo', 178, 153, 18, 2), iField('xWc', 226, 153, 26, 3));
  // The wave text may name a long sample: it stays inside the box.
  h.push(button(6, 166, 72, 12, 'LOAD WAV', 'loadWav'), `<div style="${at(82, 168, 234, 8)}overflow:hidden">${tx(0, 0, '{{waveText}}', 'text')}</div>`);
  for (let i = 0; i < 4; i++) h.push(tx(6, 184 + 10 * i, `{{extraHelp.${i}}}`, 'dim'));
  return h.join('');
}

function listBox() {
  const h = [box(320, 56, 320, 168)];
  h.push(tx(326, 60, 'PERFORMANCE LIST', 'label'), tx(480, 60, 'SPEED', 'label'), iField('pS', 524, 59, 20, 2));
  h.push(tx(552, 60, 'STEPS', 'label'), iField('pL', 596, 59, 20, 2));
  h.push(tx(326, 72, 'ST NOTE WAV FX1 FX2', 'label'));
  h.push(`<div class="well" style="${at(326, 81, 158, 138)}" data-zone="plist">`);
  h.push(`<sc-for list="{{steps}}" as="r"><div style="left:0;top:{{r.y}}px;width:158px;height:8px;background:{{r.bg}}">` +
    [['n', 0], ['note', 24], ['fix', 48], ['wav', 64], ['fx1', 96], ['fx2', 128]]
      .map(([k, x]) => `<span class="t" style="left:${x}px;top:0;color:{{r.${k}.c}}">{{r.${k}.t}}</span>`).join('') +
    `</div></sc-for>`);
  h.push(`<div style="left:{{plCur.x}}px;top:{{plCur.y}}px;width:{{plCur.w}}px;height:9px;display:{{plCur.d}};box-shadow:inset 0 0 0 1px {{plCur.c}}"></div>`);
  h.push('</div>');
  h.push(tx(336, 140, '{{emptyList}}', 'dim'));
  h.push(`<sc-for list="{{plHelp}}" as="l"><span class="t" style="left:490px;top:{{l.y}}px;color:{{l.c}}">{{l.t}}</span></sc-for>`);
  return h.join('');
}

function instrTemplate() {
  building = 'instr';
  const h = [];
  h.push(titleBar(318, button(508, 7, 70, 10, '\u25C4 SAMPLE', 'samples') + button(582, 7, 50, 10, '\u25C4 PATT', 'main')));

  // Header: the slot, the instrument's volume and wave length, the pages.
  h.push(box(0, 24, 640, 32));
  h.push(tx(6, 28, 'INSTRUMENT', 'label'));
  h.push(`<div class="fld {{nm.cls}}" style="${at(92, 27, 162, 10)}" data-name="sample"><span style="${at(1, 1)}">{{nm.t}}</span>` +
    `<span style="left:{{nm.caretX}}px;top:1px">{{nm.caret}}</span><span style="${at(146, 1)}color:var(--dim)">{{nm.badge}}</span></div>`);
  h.push('<sc-if test="{{synth}}">', tx(264, 28, 'VOL', 'label'), iField('iVol', 292, 27, 20, 2));
  h.push(tx(322, 28, 'WAVE LEN', 'label'), iField('iWl', 390, 27, 20, 2), tx(420, 28, '{{synth.bytes}}', 'value'), '</sc-if>');
  h.push(hb(494, 26, 30, 12, 'AHX', 'ahxPage', 'T.ahx'), hb(526, 26, 46, 12, 'EXTRA', 'extraPage', 'T.extra'));
  h.push(hb(574, 26, 60, 12, 'PRESETS', 'presetsPage', 'T.presets'));
  h.push(coloured(6, 43, 'status'));
  h.push(hb(404, 40, 80, 12, 'NEW SYNTH', 'newSynth', 'T.newSynth'), hb(488, 40, 146, 12, 'RENDER TO SAMPLE', 'renderSynth', 'T.render'));

  // The pages: AHX or EXTRA beside the performance list; the presets, or a
  // note for a slot without an instrument, across the whole width.
  h.push('<sc-if test="{{pg.ahx}}">', ahxPage(), '</sc-if>');
  h.push('<sc-if test="{{pg.extra}}">', extraPage(), '</sc-if>');
  h.push('<sc-if test="{{pg.list}}">', listBox(), '</sc-if>');
  h.push('<sc-if test="{{pg.wide}}">', box(0, 56, 640, 168), '</sc-if>');
  h.push(`<sc-for list="{{noteLines}}" as="l"><span class="t" style="left:{{l.x}}px;top:{{l.y}}px">{{l.t}}</span></sc-for>`);
  h.push(`<sc-for list="{{presetHeads}}" as="p"><span class="t" style="left:{{p.x}}px;top:{{p.y}}px;color:var(--label)">{{p.t}}</span></sc-for>`);
  h.push(`<sc-for list="{{presets}}" as="p"><div class="bt pre {{p.cls}}" style="left:{{p.x}}px;top:{{p.y}}px" data-preset="{{p.i}}" onclick="{{A.preset}}">` +
    `<span style="left:4px;top:0">{{p.t}}</span></div></sc-for>`);

  // The bottom strip: the cursor's track, the octave and edit, the keys.
  h.push(box(0, 224, 640, 32, 'hdr'));
  h.push(`<canvas class="scope" width="128" height="26" style="${at(6, 227, 128, 26)}" data-scope-track></canvas>`);
  h.push(tx(140, 228, '{{trackText}}', 'value'), coloured(140, 240, 'editText'));
  h.push(tx(252, 228, 'NOTE KEYS PLAY IT \u00B7 SPACE: EDIT \u00B7 F1 F2 OCTAVE', 'dim'));
  h.push(tx(252, 240, 'EDIT: NOTES, HEX \u00B7 INS/BKSP STEP \u00B7 PGUP/DN SLOT', 'dim'));
  return h.join('');
}
