// Elementary functions for the table generator, written with nothing but
// IEEE basic arithmetic and sqrt on the x87 long double. The C library picks
// FMA or non-FMA variants of exp, log, sin and acos by CPU at run time, which
// can change last bits between machines; the committed tables must come out
// byte for byte the same everywhere.
#pragma once

namespace det {

using Real = long double;

inline constexpr Real kPi = 3.14159265358979323846264338327950288L;
inline constexpr Real kLn2 = 0.693147180559945309417232121458176568L;
inline constexpr Real kLn10 = 2.30258509299404568401799145468436421L;

Real exp(Real x);
Real log(Real x);   // x > 0
Real sin(Real x);   // moderate |x| (a few thousand at most)
Real cos(Real x);
Real atan(Real x);
Real atan2(Real y, Real x);
Real acos(Real x);  // -1 <= x <= 1

inline Real log10(Real x) { return log(x) / kLn10; }
inline Real pow10(Real x) { return exp(x * kLn10); }
inline Real dbFromPower(Real power) { return 10.0L * log10(power); }
inline Real powerFromDb(Real db) { return pow10(db / 10.0L); }

}  // namespace det
