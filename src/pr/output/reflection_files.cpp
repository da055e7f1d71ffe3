#include "pr/output/reflection_files.h"

#include <cmath>
#include <cstdlib>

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

std::string valueAndEsd(const Refinable& parameter, int digits) {
  if (!std::isfinite(parameter.value) || !std::isfinite(parameter.esd)) {
    stopRun("a number for the reflection file is not finite");
  }
  const int width = digits + 7;
  return field::E(parameter.value, width, digits) + " " + field::E(parameter.esd, width, digits);
}

/// What follows the indices: the pairs that INRFPD takes for this kind of phase.
std::string valueFields(const Phase& phase, const Reflection& reflection, int widthCount) {
  constexpr int kIntensityDigits = 3;
  // A run that is given its widths has no first cycle in which to settle, so nothing is rounded.
  constexpr int kFullDigits = 7;
  if (phase.is(RefinementType::kRIET)) return "";
  if (phase.is(RefinementType::kDILS)) {
    const bool linked = reflection.link != Reflection::kNoLink;
    return valueAndEsd(linked ? phase.reflections[reflection.link].intensity : Refinable(),
                       kIntensityDigits);
  }
  std::string text =
      valueAndEsd(reflection.intensity, phase.refinesWidths() ? kFullDigits : kIntensityDigits);
  for (int w = 0; w < widthCount; ++w) text += " " + valueAndEsd(reflection.widths[w], kFullDigits);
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
