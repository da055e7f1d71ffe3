/*
 * Prints a space group as two tables, one of equivalent positions and one of equivalent
 * reflections with their phase shifts. NUMDEN turns decimal translations into fractions, and
 * linearForm writes matrix rows or columns as signed letters. Both tables number the operators
 * from 1 in stored order, so equal numbers refer to the same operator.
 */
#include "lib/crystal/symmetry_listing.h"

#include <string>

#include "lib/crystal/symmetry.h"
#include "lib/io/fields.h"
#include "lib/numerics/small_numerics.h"

namespace talvex {
namespace {

/// Whatever translation S cards lead to is a whole number of sixtieths.
constexpr int kFinestDivision = 60;

std::string textOf(const SimpleFraction& fraction) {
  return std::to_string(fraction.numerator) + "/" + std::to_string(fraction.denominator);
}

/// `start`, then the signed letters whose coefficients are not zero: "1/2-x+y".
std::string expression(const std::string& start, const Vec3& coefficients,
                       std::string_view letters) {
  const std::string terms = linearForm(coefficients, letters);
  // A minus sign joins directly, as in "1/2-x". Otherwise a plus follows the fraction, or a blank
  // stands in for the sign when there is none, so that " x" and "-x" line up.
  if (terms.starts_with('-')) return start + terms;
  return start + (start.empty() ? ' ' : '+') + terms;
}

std::string centringColumns(const Vec3& vector) {
  std::string fractions, decimals;
  bool allFit = true;
  for (int i = 0; i < 3; ++i) {
    const std::optional<SimpleFraction> fraction = NUMDEN(vector[i], 6);
    const std::string gap = field::X(i == 0 ? 0 : 10);
    decimals += gap + field::F(vector[i], 10, 4);
    // One coordinate without a fraction up to sixths switches the whole vector to decimals. Both
    // forms advance 20 characters per coordinate, so the columns keep their spacing.
    allFit = allFit && fraction;
    if (!allFit) continue;
    fractions += field::X(i == 0 ? 4 : 17) + (fraction->numerator == 0 ? " 0 " : textOf(*fraction));
  }
  return allFit ? fractions : decimals;
}

SimpleFraction translationOf(double t) {
  // A value that matches no fraction becomes 0/1, which both tables show as no translation.
  return NUMDEN(t, kFinestDivision).value_or(SimpleFraction());
}

/// The phase shift -h.t, as in "-h/2-3l/4".
std::string phaseShift(const Vec3& translation) {
  std::string text;
  for (int i = 0; i < 3; ++i) {
    const SimpleFraction t = translationOf(translation[i]);
    if (t.numerator == 0) continue;
    // The minus is written for each term, so the numerators are expected to be positive: 3/4 along
    // the third axis gives "-3l/4", and 1/2 along the first gives "-h/2".
    text += "-" + (t.numerator == 1 ? "" : std::to_string(t.numerator)) + "hkl"[i] + "/" +
            std::to_string(t.denominator);
  }
  return text.empty() ? " 0" : text;
}

}  // namespace

std::string linearForm(const Vec3& coefficients, std::string_view letters) {
  std::string text;
  for (int i = 0; i < 3; ++i) {
    const int coefficient = rounded(coefficients[i]);
    if (coefficient == 0) continue;
    if (coefficient < 0 || !text.empty()) text += coefficient < 0 ? '-' : '+';
    if (std::abs(coefficient) != 1) text += std::to_string(std::abs(coefficient));
    text += letters[i];
  }
  return text;
}

std::optional<SimpleFraction> NUMDEN(double x, int largestDenominator) {
  if (x == 0) return SimpleFraction();
  const double part = x - std::trunc(x);
  for (int denominator = 2; denominator <= largestDenominator; ++denominator) {
    const int numerator = rounded(part * denominator);
    // Skips fractions that are whole numbers, so a nonzero whole `x` such as 1 yields no result.
    // Rising denominators give lowest terms: 0.75 fails at 2 and 3, then matches 3/4. Up to 60,
    // different fractions lie more than 0.0002 apart, so at most one can fit.
    if (numerator % denominator == 0) continue;
    if (std::abs(part - static_cast<double>(numerator) / denominator) <= 1e-4) {
      return SimpleFraction{numerator, denominator};
    }
  }
  return std::nullopt;
}

void OPSYM::listPositions(const SymmetryOperators& group, Listing& listing) {
  MESS(listing, 1, "General equivalent positions are:");
  for (const Vec3& vector : group.centring) {
    listing.line("  " + centringColumns(vector) + field::X(4) + (group.centric ? "  +-" : "  + "));
  }
  listing.line();
  for (int n = 0; n < group.keptCount(); ++n) {
    const SymmetryOperator& op = group.operators[n];
    std::string line = " " + field::I(n + 1, 2);
    for (int i = 0; i < 3; ++i) {
      const SimpleFraction t = translationOf(op.translation[i]);
      const std::string row = expression(t.numerator == 0 ? "" : textOf(t), op.rotation[i], "xyz");
      line += field::X(i == 0 ? 5 : 11) + field::A(row, 9);
    }
    listing.line(line);
  }
}

void OPSYM::listReflections(const SymmetryOperators& group, Listing& listing) {
  MESS(listing, 1,
       std::string("Equivalent reflections are:  +") + (group.friedel ? "-" : " ") + field::X(20) +
           "with  relative phases 2pi times:");
  for (int n = 0; n < group.keptCount(); ++n) {
    const SymmetryOperator& inverse = group.operators[group.operators[n].inverse];
    std::string line = " " + field::I(n + 1, 2);
    // The equivalent reflection is the row h times the inverse rotation, so each new index is read
    // from a column; transposing makes the loop deliver columns. Axes of order above 2 would be
    // listed in the wrong sense without the inverse.
    for (const Vec3& column : TRANSQ(inverse.rotation)) {
      line += field::X(5) + field::A(expression("", column, "hkl"), 6) + field::X(6);
    }
    listing.line(line + field::X(10) + phaseShift(inverse.translation));
  }
}

}  // namespace talvex
