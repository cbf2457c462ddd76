// Song messages for the page tests, written by the real document: vk77-doc
// (its path in VK77_DOC) runs the tests' op lists on the default song or on a
// MOD file and prints the snapshot and one reply per op. A `Doc` keeps the ops
// run so far and replays them from the start at every call, so a test can
// talk to it as the plug-in's page talks to its host.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';

function tool(name) {
  const file = process.env[name];
  if (!file) throw new Error(`${name} must name the built program (CTest sets it)`);
  return file;
}

let scratch = null;
function scratchFile(name) {
  if (scratch === null) {
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vk77-songs-'));
    process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
  }
  return path.join(scratch, name);
}

export class Doc {
  // `song`: a MOD file to start from instead of the default song; `imported`:
  // { file, slot } of a WAV file that the document imports before the ops, or
  // { synth: file, slot } of an AHX or HivelyTracker instrument file.
  constructor({ song = null, imported = null, ops = [] } = {}) {
    this.song = song;
    this.imported = imported;
    this.ops = [];
    this.run(ops);
  }

  // Every line vk77-doc prints for the ops so far plus `more`.
  replay(more, { after = false, peaks = null } = {}) {
    const args = [
      ...(this.song ? ['--song', this.song] : []),
      ...(this.imported ? [this.imported.synth ? '--import-synth' : '--import', this.imported.synth || this.imported.file, '--slot', String(this.imported.slot)] : []),
      ...(after ? ['--snapshot-after'] : []),
      ...(peaks ? ['--peaks', ...[peaks.slot, peaks.buckets, peaks.from, peaks.to].map(String)] : []), '-',
    ];
    const out = execFileSync(tool('VK77_DOC'), args, { input: JSON.stringify([...this.ops, ...more]), maxBuffer: 1 << 28 });
    return out.toString('utf8').split('\n').slice(0, -1);
  }

  // Runs more ops; returns one reply per op: its delta, or '{}' when it
  // changed nothing. An op the document refuses is a broken test.
  run(ops) {
    const replies = this.replay(ops).slice(1 + (this.imported ? 1 : 0) + this.ops.length);
    replies.forEach((r, i) => {
      if (r.startsWith('{"error"')) throw new Error(`vk77-doc refused ${JSON.stringify(ops[i])}: ${r}`);
    });
    this.ops.push(...ops);
    return replies;
  }

  // The snapshot of the song as the ops so far have left it.
  snapshot() {
    return this.replay([], { after: true }).at(-1);
  }

  // The delta of the import.
  importDelta() {
    return this.replay([])[1];
  }

  // The peaks that answer a page's "requestPeaks" {slot, buckets, from, to}.
  peaks(ask) {
    return this.replay([], { peaks: ask }).at(-1);
  }
}

let demoFile = null;
// The demo song vk77-demo composes (its path in VK77_DEMO): a realistic song.
export function demoSong() {
  if (demoFile === null) {
    const file = scratchFile('demo.mod');
    execFileSync(tool('VK77_DEMO'), [file]);
    demoFile = file;
  }
  return demoFile;
}

let mods = 0;
// A four-track MOD file of one empty pattern and silent samples: sample
// memory is the one thing in a song that the tests' ops cannot fill.
// `samples`: { name, length (bytes, even, at most 131,070), volume, and
// optionally data: byte i of the sample (signed) } by slot from 1, null for
// an empty slot.
export function modFile(samples) {
  const bytes = samples.reduce((n, s) => n + (s ? s.length : 0), 0);
  const mod = Buffer.alloc(1084 + 1024 + bytes);
  for (let i = 0; i < 31; i++) {
    const at = 20 + 30 * i, s = samples[i];
    if (s) {
      mod.write(s.name, at, 22, 'latin1');
      mod.writeUInt16BE(s.length / 2, at + 22);
      mod[at + 25] = s.volume;
    }
    mod.writeUInt16BE(1, at + 28);
  }
  mod[950] = 1;
  mod[951] = 127;
  mod.write('M.K.', 1080, 'latin1');
  let at = 1084 + 1024;
  for (const s of samples) {
    if (s && s.data) for (let i = 0; i < s.length; i++) mod[at + i] = s.data(i) & 255;
    at += s ? s.length : 0;
  }
  const file = scratchFile(`song-${++mods}.mod`);
  fs.writeFileSync(file, mod);
  return file;
}

let wavs = 0;
// A mono 16-bit WAV file of `seconds` at `rate` Hz: sample i is wave(i) in -1..1.
export function wavFile(seconds, rate, wave) {
  const n = Math.round(seconds * rate), wav = Buffer.alloc(44 + 2 * n);
  wav.write('RIFF', 0, 'latin1');
  wav.writeUInt32LE(36 + 2 * n, 4);
  wav.write('WAVEfmt ', 8, 'latin1');
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);
  wav.writeUInt16LE(1, 22);
  wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(2 * rate, 28);
  wav.writeUInt16LE(2, 32);
  wav.writeUInt16LE(16, 34);
  wav.write('data', 36, 'latin1');
  wav.writeUInt32LE(2 * n, 40);
  for (let i = 0; i < n; i++) wav.writeInt16LE(Math.round(32767 * Math.max(-1, Math.min(1, wave(i)))), 44 + 2 * i);
  const file = scratchFile(`sound-${++wavs}.wav`);
  fs.writeFileSync(file, wav);
  return file;
}

const NAMES = ['C-', 'C#', 'D-', 'D#', 'E-', 'F-', 'F#', 'G-', 'G#', 'A-', 'A#', 'B-'];
// The 36 note names from C-1 to B-3.
export const kNotes = Array.from({ length: 36 }, (_, i) => NAMES[i % 12] + (1 + Math.floor(i / 12)));

// A "cell" op that writes every field of the cell.
export const put = (pattern, row, track, note, sample = 0, cmd = 0, param = 0) =>
  ({ type: 'cell', pattern, row, track, note, sample, cmd, param });

// A busy song: every cell of pattern 0 filled, effects of every class, a few
// named samples.
export function busySong() {
  const song = modFile(['KICK', 'SNARE', 'HIHAT', 'BASS', 'PAD'].map((name, i) => ({ name, length: 2000 * (i + 1), volume: 64 - i })));
  const effects = [[0, 0], [12, 0x20], [1, 0x03], [14, 0x93], [10, 0x0F], [15, 0x06], [3, 0x10], [0, 0x37]];
  const cells = Array.from({ length: 64 }, (_, r) => [0, 1, 2, 3].map(t =>
    [kNotes[(r * 5 + t * 7) % 36], 1 + ((r + t) % 31), ...effects[(r + t) % effects.length]]));
  return new Doc({ song, ops: [
    { type: 'block', pattern: 0, row: 0, track: 0, cells },
    { type: 'songName', name: 'FULL SONG' },
    { type: 'songLength', length: 4 },
    { type: 'order', pos: 1, pattern: 1 },
  ] });
}
