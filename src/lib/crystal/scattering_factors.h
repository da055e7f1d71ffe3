#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/numerics/matrix.h"
#include "lib/numerics/real.h"

namespace talvex {

/// What the F cards say of one label for one source.
struct ScatteringFactor {
  /// In the order of the F-card types 1 to 4.
  enum class Form { kNotGiven, kLength, kSeries, kTable, kSeriesTimesSSquared };

  Form form = Form::kNotGiven;
  Refinable multiplier{1};  ///< for a neutron factor, the scattering length itself
  std::vector<Real> values;
  std::vector<Real> abscissae;  ///< sin(theta)/lambda of a table's values
  bool hasAnomalous = false;
  Complex anomalous;  ///< f' + i f"

  /// A card of type 0 or 1. Their numbers multiply.
  struct MultiplierCard {
    int record = 0;
    std::string head;  ///< its text up to the number
    double value = 1;
  };
  std::vector<MultiplierCard> multiplierCards;  ///< the one of type 1 first
  std::optional<int> lastListRecord;            ///< the card on which a series or table ends

  bool given() const { return form == Form::kLength || !values.empty(); }

  /// The whole factor where its series or table has the value `curve`.
  Complex valueFor(double curve) const { return curve * multiplier.value + anomalous; }
};

inline constexpr int kMaxScatteringFactors = 20;

/// The scattering factors of a phase, magnetic form factors among them.
struct FormFactorTables {
  std::vector<std::string> labels;
  std::vector<std::vector<ScatteringFactor>> bySource;  ///< [source][label]

  /// Did the F cards define this label for this source?
  bool isGiven(int source, int label) const {
    return source < countOf(bySource) && label < countOf(bySource[source]) &&
           bySource[source][label].given();
  }
};

/// The index of a label.
std::optional<int> ISCAT(const FormFactorTables& factors, std::string_view label);

/// The index of a label, which is added if it is new. One too many stops the run.
int noteLabel(FormFactorTables& factors, const std::string& label);

/// How a factor falls off with s = sin(theta)/lambda: without multiplier and anomalous terms.
double factorCurve(const FormFactorTables& factors, int source, int label, double s);

/// The derivative of that with respect to s^2.
double factorCurveSlope(const FormFactorTables& factors, int source, int label, double s);

/// The factor with index `label` as `source` sees it, at s = sin(theta)/lambda.
Complex FORMFA(const FormFactorTables& factors, int source, int label, double s);

}  // namespace talvex
