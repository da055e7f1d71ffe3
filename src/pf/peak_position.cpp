/*
 * Reads, checks and writes the coefficients that place peaks, and carries a pair's own cell
 * through to d* and its derivatives. The coefficients share one vector: those of the instrument
 * first, as many as the derived class says, then the six terms of the cell. No flag marks a cell;
 * `ownCell` infers it from the vector's length, and the d*, the derivatives and the new CELL card
 * all go by its answer. `PCXX` chooses the derived class that does the placing.
 */
#include "pf/peak_position.h"

#include <cmath>

#include "lib/cards/card_writer.h"
#include "lib/io/characters.h"
#include "lib/io/fields.h"
#include "lib/io/listing.h"
#include "pf/angle_position.h"
#include "pf/reciprocal_metric.h"
#include "pf/time_of_flight_position.h"

namespace talvex {
namespace {

constexpr int kCellTerms = 6;

[[noreturn]] void stopOnImpossibleCell() {
  stopRun("the PKCN parameters of an L PKCN CELL card describe no possible cell");
}

}  // namespace

void PeakPosition::readInstrument(CardReader values, std::string_view what,
                                  PeakCentreParameters& parameters, Listing& listing) const {
  const int count = instrumentCoefficients();
  // The vector only grows here, so the terms of a cell read earlier stay behind the instrument's.
  if (countOf(parameters.coefficients) < count) parameters.coefficients.resize(count);
  bool readable = true;
  for (int i = 0; i < count; ++i) {
    const Item<double> number = values.RDREAL();
    // A number left out is not faulty: it is stored as 0, which only the first coefficient may not
    // be.
    readable = readable && !number.faulty();
    parameters.coefficients[i].value = static_cast<Real>(number.ok() ? number.value : 0);
  }
  if (!readable) {
    ERRCH2(listing, "L", Action::kCount, "cannot read a number on", "card", values.text());
  } else if (!(parameters.coefficients[0].value > 0)) {
    ERRRE2(listing, parameters.coefficients[0].value, Action::kCount, what, "must be above zero",
           values.text());
  }
  // A decimal comma, as in 1,594, would otherwise leave a wavelength of 1 without a word.
  if (readable && values.RDREAL().ok()) {
    ERRMES(listing, Message::kWarning, Action::kPrint,
           "only the first" + field::I(count, 2) + " number(s) are read on \"" +
               std::string(withoutTrailingBlanks(values.text())) + "\"");
  }
}

void PeakPosition::readCell(CardReader values, PeakCentreParameters& parameters,
                            Listing& listing) const {
  CellDimensions cell;
  bool complete = true;
  for (Vec3* three : {&cell.sides, &cell.angles}) {
    for (double& dimension : *three) {
      const Item<double> number = values.RDREAL();
      complete = complete && number.ok();
      dimension = number.value;
    }
  }
  // `RCTORM` sees the dimensions only if all six were read. A failure on either count leaves the
  // stored coefficients untouched.
  const std::optional<QuadraticProducts> products = complete ? RCTORM(cell) : std::nullopt;
  if (!products) {
    ERRCH2(listing, "CELL", Action::kCount, "L PKCN",
           "needs the three sides and three angles of a possible cell", values.text());
    return;
  }
  // This cuts off the cell of an earlier card, so that a second one replaces it, and fills in
  // zeros if the instrument's card has yet to come. With one instrument coefficient the vector
  // always ends up with seven entries.
  parameters.coefficients.resize(instrumentCoefficients());
  for (const double product : *products) {
    parameters.coefficients.push_back({static_cast<Real>(product)});
  }
}

std::string PeakPosition::newCellCard(const std::string& head,
                                      const PeakCentreParameters& parameters) const {
  // The fields are as fine as the stored A* to F*, so a last digit's worth of esd keeps them.
  constexpr double kSideEsd = 1e-5;
  constexpr double kAngleEsd = 1e-4;
  const std::optional<CellDimensions> cell =
      RMTORC(ownCell(parameters).value_or(QuadraticProducts{}));
  // Products changed since they were read may no longer form a cell; the run then stops before a
  // card is written.
  if (!cell) stopOnImpossibleCell();
  CardWriter card(endingIn(head, "CELL"));
  // Sides and then angles, the order in which `readCell` takes them.
  for (int i = 0; i < 3; ++i) card.fixed(cell->sides[i], i == 0 ? 11 : 12, 6, kSideEsd);
  for (const double angle : cell->angles) card.fixed(angle, 10, 5, kAngleEsd);
  return card.card();
}

double PeakPosition::leadingCoefficient(const PeakCentreParameters& parameters,
                                        std::string_view what) {
  const double value = parameters.coefficients.empty() ? 0 : parameters.coefficients[0].value;
  // An empty vector counts as 0 and stops the run, as do infinity and NaN.
  if (!(value > 0 && std::isfinite(value))) {
    stopRun(std::string(what) + " (PKCN 1) is " + field::free(value) + " but must be above zero");
  }
  return value;
}

std::optional<QuadraticProducts> PeakPosition::ownCell(
    const PeakCentreParameters& parameters) const {
  const int first = instrumentCoefficients();
  // With two instrument coefficients, a cell needs at least eight entries.
  if (!takesCell() || countOf(parameters.coefficients) < first + kCellTerms) return std::nullopt;
  QuadraticProducts products{};
  for (int i = 0; i < kCellTerms; ++i) products[i] = parameters.coefficients[first + i].value;
  return products;
}

double PeakPosition::effectiveDStar(const PeakCentreParameters& parameters, const Vec3& h,
                                    double dStar) const {
  const std::optional<QuadraticProducts> cell = ownCell(parameters);
  if (!cell) return dStar;
  const QuadraticProducts factors = CELDER(h);
  // The sum of the six products times the factors of `h` is 1/d^2, so 0.25 gives a d* of 0.5. A
  // negative sum or NaN stops the run before the square root.
  const double squared = dot(factors, *cell);
  if (!(squared >= 0)) stopOnImpossibleCell();
  return std::sqrt(squared);
}

void PeakPosition::setCellDerivatives(const PeakCentreParameters& parameters, const Vec3& h,
                                      double byInverseDSquared, PeakCentre& centre) const {
  if (!ownCell(parameters)) {
    // Only one of the two cells gets a derivative. When the pair has its own, `byInverseDSquared`
    // is not set here and keeps its initial 0.
    centre.byInverseDSquared = byInverseDSquared;
    return;
  }
  const QuadraticProducts factors = CELDER(h);
  for (int i = 0; i < kCellTerms; ++i) {
    // 1/d^2 is linear in the six products, so each derivative is the common rate times that
    // product's factor: a rate of 2 and a factor of 4 give 8. `byCoefficient` has room for eight,
    // which allows at most two instrument coefficients before a cell.
    centre.byCoefficient[instrumentCoefficients() + i] = byInverseDSquared * factors[i];
  }
}

// "L PKCN" becomes "L PKCN CELL", while a head that already contains the word comes back
// unchanged.
std::string PeakPosition::endingIn(const std::string& head, std::string_view word) {
  return head.find(word) == std::string::npos ? head + " " + std::string(word) : head;
}

std::unique_ptr<PeakPosition> PCXX(SourceType source, int number) {
  if (source == SourceType::kTimeOfFlight) {
    if (number == 1) return std::make_unique<PCTF01>();
    if (number == 2) return std::make_unique<PCTF02>();
  } else if (source == SourceType::kNeutron) {
    if (number == 1) return std::make_unique<PCCN01>();
    if (number == 2) return std::make_unique<PCCN02>();
    if (number == 3) return std::make_unique<PCCN03>();
  } else if (source == SourceType::kLabXray) {
    // The number is not looked at for a laboratory X-ray source.
    return std::make_unique<PCLX01>();
  }
  // Synchrotron and energy-dispersive sources end here too, whatever the number.
  return nullptr;
}

}  // namespace talvex
