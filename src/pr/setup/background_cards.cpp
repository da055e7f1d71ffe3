/*
 * Turns a source's background cards into its BackgroundModel, checks the outcome and writes the
 * cards anew. BACKIN takes the cards one at a time in file order: readType settles the type, then
 * coefficients or table points are appended to what earlier cards gave. `cardEnds` ties the calls
 * together, as it is empty only before the first card and later tells newCards which values belong
 * to which card. finish has to follow the last card, because the spline is fitted to the whole
 * table.
 */
#include "pr/setup/background_cards.h"

#include <algorithm>
#include <utility>

#include "lib/cards/card_writer.h"
#include "lib/io/fields.h"
#include "lib/numerics/interpolation.h"

namespace talvex {
namespace {

using Type = BackgroundModel::Type;

constexpr int kMaxValues = 100;
constexpr int kMaxCoefficientsOnCard = 20;
constexpr int kFewestSplinePoints = 3;

/// Of types 1 to 5.
constexpr std::string_view kRefinableTypes[] = {
    "Polynomial function", "Chebyschev polynomial (1st kind) function",
    "Chebyschev polynomial (2nd kind) function", "Fourier cosine series function",
    "Refinable linear interpolation"};

/// Checks and lists the number that starts a source's first card; kNone if it is no type.
Type firstType(int number, const LCard& card, Listing& listing) {
  if (number < static_cast<int>(Type::kSpline)) {
    ERRIN2(listing, number, Action::kCount, "type of background approximation",
           "not allowed - only -1 or -2", card.card.text);
    return Type::kNone;
  }
  const Type type = static_cast<Type>(number);
  if (number < 0) {
    listing.line("\n Background approximation type " + field::I(number, 5));
    MESS(listing, 0,
         type == Type::kSpline ? "Cubic spline approximation to be used"
                               : "Linear interpolation required");
    return type;
  }
  listing.line("\n Background refinement type " + field::I(number, 5));
  // 0 gets past the first test and is refused here, as is 6 or more. The names are indexed from 0,
  // so type 3 picks kRefinableTypes[2].
  if (number == 0 || number > countOf(kRefinableTypes)) {
    ERRIN2(listing, number, Action::kCount, "Type of background refinement",
           "illegal - 1, 2, 3, 4 or 5 only");
    return Type::kNone;
  }
  MESS(listing, 0, kRefinableTypes[number - 1]);
  return type;
}

/// A source's first card gives the type, and the later cards of a fixed table repeat it. Returns
/// false when the card is to be abandoned.
bool readType(const LCard& card, LCardNumbers& numbers, BackgroundModel& background,
              Listing& listing) {
  const bool first = background.cardEnds.empty();
  // A later card of a background that is not fixed starts with its values, so no type number is
  // taken from it. If the first card left the type at kNone, the card is abandoned.
  if (!first && !background.isFixed()) return background.type != Type::kNone;
  const int number = numbers.whole("the type of background");
  if (!numbers.ok()) return false;
  if (first) {
    background.type = firstType(number, card, listing);
    return background.type != Type::kNone;
  }
  const int before = static_cast<int>(background.type);
  if (number != before) {
    listing.countedError(" ERROR ** background type altered from" + field::I(before, 4) + " to" +
                         field::I(number, 4));
  }
  return number == before;
}

void readCoefficients(LCardNumbers& numbers, BackgroundModel& background, Listing& listing) {
  const std::vector<double> coefficients = numbers.list(kMaxCoefficientsOnCard);
  // The sum over the cards so far is tested before anything is appended, so a card goes in whole
  // or not at all: 95 values held and 10 on the card make 105, and none is added.
  if (!ERRCHK::withinLimit(listing, countOf(background.values) + countOf(coefficients), kMaxValues,
                           Action::kCount, "background parameters")) {
    return;
  }
  for (const double value : coefficients) background.values.push_back({static_cast<Real>(value)});
  MESS(listing, 1, "Background parameter(s) :");
  PRILIS(listing, coefficients);
}

/// Reads the level at `x` and adds the point to the table; false after an error.
bool addPoint(Real x, LCardNumbers& numbers, BackgroundModel& background, Listing& listing) {
  if (!ERRCHK::roomForAnother(listing, countOf(background.abscissae), kMaxValues, Action::kCount,
                              "background table entries")) {
    return false;
  }
  const std::optional<double> level = numbers.realIfGiven("the background");
  if (!level) {
    // `numbers` has already reported a level that cannot be read; only a card that ends after the
    // argument still needs a message.
    if (numbers.ok()) ERRRE2(listing, x, Action::kCount, "no background value with arg=", "");
    return false;
  }
  // The table runs on from card to card, so a card's first argument must also exceed the last one
  // of the card before. An equal argument is refused too.
  if (!background.abscissae.empty() && x <= background.abscissae.back()) {
    listing.countedError(" ERROR ** arguments for backgrounds not in strictly ascending order\n " +
                         field::F(x, 12, 2) + " follows" +
                         field::F(background.abscissae.back(), 12, 2));
    return false;
  }
  // Stored only after both numbers have passed, which keeps the arguments and the levels equally
  // long.
  background.abscissae.push_back(x);
  if (background.isFixed()) {
    background.fixedLevels.push_back(static_cast<Real>(*level));
  } else {
    background.values.push_back({static_cast<Real>(*level)});
  }
  listing.line(" " + field::F(x, 12, 2) + field::F(*level, 12, 2));
  return true;
}

void readPoints(LCardNumbers& numbers, BackgroundModel& background, Listing& listing) {
  if (background.cardEnds.empty()) MESS(listing, 1, "Argument    Background");
  std::optional<double> x = numbers.realIfGiven("the argument");
  if (!x && numbers.ok()) {
    ERRMES(listing, Message::kError, Action::kCount, "no non-zero numbers given on L BACK card");
  }
  while (x && addPoint(static_cast<Real>(*x), numbers, background, listing)) {
    x = numbers.realIfGiven("the argument");
  }
}

}  // namespace

void BACKIN(const LCard& card, BackgroundModel& background, Listing& listing) {
  LCardNumbers numbers(card, listing);
  if (readType(card, numbers, background, listing)) {
    if (background.isSeries()) {
      readCoefficients(numbers, background, listing);
    } else {
      readPoints(numbers, background, listing);
    }
  }
  // Recorded even for an abandoned card, so that the next one is not taken for the first and the
  // indices of newCards stay in step. Cards of 3 and 2 coefficients give 3 and 5.
  background.cardEnds.push_back(countOf(background.values));
}

void BACKPR::finish(BackgroundModel& background, const Instrument& instrument, Listing& listing) {
  const auto need = [&](std::string_view what) {
    ERRMES(listing, Message::kNeed, Action::kCount, what);
  };
  if (background.cardEnds.empty()) need("L BACK cards");
  // A series of one value is let through without a range. A need does not end the checks, so
  // several can be listed in one run.
  if (background.isSeries() && background.values.size() > 1 &&
      instrument.maximum == instrument.minimum) {
    need("L RTYP card giving the minimum and maximum between which the background is expanded");
  }
  if (background.type != Type::kSpline) return;
  if (countOf(background.abscissae) < kFewestSplinePoints) {
    need("at least 3 points on the L BACK cards of a spline");
  } else {
    background.slopes = SPLINE(background.abscissae, background.fixedLevels);
  }
}

std::vector<std::string> BACKPR::newCards(const LCard& card, int index,
                                          const BackgroundModel& background) {
  if (background.isFixed()) return {card.card.trimmed()};
  constexpr int kWidth = 13;
  constexpr int kDecimals = 5;
  const bool pairs = background.type == Type::kRefinedLines;
  CardWriter writer(card.head());
  if (index == 0) writer.integer(static_cast<int>(background.type), 5);
  // The first number after the type, or the first argument of a card of pairs, gets 16 columns;
  // std::exchange then sets `width` back to 13 for the rest.
  int width = index == 0 || pairs ? kWidth + 3 : kWidth;
  // A card's values run from the end of the card before up to its own end: with ends 3 and 5,
  // index 1 writes values[3] and values[4].
  for (int i = index == 0 ? 0 : background.cardEnds[index - 1]; i < background.cardEnds[index];
       ++i) {
    if (pairs) writer.fixed(background.abscissae[i], std::exchange(width, kWidth), kDecimals);
    writer.fixed(background.values[i], std::exchange(width, kWidth), kDecimals);
  }
  return writer.cards("L BACK", pairs ? 2 : 1);
}

void warnOfPointsBeyondSpline(const Source& source, int index, Listing& listing) {
  if (source.background.type != Type::kSpline) return;
  const std::vector<Real>& table = source.background.abscissae;
  const auto beyond = [&](const ObservationRecord& point) {
    // A point exactly at either end of the table counts as inside, and excluded points are
    // ignored. However many lie beyond, the source gets one warning.
    return !point.excluded && (point.x < table.front() || point.x > table.back());
  };
  if (std::ranges::any_of(source.points, beyond)) {
    ERRMES(listing, Message::kWarning, Action::kPrint,
           "source" + field::I(index + 1, 3) +
               " has points beyond its L BACK table, where the spline background is 0");
  }
}

}  // namespace talvex
