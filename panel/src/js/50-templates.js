// ---------------------------------------------------------------- the screens' templates
//
// Templates are HTML with holes {{path}} (see the renderer below). They are
// generated here once, with every position in logical pixels, so that the
// layout reads as a list of places.

const at = (x, y, w, h) => `left:${x}px;top:${y}px;` + (w === undefined ? '' : `width:${w}px;height:${h}px;`);
// Text inside a w x h element: centred on whole pixels, never on half ones.
const cx = (w, n) => Math.floor((w - 8 * n) / 2);
const cy = h => Math.round((h - 8) / 2);

function tx(x, y, text, col = 'text', attrs = '') {
  return `<span class="t" style="${at(x, y)}color:var(--${col})"${attrs}>${text}</span>`;
}
function box(x, y, w, h, cls = 'bx', attrs = '') {
  return `<div class="${cls}" style="${at(x, y, w, h)}"${attrs}></div>`;
}
function button(x, y, w, h, text, click, cls = 'bt', attrs = '') {
  return `<div class="${cls}" style="${at(x, y, w, h)}" onclick="{{A.${click}}}"${attrs}>` +
    `<span style="${at(cx(w, text.length), cy(h))}">${text}</span></div>`;
}

// A button whose label changes: the hole names a {t, x} from lab().
function vButton(x, y, w, h, hole, click, cls = 'bt') {
  return `<div class="${cls}" style="${at(x, y, w, h)}" onclick="{{A.${click}}}">` +
    `<span style="left:{{${hole}.x}}px;top:${cy(h)}px">{{${hole}.t}}</span></div>`;
}

// Parameter controls carry everything the page knows of their parameter.
const CTL = {};
function paramAttrs(path, kind, min, max, def, extra = '') {
  return ` data-path="${path}" data-kind="${kind}" data-min="${min}" data-max="${max}" data-def="${def}"${extra}`;
}
function pCycle(id, x, y, w, h, path, labels, def) {
  CTL[id] = { path, w, kind: 'cycle' };
  return `<div class="bt in" style="${at(x, y, w, h)}"${paramAttrs(path, 'cycle', 0, labels.length - 1, def, ` data-labels="${labels.join('|')}"`)}>` +
    `<span style="left:{{P.${id}.x}}px;top:${cy(h)}px">{{P.${id}.t}}</span></div>`;
}
function pToggle(id, x, y, w, h, path, text, litCls) {
  CTL[id] = { path, w, kind: 'toggle', lit: litCls };
  return `<div class="bt {{P.${id}.cls}}" style="${at(x, y, w, h)}"${paramAttrs(path, 'toggle', 0, 1, 0)}>` +
    `<span style="${at(cx(w, text.length), cy(h))}">${text}</span></div>`;
}

// Number fields by the template that holds them: id -> key (pos, pat, len,
// step, a parameter's path, or a key of another screen's table).
const NF = { main: {}, sample: {}, instr: {}, ovl: {} };
let building = 'main';
function nField(id, key, x, y, w, h, chars, attrs = '', cls = 'fld') {
  NF[building][id] = key;
  return `<div class="${cls} {{N.${id}.cls}}" style="${at(x, y, w, h)}" data-num="${key}"${attrs}>` +
    `<span style="${at(cx(w, chars), cy(h))}">{{N.${id}.t}}</span></div>`;
}
function pNum(id, x, y, w, h, path, min, max, def, digits, chars = digits, cls = 'fld', extra = '') {
  CTL[id] = { path, w, kind: 'num' };
  return nField(id, path, x, y, w, h, chars, paramAttrs(path, 'num', min, max, def, ` data-digits="${digits}"${extra}`), cls);
}
function arrows(x1, x2, y, up, down) {
  return button(x1, y, 10, 10, '\u25B2', up) + button(x2, y, 10, 10, '\u25BC', down);
}

function titleBar(width, extra = '') {
  return `<div style="${at(0, 0, 640, 24)}background:var(--copper)"></div>` +
    `<span class="ttl" style="${at(9, 6)}color:var(--shadow)">VELKOR '77</span>` +
    `<span class="ttl chrome" style="${at(8, 5)}">VELKOR '77</span>` +
    `<div class="tap" style="${at(8, 5, 160, 16)}" onclick="{{A.theme}}"></div>` +
    `<div style="${at(184, 2, width, 20)}overflow:hidden">` +
    `<sc-for list="{{scr}}" as="ch"><span class="sc" style="left:{{ch.x}}px;top:{{ch.y}}px;color:{{ch.c}}">{{ch.t}}</span></sc-for>` +
    `</div>` + extra;
}

function mainTemplate() {
  building = 'main';
  const h = [];
  h.push(titleBar(392, button(586, 7, 48, 10, 'PREFS', 'prefs')));

  // Left box: positions and tempo.
  h.push(box(0, 24, 208, 56));
  h.push(tx(6, 28, 'POSITION', 'label'), nField('pos', 'pos', 80, 27, 34, 10, 4), arrows(118, 129, 27, 'posUp', 'posDown'));
  h.push(tx(6, 39, 'PATTERN', 'label'), nField('pat', 'pat', 80, 38, 34, 10, 4), arrows(118, 129, 38, 'patUp', 'patDown'));
  h.push(tx(6, 50, 'LENGTH', 'label'), nField('len', 'len', 80, 49, 34, 10, 4), arrows(118, 129, 49, 'lenUp', 'lenDown'));
  h.push(tx(146, 28, 'SPEED', 'label'), tx(190, 28, '{{speed}}', 'value'));
  h.push(tx(146, 39, 'LPB', 'label'), pNum('lpb', 189, 38, 18, 10, '/Velkor77/Sync/LPB', 1, 16, 4, 2));
  h.push(tx(146, 50, 'BPM', 'label'), tx(174, 50, '{{bpm}}', 'value'));
  h.push(tx(6, 66, '{{host}}', 'dim'));
  h.push(`<span class="t" style="${at(146, 66)}color:{{next.c}}">{{next.t}}</span>`);

  // Middle box: transport and recording.
  h.push(box(208, 24, 184, 56));
  h.push(button(214, 28, 84, 12, 'PLAY SONG', 'playSong', 'bt {{B.song}}'));
  h.push(button(302, 28, 84, 12, 'PLAY PATT', 'playPatt', 'bt {{B.patt}}'));
  h.push(button(214, 43, 36, 12, 'STOP', 'stop', 'bt {{B.stop}}'));
  h.push(button(251, 43, 36, 12, 'EDIT', 'edit', 'bt {{B.edit}}'));
  h.push(button(288, 43, 28, 12, 'REC', 'rec', 'bt {{B.rec}}'));
  h.push(`<div class="bt in" style="${at(317, 43, 44, 12)}" onclick="{{A.timing}}"><span style="left:{{B.tick.x}}px;top:2px">{{B.tick.t}}</span></div>`);
  h.push(button(362, 43, 28, 12, 'VEL', 'vel', 'bt {{B.vel}}'));
  h.push(tx(214, 62, 'SYNC', 'label'), pCycle('sync', 250, 60, 60, 12, PATH_SYNC_MODE, ['SONG', 'PATTERN', 'FREE'], 0));
  h.push(tx(322, 62, 'OCT', 'label'), tx(350, 62, '{{oct}}', 'value'), arrows(362, 373, 61, 'octUp', 'octDown'));

  // Right box: samples, chip memory, Paula resolution.
  h.push(box(392, 24, 248, 56));
  h.push(button(396, 26, 62, 10, 'SAMPLES', 'samples'));
  h.push(tx(464, 27, 'CHIP', 'label'), box(498, 27, 42, 8, 'well'));
  h.push(`<div style="${at(499, 28)}height:6px;width:{{chip.w}}px;background:{{chip.c}}"></div>`);
  h.push(tx(544, 27, '{{chip.t}}', 'value'));
  h.push(pCycle('bits', 584, 26, 52, 10, '/Velkor77/Board/Paula_Bits', ['8-BIT', '14-BIT'], 0));
  h.push(`<div class="well" style="${at(396, 37, 240, 41)}" data-zone="smplist">`);
  for (let i = 0; i < 5; i++) {
    h.push(`<div style="${at(1, 8 * i, 238, 8)}background:{{SL.${i}.bg}};color:{{SL.${i}.fg}}" data-line="${i}">` +
      `<span class="t" style="${at(0, 0)}">{{SL.${i}.t}}</span>` +
      `<span class="t" style="${at(144, 0)}color:{{SL.${i}.bc}}">{{SL.${i}.badge}}</span></div>`);
  }
  h.push('</div>');

  // Track headers.
  h.push(box(0, 80, 640, 16, 'hdr'), tx(4, 84, 'ROW', 'dim'));
  for (let t = 0; t < TRACKS; t++) {
    const x = 32 + 152 * t, n = t + 1, T = `/Velkor77/T${n}/`;
    h.push(`<div style="${at(x, 80, 152, 16)}box-shadow:inset 1px 0 0 var(--btn)">`);
    h.push(tx(4, 0, 'T' + n, 'text'));
    h.push(pToggle(`mute${n}`, 30, -1, 10, 9, T + 'Mute', 'M', 'lit'));
    h.push(pToggle(`solo${n}`, 42, -1, 10, 9, T + 'Solo', 'S', 'lit warm'));
    h.push(pCycle(`out${n}`, 58, -1, 42, 9, T + 'Out_Mode', ['AUDIO', 'MIDI', 'BOTH'], 0));
    h.push(pNum(`ch${n}`, 104, -1, 36, 9, T + 'MIDI_Channel', 1, 16, n, 2, 4, 'fld bare'));
    h.push(tx(4, 8, 'OUT', 'dim'));
    CTL[`route${n}`] = { path: T + 'Route', kind: 'bits' };
    for (let b = 0; b < 4; b++) {
      h.push(`<div class="ob {{P.route${n}.b${b}}}" style="${at(30 + 12 * b, 8, 10, 8)}"` +
        `${paramAttrs(T + 'Route', 'bits', 0, 15, 1, ` data-bit="${b}"`)}><span class="t" style="${at(1, 0)}">${b + 1}</span></div>`);
    }
    h.push(`<div style="${at(82, 10, 64, 4)}background:var(--bg)"></div>`);
    h.push(`<div style="${at(82, 10)}width:{{tr.${t}.lvl}}px;height:4px;background:var(--ok)"></div>`);
    h.push('</div>');
  }

  // Pattern view: sixteen lines, the cursor row ninth.
  h.push('<sc-for list="{{rows}}" as="ln">');
  h.push(`<div class="pl" style="top:{{ln.y}}px;background:{{ln.bg}}">`);
  for (let t = 0; t < TRACKS; t++) h.push(`<div style="${at(64 + 152 * t, 0, 88, 8)}background:{{ln.c.${t}.sel}};box-shadow:{{ln.c.${t}.rim}}"></div>`);
  h.push(`<div style="left:{{ln.cx}}px;top:0;width:{{ln.cw}}px;height:8px;background:{{ln.cc}}"></div>`);
  h.push(`<span class="t c" style="left:8px;top:0;width:16px;color:{{ln.rc}}">{{ln.rn}}</span>`);
  for (let t = 0; t < TRACKS; t++) {
    const x = 68 + 152 * t;
    h.push(`<span class="t c" style="left:${x}px;top:0;width:24px;color:{{ln.c.${t}.nc}}">{{ln.c.${t}.n}}</span>`);
    h.push(`<span class="t c" style="left:${x + 32}px;top:0;width:16px;color:{{ln.c.${t}.sc}}">{{ln.c.${t}.s}}</span>`);
    h.push(`<span class="t c" style="left:${x + 56}px;top:0;width:24px;color:{{ln.c.${t}.ec}}">{{ln.c.${t}.e}}</span>`);
  }
  h.push('</div></sc-for>');
  for (const x of [32, 184, 336, 488]) h.push(`<div style="${at(x, 96, 1, 128)}background:var(--grid)"></div>`);
  h.push(`<div class="tap" style="${at(0, 96, 640, 128)}" data-zone="pattern"></div>`);

  // Bottom left: scopes and levels.
  h.push(box(0, 224, 320, 32));
  for (let t = 0; t < TRACKS; t++) {
    h.push(`<canvas class="scope" width="66" height="26" style="${at(6 + 78 * t, 227, 66, 26)}" data-scope="${t}"></canvas>`);
    h.push(`<div style="${at(74 + 78 * t, 227, 5, 26)}background:var(--bg)"></div>`);
    h.push(`<div style="left:${74 + 78 * t}px;top:{{lv.${t}.y}}px;width:5px;height:{{lv.${t}.h}}px;background:{{lv.${t}.c}}"></div>`);
  }

  // Bottom right: the machine.
  h.push(box(320, 224, 320, 32));
  h.push(tx(326, 229, 'MODEL', 'label'), pCycle('model', 368, 227, 44, 12, '/Velkor77/Board/Model', ['A500', 'A1200', 'RAW'], 0));
  h.push(tx(420, 229, 'LED', 'label'), pCycle('led', 446, 227, 44, 12, PATH_LED, ['SONG', 'OFF', 'ON'], 0));
  h.push(tx(498, 229, 'CLOCK', 'label'), pCycle('clock', 540, 227, 44, 12, '/Velkor77/Board/Clock', ['PAL', 'NTSC'], 0));
  h.push(tx(598, 229, 'PWR', 'label'), `<span class="t" style="${at(626, 229)}color:{{pwr}}">\u25A0</span>`);
  h.push(tx(326, 243, 'STEREO', 'label'), pCycle('stereo', 376, 241, 52, 12, '/Velkor77/Board/Stereo', ['AMIGA', 'PC'], 0));
  h.push(tx(436, 243, 'FILTER', 'label'), pCycle('voicing', 486, 241, 76, 12, '/Velkor77/Board/Voicing', ['SCHEMATIC', 'MEASURED'], 1));
  h.push(`<span class="t" style="${at(568, 243)}color:{{ptLamp}}">\u25A0</span>`, tx(578, 243, 'PT-SAFE', 'label'));
  h.push(`<div class="tap" style="${at(566, 241, 72, 12)}" onclick="{{A.ptSafe}}"></div>`);
  return h.join('');
}

const HELP_LEFT = [
  'PATTERN EDITOR',
  'Z S X D C V G B H N J M  LOW OCTAVE',
  'Q 2 W 3 E R 5 T 6 Y 7 U  HIGH OCTAVE',
  'F1 / F2     OCTAVE DOWN / UP',
  'SPACE       EDIT ON / OFF',
  '0-9 A-F     SAMPLE AND EFFECT DIGITS',
  'ARROWS      MOVE THE CURSOR',
  'PGUP PGDN   16 ROWS  (HOME / END)',
  'SHIFT+ARROW SELECT A BLOCK',
  'DEL         CLEAR NOTE AND SAMPLE',
  'SHIFT+DEL   ALL    ALT+DEL  EFFECT',
  'BACKSPACE   DELETE ROW (SHIFT: ALL)',
  'INS         INSERT ROW (SHIFT: ALL)',
  'CTRL+C X V  COPY CUT PASTE (OPENMPT)',
  'SHIFT+CTRL+V MIX PASTE (EMPTY ONLY)',
  'CTRL+Z / Y  UNDO / REDO',
  'CTRL+UP/DN  TRANSPOSE (SHIFT: OCT)',
  'ALT+UP/DN   EDIT ANOTHER PATTERN',
  'CTRL+I / D  INSERT / DELETE POSITION',
];
const HELP_RIGHT = [
  'RECORDING',
  'REC TIMING: QUANT SNAPS TO ROWS,',
  '  TICK KEEPS THE TIMING (EDx)',
  'VEL: VELOCITY -> Cxx',
  '',
  'SAMPLE SCREEN',
  'LEFT/RIGHT  SELECT A SLICE',
  'DEL         DELETE THE SLICE',
  'DBL-CLICK   ADD A SLICE THERE',
  'DRAG A NUMBER TO MOVE ITS MARKER',
  'WHEEL       ZOOM (SHIFT: SCROLL)',
  'UP / DOWN   PREVIOUS / NEXT SAMPLE',
  'NOTE KEYS   PLAY THE SAMPLE',
  '',
  'FIELDS',
  'DRAG UP/DOWN, WHEEL, OR CLICK AND',
  '  TYPE A VALUE, THEN ENTER',
  'DBL-CLICK   BACK TO THE DEFAULT',
  'SHIFT-CLICK CYCLE BACKWARDS',
  'ESC CLOSES  HELP OR SHIFT+F1 OPENS',
];
const HELP_HEADINGS = new Set(['PATTERN EDITOR', 'RECORDING', 'SAMPLE SCREEN', 'FIELDS']);
const htmlText = s => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// The README that the plug-in's bundle carries: under the page's own address,
// so the window can tell it from a web address and hand the installed file
// to the system's browser.
const README_LINK = 'README';
const CREDITS = 'PT2 CLONE: 8BITBUBSY \u00B7 HIVELYTRACKER: XERON/IRIS';

// A raised overlay box with its 12 px title bar just inside the top edge.
function overlayBox(x, y, w, h) {
  return box(x, y, w, h) + box(x + 1, y + 1, w - 2, 12, 'hdr');
}
const backdrop = which => `<div class="tap" style="${at(0, 0, 640, 256)}" data-backdrop="${which}"></div>`;

function overlayTemplate() {
  building = 'ovl';
  const h = [];

  // Preferences: always in the document, hidden while closed.
  h.push(`<div style="${at(0, 0, 640, 256)}display:{{prefs.display}}">`);
  h.push(backdrop('prefs'), overlayBox(112, 36, 416, 184));
  h.push(tx(118, 39, 'PREFS', 'text'), button(482, 38, 42, 10, 'CLOSE', 'closePrefs'));
  h.push(tx(120, 56, 'DISK', 'label'), button(196, 54, 100, 12, 'LOAD MODULE', 'loadModule'), button(300, 54, 100, 12, 'SAVE MODULE', 'saveModule'));
  h.push(tx(120, 72, 'SONG NAME', 'label'));
  h.push(`<div class="fld {{prefs.nameCls}}" style="${at(196, 70, 168, 12)}" data-name="song"><span style="${at(4, 2)}">{{prefs.name}}</span>` +
    `<span style="left:{{prefs.caretX}}px;top:2px;color:var(--curFg)">{{prefs.caret}}</span></div>`);
  h.push(tx(120, 88, 'SYNC', 'label'));
  h.push(tx(196, 88, 'START BAR', 'label'), pNum('startBar', 272, 86, 28, 12, '/Velkor77/Sync/Start_Bar', 1, 999, 1, 3), arrows(302, 313, 87, 'startBarUp', 'startBarDown'));
  h.push(tx(336, 88, 'PATTERN CH', 'label'), pNum('patCh', 420, 86, 20, 12, PATH_PATTERN_CH, 1, 16, 16, 2), arrows(442, 453, 87, 'patChUp', 'patChDown'));
  h.push(tx(120, 104, 'MIDI OUT', 'label'));
  h.push(tx(196, 104, 'C-2 =', 'label'), pNum('c2', 236, 102, 28, 12, '/Velkor77/MIDI/C2_Note', 0, 127, 60, 3), arrows(266, 277, 103, 'c2Up', 'c2Down'));
  h.push(tx(296, 104, 'BEND', 'label'), pNum('bend', 330, 102, 20, 12, '/Velkor77/MIDI/Bend_Range', 1, 24, 12, 2), arrows(352, 363, 103, 'bendUp', 'bendDown'));
  h.push(tx(382, 104, 'VOL CC', 'label'), pNum('volcc', 432, 102, 28, 12, '/Velkor77/MIDI/Volume_CC', 0, 128, 7, 3, 3, 'fld', ' data-off="128"'), arrows(462, 473, 103, 'volccUp', 'volccDown'));
  h.push(tx(120, 120, 'OUTPUTS', 'label'));
  for (let b = 0; b < 4; b++) {
    const x = 196 + 60 * b;
    h.push(tx(x, 120, String(b + 1), 'label'), pCycle(`pan${b + 1}`, x + 10, 118, 44, 12, `/Velkor77/Bus${b + 1}/Pan_Mode`, ['AMIGA', 'MONO'], b ? 1 : 0));
  }
  h.push(tx(120, 136, 'EDITING', 'label'));
  h.push(tx(196, 136, 'EDIT STEP', 'label'), nField('step', 'step', 272, 134, 20, 12, 2), arrows(294, 305, 135, 'stepUp', 'stepDown'));
  h.push(tx(336, 136, 'CRT', 'label'), `<div class="bt in" style="${at(364, 134, 36, 12)}" onclick="{{A.crt}}"><span style="left:{{prefs.crt.x}}px;top:2px">{{prefs.crt.t}}</span></div>`);
  h.push(tx(120, 152, 'HELP', 'label'), button(196, 150, 116, 12, 'KEYBOARD HELP', 'openHelp'));
  h.push(`<div style="${at(120, 168, 400, 1)}background:var(--lo)"></div>`);
  h.push(tx(120, 176, 'A QUORVANE AUDIO WORKS PRODUCTION', 'dim'), tx(120, 186, CREDITS, 'dim'));
  h.push(tx(120, 196, '{{prefs.build}}', 'value'));
  h.push(`<a class="t" style="${at(352, 196)}" href="${README_LINK}" target="_blank" rel="noopener">README</a>`);
  h.push('</div>');

  // ProTracker-safety report.
  h.push('<sc-if test="{{pt}}">', backdrop('pt'), overlayBox(120, 52, 400, 152));
  h.push(`<span class="t" style="${at(126, 55)}color:{{pt.lamp}}">\u25A0</span>`, tx(138, 55, '{{pt.title}}', 'text'));
  h.push(`<sc-for list="{{pt.lines}}" as="l"><span class="t" style="left:128px;top:{{l.y}}px;color:{{l.c}}">{{l.t}}</span></sc-for>`);
  h.push(button(452, 188, 60, 12, 'OK', 'closePt'), '</sc-if>');

  // Keyboard help.
  h.push('<sc-if test="{{help}}">', backdrop('help'), overlayBox(12, 26, 616, 214));
  h.push(tx(18, 29, 'KEYBOARD HELP \u00B7 PROTRACKER LAYOUT', 'text'), button(582, 28, 42, 10, 'CLOSE', 'closeHelp'));
  HELP_LEFT.forEach((s, i) => h.push(tx(20, 46 + 9 * i, htmlText(s), HELP_HEADINGS.has(s) ? 'label' : 'text')));
  HELP_RIGHT.forEach((s, i) => h.push(tx(328, 46 + 9 * i, htmlText(s), HELP_HEADINGS.has(s) ? 'label' : 'text')));
  h.push('</sc-if>');

  // Channel picker: its backdrop only blocks the screen below.
  h.push('<sc-if test="{{pk}}">', backdrop('picker'), overlayBox(24, 30, 592, 196));
  h.push(tx(30, 33, '{{pk.title}}', 'text'), tx(32, 50, 'CH  NOTES  BUSY ROWS', 'label'));
  h.push(`<div class="well" style="${at(30, 60, 196, 146)}" data-zone="picklist">`);
  h.push(`<sc-for list="{{pk.lines}}" as="l"><div style="left:0;top:{{l.y}}px;width:196px;height:8px;background:{{l.bg}};color:{{l.fg}}"><span class="t" style="left:0;top:0">{{l.t}}</span></div></sc-for>`);
  h.push('</div>');
  h.push(tx(30, 210, '{{pk.hint}}', 'dim'));
  for (let t = 0; t < TRACKS; t++) {
    const y = 52 + 34 * t;
    h.push(tx(240, y + 2, 'TRACK ' + (t + 1), 'label'));
    h.push(tx(304, y + 2, 'FROM', 'label'), `<div class="bt in" style="${at(342, y, 60, 12)}" onclick="{{A.pickA${t}}}"><span style="left:{{pk.tr.${t}.a.x}}px;top:2px">{{pk.tr.${t}.a.t}}</span></div>`);
    h.push(tx(414, y + 2, 'FOLD', 'label'), `<div class="bt in" style="${at(452, y, 60, 12)}" onclick="{{A.pickB${t}}}"><span style="left:{{pk.tr.${t}.b.x}}px;top:2px">{{pk.tr.${t}.b.t}}</span></div>`);
    h.push(`<span class="t" style="${at(240, y + 16)}color:{{pk.tr.${t}.cc}}">{{pk.tr.${t}.clash}}</span>`);
  }
  h.push(tx(240, 196, 'FOLD MIXES A SECOND CHANNEL INTO THE TRACK', 'dim'));
  h.push(button(480, 208, 60, 12, 'OK', 'pickOk', 'bt lit'), button(546, 208, 64, 12, 'CANCEL', 'pickCancel'));
  h.push('</sc-if>');

  // Alert.
  h.push('<sc-if test="{{al}}">', backdrop('alert'));
  h.push(`<div style="left:0;top:0;width:640px;height:{{al.h}}px;background:var(--field);box-shadow:inset 0 0 0 2px {{al.border}}"></div>`);
  h.push(`<sc-for list="{{al.lines}}" as="l"><span class="t" style="left:{{l.x}}px;top:{{l.y}}px;color:{{l.c}}">{{l.t}}</span></sc-for>`);
  h.push('</sc-if>');
  return h.join('');
}
