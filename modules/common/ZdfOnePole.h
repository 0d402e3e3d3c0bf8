// Zero-delay-feedback one-pole stage (trapezoidal integration), the building block of the
// rack's filters. A filter with a feedback loop first solves the loop in closed form from each
// stage's instantaneous response (Peek), then commits every stage with the value it actually
// received (Commit); a plain stage just calls Lowpass.
#pragma once

namespace dsp {

// The integrator gain g for a normalised frequency a = pi * fc / sr: a polynomial in place of
// tan(a) (no transcendental call per sample). The coefficients are single-precision values;
// filters that run in single precision take the float instance.
template <class T>
inline T PolyTanOf(T a) {
    const T a2 = a * a;
    return a * (T(1) + a2 * ((T)0.31755f + (T)0.2033f * a2));
}

inline double PolyTan(double a) {
    return PolyTanOf<double>(a);
}

// The stage's gain enters as g and as the reciprocal 1 / (1 + g), which a filter computes once
// per coefficient change so the sample loop runs without divisions.
template <class T>
struct ZdfOnePoleT {
    T s = 0;  // integrator state

    static T InverseG(T g) { return T(1) / (T(1) + g); }

    // Low-pass output for input x without changing the state. It is linear in x,
    // (s + g * x) / (1 + g), which is what loop solvers need.
    T Peek(T x, T g, T inverseG) const { return (s + g * x) * inverseG; }
    // Advances the state once the stage's output y for this sample is known.
    void Commit(T y) { s = T(2) * y - s; }

    T Lowpass(T x, T g, T inverseG) {
        T y = Peek(x, g, inverseG);
        Commit(y);
        return y;
    }
    // The complementary high-pass of the same stage.
    T Highpass(T x, T g, T inverseG) { return x - Lowpass(x, g, inverseG); }

    void Reset() { s = 0; }
};

using ZdfOnePole = ZdfOnePoleT<double>;

}  // namespace dsp
