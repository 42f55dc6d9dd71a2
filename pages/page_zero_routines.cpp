/*
 * Keeps the averaging in a function-local static, so it is constructed before its first use.
 */
#include "pages/page_zero_routines.h"

#include <utility>

namespace {
ZeroAveraging& Averaging() {
    static ZeroAveraging averaging;
    return averaging;
}
}  // namespace

void SetZeroAveraging(ZeroAveraging averaging) { Averaging() = std::move(averaging); }

ZeroAveraging RegisteredZeroAveraging() { return Averaging(); }
