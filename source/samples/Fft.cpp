#include "samples/Fft.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vk77::slicedetail {

namespace {

constexpr int kMaxRadix2Bits = 13;  // 8192 points

int log2Of(int n) {
    int bits = 0;
    while ((1 << bits) < n) ++bits;
    return bits;
}

// One stage's butterflies between two halves of `half` points; the halves never
// overlap, which lets the compiler run the loop two points at a time.
void butterflies(double* __restrict ar, double* __restrict ai, double* __restrict br, double* __restrict bi,
                 const double* __restrict wr, const double* __restrict wi, int half) {
    for (int j = 0; j < half; ++j) {
        const double tr = br[j] * wr[j] - bi[j] * wi[j];
        const double ti = br[j] * wi[j] + bi[j] * wr[j];
        br[j] = ar[j] - tr;
        bi[j] = ai[j] - ti;
        ar[j] += tr;
        ai[j] += ti;
    }
}

// Transposes a rows x columns matrix (row-major) into columns x rows.
void transpose(const double* from, double* to, int rows, int columns) {
    constexpr int kTile = 32;
    for (int r0 = 0; r0 < rows; r0 += kTile)
        for (int c0 = 0; c0 < columns; c0 += kTile)
            for (int r = r0; r < std::min(r0 + kTile, rows); ++r)
                for (int c = c0; c < std::min(c0 + kTile, columns); ++c)
                    to[size_t(c) * size_t(rows) + size_t(r)] = from[size_t(r) * size_t(columns) + size_t(c)];
}

}  // namespace

Fft::Fft(int n) : n_(n), bits_(log2Of(n)) {
    if (bits_ <= kMaxRadix2Bits) {
        reversed_.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            int r = 0;
            for (int b = 0; b < bits_; ++b) r |= ((i >> b) & 1) << (bits_ - 1 - b);
            reversed_[size_t(i)] = r;
        }
        const int half = n / 2;
        cos_.resize(size_t(half));
        sin_.resize(size_t(half));
        const int octant = n >= 8 ? n / 8 : half - 1;
        for (int k = 0; k <= octant && k < half; ++k) {
            const double angle = -2.0 * std::numbers::pi * k / n;
            cos_[size_t(k)] = std::cos(angle);
            sin_[size_t(k)] = std::sin(angle);
        }
        if (n >= 8) {
            // The rest by symmetry: the second octant mirrors the first about
            // pi / 4, the second quadrant the first about pi / 2.
            const int quarter = n / 4;
            for (int k = octant + 1; k <= quarter; ++k) {
                cos_[size_t(k)] = -sin_[size_t(quarter - k)];
                sin_[size_t(k)] = -cos_[size_t(quarter - k)];
            }
            for (int k = quarter + 1; k < half; ++k) {
                cos_[size_t(k)] = -cos_[size_t(half - k)];
                sin_[size_t(k)] = sin_[size_t(half - k)];
            }
        }
        stageCos_.resize(size_t(std::max(n - 1, 0)));
        stageSin_.resize(stageCos_.size());
        for (int h = 1; h < n; h *= 2) {
            for (int j = 0; j < h; ++j) {
                stageCos_[size_t(h - 1 + j)] = cos_[size_t(j * (n / (2 * h)))];
                stageSin_[size_t(h - 1 + j)] = sin_[size_t(j * (n / (2 * h)))];
            }
        }
        return;
    }
    columns_ = 1 << ((bits_ + 1) / 2);
    rows_ = n / columns_;
    rowFft_ = std::make_unique<Fft>(rows_);
    columnFft_ = std::make_unique<Fft>(columns_);
    fineBits_ = (bits_ + 1) / 2;
    const int fine = 1 << fineBits_, coarse = n >> fineBits_;
    const auto fill = [n](std::vector<double>& re, std::vector<double>& im, int count, int step) {
        re.resize(size_t(count));
        im.resize(size_t(count));
        for (int j = 0; j < count; ++j) {
            const double angle = -2.0 * std::numbers::pi * double(j) * step / n;
            re[size_t(j)] = std::cos(angle);
            im[size_t(j)] = std::sin(angle);
        }
    };
    fill(fineRe_, fineIm_, fine, 1);
    fill(coarseRe_, coarseIm_, coarse, fine);
    workRe_.resize(size_t(n));
    workIm_.resize(size_t(n));
}

Fft::~Fft() = default;

void Fft::run(double* re, double* im) {
    if (rowFft_)
        runFourStep(re, im);
    else
        runRadix2(re, im);
}

void Fft::runRadix2(double* re, double* im) const {
    for (int i = 0; i < n_; ++i) {
        const int r = reversed_[size_t(i)];
        if (r > i) {
            std::swap(re[i], re[r]);
            std::swap(im[i], im[r]);
        }
    }
    // The first stage's factor is 1.
    for (int a = 0; a + 1 < n_; a += 2) {
        const double br = re[a + 1], bi = im[a + 1];
        re[a + 1] = re[a] - br;
        im[a + 1] = im[a] - bi;
        re[a] += br;
        im[a] += bi;
    }
    for (int half = 2; half < n_; half *= 2) {
        const double* wr = stageCos_.data() + half - 1;
        const double* wi = stageSin_.data() + half - 1;
        for (int start = 0; start < n_; start += 2 * half)
            butterflies(re + start, im + start, re + start + half, im + start + half, wr, wi, half);
    }
}

// With m = m1 + columns x m2 and k = k2 + rows x k1 (m1, k1 < columns; m2, k2 < rows):
// X[k] = sum over m1 of W_columns^(m1 k1) W_n^(m1 k2) (sum over m2 of x[m] W_rows^(m2 k2)).
void Fft::runFourStep(double* re, double* im) {
    double* wr = workRe_.data();
    double* wi = workIm_.data();
    // Row m1 of the work matrix holds x[m1 + columns x m2] over m2.
    transpose(re, wr, rows_, columns_);
    transpose(im, wi, rows_, columns_);
    const int fineMask = (1 << fineBits_) - 1;
    for (int m1 = 0; m1 < columns_; ++m1) {
        double* rowRe = wr + size_t(m1) * size_t(rows_);
        double* rowIm = wi + size_t(m1) * size_t(rows_);
        rowFft_->run(rowRe, rowIm);
        for (int k2 = 0; k2 < rows_; ++k2) {
            const int j = m1 * k2;
            const double cr = coarseRe_[size_t(j >> fineBits_)], ci = coarseIm_[size_t(j >> fineBits_)];
            const double fr = fineRe_[size_t(j & fineMask)], fi = fineIm_[size_t(j & fineMask)];
            const double tr = cr * fr - ci * fi, ti = cr * fi + ci * fr;
            const double xr = rowRe[k2], xi = rowIm[k2];
            rowRe[k2] = xr * tr - xi * ti;
            rowIm[k2] = xr * ti + xi * tr;
        }
    }
    // Row k2 of the input arrays now holds the m1 sequence of each k2.
    transpose(wr, re, columns_, rows_);
    transpose(wi, im, columns_, rows_);
    for (int k2 = 0; k2 < rows_; ++k2)
        columnFft_->run(re + size_t(k2) * size_t(columns_), im + size_t(k2) * size_t(columns_));
    // X[k2 + rows x k1] sits at row k2, column k1.
    transpose(re, wr, rows_, columns_);
    transpose(im, wi, rows_, columns_);
    std::copy(wr, wr + n_, re);
    std::copy(wi, wi + n_, im);
}

}  // namespace vk77::slicedetail
