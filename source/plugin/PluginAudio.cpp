// The processor's audio callback: host parameters, transport and MIDI turned
// into engine calls, split at a host loop's end and into pieces no larger
// than the engine was prepared for.
#include <cmath>

#include "plugin/PluginProcessor.h"

namespace vk77 {
namespace {

// Hosts that announce tiny or zero block sizes still get engine buffers of at least this many
// samples; runPart splits every block into blockSize_ pieces.
constexpr int kMinBlock = 32;
// Capacity is reserved on the message thread, and collectMidi stops adding once midiIn_ reaches
// it, so the audio thread never reallocates.
constexpr int kMidiReserve = 1024;
// Two channels per output bus, so a bus the host leaves out still has somewhere to be written.
constexpr int kScratchChannels = 2 * kBuses;

// Only three-byte messages pass: note on, note off (a velocity-zero note on counts as either) and
// controller 1.
bool keepsMidi(const juce::MidiMessage& m) {
    return m.getRawDataSize() >= 3 && (m.isNoteOn(true) || m.isNoteOff(true) || m.isControllerOfType(1));
}

}  // namespace

// Parameters are read first, so setBoard builds and records the board from the host's current
// model, clock and voicing.
void VelkorAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock) {
    paramReader_.readParamsInto(engine_->params);
    blockSize_ = std::max(samplesPerBlock, kMinBlock);
    sampleRate_ = sampleRate;
    engine_->prepare(sampleRate, blockSize_);
    setBoard();
    setLatencySamples(kLatencySamples);
    midiIn_.reserve(kMidiReserve);
    pieceMidi_.reserve(kMidiReserve);
    midiOut_.prepare(kMidiOutLimit);
    scratch_.setSize(kScratchChannels, blockSize_);
    prepared_ = true;
}

// Records what the board was built from, so followBoard rebuilds only when one of those three
// values changes.
void VelkorAudioProcessor::setBoard() {
    engine_->setBoard();
    boardModel_ = engine_->params.model;
    boardNtsc_ = engine_->params.ntsc;
    boardMeasured_ = engine_->params.measured;
}

// Model, clock and voicing changed by the host take effect from this block on.
void VelkorAudioProcessor::followBoard() {
    const Params& p = engine_->params;
    if (p.model != boardModel_ || p.ntsc != boardNtsc_ || p.measured != boardMeasured_) setBoard();
}

// Starts from the last good tempo, so a missing play head or a missing, zero or non-finite tempo
// keeps the previous one. loop is set only while playing and looping over a non-empty range.
Transport VelkorAudioProcessor::readTransport(std::optional<std::pair<double, double>>& loop) {
    Transport t;
    t.bpm = lastBpm_;
    const auto* head = getPlayHead();
    const auto position =
        head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
    if (!position) return t;
    if (const auto bpm = position->getBpm(); bpm && *bpm > 0 && std::isfinite(*bpm)) t.bpm = lastBpm_ = *bpm;
    if (const auto ppq = position->getPpqPosition(); ppq && std::isfinite(*ppq)) {
        t.valid = true;
        t.ppq = *ppq;
        // An LV2 host gives bar and beat-in-bar, which Ardour rounds; a VST3
        // host gives the position itself.
        const auto frame = position->getTimeInSamples();
        const auto signature = position->getTimeSignature();
        // This is used only for LV2 hosts that also give a sample position and tempo. Beats per
        // sample is bpm / (60 * rate): 120 bpm at 48 kHz gives 1/24000.
        if (wrapperType == wrapperType_LV2 && frame && position->getBpm())
            t.ppq = exactHostPpq(*ppq, double(*frame), *position->getBpm() / (60.0 * sampleRate_),
                                 signature ? signature->denominator : 4);
    }
    t.playing = position->getIsPlaying();
    const auto points = position->getLoopPoints();
    if (t.playing && position->getIsLooping() && points && points->ppqEnd > points->ppqStart)
        loop = std::make_pair(points->ppqStart, points->ppqEnd);
    return t;
}

// Each kept event is stored as position plus three raw bytes; events beyond the reserved capacity
// are dropped rather than grown.
void VelkorAudioProcessor::collectMidi(const juce::MidiBuffer& midi) {
    midiIn_.clear();
    for (const auto meta : midi) {
        const auto message = meta.getMessage();
        if (!keepsMidi(message) || midiIn_.size() == midiIn_.capacity()) continue;
        const auto* raw = message.getRawData();
        midiIn_.push_back({meta.samplePosition, raw[0], raw[1], raw[2]});
    }
}

// A bus the host supplies with both channels is written in place from piece.start; the others go
// into scratch_. An event belongs to the piece only if its position is in [start, start + count),
// and it is shifted to be piece-relative.
void VelkorAudioProcessor::runPiece(juce::AudioBuffer<float>& buffer, const Transport& transport,
                                    const Piece& piece) {
    float* outputs[kScratchChannels];
    scratch_.clear(0, piece.count);
    for (int bus = 0; bus < kBuses; ++bus) {
        const int first = getChannelIndexInProcessBlockBuffer(false, bus, 0);
        const bool supplied = bus < getBusCount(false) && getBus(false, bus)->isEnabled() &&
                              first + 1 < buffer.getNumChannels();
        for (int ch = 0; ch < 2; ++ch)
            outputs[2 * bus + ch] = supplied ? buffer.getWritePointer(first + ch, piece.start)
                                             : scratch_.getWritePointer(2 * bus + ch);
    }
    pieceMidi_.clear();
    for (const MidiEv& ev : midiIn_)
        if (ev.position >= piece.start && ev.position < piece.start + piece.count)
            pieceMidi_.push_back({ev.position - piece.start, ev.status, ev.data1, ev.data2});
    Transport t = transport;
    t.ppq = piece.ppq;
    engine_->processBlock(t, piece.count, outputs, pieceMidi_.data(), int(pieceMidi_.size()), piece.start);
}

// Advances ppq by the samples before each piece: at 120 bpm and 48 kHz, a piece starting 256
// samples in begins 256/24000 beats later.
void VelkorAudioProcessor::runPart(juce::AudioBuffer<float>& buffer, const Transport& transport, int start,
                                   int count, double ppq) {
    const double beatsPerSample = transport.bpm / 60.0 / sampleRate_;
    for (int offset = 0; offset < count; offset += blockSize_) {
        const int n = std::min(blockSize_, count - offset);
        runPiece(buffer, transport, {start + offset, n, ppq + offset * beatsPerSample});
    }
}

void VelkorAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) {
    juce::ScopedNoDenormals noDenormals;
    const int samples = buffer.getNumSamples();
    // Before prepareToPlay, or for an empty block, the output is silence with no MIDI.
    if (samples == 0 || !prepared_) {
        buffer.clear();
        midi.clear();
        return;
    }
    buffer.clear();
    paramReader_.readParamsInto(engine_->params);
    followBoard();
    std::optional<std::pair<double, double>> loop;
    const Transport transport = readTransport(loop);
    hostPpq_.store(transport.ppq, std::memory_order_relaxed);
    collectMidi(midi);
    // Engine MIDI output gathers across every piece of this block and goes to the host once, at
    // the end.
    engine_->clearMidiOut();

    const double beatsPerSample = transport.bpm / 60.0 / sampleRate_;
    // When split falls before the block's end, the samples from split on are rendered from the
    // loop start's ppq instead of running past the loop end.
    const int split = loop && transport.valid
                          ? loopEndSample(transport.ppq, loop->second, beatsPerSample, samples)
                          : samples;
    if (split < samples) {
        runPart(buffer, transport, 0, split, transport.ppq);
        runPart(buffer, transport, split, samples - split, loop->first);
    } else {
        runPart(buffer, transport, 0, samples, transport.ppq);
    }
    midiOut_.writeInto(midi, engine_->midiOut());
}

void VelkorAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) {
    buffer.clear();
    if (!prepared_) {
        midi.clear();
        return;
    }
    engine_->clearMidiOut();
    // Even when bypassed, the engine ends its sounding notes, and that MIDI still goes out.
    engine_->endNotesForBypass();
    midiOut_.writeInto(midi, engine_->midiOut());
}

}  // namespace vk77
