#pragma once

#include <string>
#include <vector>

#include "lib/numerics/matrix.h"
#include "lib/numerics/real.h"

namespace talvex {

/// What the F cards say of one label for one source.
struct ScatteringFactor {
  enum class Form { kNotGiven, kLength, kSeries, kTable, kSeriesTimesSSquared };

  Form form = Form::kNotGiven;
  Refinable multiplier{1};  ///< for a neutron factor, the scattering length itself
  std::vector<Real> values;
  std::vector<Real> abscissae;  ///< sin(theta)/lambda of a table's values
  bool hasAnomalous = false;
  Complex anomalous;  ///< f' + i f"
};

inline constexpr int kMaxScatteringFactors = 20;

/// The scattering factors of a phase, magnetic form factors among them.
struct FormFactorTables {
  std::vector<std::string> labels;
  std::vector<std::vector<ScatteringFactor>> bySource;  ///< [source][label]
};

/// The factor with index `label` as `source` sees it, at s = sin(theta)/lambda.
Complex FORMFA(const FormFactorTables& factors, int source, int label, double s);

}  // namespace talvex
