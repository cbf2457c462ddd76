// The replayer: ProTracker 2.3's tick routine, one tick per call.
//
// A tick is either a row tick, on which each channel reads its cell of the
// row (playVoice) and then runs the row's effects, or an effect tick, on which
// the running effects advance (chkefx2). The order of operations within a
// tick, the 16-bit period arithmetic, the clamps at the period table's ends and the table
// look-ups past a row's end all follow ProTracker, because songs depend on
// them. Notes are triggered by switching a voice's DMA off, writing its start,
// length and period, and switching all of the row's voices back on together
// (dmaConTemp); the loop registers are written right after, so a sample's
// first pass plays from its start and every later pass plays its loop.
//
// Position changes (Bxx, Dxx, E6x loops, EEx delays) are gathered during the
// row and take effect at the end of the tick. Triggers, note cuts and pattern
// starts are collected in `events_` for the engine, which acts on them once
// the tick is done: the replayer never calls out in the middle of a tick.
#include "engine/Replayer.h"

#include <algorithm>

#include "song/PeriodTables.h"

namespace vk77 {

namespace {

SynthHooks& silentHooks() {
    static SynthHooks hooks;
    return hooks;
}

int command(const Channel& ch) {
    return (ch.cmd >> 8) & 0xF;
}
int param(const Channel& ch) {
    return ch.cmd & 0xFF;
}
int finetuneRow(const Channel& ch) {
    return (ch.finetune & 15) * kFinetuneRow;
}

// A channel without a sample points the chip at memory that is always zero.
int32_t orSilent(int32_t address) {
    return address == -1 ? int32_t(kSilentAddress) : address;
}

// Vibrato and tremolo amplitude 0..255 at waveform position `pos`. The ramp's
// direction is read from `rampSign`'s bit 7: ProTracker's tremolo reads the
// vibrato position there, and songs depend on it.
int waveAmplitude(int waveform, uint8_t pos, uint8_t rampSign) {
    switch (waveform) {
        case 0:
            return kVibratoTable[(pos >> 2) & 31];
        case 1: {
            const int ramp = ((pos >> 2) << 3) & 0xFF;
            return (rampSign & 0x80) ? (~ramp & 0xFF) : ramp;
        }
        default:
            return 255;
    }
}

}  // namespace

void Replayer::wire(Module* module, Paula* chipAudio, ChipRam* memory, SynthHooks* hooks) {
    song = module;
    paula = chipAudio;
    chip = memory;
    synth = hooks ? hooks : &silentHooks();
}

int Replayer::patternAt(int position) const {
    const int p = std::min<int>(song->orders[position], kMaxPatterns - 1);
    return p >= song->numPatterns ? 0 : p;
}

void Replayer::reset(int position, int startRow, bool inPatternMode, int startPattern) {
    speed = 6;
    bpm = 125;
    pendingBpm = -1;
    tick = 5;  // the next tick is a row tick
    pos = int16_t((position < 0 || position >= song->songLength) ? 0 : position);
    row = int8_t((startRow < 0 || startRow >= kRows) ? 0 : startRow);
    pattern = int8_t((startPattern < 0 || startPattern >= kMaxPatterns) ? patternAt(pos) : startPattern);
    reached.reset();
    reached.set(size_t(pattern));
    shownPos = pos;
    shownPattern = pattern;
    shownRow = row;
    pendingPattern = -1;
    newPattern = true;
    patternMode = inPatternMode;
    stopped = false;
    ledFilter = false;
    posJump = false;
    breakFlag = false;
    breakRow = 0;
    pattDelTime = 0;
    pattDelTime2 = 0;
    dmaConTemp = 0;
    jamTrigger = false;
    for (int t = 0; t < kTracks; ++t) {
        channels[t] = Channel{};
        channels[t].dmaBit = uint8_t(1 << t);
        channels[t].track = t;
    }
    trackPeriod.fill(0);
    trackVolume.fill(0);
    slotKind.fill(0);
    synthSlot.fill(0);
    synthPeriod.fill(428);
    synth->reset();
}

void Replayer::tickReplayer() {
    events_.clear();
    if (stopped) return;
    synth->clockFlush(*this);
    if (pendingBpm != -1) {
        bpm = pendingBpm;
        pendingBpm = -1;
    }
    const bool isRowTick = uint32_t(++tick) >= speed;
    if (isRowTick) {
        tick = 0;
        rowTick();
    } else {
        for (Channel& ch : channels) effectTick(ch);
    }
    if ((isRowTick && row >= kRows) || posJump) {
        row = breakRow;
        posJump = false;
        newPattern = true;
        breakRow = 0;
        if (!patternMode) {
            pos = int16_t((pos + 1) & 0x7F);
            if (pos >= song->songLength) pos = 0;
            pattern = int8_t(patternAt(pos));
            reached.set(size_t(pattern));
        }
    }
    synth->synthTickEnd(*this);
}

void Replayer::effectTick(Channel& ch) {
    chkefx2(ch);
    if (command(ch) != 7) writeVolume(ch, ch.volume);  // tremolo has set the voice volume itself
}

void Replayer::rowTick() {
    if (pattDelTime2 != 0) {
        for (Channel& ch : channels) effectTick(ch);
    } else {
        if (newPattern) {
            if (patternMode && pendingPattern >= 0 && pendingPattern < kMaxPatterns) pattern = pendingPattern;
            pendingPattern = -1;
            newPattern = false;
            events_.push(PatternStart{pattern});
        }
        dmaConTemp = 0;
        shownPos = pos;
        shownPattern = pattern;
        shownRow = row;
        for (Channel& ch : channels) {
            playVoice(ch);
            writeVolume(ch, ch.volume);
        }
        paula->dmaOn(dmaConTemp);
        // The first pass plays from the sample start; these take over after it.
        for (const Channel& ch : channels) writeLoop(ch);
    }
    advanceRow();
}

void Replayer::advanceRow() {
    ++row;
    if (pattDelTime != 0) {
        pattDelTime2 = uint8_t(pattDelTime - 1);
        pattDelTime = 0;
        if (pattDelTime2 != 0) --row;
    } else if (pattDelTime2 != 0) {
        if (pattDelTime2-- != 1) --row;
    }
    if (breakFlag) {
        row = breakRow;
        breakRow = 0;
        breakFlag = false;
    }
}

void Replayer::setSlot(Channel& ch, int slot) {
    const int s = slot - 1;
    const int t = ch.track;
    ch.sample = uint8_t(s);
    const SampleHdr& hdr = song->samples[s];
    ch.volume = int8_t(std::min<int>(hdr.volume, kFullVolume));
    if (song->synths[s].active) {
        slotKind[t] = 1;
        synthSlot[t] = uint8_t(s);
        ch.start = int32_t(kSynthWaveAddress + uint32_t(t) * kSynthWaveBytes);
        ch.waveStart = ch.loopStart = ch.start;
        ch.finetune = 0;
        ch.length = ch.replen = 320;  // the synth's 640-byte wave
        return;
    }
    slotKind[t] = 0;
    ch.start = int32_t(slotAddress(s));
    ch.finetune = uint8_t(hdr.finetune & 15);
    ch.length = uint16_t(hdr.length / 2);
    ch.replen = uint16_t(hdr.loopLength / 2);
    const uint16_t loopWords = uint16_t(hdr.loopStart / 2);
    if (loopWords != 0) {
        // ProTracker never plays the data after the loop end of a sample whose loop starts late.
        ch.length = uint16_t(loopWords + ch.replen);
        ch.loopStart = ch.start + hdr.loopStart;
    } else {
        ch.loopStart = ch.start;
    }
    ch.waveStart = ch.loopStart;
    if (ch.length == 0) ch.waveStart = ch.loopStart = int32_t(kSilentAddress);
}

void Replayer::playVoice(Channel& ch) {
    if (ch.note == 0 && ch.cmd == 0) writePeriod(ch, ch.period);  // clears a vibrato or arpeggio offset
    const Note& cell = song->patterns[cellIndex(pattern, row, ch.track)];
    ch.note = uint16_t(cell.period & 0xFFF);
    ch.cmd = uint16_t((cell.cmd & 0xF) << 8 | cell.param);
    if (cell.sample >= 1 && cell.sample <= kSlots) setSlot(ch, cell.sample);

    if (ch.note == 0) {
        checkMoreEffects(ch);
        return;
    }
    const int c = command(ch);
    const int p = param(ch);
    if (c == 0xE && (p >> 4) == 5) {
        ch.finetune = uint8_t(p & 15);
        setPeriod(ch);
    } else if (c == 3 || c == 5) {
        // Tone portamento: the note becomes the target and is not triggered.
        const int base = finetuneRow(ch);
        int i = 0;
        while (i < kNoteCount && ch.note < kPeriodTable[base + i]) ++i;
        if (i > 0 && ch.finetune >= 8) --i;
        ch.wantedPeriod = int16_t(kPeriodTable[base + i]);
        ch.tonePortDir = 0;
        if (ch.wantedPeriod == ch.period) {
            ch.wantedPeriod = 0;
        } else if (ch.wantedPeriod < ch.period) {
            ch.tonePortDir = 1;
        }
        checkMoreEffects(ch);
    } else if (c == 9) {
        checkMoreEffects(ch);
        setPeriod(ch);
    } else {
        setPeriod(ch);
    }
}

void Replayer::setPeriod(Channel& ch) {
    int i = 0;
    while (i < kNoteCount && ch.note < kNotePeriods[i]) ++i;
    ch.period = int16_t(kPeriodTable[finetuneRow(ch) + i]);

    if ((ch.cmd & 0xFF0) != 0xED0) {  // a note delay triggers later, from E_Commands
        PaulaVoice& voice = voiceOf(ch);
        voice.dmaActive = false;
        if ((ch.waveControl & 0x04) == 0) ch.vibratoPos = 0;
        if ((ch.waveControl & 0x40) == 0) ch.tremoloPos = 0;
        if (ch.start == -1) {
            ch.loopStart = -1;
            ch.replen = 1;
            voice.length = 1;
        } else {
            voice.length = ch.length;
        }
        voice.start = orSilent(ch.start);
        writePeriod(ch, ch.period);
        dmaConTemp |= ch.dmaBit;
        trig(ch);
    }
    checkMoreEffects(ch);
}

void Replayer::trig(Channel& ch) {
    const int t = ch.track;
    if (isSynth(ch) && ch.note != 0) {
        const int index = nearestNoteIndex(ch.period);
        synthPeriod[t] = int16_t(kNotePeriods[index]);
        synth->noteOn(*this, t, song->synths[synthSlot[t]], index + 25);
        if (command(ch) == 9) synth->waveOffset(*this, t, uint8_t(param(ch)));
    }
    events_.push(TrigEvent{t, ch.period, ch.sample, ch.volume, jamTrigger});
}

void Replayer::sampleOffsetBy(Channel& ch, uint8_t offset) {
    if (offset != 0) ch.sampleOffset = offset;
    const int words = ch.sampleOffset * 128;
    if (words < ch.length) {
        ch.length = uint16_t(ch.length - words);
        ch.start += words * 2;
    } else {
        ch.length = 1;  // past the end: only the idle word remains
    }
}

void Replayer::checkMoreEffects(Channel& ch) {
    const int p = param(ch);
    switch (command(ch)) {
        case 0x9:
            if (isSynth(ch)) {
                synth->waveOffset(*this, ch.track, uint8_t(p));
            } else {
                sampleOffsetBy(ch, uint8_t(p));
            }
            break;
        case 0xB:
            if (!patternMode) pos = int16_t(p - 1);
            breakRow = 0;
            posJump = true;
            break;
        case 0xC:
            ch.volume = int8_t(std::min(p, kFullVolume));
            break;
        case 0xD: {
            const int target = (p >> 4) * 10 + (p & 15);
            breakRow = int8_t(target >= kRows ? 0 : target);
            posJump = true;
            break;
        }
        case 0xE:
            E_Commands(ch);
            break;
        case 0xF:
            if (p == 0) {
                stopped = true;
            } else if (p < 0x20) {
                speed = uint32_t(p);
                tick = 0;
            } else {
                pendingBpm = p;
            }
            break;
        default:
            writePeriod(ch, ch.period);
    }
}

void Replayer::chkefx2(Channel& ch) {
    const int funkSpeed = ch.glissFunk >> 4;
    if (funkSpeed != 0 && !isSynth(ch)) invertLoop(ch, funkSpeed);
    if (ch.cmd == 0) return;
    const int p = param(ch);
    switch (command(ch)) {
        case 0x0:
            arpeggio(ch);
            break;
        case 0x1:
            portaUp(ch, p);
            break;
        case 0x2:
            portaDown(ch, p);
            break;
        case 0x3:
            if (p != 0) {
                ch.tonePortSpeed = uint8_t(p);
                ch.cmd &= 0xFF00;
            }
            tonePortNoChange(ch);
            break;
        case 0x4:
            if (p & 0x0F) ch.vibratoCmd = uint8_t((ch.vibratoCmd & 0xF0) | (p & 0x0F));
            if (p & 0xF0) ch.vibratoCmd = uint8_t((ch.vibratoCmd & 0x0F) | (p & 0xF0));
            vibrato(ch);
            break;
        case 0x5:
            tonePortNoChange(ch);
            volumeSlide(ch);
            break;
        case 0x6:
            vibrato(ch);
            volumeSlide(ch);
            break;
        case 0x7:
            writePeriod(ch, ch.period);
            if (p & 0x0F) ch.tremoloCmd = uint8_t((ch.tremoloCmd & 0xF0) | (p & 0x0F));
            if (p & 0xF0) ch.tremoloCmd = uint8_t((ch.tremoloCmd & 0x0F) | (p & 0xF0));
            tremolo(ch);
            break;
        case 0xA:
            writePeriod(ch, ch.period);
            volumeSlide(ch);
            break;
        case 0xE:
            E_Commands(ch);
            break;
        default:
            writePeriod(ch, ch.period);
    }
}

void Replayer::arpeggio(Channel& ch) {
    const int step = tick % 3;
    if (step == 0) {
        writePeriod(ch, ch.period);
        return;
    }
    const int p = param(ch);
    const int semitones = step == 1 ? p >> 4 : p & 15;
    const int base = finetuneRow(ch);
    // The search may end on the row's closing 0, and the offset then reads into
    // the next row or the trailing entries; high arpeggios depend on that.
    for (int i = 0; i <= kNoteCount; ++i) {
        if (ch.period >= kPeriodTable[base + i]) {
            writePeriod(ch, kPeriodTable[base + i + semitones]);
            return;
        }
    }
}

void Replayer::portaUp(Channel& ch, int amount) {
    int p = int16_t(ch.period - amount);
    if ((p & 0xFFF) < kPeriodFloor) p = (p & 0xF000) | kPeriodFloor;
    ch.period = int16_t(p);
    writePeriod(ch, p & 0xFFF);
}

void Replayer::portaDown(Channel& ch, int amount) {
    int p = int16_t(ch.period + amount);
    if ((p & 0xFFF) > kPeriodCeiling) p = (p & 0xF000) | kPeriodCeiling;
    ch.period = int16_t(p);
    writePeriod(ch, p & 0xFFF);
}

void Replayer::tonePortNoChange(Channel& ch) {
    if (ch.wantedPeriod <= 0) return;
    int p = ch.period;
    if (ch.tonePortDir == 1) {
        p -= ch.tonePortSpeed;
        if (p <= ch.wantedPeriod) {
            p = ch.wantedPeriod;
            ch.wantedPeriod = 0;
        }
    } else {
        p += ch.tonePortSpeed;
        if (p >= ch.wantedPeriod) {
            p = ch.wantedPeriod;
            ch.wantedPeriod = 0;
        }
    }
    ch.period = int16_t(p);
    if ((ch.glissFunk & 0x0F) != 0) {
        const int base = finetuneRow(ch);
        int i = 0;
        while (i < kNoteCount && kPeriodTable[base + i] > p) ++i;
        p = kPeriodTable[base + i];
    }
    writePeriod(ch, p);
}

void Replayer::vibrato(Channel& ch) {
    const int amplitude = waveAmplitude(ch.waveControl & 3, ch.vibratoPos, ch.vibratoPos);
    const int delta = ((ch.vibratoCmd & 15) * amplitude) >> 7;
    writePeriod(ch, (ch.vibratoPos & 0x80) ? ch.period - delta : ch.period + delta);
    ch.vibratoPos = uint8_t(ch.vibratoPos + (ch.vibratoCmd >> 4) * 4);
}

void Replayer::tremolo(Channel& ch) {
    const int amplitude = waveAmplitude((ch.waveControl >> 4) & 3, ch.tremoloPos, ch.vibratoPos);
    const int delta = ((ch.tremoloCmd & 15) * amplitude) >> 6;
    writeVolume(ch, (ch.tremoloPos & 0x80) ? std::max(ch.volume - delta, 0)
                                           : std::min(ch.volume + delta, kFullVolume));
    ch.tremoloPos = uint8_t(ch.tremoloPos + (ch.tremoloCmd >> 4) * 4);
}

void Replayer::volumeSlide(Channel& ch) {
    const int p = param(ch);
    if (p >> 4) {
        ch.volume = int8_t(std::min(ch.volume + (p >> 4), kFullVolume));
    } else {
        ch.volume = int8_t(std::max(ch.volume - (p & 15), 0));
    }
}

void Replayer::invertLoop(Channel& ch, int speed) {
    const int sum = ch.funkOffset + kFunkTable[speed];
    if (sum < 128) {
        ch.funkOffset = int8_t(sum);
        return;
    }
    ch.funkOffset = 0;
    if (ch.loopStart == -1 || ch.waveStart == -1) return;
    int32_t next = ch.waveStart + 1;
    if (next >= ch.loopStart + ch.replen * 2) next = ch.loopStart;
    ch.waveStart = next;
    // The silent region and the synth buffers are shared by every voice: only sample data is inverted.
    if (uint32_t(next) >= kSilentAddress) return;
    chip->invert(uint32_t(next));
}

void Replayer::patternLoop(Channel& ch, int count) {
    if (count == 0) {
        ch.pattLoopRow = uint8_t(row);
        return;
    }
    if (ch.pattLoopCount != 0) {
        if (--ch.pattLoopCount == 0) return;
    } else {
        ch.pattLoopCount = uint8_t(count);
    }
    breakRow = int8_t(ch.pattLoopRow);
    breakFlag = true;
}

void Replayer::E_Commands(Channel& ch) {
    const int x = param(ch) & 15;
    switch (param(ch) >> 4) {
        case 0x0:
            if (tick == 0) ledFilter = (x & 1) == 0;
            break;
        case 0x1:
            if (tick == 0) portaUp(ch, x);
            break;
        case 0x2:
            if (tick == 0) portaDown(ch, x);
            break;
        case 0x3:
            ch.glissFunk = uint8_t((ch.glissFunk & 0xF0) | x);
            break;
        case 0x4:
            ch.waveControl = uint8_t((ch.waveControl & 0xF0) | x);
            break;
        case 0x5:
            ch.finetune = uint8_t(x);
            break;
        case 0x6:
            if (tick == 0) patternLoop(ch, x);
            break;
        case 0x7:
            ch.waveControl = uint8_t((ch.waveControl & 0x0F) | (x << 4));
            break;
        case 0x9:
            if (x != 0 && tick % x == 0 && !(tick == 0 && ch.note != 0)) doRetrg(ch);
            break;
        case 0xA:
            if (tick == 0) ch.volume = int8_t(std::min(ch.volume + x, kFullVolume));
            break;
        case 0xB:
            if (tick == 0) ch.volume = int8_t(std::max(ch.volume - x, 0));
            break;
        case 0xC:
            if (tick == x) {
                ch.volume = 0;
                events_.push(NoteCut{ch.track});
            }
            break;
        case 0xD:
            if (tick == x && ch.note != 0) doRetrg(ch);
            break;
        case 0xE:
            if (tick == 0 && pattDelTime2 == 0) pattDelTime = uint8_t(x + 1);
            break;
        case 0xF:
            if (tick == 0) {
                ch.glissFunk = uint8_t((ch.glissFunk & 0x0F) | (x << 4));
                if (x != 0 && !isSynth(ch)) invertLoop(ch, x);
            }
            break;
        default:  // E8x does nothing
            break;
    }
}

void Replayer::doRetrg(Channel& ch) {
    PaulaVoice& voice = voiceOf(ch);
    voice.dmaActive = false;
    voice.start = orSilent(ch.start);
    voice.length = ch.length;
    writePeriod(ch, ch.period);
    paula->dmaOn(ch.dmaBit);  // at once, not with the row's other voices
    writeLoop(ch);
    trig(ch);
}

void Replayer::jam(int track, int period, int slot, int volume, int32_t offset, double tickPhase) {
    ++liveChanges_;
    events_.clear();
    jamPhase = tickPhase;
    Channel& ch = channels[track];
    ch.note = uint16_t(std::clamp(period, 0, 0xFFF));
    ch.cmd = 0;
    if (slot >= 1 && slot <= kSlots) setSlot(ch, slot);
    if (ch.note == 0) return;

    if (offset > 0) {
        if (offset % 256 == 0 && offset <= 65280) {
            if (isSynth(ch)) {
                synth->waveOffset(*this, track, uint8_t(offset / 256));
            } else {
                sampleOffsetBy(ch, uint8_t(offset / 256));
            }
        } else {
            const int32_t bytes = offset & ~1;
            if (bytes / 2 < ch.length) {
                ch.start += bytes;
                ch.length = uint16_t(ch.length - bytes / 2);
            } else {
                ch.length = 1;
            }
        }
    }

    jamTrigger = true;
    const uint16_t rowDma = dmaConTemp;
    dmaConTemp = 0;
    setPeriod(ch);
    ch.volume = int8_t(volume < 0 ? ch.volume : std::min(volume, kFullVolume));
    writeVolume(ch, ch.volume);
    paula->dmaOn(ch.dmaBit);
    writeLoop(ch);
    dmaConTemp = rowDma;
    jamTrigger = false;
    if (isSynth(ch)) synth->liveNote(*this, track);
}

// The queued pattern counts as reached at once: synth voices look at its first row before it starts.
void Replayer::queuePattern(int p) {
    pendingPattern = int8_t(p);
    if (p >= 0 && p < kMaxPatterns) reached.set(size_t(p));
    ++liveChanges_;
}

void Replayer::silenceTrack(int track) {
    ++liveChanges_;
    channels[track].volume = 0;
    paula->voices[track].volume = 0;
}

void Replayer::noteOff(int track) {
    silenceTrack(track);
    trackVolume[track] = 0;
}

void Replayer::writePeriod(const Channel& ch, int period) {
    trackPeriod[ch.track] = int16_t(period);
    voiceOf(ch).period = period == 0 ? 65536 : std::max(period, kPeriodFloor);
}

void Replayer::writeVolume(const Channel& ch, int volume) {
    const int v = std::min(volume & 0x7F, kFullVolume);
    trackVolume[ch.track] = int16_t(v);
    voiceOf(ch).volume = uint16_t(v);
}

void Replayer::writeLoop(const Channel& ch) {
    PaulaVoice& voice = voiceOf(ch);
    voice.start = orSilent(ch.loopStart);
    voice.length = ch.replen;
}

}  // namespace vk77
