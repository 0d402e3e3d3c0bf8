// Logic levels of three gates and the two-level functions of all three. An input without a
// cable takes no part in AND but reads as low everywhere else.
#pragma once

#include "modules/common/GateEdge.h"

struct SC03Dsp {
    struct Inputs {
        float a, b, c;
        bool connectedA, connectedB, connectedC;
    };
    struct Outputs {
        float invA, invB, invC;
        float andOut, nandOut, orOut, norOut, xorOut, xnorOut;
    };

    [[gnu::always_inline]] static Outputs Process(const Inputs& in) {
        // NaN is low: IsHigh is false for it.
        const bool a = IsHigh(in.a), b = IsHigh(in.b), c = IsHigh(in.c);
        const bool all = (a || !in.connectedA) && (b || !in.connectedB) && (c || !in.connectedC);
        const bool any = a || b || c;
        const bool odd = a ^ b ^ c;
        Outputs o;
        o.invA = a ? 0.f : 1.f;
        o.invB = b ? 0.f : 1.f;
        o.invC = c ? 0.f : 1.f;
        o.andOut = all ? 1.f : 0.f;
        o.nandOut = all ? 0.f : 1.f;
        o.orOut = any ? 1.f : 0.f;
        o.norOut = any ? 0.f : 1.f;
        o.xorOut = odd ? 1.f : 0.f;
        o.xnorOut = odd ? 0.f : 1.f;
        return o;
    }
};
