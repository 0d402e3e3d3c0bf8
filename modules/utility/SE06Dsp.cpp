#include "modules/utility/SE06Dsp.h"

#include <initializer_list>

#include "framework/SharedResources.h"

namespace {

constexpr int kFirstPoint = 25;
constexpr int kSecondPoint = 77;
constexpr double kTracking = 4.567e-5;
// 10 / ln 2: a frequency ratio's natural log to pitch at 0.1 per octave.
constexpr double kLnPerPitch = 6.931471805599453;

double Reference() {
    return (double)shared::NoteFrequency(60);
}

// A sample count from a length that may be huge: counters never overflow.
int Count(double samples) {
    return samples >= 0.0 ? (samples < (double)INT_MAX ? (int)samples : INT_MAX) : 0;
}

int Saturated(int n) {
    return n < INT_MAX ? n + 1 : n;
}

// A fitted slope near 0 is pushed out to +-0.01 so every division by it stays finite.
double Slope(double g) {
    if (g >= 0.0 && g < 0.01) return 0.01;
    if (g < 0.0 && g > -0.01) return -0.01;
    return g;
}

}  // namespace

SE06Dsp::SE06Dsp() : fm(Reference()), fr(Reference()), fe(Reference()) {
    for (int i = 0; i < kPoints; ++i) a[i] = b[i] = c[i] = d[i] = 0.0;
}

void SE06Dsp::SetRate(double r) {
    const double old = rate;
    rate = r >= 1.0 ? r : 1.0;
    blinkPeriod = Count(std::trunc(0.3 * rate));
    if (blinkPeriod < 1) blinkPeriod = 1;
    pressWindow = Count(std::trunc(pressWindow * (rate / old)));
    settleLength = pressCount * 0.05 * rate;
}

bool SE06Dsp::StartStep1(bool noteOutCabled) {
    if (running2) return false;
    running1 = true;
    previous = 1.0;
    skipCrossing = true;
    counter = 0;
    firstPeriod = true;
    stage = 1;
    if (mode != kReference && !noteOutCabled) {
        frequencyOnly = true;
    } else {
        frequencyOnly = false;
        index = kFirstPoint;
        if (mode == kReference) {
            h = 50;
            fe = fr = Reference();
        } else if (mode == kVco) {
            h = 50;
            fe = fr = fm;
        } else {
            h = 0;
            fr = fm;
            fe = 16.0 * fm;
        }
        out[0] = (float)((kFirstPoint - h) / 120.0);
    }
    blink1 = blinkPeriod;
    light[kTuning1] = 1.f;
    light[kTuned1] = 0.f;
    Pressed();
    return true;
}

bool SE06Dsp::StartStep2() {
    if (running1 || !(light[kTuned1] > 0.5f)) return false;
    running2 = true;
    stage = 1;
    blink2 = blinkPeriod;
    light[kTuning2] = 1.f;
    light[kTuned2] = 0.f;
    index = kFirstPoint;
    out[0] = out[1] = (float)a[kFirstPoint];
    Pressed();
    return true;
}

// Presses within half a second of a start lengthen every settling pause by 50 ms.
void SE06Dsp::Pressed() {
    pressCount = pressWindow > 0 ? Saturated(pressCount) : 1;
    pressWindow = Count(std::trunc(0.5 * rate));
    settleLength = pressCount * 0.05 * rate;
    settle = Count(std::trunc(settleLength));
}

void SE06Dsp::Restored(const float* lights) {
    for (int k = 0; k < kLights; ++k) light[k] = lights[k];
    light[kTuning1] = light[kTuning2] = 0.f;
    running1 = running2 = false;
    // Values that cannot be used take their construction value.
    for (double* t : {a, c, b, d})
        for (int i = 0; i < kPoints; ++i)
            if (!std::isfinite(t[i])) t[i] = 0.0;
    if (!std::isfinite(o1)) o1 = 0.0;
    if (!std::isfinite(o2)) o2 = 0.0;
    g1 = std::isfinite(g1) ? Slope(g1) : 1.0;
    g2 = std::isfinite(g2) ? Slope(g2) : 1.0;
    if (!(std::isfinite(fm) && fm > 0.0)) fm = Reference();
    if (h != 0 && h != 50) h = 50;
}

bool SE06Dsp::Crossing(double& f) {
    if (skipCrossing) {
        counter = 0;
        skipCrossing = false;
        return false;
    }
    if (firstPeriod) {
        const double n = (stage == 3 && !frequencyOnly) ? 2500.0 : 10000.0;
        periods = (int)(n / counter + 2.0);
        periodsLeft = periods;
        counter = 0;
        firstPeriod = false;
        return false;
    }
    if (--periodsLeft > 0) return false;
    f = rate * periods / counter;
    return true;
}

unsigned SE06Dsp::Blink(int& countdown, Light l) {
    if (--countdown > 0) return 0;
    light[l] = 1.f - light[l];
    countdown = blinkPeriod;
    return 1u << l;
}

// The line through the reading at the first point and `second` at the second one.
void SE06Dsp::Fit(double second, double& g, double& o) const {
    const double x1 = (kFirstPoint - h) / 120.0, x2 = (kSecondPoint - h) / 120.0;
    g = Slope((firstReading - second) / (x1 - x2));
    o = second - g * x2;
}

unsigned SE06Dsp::Ended(Light tuning, Light tuned, float done) {
    light[tuning] = 0.f;
    light[tuned] = done;
    return (1u << tuning) | (1u << tuned);
}

unsigned SE06Dsp::Step1(float vcoIn) {
    // The audio without its slow offset; a broken input restarts the tracker.
    const double x = (double)vcoIn;
    const double dv = (x - level) * kTracking + velocity;
    level += dv;
    velocity = 0.96 * dv;
    double tracked = x - level;
    if (!std::isfinite(tracked)) {
        level = velocity = 0.0;
        tracked = 0.0;
    }
    if (pressWindow > 0) --pressWindow;
    double f;
    if (settle > 0) {
        --settle;
    } else if (tracked > 0.0 && previous <= 0.0) {
        if (Crossing(f)) {
            const double p = std::log(f / fr) / kLnPerPitch;
            if (frequencyOnly) {
                fm = f;
                running1 = false;
                pressWindow = 0;
                return Ended(kTuning1, kTuned1, 0.f);
            }
            if (stage == 1) {
                firstReading = p;
                index = kSecondPoint;
                out[0] = (float)((kSecondPoint - h) / 120.0);
                stage = 2;
            } else if (stage == 2) {
                Fit(p, g1, o1);
                index = 0;
                out[0] = (float)Step1Value(0);
                stage = 3;
            } else {
                c[index++] = p;
                if (index >= kPoints) {
                    Build(c, a, true);
                    running1 = false;
                    return Ended(kTuning1, kTuned1, 1.f);
                }
                out[0] = (float)Step1Value(index);
            }
            Arm();
            settle = Count(std::trunc(settleLength));
        }
    } else if (stage == 3 && index == 0 && !frequencyOnly && counter / rate > 320.0 / fe) {
        // Silent at the lowest point: retry at a control value closer to 0.
        g1 *= 2.0;
        if (o1 > 0.0) o1 *= 0.5;
        out[0] = (float)Step1Value(0);
        Arm();
        settle = Count(std::trunc(settleLength));
    }
    previous = tracked;
    counter = Saturated(counter);
    return Blink(blink1, kTuning1);
}

unsigned SE06Dsp::Step2(float noteIn2) {
    if (pressWindow > 0) --pressWindow;
    if (settle > 0) {
        --settle;
        return Blink(blink2, kTuning2);
    }
    // A reading that is not a number is taken again on the next sample.
    const double r = (double)noteIn2;
    if (!std::isfinite(r)) return Blink(blink2, kTuning2);
    if (stage == 1) {
        firstReading = r;
        index = kSecondPoint;
        out[0] = out[1] = (float)a[kSecondPoint];
        stage = 2;
    } else if (stage == 2) {
        Fit(r, g2, o2);
        index = 0;
        out[0] = out[1] = (float)Step2Value(0);
        stage = 3;
    } else {
        d[index++] = r;
        if (index >= kPoints) {
            Build(d, b, false);
            running2 = false;
            return Ended(kTuning2, kTuned2, 1.f);
        }
        out[0] = out[1] = (float)Step2Value(index);
    }
    settle = Count(std::trunc(settleLength));
    return Blink(blink2, kTuning2);
}

// For each table point's pitch, the point whose measurement it falls on, interpolated; flat
// stretches map to their lower point instead of dividing by their difference.
void SE06Dsp::Build(const double* m, double* table, bool output) {
    for (int i = 0; i < kPoints; ++i) {
        const double target = (i - h) / 120.0;
        // The point the pitch is placed from, and the measurement of the slope used there.
        int point = kLast, from = kLast - 1;
        if (target < m[kLast]) {
            point = 0;
            if (target >= m[0])
                while (point < kLast - 1 && !(m[point] <= target && target < m[point + 1])) ++point;
            from = point;
        }
        const double s = m[from + 1] - m[from];
        double n = (point - h) / 120.0;
        if (!(s > -1e-7 && s < 1e-7)) n += (target - m[point]) / s / 120.0;
        table[i] = output ? (n - o1) / g1 : n;
    }
}
