#include "modules/common/MinBlep.h"

#include <cmath>
#include <complex>
#include <vector>

#include "modules/common/DspMath.h"

namespace dsp {

namespace {

using Complex = std::complex<double>;
constexpr int N = MinBlep::kPoints;

// Direct transforms of N points (N is odd, so no fast transform; this runs once per process).
class Dft {
public:
    Dft() : twiddle(N) {
        for (int i = 0; i < N; ++i) {
            double angle = 2.0 * M_PI * i / N;
            twiddle[i] = Complex(std::cos(angle), std::sin(angle));
        }
    }
    // sign -1: forward; +1: inverse (divided by N).
    std::vector<Complex> Run(const std::vector<Complex>& x, int sign) const {
        std::vector<Complex> out(N);
        for (int k = 0; k < N; ++k) {
            Complex sum = 0;
            for (int n = 0; n < N; ++n) {
                const Complex& w = twiddle[(size_t)k * n % N];
                sum += x[n] * (sign < 0 ? std::conj(w) : w);
            }
            out[k] = sign < 0 ? sum : sum / (double)N;
        }
        return out;
    }

private:
    std::vector<Complex> twiddle;
};

struct Built {
    float table[N];

    Built() {
        const int L = MinBlep::kLength;
        const double zc = MinBlep::kZeroCrossings;
        // Blackman-windowed sinc.
        std::vector<Complex> x(N);
        for (int i = 0; i < N; ++i) {
            double t = (double)i / L * 2.0 * zc - zc;
            double sinc = t == 0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
            double window =
                0.42 - 0.5 * std::cos(2.0 * M_PI * i / L) + 0.08 * std::cos(4.0 * M_PI * i / L);
            x[i] = sinc * window;
        }
        Dft dft;
        // Real cepstrum. The floor only keeps log() finite should a bin be exactly 0.
        std::vector<Complex> spectrum = dft.Run(x, -1);
        for (Complex& v : spectrum) v = std::log(std::max(std::abs(v), 1e-300));
        std::vector<Complex> cepstrum = dft.Run(spectrum, +1);
        // Fold into a causal cepstrum: the minimum-phase version of the same magnitude.
        std::vector<Complex> folded(N, 0.0);
        folded[0] = cepstrum[0].real();
        for (int i = 1; i < N / 2; ++i) folded[i] = 2.0 * cepstrum[i].real();
        std::vector<Complex> minSpectrum = dft.Run(folded, -1);
        for (Complex& v : minSpectrum) v = std::exp(v);
        std::vector<Complex> impulse = dft.Run(minSpectrum, +1);
        // Integrate and normalise so the step ends at exactly 1.
        double sum = 0;
        std::vector<double> step(N);
        for (int i = 0; i < N; ++i) step[i] = sum += impulse[i].real();
        for (int i = 0; i < N; ++i) table[i] = (float)(step[i] / step[N - 1]);
        table[N - 1] = 1.f;
    }
};

}  // namespace

const float* MinBlep::Table() {
    static const Built built;
    return built.table;
}

void BlepRing::Configure(int tableStep) {
    step = Clamp(tableStep, 1, MinBlep::kOversampling);
    size = MinBlep::kPoints / step + 3;
    for (float& v : ring) v = 0;
    index = 0;
}

void BlepRing::Insert(float height, float t) {
    t = Clamp(t, 0.f, 1.f);
    float x = t * (float)step;
    int j = (int)x;
    float r = x - (float)j;
    int k = index;
    while (j < MinBlep::kLength) {
        ring[k] += height * (1.f - (table[j] + (table[j + 1] - table[j]) * r));
        if (++k >= size) k = 0;
        j += step;
    }
}

}  // namespace dsp
