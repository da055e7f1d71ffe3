#pragma once

#include <cmath>

#include "pf/peak_shape.h"

namespace talvex {

/// A Gaussian of unit area, given by its variance.
class GaussianLine {
 public:
  GaussianLine() = default;
  explicit GaussianLine(double variance)
      : inverseVariance_(1 / variance), height_(std::sqrt(inverseVariance_ / kTwoPi)) {}

  /// At `offset` from the centre. The first parameter is the variance.
  PeakValue at(double offset) const {
    const double slope = offset * inverseVariance_;
    const double value = height_ * std::exp(-offset * slope / 2);
    return {value, value * slope, {value * (square(slope) - inverseVariance_) / 2}};
  }

 private:
  double inverseVariance_ = 0;
  double height_ = 0;
};

/// The variance SIGM of a Gaussian peak, in square degrees of 2 theta.
PeakParameters FDCN01(const PeakSetting& setting, const Peak& peak);

/// A Gaussian for neutrons of constant wavelength.
class PFCN01 : public PeakShape {
 public:
  ShapeDeclaration declare() const override;
  PeakParameters parameters(const PeakSetting& setting, const Peak& peak) const override;
  Window window(const PeakSetting& setting, const Peak& peak) const override;
  void prepare(const PeakSetting& setting, const Peak& peak, PreparedPeak& prepared) const override;
  /// The variance is all that can make the peak impossible.
  void requirePossible(const PeakSetting& setting, const Peak& peak, PreparedPeak&) const override {
    parameters(setting, peak);
  }
  PeakValue evaluate(const PreparedPeak& prepared, double x) const override;
  PairOverlap overlap(const PeakSetting& setting, const Peak& peak, double distance,
                      double strictLimit, double slackLimit) const override;
};

}  // namespace talvex
