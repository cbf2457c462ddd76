// The analogue path of an Amiga board after Paula: a fixed one-pole low-pass,
// the switchable "LED" two-pole low-pass and a DC-blocking high-pass, with the
// corners of the chosen board and component values.
#pragma once

#include <cstdint>

namespace vk77 {

enum class BoardModel : uint8_t { A500 = 0, A1200 = 1, Raw = 2 };

// SCHEMATIC takes the circuit diagram's component values, MEASURED those of real boards.
enum class Voicing : uint8_t { Schematic = 0, Measured = 1 };

// Each low-pass has its poles at the analogue corners and one zero placed so
// that its magnitude at the reference frequency matches the analogue filter's:
// the top octave stays as dull as the hardware's without a bilinear cramp.
struct OnePoleLowPass {
    double b0 = 1.0, b1 = 0.0;
    double p = 0.0;  // pole; the feedback coefficient is -p

    struct State {
        double x1 = 0.0, y1 = 0.0;
    };
    double run(State& s, double x) const {
        const double y = b0 * x + b1 * s.x1 + p * s.y1;
        s.x1 = x;
        s.y1 = y;
        return y;
    }
};

struct LedLowPass {
    double b0 = 1.0, b1 = 0.0;
    double c = 0.0, d = 0.0;  // denominator 1 + c z^-1 + d z^-2

    struct State {
        double x1 = 0.0, y1 = 0.0, y2 = 0.0;
    };
    double run(State& s, double x) const {
        const double y = b0 * x + b1 * s.x1 - c * s.y1 - d * s.y2;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    }
};

struct DcBlocker {
    double c = 1.0;

    struct State {
        double x1 = 0.0, y1 = 0.0;
    };
    double run(State& s, double x) const {
        const double y = c * (s.y1 + x - s.x1);
        s.x1 = x;
        s.y1 = y;
        return y;
    }
};

struct OutputStage {
    OnePoleLowPass lowPass;
    LedLowPass led;
    DcBlocker highPass;
    OnePoleLowPass::State lowPassState[2]{};  // left, right
    LedLowPass::State ledState[2]{};
    DcBlocker::State highPassState[2]{};
    BoardModel model = BoardModel::A500;
    bool ledOn = false;  // the LED state of the last stretch

    // Computes every coefficient for the rate (Hz) and clears every state.
    void setup(int32_t sampleRate, BoardModel boardModel, Voicing voicing);
    // One stretch of a bus, in place.
    inline void process(float* left, float* right, int n, bool ledNow);
    // Zeroes states too small to matter, so a long silent tail stays cheap.
    void flushDenormals();
    // Every state is zero: a bus with no input would only output zeros.
    bool idle() const;

private:
    template <bool LowPass, bool Led, bool HighPass>
    void run(float* left, float* right, int n);
};

// Both channels in one pass: their recursions are independent, so the
// processor overlaps them instead of waiting on each in turn.
template <bool LowPass, bool Led, bool HighPass>
void OutputStage::run(float* left, float* right, int n) {
    OnePoleLowPass::State lp[2] = {lowPassState[0], lowPassState[1]};
    LedLowPass::State ls[2] = {ledState[0], ledState[1]};
    DcBlocker::State hp[2] = {highPassState[0], highPassState[1]};
    for (int i = 0; i < n; ++i) {
        double x[2] = {left[i], right[i]};
        for (int c = 0; c < 2; ++c) {
            if constexpr (LowPass) x[c] = lowPass.run(lp[c], x[c]);
            if constexpr (Led) x[c] = led.run(ls[c], x[c]);
            if constexpr (HighPass) x[c] = highPass.run(hp[c], x[c]);
        }
        left[i] = float(x[0]);
        right[i] = float(x[1]);
    }
    for (int c = 0; c < 2; ++c) {
        lowPassState[c] = lp[c];
        ledState[c] = ls[c];
        highPassState[c] = hp[c];
    }
}

inline void OutputStage::process(float* left, float* right, int n, bool ledNow) {
    if (ledNow != ledOn) {
        // A filter that was idle holds stale history; switching it in must not burst.
        ledState[0] = {};
        ledState[1] = {};
        ledOn = ledNow;
    }
    if (model == BoardModel::Raw) {
        if (ledNow) run<false, true, false>(left, right, n);
    } else if (ledNow) {
        run<true, true, true>(left, right, n);
    } else {
        run<true, false, true>(left, right, n);
    }
}

}  // namespace vk77
