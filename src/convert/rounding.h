#pragma once

// x brought to the nearest whole number, halves going to the even neighbour (12.5 gives 12,
// 37.5 gives 38). Works on the extended precision the frame-size arithmetic is done in.
long double RoundHalfEven(long double x);
