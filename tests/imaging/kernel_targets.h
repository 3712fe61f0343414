#pragma once

#include <gtest/gtest.h>

#include "filter_kernels.h"

// Runs a check once for every instruction set the kernels were compiled for
// that this processor runs, so that the paths a processor with AVX-512
// would never take by itself (AVX2, SSE4, SSSE3, the portable one) are
// tested too.
template <typename Check>
void ForEachKernelTarget(Check check) {
  const std::vector<int64_t> targets = FilterKernels::AvailableTargets();
  ASSERT_FALSE(targets.empty());
  for (int64_t target : targets) {
    FilterKernels::RestrictTarget(target);
    ASSERT_EQ(FilterKernels::CurrentTarget(), target);
    SCOPED_TRACE(FilterKernels::TargetName(target));
    check();
    FilterKernels::RestrictTarget(0);
    if (::testing::Test::HasFatalFailure()) return;
  }
}
