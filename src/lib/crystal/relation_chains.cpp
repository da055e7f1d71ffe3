/*
 * Turns linear symmetry conditions into cycles of tied parameters. RELSM3 and RELSM6 build one
 * equation per coordinate or tensor term, and imposeEquation hands it to FIXPAR or RELPAR by the
 * number of terms left in it. RELPAR keeps ratio times value equal round a cycle and fixes the
 * whole cycle when two relations contradict each other.
 */
#include "lib/crystal/relation_chains.h"

#include <array>
#include <span>
#include <string>
#include <utility>

#include "lib/io/fields.h"
#include "lib/numerics/real.h"
#include "lib/numerics/run_stopped.h"

namespace talvex {
namespace {

/// Demands that the sum of coefficient times parameter vanishes. A chain can hold no relation
/// among more than two parameters.
void imposeEquation(RelationChains& chains, std::span<const double> coefficients,
                    const std::string& routine) {
  std::vector<int> terms;
  std::vector<double> values;
  for (int i = 0; i < countOf(coefficients); ++i) {
    if (std::abs(coefficients[i]) < 1e-5) continue;
    terms.push_back(i);
    values.push_back(coefficients[i]);
  }
  if (terms.size() == 1) FIXPAR(chains, terms[0]);
  // c0 p0 + c1 p1 = 0 is the same as c0 p0 = -c1 p1, hence the minus.
  if (terms.size() == 2) RELPAR(chains, terms[0], values[0], terms[1], -values[1]);
  if (terms.size() > 2) {
    values.resize(3);
    stopRun("in " + routine + " finding symmetry relations between parameters\n" +
            " row of matrix minus unit matrix is" + field::eachF(values, 8, 2));
  }
}

}  // namespace

int RelationChains::head(int i) const {
  int lowest = i;
  if (isTied(i)) {
    for (int member = link[i]; member != i; member = link[member])
      lowest = std::min(lowest, member);
  }
  return lowest;
}

void RELPAR(RelationChains& chains, int i, double a, int j, double b) {
  std::vector<int>& link = chains.link;
  std::vector<double>& ratio = chains.ratio;
  if (chains.isFixed(i) || chains.isFixed(j)) {
    FIXPAR(chains, i);
    FIXPAR(chains, j);
  } else if (chains.isFree(i) && chains.isFree(j)) {
    link[i] = j;
    link[j] = i;
    ratio[i] = a;
    ratio[j] = b;
  } else if (chains.isFree(i)) {
    // Puts i between j and its successor. As a p[i] = b p[j], the ratio a ratio[j] / b gives i the
    // same product as j.
    link[i] = std::exchange(link[j], i);
    ratio[i] = a * ratio[j] / b;
  } else if (chains.isFree(j)) {
    RELPAR(chains, j, b, i, a);
  } else if (chains.head(i) == chains.head(j)) {
    // Two different ratios between the same parameters leave only zero.
    if (std::abs(a * ratio[j] - b * ratio[i]) >= 1e-4) FIXPAR(chains, i);
  } else {
    // Once both cycles share one product, swapping two links joins them. Within a single cycle the
    // swap would split it, so the heads are compared first.
    SCLCHN(chains, i, a * ratio[j] / (b * ratio[i]));
    std::swap(link[i], link[j]);
  }
}

// The walk ends on a negative link: that of a free parameter, or the kFixed just written where the
// cycle began.
void FIXPAR(RelationChains& chains, int i) {
  while (i >= 0) i = std::exchange(chains.link[i], RelationChains::kFixed);
}

void SCLCHN(RelationChains& chains, int i, double factor) {
  int member = i;
  do {
    chains.ratio[member] *= factor;
    member = chains.link[member];
  } while (member != i && member >= 0);
}

void RELSM3(RelationChains& chains, const Mat3& matrix) {
  for (const Vec3& row : matrix - Mat3::identity()) imposeEquation(chains, row, "RELSM3");
}

void RELSM6(RelationChains& chains, const Mat3& rotation) {
  constexpr int kTermOf[3][3] = {{0, 5, 4}, {5, 1, 3}, {4, 3, 2}};
  for (int i = 0; i < 3; ++i) {
    for (int j = i; j < 3; ++j) {
      std::array<double, 6> coefficients{};
      coefficients[kTermOf[i][j]] = -1;
      for (int k = 0; k < 3; ++k) {
        // Terms kl and lk share one coefficient and add up. For a twofold axis along z, term 23
        // gets -1 - 1 = -2 and is fixed, while 11 gets -1 + 1 = 0 and stays free.
        for (int l = 0; l < 3; ++l) coefficients[kTermOf[k][l]] += rotation[i][k] * rotation[j][l];
      }
      imposeEquation(chains, coefficients, "RELSM6");
    }
  }
}

}  // namespace talvex
