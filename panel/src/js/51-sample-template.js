// ---- the Sample screen's template

// Buttons whose face follows a hole: 'lit', 'dim' and the like.
const hb = (x, y, w, h, text, click, hole) => button(x, y, w, h, text, click, `bt {{${hole}}}`);
const coloured = (x, y, hole) => `<span class="t" style="${at(x, y)}color:{{${hole}.c}}">{{${hole}.t}}</span>`;

function sampleTemplate() {
  building = 'sample';
  const h = [];
  h.push(titleBar(326, hb(516, 7, 62, 10, 'INSTR \u25BA', 'instr', 'instrLit') + button(582, 7, 50, 10, '\u25C4 PATT', 'main')));

  // Header: the slot, then the import settings.
  h.push(box(0, 24, 640, 32));
  h.push(tx(6, 28, 'SAMPLE', 'label'));
  h.push(`<div class="fld {{nm.cls}}" style="${at(60, 27, 162, 10)}" data-name="sample"><span style="${at(1, 1)}">{{nm.t}}</span>` +
    `<span style="left:{{nm.caretX}}px;top:1px">{{nm.caret}}</span><span style="${at(146, 1)}color:var(--dim)">{{nm.badge}}</span></div>`);
  h.push(tx(230, 28, 'LENGTH', 'label'), tx(282, 28, '{{len}}', 'value'));
  h.push(tx(330, 28, 'VOL', 'label'), nField('vol', 'vol', 357, 27, 20, 10, 2));
  h.push(tx(381, 28, 'FINE', 'label'), nField('fine', 'fine', 417, 27, 20, 10, 2));
  h.push(tx(504, 28, 'CHIP', 'label'), coloured(540, 28, 'chip'));
  h.push(tx(6, 42, 'IMPORT', 'label'), tx(59, 42, 'RATE', 'label'), nField('rate', 'rate', 95, 41, 106, 10, 12));
  h.push(tx(204, 42, 'MODE', 'label'), vButton(240, 40, 84, 12, 'mode', 'impMode', 'bt in'));
  // Eight characters ("-24.0 DB") need a field a little wider than sixty pixels.
  h.push(tx(333, 42, 'GAIN', 'label'), nField('gain', 'gain', 369, 41, 66, 10, 8));
  h.push(tx(438, 42, 'NORMALIZE', 'label'), vButton(512, 40, 40, 12, 'norm', 'impNorm', 'bt in'));
  h.push(button(556, 40, 78, 12, 'LOAD FILE', 'loadFile'));

  // The waveform: its columns and every line on a canvas inside the frame;
  // the tabs that take the pointer and the texts above it.
  h.push(box(16, 58, 608, 84, 'fld'));
  h.push(`<canvas class="wave" width="606" height="82" style="${at(17, 59, 606, 82)}" data-wave></canvas>`);
  h.push(`<sc-for list="{{ruler}}" as="r"><span class="t" style="left:{{r.lx}}px;top:130px;color:var(--dim)">{{r.t}}</span></sc-for>`);
  h.push(tx(24, 93, '{{waveNote}}', 'dim'));
  h.push(`<div class="tap" style="${at(17, 59, 606, 82)}" data-zone="wave"></div>`);
  // Only a tab's place changes as the window moves: the rest is in its class.
  h.push(`<sc-for list="{{marks}}" as="m"><div class="mt {{m.cls}}" style="left:{{m.tx}}px" data-marker="{{m.i}}">` +
    `<span class="t" style="left:0;top:0">{{m.t}}</span></div></sc-for>`);
  for (const end of ['start', 'end']) {
    h.push(`<div style="left:{{lp.${end}.x}}px;top:120px;width:7px;height:8px;background:var(--ok);display:{{lp.${end}.d}}" data-loop="${end}"></div>`);
  }

  // The edit row.
  h.push(coloured(20, 145, 'rangeText'));
  h.push(hb(146, 143, 40, 11, 'CROP', 'crop', 'E.crop'), hb(188, 143, 32, 11, 'CUT', 'cut', 'E.crop'));
  h.push(hb(222, 143, 62, 11, 'REVERSE', 'reverse', 'E.data'), hb(286, 143, 62, 11, 'FADE IN', 'fadeIn', 'E.data'));
  h.push(hb(350, 143, 70, 11, 'FADE OUT', 'fadeOut', 'E.data'));
  h.push(`<sc-if test="{{fit}}">${vButton(422, 143, 58, 11, 'fit', 'fit', 'bt lit warm')}</sc-if>`);
  h.push(hb(484, 143, 38, 11, 'LOOP', 'loop', 'E.loop'));
  h.push(nField('lpS', 'lpS', 524, 143, 44, 11, 5), nField('lpL', 'lpL', 572, 143, 44, 11, 5));

  // The selected slice.
  h.push(box(0, 156, 320, 68));
  h.push(tx(6, 160, 'SLICE', 'label'), tx(54, 160, '{{sp.n}}', 'value'), tx(86, 160, 'KEY', 'label'), tx(118, 160, '{{sp.key}}', 'value'));
  h.push(tx(150, 160, 'START', 'label'), tx(198, 160, '{{sp.start}}', 'value'), tx(246, 160, '9xx', 'label'), coloured(276, 160, 'sp.x9'));
  h.push(tx(6, 170, 'LENGTH', 'label'), tx(62, 170, '{{sp.len}}', 'value'), tx(110, 170, '{{sp.plays}}', 'text'));
  h.push(tx(6, 184, 'NUDGE', 'label'));
  [['SMP', 52, 1], ['WORD', 104, 2], ['9xx', 164, 256]].forEach(([name, x, by]) => {
    h.push(button(x, 182, 10, 12, '\u25C4', `nudgeDown${by}`), tx(x + 12, 184, name, 'text'));
    h.push(button(x + 14 + 8 * name.length, 182, 10, 12, '\u25BA', `nudgeUp${by}`));
  });
  h.push(button(228, 182, 86, 12, 'AUDITION', 'audition'));
  h.push(tx(6, 199, 'SNAP', 'label'), hb(42, 197, 72, 12, '9xx GRID', 'grid', 'K.grid'));
  h.push(hb(118, 197, 56, 12, 'ZERO X', 'zero', 'K.zero'), hb(182, 197, 84, 12, 'ALIGN 9xx', 'align', 'K.align'));
  h.push(coloured(6, 213, 'safety'));

  // The slicer.
  h.push(box(320, 156, 320, 68));
  h.push(button(326, 160, 92, 12, 'AUTO-SLICE', 'autoSlice', 'bt lit'));
  h.push(tx(427, 162, 'SENS', 'label'), `<div style="left:463px;top:162px;width:{{sensW}}px;height:8px;background:var(--ok)"></div>`);
  h.push(button(532, 160, 10, 12, '\u25C4', 'sensDown'), button(543, 160, 10, 12, '\u25BA', 'sensUp'));
  h.push(tx(561, 162, 'SLICES', 'label'), nField('slices', 'slices', 613, 161, 20, 10, 2));
  h.push(button(326, 178, 130, 12, 'WRITE TO PATTERN', 'writePattern'), nField('rows', 'rows', 458, 178, 20, 12, 2));
  h.push(button(480, 178, 154, 12, 'SLICE TO SAMPLES', 'toSamples'));
  h.push(hb(326, 194, 150, 12, 'MAP TO KEYS C-1', 'mapKeys', 'K.map'), button(480, 194, 154, 12, 'EQUAL SLICES', 'equal'));
  h.push(hb(326, 210, 60, 12, 'GATE', 'gate', 'K.gate'), tx(390, 212, '{{K.gateText}}', 'dim'));

  // The slice keys.
  h.push(box(0, 224, 640, 32, 'hdr'), tx(6, 228, 'KEYS', 'label'));
  h.push(`<sc-for list="{{keys}}" as="k"><div class="bt {{k.cls}}" style="left:{{k.x}}px;top:228px;width:30px;height:24px" data-key="{{k.i}}" onclick="{{A.sliceKey}}">` +
    `<span style="left:3px;top:4px">{{k.a}}</span><span style="left:3px;top:12px">{{k.b}}</span></div></sc-for>`);
  return h.join('');
}
