// Tests run once for each level of collision kernels the library has:
// 0 scalar, 1 AVX, 2 AVX-512 for small shapes. A level this processor lacks
// is skipped; the best level is put back after each test.
//
//   class MyTest : public vexlo_test::AtKernelLevel {};
//   TEST_P(MyTest, ...) { ... }
//   INSTANTIATE_TEST_SUITE_P(Kernels, MyTest, vexlo_test::kKernelLevels, vexlo_test::kernelName);
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kestrum/internal/kernel_choice.h"

namespace vexlo_test {

class AtKernelLevel : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (kestrum::detail::selectCollisionKernels(GetParam()) != GetParam()) {
      kestrum::detail::selectCollisionKernels(kBestLevel);
      GTEST_SKIP() << "no kernel of level " << GetParam() << " on this processor";
    }
  }
  void TearDown() override { kestrum::detail::selectCollisionKernels(kBestLevel); }
  static constexpr int kBestLevel = 2;
};

inline const auto kKernelLevels = ::testing::Values(0, 1, 2);

inline std::string kernelName(const ::testing::TestParamInfo<int>& info) {
  return info.param == 0 ? "Scalar" : info.param == 1 ? "Vector" : "Avx512";
}

}  // namespace vexlo_test
