#pragma once
// Widens a value range to four decades of a log axis.
// Minimum above 0: it becomes the largest power of ten not above it (searched
// from 100 down) and the maximum the minimum x 10000. Otherwise the maximum
// becomes the smallest power of ten not below it (searched from 0.001 up) and
// the minimum the maximum / 10000.
void SnapLogRange(double& minimum, double& maximum);
