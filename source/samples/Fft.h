// The complex discrete Fourier transform of power-of-two sizes that onset
// analysis runs: radix-2 up to 8192 points, the four-step method above.
#pragma once

#include <memory>
#include <vector>

namespace vk77::slicedetail {

class Fft {
public:
    // n: a power of two, at least 1.
    explicit Fft(int n);
    ~Fft();
    Fft(const Fft&) = delete;
    Fft& operator=(const Fft&) = delete;

    int size() const { return n_; }

    // Replaces re + i im (n values each) by its unnormalised forward transform,
    // X[k] = sum of x[m] e^(-2 pi i m k / n).
    void run(double* re, double* im);
    void run(std::vector<double>& re, std::vector<double>& im) { run(re.data(), im.data()); }

private:
    void runRadix2(double* re, double* im) const;
    void runFourStep(double* re, double* im);

    int n_ = 1;
    int bits_ = 0;

    // Radix-2: the bit-reversal permutation and cos, sin of -2 pi k / n for
    // k < n / 2; and the same factors regrouped per stage (stage h, which joins
    // halves of h points, takes entries h - 1 .. 2h - 2) so butterflies read them in order.
    std::vector<int> reversed_;
    std::vector<double> cos_, sin_;
    std::vector<double> stageCos_, stageSin_;

    // Four-step: n = rows x columns; sub-transforms of both sizes, the twiddle
    // factors e^(-2 pi i j / n) split as coarse(j >> fineBits) x fine(j & fineMask), and scratch.
    int rows_ = 0, columns_ = 0, fineBits_ = 0;
    std::unique_ptr<Fft> rowFft_, columnFft_;
    std::vector<double> coarseRe_, coarseIm_, fineRe_, fineIm_;
    std::vector<double> workRe_, workIm_;
};

}  // namespace vk77::slicedetail
