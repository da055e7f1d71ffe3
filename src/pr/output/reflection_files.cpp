#include "pr/output/reflection_files.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "lib/io/characters.h"
#include "lib/io/fields.h"
#include "pr/setup/reflection_list.h"
#include "pr/setup/source_cards.h"

namespace talvex {
namespace {

/// The indices and the blank after them. One too large for its columns takes more.
std::string indexFields(const Vec3& indices, bool fractional) {
  std::string text;
  for (const double h : indices) {
    const std::string usual = fractional ? field::F(h, 10, 5) + " " : field::I(rounded(h), 5);
    const bool readable = fractional ? usual[0] != '*' : usual[0] == ' ';
    text += readable ? usual : " " + field::free(h) + (fractional ? " " : "");
  }
  return fractional ? text : text + " ";
}

/// An exponent-form field with one digit before the point, so that the nine digits that any Real
/// may need fit within the decimals that a reader takes, and with as few of them, six at least, as
/// give back the stored number.
std::string exactly(Real value) {
  constexpr int kFewestDigits = 6;
  constexpr int kDigitsOfAnyReal = std::numeric_limits<Real>::max_digits10;
  constexpr int kWidth = kDigitsOfAnyReal + 6;  // as for -1.23456789E+12
  std::string text;
  for (int digits = kFewestDigits; digits <= kDigitsOfAnyReal; ++digits) {
    const field::Decimal number = field::significantDigits(value, digits);
    const int power = value == 0 ? 0 : number.exponent - 1;
    text = std::string(number.negative ? "-" : "") + number.digits[0] + "." +
           number.digits.substr(1) + (power < 0 ? "E-" : "E+") + (std::abs(power) < 10 ? "0" : "") +
           std::to_string(std::abs(power));
    if (static_cast<Real>(std::strtod(text.c_str(), nullptr)) == value) break;
  }
  return field::rightJustified(text, kWidth);
}

std::string valueAndEsd(const Refinable& parameter) {
  if (!std::isfinite(parameter.value) || !std::isfinite(parameter.esd)) {
    stopRun("a number for the reflection file is not finite");
  }
  return exactly(parameter.value) + " " + exactly(parameter.esd);
}

/// What follows the indices: the pairs that INRFPD takes for this kind of phase. A run that starts
/// from the file takes up the fit where this one left it.
std::string valueFields(const Phase& phase, const Reflection& reflection, int widthCount) {
  if (phase.is(RefinementType::kRIET)) return "";
  if (phase.is(RefinementType::kDILS)) {
    const bool linked = reflection.link != Reflection::kNoLink;
    return valueAndEsd(linked ? phase.reflections[reflection.link].intensity : Refinable());
  }
  std::string text = valueAndEsd(reflection.intensity);
  for (int w = 0; w < widthCount; ++w) text += " " + valueAndEsd(reflection.widths[w]);
  return text;
}

void writeReflections(const Phase& phase, int source, OutputFile& file) {
  if (phase.is(RefinementType::kRAPS) || phase.is(RefinementType::kPEWS)) return;
  const bool fractional = phase.hasFractionalIndices();
  const int widthCount = ownWidthCount(phase, source);
  for (const Reflection& reflection : reflectionsIn(phase, source)) {
    file.line(withoutTrailingBlanks(indexFields(reflection.indices, fractional) +
                                    valueFields(phase, reflection, widthCount)));
  }
}

}  // namespace

void HKLEBO(const Run& run, int phase, bool newCardsWritten) {
  if (run.control.calculateOnly) return;
  for (int source = 0; source < countOf(run.sources); ++source) {
    // The new L RTYP card asks for the file of a list generated under type 0 as well.
    const int input = run.sources[source].reflectionInput;
    const bool saved = std::abs(input) == 2 || input == 0;
    if (run.phases[phase].is(RefinementType::kRIET) && !saved) continue;
    const bool readNext =
        newCardsWritten && readsReflectionFile(run.phases[phase], nextReflectionInput(input));
    const auto file =
        run.files.openReplacement({.description = "HKL list for source " + field::I(source + 1, 2) +
                                                  " and phase " + field::I(phase + 1, 2),
                                   .extension = ".HKL",
                                   .renewal = reflectionListOf(phase, source),
                                   .declinable = !readNext});
    if (!file) continue;
    writeReflections(run.phases[phase], source, *file);
    file->CLOFIL();
  }
}

}  // namespace talvex
