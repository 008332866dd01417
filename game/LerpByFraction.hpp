#pragma once
#include <cmath>

namespace zarn
{
    // (1 - f) * b + f * a with f the fractional part of t (t - floor(t)): b at whole t, moving
    // toward a as the fraction grows.
    inline double LerpByFraction(double a, double b, double t)
    {
        const double f = t - std::floor(t);
        return (1.0 - f) * b + f * a;
    }
}
