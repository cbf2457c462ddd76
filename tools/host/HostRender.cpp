#include "HostRender.h"

#include "HostMidi.h"
#include "formats/WavWriter.h"

namespace vk77host {
namespace {

// The transport a host would report: tempo, position at the block's first
// sample, play state and loop.
class SimulatedPlayHead : public juce::AudioPlayHead {
public:
    explicit SimulatedPlayHead(const HostOptions& o) : options_(o), ppq_(o.ppqStart), bpm_(o.bpm) {}

    juce::Optional<PositionInfo> getPosition() const override {
        PositionInfo info;
        info.setBpm(bpm_);
        if (options_.hostPosition) info.setPpqPosition(ppq_);
        info.setTimeInSamples(samples_);
        info.setTimeInSeconds(double(samples_) / options_.rate);
        info.setIsPlaying(options_.hostPlaying);
        info.setTimeSignature(TimeSignature{});
        if (options_.loop) {
            info.setIsLooping(true);
            info.setLoopPoints(LoopPoints{options_.loop->first, options_.loop->second});
        }
        return info;
    }

    // The block just played moved the position at the tempo it was given;
    // a tempo change takes effect from the next block.
    void advance(int samples) {
        samples_ += samples;
        if (options_.hostPlaying) {
            ppq_ += samples * bpm_ / 60.0 / options_.rate;
            if (options_.loop && ppq_ >= options_.loop->second)
                ppq_ = options_.loop->first + (ppq_ - options_.loop->second);
        }
        if (options_.tempoChange && samples_ >= juce::int64(options_.tempoChange->first * options_.rate))
            bpm_ = options_.tempoChange->second;
    }

private:
    const HostOptions& options_;
    double ppq_;
    double bpm_;
    juce::int64 samples_ = 0;
};

juce::AudioProcessorParameter* findParam(juce::AudioProcessor& p, const std::string& idOrName) {
    for (auto* param : productParams(p))
        if (productParamId(*param) == juce::String(idOrName) ||
            param->getName(1024) == juce::String(idOrName))
            return param;
    return nullptr;
}

std::string applyParams(juce::AudioProcessor& p, const HostOptions& o) {
    for (const auto& [id, plain] : o.params) {
        auto* param = findParam(p, id);
        if (param == nullptr) return "no parameter " + id;
        float value = 0;
        if (auto e = normalisedFor(*param, plain, value); !e.empty()) return id + ": " + e;
        param->setValueNotifyingHost(value);
    }
    return {};
}

bool bypassed(const HostOptions& o, juce::int64 blockStart) {
    const double at = double(blockStart) / o.rate;
    return o.bypass && at >= o.bypass->first && at < o.bypass->second;
}

void appendBlock(const juce::AudioBuffer<float>& buffer, int channels, std::vector<float>& out) {
    for (int s = 0; s < buffer.getNumSamples(); ++s)
        for (int c = 0; c < channels; ++c) out.push_back(buffer.getSample(c, s));
}

}  // namespace

std::string render(LoadedPlugin& plugin, const HostOptions& o) {
    auto& p = *plugin.instance;
    if (o.allBuses) p.enableAllBuses();
    juce::MidiBuffer midiIn;
    if (!o.midiIn.empty())
        if (auto e = readMidiInput(o.midiIn, o.rate, midiIn); !e.empty()) return e;
    const int prepared = o.prepareBlock > 0 ? o.prepareBlock : o.block;
    p.setRateAndBufferSizeDetails(o.rate, prepared);
    p.prepareToPlay(o.rate, prepared);
    if (auto e = applyParams(p, o); !e.empty()) return e;

    SimulatedPlayHead playHead(o);
    p.setPlayHead(&playHead);
    const int channels = p.getTotalNumOutputChannels();
    const int written = o.allBuses ? channels : std::min(2, channels);
    const auto total = juce::int64(std::llround(o.seconds * o.rate));
    juce::AudioBuffer<float> buffer(channels, o.block);
    std::vector<float> audio;
    audio.reserve(size_t(total) * size_t(written));
    juce::MidiBuffer midi;
    juce::String midiOut;
    for (juce::int64 pos = 0; pos < total; pos += buffer.getNumSamples()) {
        const int n = int(std::min<juce::int64>(o.block, total - pos));
        buffer.setSize(channels, n, false, false, true);
        buffer.clear();
        midi.clear();
        midi.addEvents(midiIn, int(pos), n, -int(pos));
        if (bypassed(o, pos))
            p.processBlockBypassed(buffer, midi);
        else
            p.processBlock(buffer, midi);
        appendBlock(buffer, written, audio);
        appendMidiLines(midi, pos, midiOut);
        playHead.advance(n);
    }
    p.setPlayHead(nullptr);
    p.releaseResources();
    if (!o.midiOut.empty())
        if (auto e = writeMidiLines(o.midiOut, midiOut); !e.empty()) return e;
    return vk77::writeWav(o.outWav, audio, written, int(o.rate),
                          o.floatWav ? vk77::WavFormat::Float32 : vk77::WavFormat::Pcm16);
}

}  // namespace vk77host
