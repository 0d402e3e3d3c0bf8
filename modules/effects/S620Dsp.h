// The single-sideband core of the frequency shifter: an analytic filter (a complex-coefficient
// filter that keeps positive frequencies) on each side of a rotating complex phasor. Above
// 88.2 kHz a set of fourth-order complex sections per side takes out what the main filter's
// transition leaves of the negative frequencies just below 0 Hz.
#pragma once

namespace s620 {

struct Complex {
    double re = 0, im = 0;
};

inline Complex Mul(Complex a, Complex b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

constexpr int kMaxOrder = 20;
constexpr int kMaxExtra = 16;
constexpr int kExtraOrder = 4;

struct Coefficients {
    int order;
    Complex b[kMaxOrder + 1];
    Complex a[kMaxOrder + 1];  // a[0] = 1, not used
};

// Transposed direct form II, order n; the states are the caller's.
struct ComplexFilter {
    // A real input: b * x needs half the products.
    static Complex StepReal(const Coefficients& c, Complex* s, double x) {
        const int n = c.order;
        const Complex y = {c.b[0].re * x + s[0].re, c.b[0].im * x + s[0].im};
        for (int j = 1; j < n; ++j) {
            const Complex ay = Mul(c.a[j], y);
            s[j - 1] = {c.b[j].re * x - ay.re + s[j].re, c.b[j].im * x - ay.im + s[j].im};
        }
        const Complex ay = Mul(c.a[n], y);
        s[n - 1] = {c.b[n].re * x - ay.re, c.b[n].im * x - ay.im};
        return y;
    }

    static Complex Step(const Coefficients& c, Complex* s, Complex x) {
        const int n = c.order;
        const Complex bx0 = Mul(c.b[0], x);
        const Complex y = {bx0.re + s[0].re, bx0.im + s[0].im};
        for (int j = 1; j < n; ++j) {
            const Complex bx = Mul(c.b[j], x);
            const Complex ay = Mul(c.a[j], y);
            s[j - 1] = {bx.re - ay.re + s[j].re, bx.im - ay.im + s[j].im};
        }
        const Complex bx = Mul(c.b[n], x);
        const Complex ay = Mul(c.a[n], y);
        s[n - 1] = {bx.re - ay.re, bx.im - ay.im};
        return y;
    }
};

// One side: the main analytic filter and its extra sections in series.
class AnalyticSide {
public:
    Complex ProcessReal(const Coefficients& c, int extra, double x);
    Complex Process(const Coefficients& c, int extra, Complex x);
    void Reset();

private:
    Complex Extra(int extra, Complex y);
    // A non-finite value reaches the output within the filter's order, so watching the output
    // alone bounds the recovery. In the header: it runs every sample.
    Complex Recover(Complex y) {
        if (y.re - y.re == 0.0 && y.im - y.im == 0.0) return y;
        Reset();
        return {};
    }

    Complex main[kMaxOrder] = {};
    Complex sections[kMaxExtra][kExtraOrder] = {};
};

}  // namespace s620

struct S620Dsp {
    S620Dsp() { SetRate(44100.f); }

    // Cold: the rate class (88.2 kHz and each doubling above) picks the coefficient set and
    // the number of extra sections; the states are kept.
    void SetRate(float sampleRate);
    // Cold: the phasor's step for a shift in hertz.
    void SetShift(double hertz);
    void Reset();

    int RateClass() const { return rateClass; }
    int ExtraSections() const { return extra; }
    double Shift() const { return shiftHz; }

    // The input side: the analytic signal of a real input (2x through the filter, so the
    // real part keeps the input's level).
    s620::Complex Analyse(double x) { return input.ProcessReal(*coefficients, extra, 2.0 * x); }
    // The output side: only the positive frequencies of a complex signal.
    s620::Complex KeepPositive(s620::Complex v) { return output.Process(*coefficients, extra, v); }

    // Turns the phasor one step and returns it. A first-order correction towards |z| = 1 keeps
    // its amplitude from drifting over hours of rounding, without a square root.
    s620::Complex Turn() {
        s620::Complex z = s620::Mul(phasor, step);
        const double norm = (3.0 - (z.re * z.re + z.im * z.im)) * 0.5;
        z.re *= norm;
        z.im *= norm;
        if (!(z.re - z.re == 0.0 && z.im - z.im == 0.0)) z = {1.0, 0.0};
        phasor = z;
        return z;
    }
    s620::Complex Phasor() const { return phasor; }

private:
    const s620::Coefficients* coefficients = nullptr;
    int rateClass = 0;
    int extra = 0;
    float rate = 44100.f;
    double shiftHz = 0;
    s620::Complex phasor = {1.0, 0.0};
    s620::Complex step = {1.0, 0.0};
    s620::AnalyticSide input;
    s620::AnalyticSide output;
};
