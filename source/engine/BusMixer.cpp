#include "engine/BusMixer.h"

#include <algorithm>

namespace vk77 {

void BusMixer::prepare(int32_t sampleRate, BoardModel model, Voicing voicing) {
    for (OutputStage& stage : stages_) stage.setup(sampleRate, model, voicing);
}

void BusMixer::route(const Params& params) {
    const bool anySolo = std::find(params.solo.begin(), params.solo.end(), true) != params.solo.end();
    // Tracks 0 and 3 are Paula's left channels, 1 and 2 its right ones.
    const float own = params.pcStereo ? 0.375f : 0.5f;
    const float other = params.pcStereo ? 0.125f : 0.0f;
    for (int b = 0; b < kBuses; ++b) {
        Gains& g = gains_[size_t(b)];
        g = Gains{};
        for (int t = 0; t < kTracks; ++t) {
            const bool routed = (params.route[size_t(t)] >> b) & 1;
            if (!routed || params.mute[size_t(t)] || (anySolo && !params.solo[size_t(t)]) ||
                params.outMode[size_t(t)] == OutMode::Midi) {
                continue;
            }
            const bool leftSide = t == 0 || t == 3;
            if (params.busMono[size_t(b)]) {
                g.left[size_t(t)] = g.right[size_t(t)] = 0.5f;
            } else {
                g.left[size_t(t)] = leftSide ? own : other;
                g.right[size_t(t)] = leftSide ? other : own;
            }
            g.any = true;
        }
    }
}

void BusMixer::process(const std::array<const float*, kTracks>& tracks, int n, float* const* outputs,
                       int from, bool led) {
    for (int b = 0; b < kBuses; ++b) {
        const Gains& g = gains_[size_t(b)];
        OutputStage& stage = stages_[size_t(b)];
        if (!g.any && stage.idle()) continue;  // nothing in, nothing left ringing
        float* left = outputs[2 * b] + from;
        float* right = outputs[2 * b + 1] + from;
        for (int t = 0; t < kTracks; ++t) {
            const float* x = tracks[size_t(t)];
            const float gl = g.left[size_t(t)];
            const float gr = g.right[size_t(t)];
            if (gl != 0.0f) {
                for (int i = 0; i < n; ++i) left[i] += gl * x[i];
            }
            if (gr != 0.0f) {
                for (int i = 0; i < n; ++i) right[i] += gr * x[i];
            }
        }
        stage.process(left, right, n, led);
    }
}

void BusMixer::flushDenormals() {
    for (OutputStage& stage : stages_) stage.flushDenormals();
}

}  // namespace vk77
