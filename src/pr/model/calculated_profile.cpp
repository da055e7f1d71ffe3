#include "pr/model/calculated_profile.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "lib/magnetic/satellites.h"

namespace talvex {
namespace {

/// The shape parameters whose derivatives this pass needs.
std::bitset<kMaxPeakParameters> LOGSET(const Phase& phase, const PeakFunctionTable& table) {
  std::bitset<kMaxPeakParameters> wanted;
  if (phase.refinesWidths()) return wanted.set();
  for (int p = 0; p < countOf(table.parameters); ++p) {
    wanted[p] = std::ranges::any_of(table.parameters[p].coefficients, &Refinable::refined);
  }
  return wanted;
}

int ownOrShared(const Refinable& own, const Refinable& ofFirstPhase) {
  return own.refined() ? own.variable : ofFirstPhase.variable;
}

/// A scale of nothing leaves nothing to tell the least squares which way to move it.
void checkScale(const Refinable& scale, std::string_view what, int index, Listing& listing) {
  if (scale.refined() && TESTOV(1, scale.value)) {
    ERRIN2(listing, index + 1, Action::kStop, what, "overflows");
  }
}

/// The abscissae of the points that are fitted, in ascending order.
std::vector<Real> fittedAbscissae(const Source& source) {
  std::vector<Real> fitted;
  for (const ObservationRecord& point : source.points) {
    if (!point.excluded) fitted.push_back(point.x);
  }
  return fitted;
}

/// Does the window hold one of these abscissae?
bool holdsAny(const std::vector<Real>& abscissae, const Window& window) {
  const auto first = std::ranges::lower_bound(abscissae, window.low);
  return first != abscissae.end() && *first <= window.high;
}

template <class Terms>
void addTerm(Terms& terms, int variable, double factor) {
  if (variable != kNotRefined) terms.push_back({variable, factor});
}

/// Adds to the term of `variable` if there is one, so that the products that symmetry ties, as
/// A* and B*, cost one multiply-add at each point.
template <class Term>
void addToTerm(std::vector<Term>& terms, Term term) {
  for (Term& each : terms) {
    bool same = each.variable == term.variable;
    if constexpr (requires { term.parameter; }) same = same && each.parameter == term.parameter;
    if (same) {
      each.factor += term.factor;
      return;
    }
  }
  terms.push_back(term);
}

}  // namespace

SharedStructureFactors::SharedStructureFactors(const Phase& phase) {
  if (!phase.hasStructure()) return;
  const int sourceCount = countOf(phase.sources);
  std::vector<int> slotOf(phase.reflections.size(), -1);
  bool anyShared = false;
  for (int later = 1; later < sourceCount; ++later) {
    const PhaseInSource& pair = phase.sources[later];
    // The indices of the later source, sorted to be looked up.
    std::vector<std::pair<Vec3, int>> wanted;
    for (int index = pair.firstReflection; index < pair.endReflection; ++index) {
      wanted.emplace_back(phase.reflections[index].indices, index);
    }
    std::ranges::sort(wanted);
    for (int earlier = 0; earlier < later; ++earlier) {
      const PhaseInSource& first = phase.sources[earlier];
      for (int index = first.firstReflection; index < first.endReflection; ++index) {
        const Vec3& indices = phase.reflections[index].indices;
        auto match = std::ranges::lower_bound(wanted, std::pair(indices, -1));
        for (; match != wanted.end() && match->first == indices; ++match) {
          if (slotOf[match->second] >= 0) continue;  // an earlier source serves it already
          if (slotOf[index] < 0) {
            slotOf[index] = countOf(slots_);
            slots_.emplace_back();
          }
          slotOf[match->second] = slotOf[index];
          anyShared = true;
        }
      }
    }
  }
  if (anyShared) slotOf_ = std::move(slotOf);
}

void SharedStructureFactors::beginPass(const Phase& phase) {
  for (Slot& slot : slots_) slot.foundIn = -1;
  if (slotOf_.empty()) return;
  const int sourceCount = countOf(phase.sources);
  alike_.assign(sourceCount, std::vector<bool>(sourceCount));
  for (int source = 0; source < sourceCount; ++source) {
    for (int other = 0; other < sourceCount; ++other) {
      alike_[source][other] = sameScattering(phase.crystal.factors, source, other);
    }
  }
}

bool SharedStructureFactors::take(const Phase& phase, int source, int index,
                                  VariableRange atomVariables, NuclearSfResults& results) const {
  if (slotOf_.empty() || slotOf_[index] < 0) return false;
  const Slot& slot = slots_[slotOf_[index]];
  // Only source 1 carries the derivatives by the scattering factors, and it comes first.
  if (slot.foundIn < 0 || (source == 0 && slot.foundIn != 0)) return false;
  if (!alike_[slot.foundIn][source]) return false;
  results = slot.results;
  if (slot.foundIn == 0 && source != 0) {
    dropScatteringDerivatives(phase.crystal, atomVariables, results);
  }
  return true;
}

void SharedStructureFactors::keep(int source, int index, const NuclearSfResults& results) {
  if (slotOf_.empty() || slotOf_[index] < 0) return;
  // No copy for a source that no later one can take it from, as X-rays and neutrons.
  if (std::none_of(alike_[source].begin() + source + 1, alike_[source].end(),
                   [](bool alike) { return alike; })) {
    return;
  }
  Slot& slot = slots_[slotOf_[index]];
  if (slot.foundIn >= 0) return;
  slot.foundIn = source;
  slot.results = results;
}

CALPRD::CALPRD(Run& run, int phase, int source, SharedStructureFactors* sharedFactors)
    : run_(run),
      phase_(run.phases[phase]),
      source_(run.sources[source]),
      pair_(phase_.sources[source]),
      setting_(run.peakSetting(phase, source)),
      atomVariables_(run.variables.variablesOf(family::kAtom, phase + 1)),
      shared_(sharedFactors),
      refinedShapeParameters_(LOGSET(phase_, pair_.peakFunction)) {
  if (phase_.is(RefinementType::kRAPS) || phase_.is(RefinementType::kPEWS)) return;
  checkScale(source_.scale, "1./Scale for source", source, run.listing);
  checkScale(phase_.scale, "1./Scale for phase", phase, run.listing);
  if (source_.instrument.type == SourceType::kLabXray) polarisation_.emplace(source_.monochromator);

  const PeakCentreParameters& shared = run.phases.front().sources[source].centre;
  zeroVariable_ = ownOrShared(pair_.centre.zero, shared.zero);
  for (int i = 0; i < countOf(pair_.centre.coefficients); ++i) {
    const Refinable& own = pair_.centre.coefficients[i];
    centreVariables_.push_back(i < source_.position->instrumentCoefficients()
                                   ? ownOrShared(own, shared.coefficients[i])
                                   : own.variable);
  }
  // The wavelength of neutrons also sets the extinction and an absorption by formula.
  if (source_.instrument.type == SourceType::kNeutron && !centreVariables_.empty()) {
    wavelengthVariable_ = centreVariables_[0];
  }
  placingRefined_ = zeroVariable_ != kNotRefined ||
                    std::ranges::any_of(centreVariables_, [](int v) { return v != kNotRefined; });
  if (source_.instrument.type == SourceType::kTimeOfFlight) {
    for (int i = source_.position->instrumentCoefficients(); i < countOf(centreVariables_); ++i) {
      wavelengthRefined_ = wavelengthRefined_ || centreVariables_[i] != kNotRefined;
    }
  }
  const bool cellOfPhaseRefined =
      std::ranges::any_of(phase_.crystal.cell.refined, &Refinable::refined);
  cellRefined_ = cellOfPhaseRefined;
  if (phase_.magnetism &&
      std::ranges::any_of(phase_.magnetism->propagation.components, &Refinable::refined)) {
    cellRefined_ = true;
    if (phase_.hasStructure()) shiftedMagnetism_.emplace(*phase_.magnetism);
  }
  const bool magneticTerm =
      phase_.magnetism && phase_.hasStructure() && source_.instrument.usesNeutrons();
  if (cellOfPhaseRefined && (magneticTerm || pair_.texture.type == 1)) {
    shiftedCrystal_.emplace(phase_.crystal);
  }

  // The list is in order of position, but a broad peak may begin before a sharp one below it.
  waiting_.resize(pair_.endReflection - pair_.firstReflection);
  std::iota(waiting_.rbegin(), waiting_.rend(), pair_.firstReflection);
  std::stable_sort(waiting_.begin(), waiting_.end(), [this](int a, int b) {
    return phase_.reflections[a].window.low > phase_.reflections[b].window.low;
  });
  pair_.shape->beginPass(setting_);
}

int CALPRD::nextReflection() const {
  return waiting_.empty() ? pair_.endReflection : waiting_.back();
}

double CALPRD::peakSum(double x, std::span<double> byVariable) {
  return polarisation_ ? sumOfPeaks<true>(x, byVariable) : sumOfPeaks<false>(x, byVariable);
}

template <bool kFactorAtPoint>
double CALPRD::sumOfPeaks(double x, std::span<double> byVariable) {
  if (x >= nextChange_) moveWindowsTo(x);
  contributions_.clear();
  if (open_.empty()) return 0;

  const TTHMLX::Value atPoint =
      kFactorAtPoint ? polarisation_->at(x - pair_.centre.zero.value) : TTHMLX::Value();
  const auto timesFactor = [&](double part) {
    if constexpr (kFactorAtPoint) {
      return atPoint.factor * part;
    } else {
      return part;
    }
  };
  double* const byAtomVariable = byVariable.data() + atomVariables_.first;
  double sum = 0;
  for (const auto& peak : open_) {
    const PeakValue shape = pair_.shape->evaluate(peak->shape, x);
    const double value = timesFactor(shape.value);
    const double slope = timesFactor(shape.byPosition);
    contributions_.push_back({peak->reflection, peak->intensity, peak->factor * value});
    sum += contributions_.back().counts();

    const double* const atomFactors = peak->byAtomVariable.data();
    const int atomCount = countOf(peak->byAtomVariable);
#pragma GCC unroll 4
    for (int i = 0; i < atomCount; ++i) byAtomVariable[i] += value * atomFactors[i];
    for (const Term& term : peak->valueTerms) byVariable[term.variable] += value * term.factor;
    if (!peak->placingTerms.empty()) {
      double byPosition = slope + value * peak->logFactorByPosition;
      for (const ParameterRate& width : peak->widthsByPosition) {
        byPosition += timesFactor(shape.byParameter[width.parameter]) * width.rate;
      }
      for (const Term& term : peak->placingTerms) {
        byVariable[term.variable] += byPosition * term.factor;
      }
    }
    const double moving = peak->secondLineRate == 0
                              ? slope
                              : slope + timesFactor(shape.bySecondLine) * peak->secondLineRate;
    for (const ShapeTerm& term : peak->shapeTerms) {
      byVariable[term.variable] += timesFactor(shape.byParameter[term.parameter]) * term.factor;
    }
    if (peak->inverseDSquaredTerms.empty()) continue;
    double byInverseDSquared =
        moving * peak->positionByInverseDSquared + value * peak->valueByInverseDSquared;
    for (const ParameterRate& width : peak->widthsByInverseDSquared) {
      byInverseDSquared += timesFactor(shape.byParameter[width.parameter]) * width.rate;
    }
    for (const Term& term : peak->inverseDSquaredTerms) {
      byVariable[term.variable] += byInverseDSquared * term.factor;
    }
  }
  if (const Refinable& angle = source_.monochromator.twoTheta; angle.refined()) {
    byVariable[angle.variable] += sum * atPoint.relativeDerivative;
  }
  // The Lorentz and polarisation factor is taken at the angle less the zero point.
  if (polarisation_ && zeroVariable_ != kNotRefined && sum != 0) {
    byVariable[zeroVariable_] -= sum * atPoint.logSlope;
  }
  return sum;
}

void CALPRD::moveWindowsTo(double x) {
  for (int i = countOf(open_) - 1; i >= 0; --i) {
    if (open_[i]->closesAt >= x) continue;
    std::swap(open_[i], open_.back());
    spare_.push_back(std::move(open_.back()));
    open_.pop_back();
  }
  while (!waiting_.empty() && phase_.reflections[waiting_.back()].window.low <= x) {
    if (phase_.reflections[waiting_.back()].window.high >= x) open(waiting_.back());
    waiting_.pop_back();
  }
  nextChange_ = waiting_.empty() ? HUGE_VAL : phase_.reflections[waiting_.back()].window.low;
  for (const auto& peak : open_) nextChange_ = std::min(nextChange_, peak->closesAt);
}

void CALPRD::open(int index) {
  Reflection& reflection = phase_.reflections[index];
  const std::optional<Peak> located = peakOf(reflection, *source_.position, setting_);
  if (!located) return;

  if (spare_.empty()) spare_.push_back(std::make_unique<OpenPeak>());
  OpenPeak& peak = *open_.emplace_back(std::move(spare_.back()));
  spare_.pop_back();
  peak.reflection = index;
  peak.closesAt = reflection.window.high;
  peak.shape.wanted = refinedShapeParameters_ | movingParameters_;
  pair_.shape->prepare(setting_, *located, peak.shape);
  // The widths that move with the peak or the cell are wanted for the derivatives of what moves
  // them. A reflection may show one that the earlier ones did not, as a broadening along c* that
  // the first reflections, with l = 0, lack; it is wanted from then on.
  if (const auto moving = movingOf(peak.shape.parameters); (moving & ~peak.shape.wanted).any()) {
    movingParameters_ |= moving;
    peak.shape.wanted |= moving;
    pair_.shape->prepare(setting_, *located, peak.shape);
  }
  for (int w = 0; w < kMaxOwnWidths; ++w) {
    reflection.computedWidths[w] = static_cast<Real>(peak.shape.parameters.computedWidth[w]);
  }

  findIntensity(index, located->centre, peak);
  peak.secondLineRate = located->centre.alpha2ByPosition - 1;
  findShapeTerms(reflection, peak);
  findPlacingTerms(located->centre, peak);
  findCellTerms(reflection, located->centre, peak);
}

std::bitset<kMaxPeakParameters> CALPRD::movingOf(const PeakParameters& parameters) const {
  std::bitset<kMaxPeakParameters> moving;
  const bool wavelengthMoves = wavelengthRefined_ || cellRefined_;
  for (int p = 0; p < kMaxPeakParameters; ++p) {
    const bool placed = parameters.byPosition[p] != 0 || parameters.byFlightPath[p] != 0 ||
                        (wavelengthMoves && parameters.byWavelength[p] != 0);
    const bool byCell =
        std::ranges::any_of(parameters.byCellProduct[p], [](double d) { return d != 0; }) ||
        std::ranges::any_of(parameters.byIndices[p], [](double d) { return d != 0; });
    moving[p] = ((placingRefined_ || cellRefined_) && placed) || (cellRefined_ && byCell);
  }
  return moving;
}

double CALPRD::lorentzFactor(const PeakCentre& centre, double inverseDSquared) const {
  if (source_.instrument.type == SourceType::kTimeOfFlight) {
    return source_.instrument.twoSinTheta / (2 * square(inverseDSquared));
  }
  // For X-rays it is taken at each point, together with the polarisation.
  if (polarisation_) return 1;
  const double twoTheta = RADIAN(centre.position);
  const double inverse = std::sin(twoTheta / 2) * std::sin(twoTheta);
  return inverse > 0 ? 1 / inverse : 0;
}

double CALPRD::logLorentzFactorByPosition(const PeakCentre& centre) const {
  if (source_.instrument.type == SourceType::kTimeOfFlight || polarisation_) return 0;
  const double twoTheta = RADIAN(centre.position);
  if (!(std::sin(twoTheta / 2) * std::sin(twoTheta) > 0)) return 0;
  return -kRadiansPerDegree * (0.5 / std::tan(twoTheta / 2) + 1 / std::tan(twoTheta));
}

void CALPRD::findIntensity(int index, const PeakCentre& centre, OpenPeak& peak) {
  const Reflection& reflection = phase_.reflections[index];
  const Crystal& crystal = phase_.crystal;
  const SourceType radiation = source_.instrument.type;
  const double volume = crystal.cell.reciprocal.volume;

  EXCRPR::Result extinction;
  if (phase_.hasStructure()) {
    if (!shared_ || !shared_->take(phase_, setting_.source, index, atomVariables_, nuclear_)) {
      LFCALC(crystal, setting_.source, reflection.indices, atomVariables_, nuclear_);
      if (shared_) shared_->keep(setting_.source, index, nuclear_);
    }
    if (phase_.magnetism && source_.instrument.usesNeutrons()) {
      LMCALC(crystal, *phase_.magnetism, setting_.source, reflection.indices, atomVariables_,
             magnetic_, run_.listing);
    }
    peak.intensity = square(nuclear_.modulus) + magnetic_.meanSquare;
    extinction = EXCRPR::correction(pair_.extinction, radiation, centre.wavelength, volume,
                                    nuclear_.modulus);
  } else if (phase_.is(RefinementType::kDILS)) {
    const bool linked = reflection.link != Reflection::kNoLink;
    peak.intensity = linked ? phase_.reflections[reflection.link].intensity.value : 0;
  } else {
    peak.intensity = reflection.intensity.value;
  }

  // From the phase's cell, like the structure factor: that of an L PKCN CELL card only places
  // peaks.
  const double inverseDSquared =
      SCLPRD(crystal.cell.reciprocal, reflection.indices, reflection.indices);
  const double minusTwoSSquared = -inverseDSquared / 2;
  const Correction texture = PREFOR::correction(pair_.texture, crystal, reflection.indices);
  const ABCRPR::Result absorption =
      ABCRPR::correction(source_.absorption, radiation, centre, run_.listing.terminal());
  peak.factor = std::exp(pair_.temperatureFactor.value * minusTwoSSquared) * phase_.scale.value *
                source_.scale.value * reflection.multiplicity *
                lorentzFactor(centre, inverseDSquared) * volume * texture.factor *
                extinction.factor * absorption.factor;

  // Extinction grows as the wavelength times the block size, and as the reciprocal volume. The
  // formula of absorption takes its second coefficient times the wavelength.
  const double blockSize = pair_.extinction.coefficient.value;
  const double extinctionByLogVolume = extinction.relativeDerivative * blockSize;
  const double extinctionByWavelength =
      blockSize != 0 ? extinctionByLogVolume / centre.wavelength : 0;
  double absorptionByWavelength = 0;
  if (source_.absorption.type == AbsorptionCorrection::Type::kFormula) {
    absorptionByWavelength =
        absorption.relativeDerivatives[0] * source_.absorption.coefficients[1].value;
  } else if (radiation == SourceType::kTimeOfFlight) {
    absorptionByWavelength = absorption.relativeByArgument;
  }
  const double logFactorByWavelength = extinctionByWavelength + absorptionByWavelength;
  peak.logFactorByPosition = logLorentzFactorByPosition(centre);
  peak.logFactorByWavelength = 0;
  if (radiation != SourceType::kTimeOfFlight) {
    peak.logFactorByPosition += absorption.relativeByArgument;
  } else if (wavelengthRefined_ || cellRefined_) {
    peak.logFactorByWavelength = logFactorByWavelength;
  }

  const double area = peak.factor * peak.intensity;
  std::vector<Term>& terms = peak.valueTerms;
  terms.clear();
  addTerm(terms, reflection.intensity.variable, peak.factor);
  addTerm(terms, pair_.temperatureFactor.variable, area * minusTwoSSquared);
  addTerm(terms, pair_.texture.coefficient.variable, area * texture.relativeDerivative);
  addTerm(terms, pair_.extinction.coefficient.variable, area * extinction.relativeDerivative);
  for (const Refinable* scale : {&source_.scale, &std::as_const(phase_).scale}) {
    if (scale->refined()) addTerm(terms, scale->variable, area / scale->value);
  }
  for (int i = 0; i < countOf(absorption.relativeDerivatives); ++i) {
    addTerm(terms, source_.absorption.coefficients[i].variable,
            area * absorption.relativeDerivatives[i]);
  }
  addTerm(terms, wavelengthVariable_, area * logFactorByWavelength);

  // An atom acts through |F| twice: on the intensity, and on how much extinction takes away.
  const double byModulus = 2 * peak.factor * nuclear_.modulus + area * extinction.relativeByModulus;
  peak.logAreaByInverseDSquared = 0;
  if (cellRefined_ && area != 0) {
    // (sin(theta)/lambda)^2 is a quarter of 1/d^2.
    double byInverseDSquared = -pair_.temperatureFactor.value / 2;
    if (radiation == SourceType::kTimeOfFlight) byInverseDSquared -= 2 / inverseDSquared;
    if (phase_.hasStructure())
      byInverseDSquared += byModulus * nuclear_.modulusBySSquared / 4 / area;
    peak.logAreaByInverseDSquared = byInverseDSquared;
  }
  // How the reciprocal volume follows A* to F*, which serves the cell terms.
  peak.logFactorByLogVolume = 1 + extinctionByLogVolume;
  peak.byAtomVariable.resize(phase_.hasStructure() ? atomVariables_.count : 0);
  for (int i = 0; i < countOf(peak.byAtomVariable); ++i) {
    peak.byAtomVariable[i] = byModulus * nuclear_.modulusDerivatives[i];
  }
  for (int i = 0; i < countOf(magnetic_.derivativeTerms); ++i) {
    peak.byAtomVariable[i] += 2 * peak.factor * magnetic_.derivativeTerms[i];
  }
}

// The cell and the propagation vector act through 1/d^2 of the phase's cell: on the peak's
// position, on the wavelength of time of flight and so on the widths, extinction and absorption,
// on the widths that follow the angle, on the Lorentz factor, and on |F| and the temperature
// factor through sin(theta)/lambda. The cell also sets the reciprocal volume, and with a shape
// that looks at the direction of the reflection, its widths.
void CALPRD::findCellTerms(const Reflection& reflection, const PeakCentre& centre,
                           OpenPeak& peak) const {
  peak.inverseDSquaredTerms.clear();
  peak.widthsByInverseDSquared.clear();
  if (!cellRefined_) return;
  const double area = peak.factor * peak.intensity;
  const PeakParameters& values = peak.shape.parameters;
  // Only the cell that places the peak moves it; that of the pair's own leaves these at 0.
  const double positionByInverseDSquared = centre.byInverseDSquared;
  const double wavelengthByInverseDSquared = centre.wavelengthByPosition * centre.byInverseDSquared;
  peak.positionByInverseDSquared = positionByInverseDSquared;
  peak.valueByInverseDSquared = peak.logAreaByInverseDSquared +
                                peak.logFactorByPosition * positionByInverseDSquared +
                                peak.logFactorByWavelength * wavelengthByInverseDSquared;
  for (int p = 0; p < kMaxPeakParameters; ++p) {
    const double rate = values.byPosition[p] * positionByInverseDSquared +
                        values.byWavelength[p] * wavelengthByInverseDSquared;
    if (rate != 0 && peak.shape.wanted[p]) peak.widthsByInverseDSquared.push_back({p, rate});
  }

  const CellShape& direct = phase_.crystal.cell.direct;
  const QuadraticProducts byProduct = CELDER(reflection.indices);
  QuadraticProducts directional{};
  if (shiftedCrystal_ && (magnetic_.meanSquare != 0 || pair_.texture.type == 1)) {
    directional = directionalByProducts(reflection, peak);
  }
  for (int i = 0; i < countOf(byProduct); ++i) {
    const int variable = phase_.crystal.cell.refined[i].variable;
    if (variable == kNotRefined) continue;
    addToTerm(peak.inverseDSquaredTerms, Term{variable, area * byProduct[i]});
    // The reciprocal volume is the root of the determinant of the metric whose elements are A*
    // to F* (the off-diagonal ones twice), so its logarithm moves by half the inverse metric, the
    // direct one.
    const double logVolume = (i < 3 ? 0.5 : 1) * direct.products[i];
    const double logArea = logVolume * peak.logFactorByLogVolume + directional[i];
    addToTerm(peak.valueTerms, Term{variable, area * logArea});
    for (int p = 0; p < kMaxPeakParameters; ++p) {
      if (values.byCellProduct[p][i] != 0 && peak.shape.wanted[p]) {
        addToTerm(peak.shapeTerms, ShapeTerm{{variable, area * values.byCellProduct[p][i]}, p});
      }
    }
  }
  if (reflection.satelliteSign == 0) return;
  const Vec3 byComponent = PROPDR(setting_.cell, reflection.indices, reflection.satelliteSign);
  for (int i = 0; i < countOf(byComponent); ++i) {
    const int variable = phase_.magnetism->propagation.components[i].variable;
    if (variable == kNotRefined) continue;
    peak.inverseDSquaredTerms.push_back({variable, area * byComponent[i]});
    // The magnetic term follows the satellite's indices through the phases of the moments, the
    // direction that they are seen along and the form factor. Its slope is taken from the term
    // itself a small step either side, which is exact to far better than the term's precision.
    if (shiftedMagnetism_ && magnetic_.meanSquare != 0 && source_.instrument.usesNeutrons()) {
      constexpr double kIndexStep = 1e-4;
      const auto term = [&](double step) {
        Real& component = shiftedMagnetism_->propagation.components[i].value;
        const Real kept = component;
        component = static_cast<Real>(kept + step);
        Vec3 h = reflection.indices;
        h[i] += reflection.satelliteSign * (static_cast<double>(component) - kept);
        const double value =
            FMCALC(phase_.crystal, *shiftedMagnetism_, setting_.source, h, run_.listing);
        component = kept;
        return value;
      };
      const double byComponent = (term(kIndexStep) - term(-kIndexStep)) / (2 * kIndexStep);
      peak.valueTerms.push_back({variable, peak.factor * byComponent});
    }
    for (int p = 0; p < kMaxPeakParameters; ++p) {
      const double byComponentOfShape = values.byIndices[p][i] * reflection.satelliteSign;
      if (byComponentOfShape != 0 && peak.shape.wanted[p]) {
        peak.shapeTerms.push_back({{variable, area * byComponentOfShape}, p});
      }
    }
  }
}

// What only places the peak (the zero point, the wavelength, the flight path, a cell of the
// pair's own) moves with it the widths that follow the angle or the time, the Lorentz factor and
// a table of absorption by 2 theta.
void CALPRD::findPlacingTerms(const PeakCentre& centre, OpenPeak& peak) const {
  const double area = peak.factor * peak.intensity;
  const PeakParameters& values = peak.shape.parameters;
  peak.placingTerms.clear();
  peak.widthsByPosition.clear();
  for (int p = 0; p < kMaxPeakParameters; ++p) {
    if (values.byPosition[p] != 0 && peak.shape.wanted[p]) {
      peak.widthsByPosition.push_back({p, values.byPosition[p]});
    }
  }
  const auto addShapeTerms = [&](int variable, const auto& byVariable, double factor) {
    for (int p = 0; p < kMaxPeakParameters; ++p) {
      if (byVariable[p] != 0 && peak.shape.wanted[p]) {
        peak.shapeTerms.push_back({{variable, factor * byVariable[p]}, p});
      }
    }
  };
  const auto addPlacingTerm = [&](int variable, double byVariable) {
    if (variable == kNotRefined) return;
    addToTerm(peak.placingTerms, Term{variable, area * byVariable});
  };
  addPlacingTerm(zeroVariable_, 1);
  for (int i = 0; i < countOf(centreVariables_); ++i) {
    addPlacingTerm(centreVariables_[i], centre.byCoefficient[i]);
  }
  // Times in proportion to the flight path, the first coefficient in time of flight.
  if (!centreVariables_.empty() && centreVariables_[0] != kNotRefined) {
    addShapeTerms(centreVariables_[0], values.byFlightPath, area);
  }
  if (!wavelengthRefined_) return;
  // A cell of the pair's own also changes the wavelength of the reflection there.
  for (int i = source_.position->instrumentCoefficients(); i < countOf(centreVariables_); ++i) {
    if (centreVariables_[i] == kNotRefined) continue;
    const double byWavelength = area * centre.wavelengthByPosition * centre.byCoefficient[i];
    addShapeTerms(centreVariables_[i], values.byWavelength, byWavelength);
    if (peak.logFactorByWavelength != 0) {
      peak.valueTerms.push_back({centreVariables_[i], byWavelength * peak.logFactorByWavelength});
    }
  }
}

void CALPRD::findShapeTerms(const Reflection& reflection, OpenPeak& peak) const {
  const double area = peak.factor * peak.intensity;
  const PeakParameters& values = peak.shape.parameters;
  peak.shapeTerms.clear();
  for (int p = 0; p < countOf(pair_.peakFunction.parameters); ++p) {
    if (!refinedShapeParameters_[p]) continue;
    const std::vector<Refinable>& coefficients = pair_.peakFunction.parameters[p].coefficients;
    for (int j = 0; j < countOf(coefficients); ++j) {
      if (!coefficients[j].refined()) continue;
      peak.shapeTerms.push_back({{coefficients[j].variable, area * values.byCoefficient[p][j]}, p});
    }
  }
  for (int w = 0; w < kMaxOwnWidths; ++w) {
    if (!reflection.widths[w].refined() || values.widthParameter[w] < 0) continue;
    peak.shapeTerms.push_back({{reflection.widths[w].variable, area}, values.widthParameter[w]});
  }
}

// The magnetic term and preferred orientation depend on the angles between the reflection, the
// moments and the axis of the texture, which the cell sets in ways that have no short form. Their
// slopes are taken from the two terms themselves a small step either side, exact to far better
// than their precision. The magnetic term also follows sin(theta)/lambda through the form factor,
// which the step takes in too; its sums over the moments' images do not follow the cell, and are
// formed once for every step.
QuadraticProducts CALPRD::directionalByProducts(const Reflection& reflection,
                                                const OpenPeak& peak) const {
  constexpr double kRelativeStep = 1e-5;
  const CellParameters& cell = phase_.crystal.cell;
  const QuadraticProducts& products = cell.reciprocal.products;
  // A magnetic term of 0 is at its least, and stays there to first order.
  const bool magneticTerm = phase_.magnetism && source_.instrument.usesNeutrons() &&
                            magnetic_.meanSquare != 0 && peak.intensity != 0;
  const bool texture = pair_.texture.type == 1;
  CellParameters& shifted = shiftedCrystal_->cell;
  QuadraticProducts steps{};
  QuadraticProducts byProduct{};
  shiftedReciprocals_.clear();
  for (int i = 0; i < countOf(products); ++i) {
    if (cell.refined[i].variable == kNotRefined) continue;
    // A step in proportion to the product of the two axes, so that a right angle also moves.
    const double scale =
        i < kFirstAngle ? products[i] : std::sqrt(products[(i + 1) % 3] * products[(i + 2) % 3]);
    steps[i] = kRelativeStep * scale;
    double logTexture[2] = {};
    for (int side = 0; side < 2; ++side) {
      shifted.reciprocal.products = products;
      shifted.reciprocal.products[i] += side == 0 ? steps[i] : -steps[i];
      deriveCell(shifted, Space::kDirect, GivenAs::kProducts, run_.listing);
      if (magneticTerm) shiftedReciprocals_.push_back(shifted.reciprocal);
      if (!texture) continue;
      const double factor =
          PREFOR::correction(pair_.texture, *shiftedCrystal_, reflection.indices).factor;
      logTexture[side] = factor > 0 ? std::log(factor) : std::nan("");
    }
    if (texture && std::isfinite(logTexture[0]) && std::isfinite(logTexture[1])) {
      byProduct[i] += (logTexture[0] - logTexture[1]) / (2 * steps[i]);
    }
  }
  shifted.direct = cell.direct;
  shifted.reciprocal = cell.reciprocal;
  if (!magneticTerm) return byProduct;
  const std::vector<double> magnetic = FMCALC(
      phase_.crystal, shiftedReciprocals_, *phase_.magnetism, setting_.source, reflection.indices);
  for (int i = 0, next = 0; i < countOf(products); ++i) {
    if (cell.refined[i].variable == kNotRefined) continue;
    byProduct[i] += (magnetic[next] - magnetic[next + 1]) / (2 * steps[i]) / peak.intensity;
    next += 2;
  }
  return byProduct;
}

PossiblePeaks::PossiblePeaks(const Run& run) {
  for (const Source& source : run.sources) fitted_.push_back(fittedAbscissae(source));
}

void PossiblePeaks::require(Run& run) {
  for (int phase = 0; phase < countOf(run.phases); ++phase) {
    const Phase& each = run.phases[phase];
    if (each.is(RefinementType::kRAPS) || each.is(RefinementType::kPEWS)) continue;
    for (int source = 0; source < countOf(run.sources); ++source) {
      const PhaseInSource& pair = each.sources[source];
      const PeakSetting setting = run.peakSetting(phase, source);
      pair.shape->beginPass(setting);
      PreparedPeak scratch;
      for (int index = pair.firstReflection; index < pair.endReflection; ++index) {
        const Reflection& reflection = each.reflections[index];
        // Like a cycle, pass over a peak that no point sees, as in an excluded region.
        if (!holdsAny(fitted_[source], reflection.window)) continue;
        const std::optional<Peak> peak = peakOf(reflection, *run.sources[source].position, setting);
        if (peak) pair.shape->requirePossible(setting, *peak, scratch);
      }
    }
  }
}

}  // namespace talvex
