#include "lib/crystal/symmetry_cards.h"

#include <algorithm>
#include <string>

#include "lib/crystal/group_structure.h"
#include "lib/crystal/space_group_symbol.h"
#include "lib/io/characters.h"
#include "lib/io/fields.h"
#include "lib/numerics/small_numerics.h"

namespace talvex {
namespace {

constexpr int kMaxOperators = 48;
constexpr int kMaxCentringVectors = 4;
constexpr std::size_t kRowLength = 20;
constexpr int kLargestDigit = 6;

/// One coordinate of a triplet.
struct Row {
  Vec3 coefficients;
  double translation = 0;
  bool readable = true;  ///< no number had to be dropped or cut short
};

/// Reads a row such as "1/2-X". Whole translations do not matter, and other text is skipped.
Row readRow(std::string_view text) {
  Row row;
  const auto at = [&](std::size_t i) { return i < text.size() ? text[i] : ' '; };
  int sign = 1;
  std::optional<int> number, numerator, denominator;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool afterDigit = i > 0 && isDigit(text[i - 1]);
    if (const std::size_t axis = std::string_view("XYZxyz").find(c); axis != text.npos) {
      row.coefficients[axis % 3] = sign;
      if (afterDigit && !numerator && number != 1) row.readable = false;  // as in 2X
    } else if (c == '+' || c == '-') {
      sign = c == '+' ? 1 : -1;
    } else if (isDigit(c)) {
      number = afterDigit ? std::min(10 * *number + NDIGIT(c), 100) : NDIGIT(c);
      if (denominator && !afterDigit) row.readable = false;
      if (numerator) denominator = number;
    } else if (c == '/') {
      if (numerator || !number || *number > kLargestDigit) row.readable = false;
      numerator = sign * number.value_or(0);
    } else if (c == '.' && (afterDigit || isDigit(at(i + 1)))) {
      row.readable = false;
    }
  }
  if (!numerator) return row;
  if (denominator >= 1 && denominator <= kLargestDigit) {
    row.translation = static_cast<double>(*numerator) / *denominator;
  } else {
    row.readable = false;
  }
  return row;
}

/// Reads the row at the front of `rest`, and removes it.
Row takeRow(std::string_view& rest) {
  const std::size_t length = std::min({rest.find(','), kRowLength, rest.size()});
  Row row = readRow(rest.substr(0, length));
  if (length < kRowLength) {
    rest.remove_prefix(std::min(length + 1, rest.size()));
    return row;
  }
  const bool endsInText = rest[length - 1] != ' ';
  rest.remove_prefix(length);
  if (endsInText && rest.find_first_of("+-/.0123456789") == 0) row.readable = false;
  return row;
}

/// A translation brought into [0, 1). Halves to sixths add up to whole sixtieths, so rounding to
/// those keeps a sum that should be 1 from ending just below it.
Vec3 reduced(Vec3 translation) {
  for (double& t : translation) t = std::round(60 * t) / 60;
  return FRAC3(translation);
}

int multiply(ClosedGroup& group, int a, int b, Listing& listing) {
  const SymmetryOperator left = group.operators[a];
  const SymmetryOperator right = group.operators[b];
  return EQOP(group, left.rotation * right.rotation,
              left.rotation * right.translation + left.translation, listing);
}

/// Forms the products of each operator that the table does not hold yet with those before it.
void closeOperators(ClosedGroup& group, Listing& listing) {
  std::vector<std::vector<int>>& product = group.product;
  for (int k = countOf(product); k < countOf(group.operators); ++k) {
    product.push_back({k});
    if (k > 0) product[0].push_back(k);
    for (int j = 1; j <= k; ++j) {
      product[k].push_back(multiply(group, k, j, listing));
      if (j < k) product[j].push_back(multiply(group, j, k, listing));
    }
  }
}

void closeCentring(ClosedGroup& group) {
  std::vector<Vec3>& centring = group.centring;
  const auto add = [&](const Vec3& v) { EQPOS(centring, reduced(v), kMaxCentringVectors); };
  for (int q = 1; q < countOf(centring); ++q) {
    for (const SymmetryOperator& op : group.operators) add(op.rotation * centring[q]);
    for (int p = 1; p <= q; ++p) add(centring[p] + centring[q]);
  }
}

/// The cards that hold the operators: those that a GRUP card stands for, or else the user's own.
std::vector<std::string> operatorCards(const std::vector<Card>& cards, Listing& listing) {
  std::vector<std::string> texts;
  for (const Card& card : cards) {
    CardReader reader = card.from(2);
    for (Item<std::string> word = reader.token(); word.ok(); word = reader.token()) {
      if (!SAID(word.value, "GRUP")) continue;
      // The named group is the whole group: an operator on another card would silently be lost.
      if (cards.size() > 1) {
        ERRMES(listing, Message::kWarning, Action::kPrint,
               "the space group named on the GRUP card is used; the other S cards are not read");
      }
      return SPACE(SPGNAM(card, reader.column(), listing), listing);
    }
    texts.push_back(card.text);
  }
  return texts;
}

}  // namespace

std::optional<SymmetryOperator> INPUTS(std::string_view card, Listing& listing) {
  SymmetryOperator op;
  bool readable = true;
  std::string_view rest = card.substr(card.empty() ? 0 : 1);
  for (int i = 0; i < 3; ++i) {
    const Row row = takeRow(rest);
    op.rotation[i] = row.coefficients;
    op.translation[i] = row.translation;
    readable = readable && row.readable;
  }
  if (readable && std::abs(DETER3(op.rotation)) == 1) return op;

  std::string message = " ERROR ** on S card resulting in matrix";
  for (const Vec3& column : TRANSQ(op.rotation)) message += "\n " + field::eachF(column, 5, 1);
  listing.countedError(message + "\n and vector" + field::eachF(op.translation, 5, 1) +
                       "\n from card saying\n " + field::A(card, kCardWidth));
  return std::nullopt;
}

int EQOP(ClosedGroup& group, const Mat3& rotation, const Vec3& translation, Listing& listing) {
  const int count = countOf(group.operators);
  for (int g = 0; g < count; ++g) {
    const SymmetryOperator& known = group.operators[g];
    if (known.rotation != rotation) continue;
    if (const Vec3 difference = known.translation - translation; !GMSAME(difference, {}, 1e-4)) {
      EQPOS(group.centring, reduced(difference), kMaxCentringVectors);
    }
    return g;
  }
  ERRCHK::roomForAnother(listing, count, kMaxOperators, Action::kStop, "symmetry operators");
  group.operators.push_back({rotation, reduced(translation)});
  return count;
}

SymmetryOperators SYMOP(const CardSection& cards, Listing& listing) {
  if (cards.group('S').empty()) {
    MESS(listing, 1, "No cards starting S have been read - assuming space group P1");
  }
  ClosedGroup group;
  closeOperators(group, listing);
  for (const std::string& card : operatorCards(cards.group('S'), listing)) {
    if (const std::optional<SymmetryOperator> op = INPUTS(card, listing)) {
      EQOP(group, op->rotation, op->translation, listing);
      closeOperators(group, listing);
    }
  }
  closeCentring(group);
  if (listing.inputErrors > 0) stopOnInputErrors(listing, "on S cards");
  return SYMGEN(group, cards.instructions, listing);
}

}  // namespace talvex
