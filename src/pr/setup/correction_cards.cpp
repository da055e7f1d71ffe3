/*
 * Reads, lists and rewrites the cards for the monochromator angle, preferred orientation,
 * extinction and absorption. Each reader takes its numbers through LCardNumbers, which counts a
 * bad number as an input error and then yields 0, so reading goes on and further faults can be
 * found. The absorption table comes from a separate file instead, and a fault in it stops the run.
 * The newCard functions write the current parameters in fixed widths, in the order in which the
 * readers expect them.
 */
#include "pr/setup/correction_cards.h"

#include <algorithm>

#include "lib/cards/card_writer.h"
#include "lib/io/fields.h"

namespace talvex {
namespace {

constexpr int kMaxAbsorptionEntries = 200;

/// The number in field `index` (from 0) of a line of the absorption table. A field has ten columns,
/// and without a decimal point its last four digits are decimals.
std::optional<double> tableField(std::string_view line, int index) {
  constexpr std::size_t kWidth = 10;
  constexpr double kImpliedScale = 1e-4;
  // The start is held to the end of the line, because substr throws when it begins further on. A
  // short line thus gives an empty field.
  const std::string_view text = line.substr(std::min(index * kWidth, line.size()), kWidth);
  CardReader reader(text, 1);
  const Item<double> number = reader.RDREAL();
  // A second item within the ten columns makes the field invalid, so two numbers that slipped into
  // one field are not read as the first alone.
  if (!number.ok() || !reader.token().absent()) return std::nullopt;
  // "    123456" gives 12.3456, while "   12.3456" is taken as it stands.
  return text.find('.') == std::string_view::npos ? kImpliedScale * number.value : number.value;
}

void readAbsorptionTable(AbsorptionCorrection& absorption, FileTable& files) {
  const std::unique_ptr<InputFile> file =
      files.openInput({"File of absorption corrections", ".ABC"});
  // The reading loop relies on stopRun not returning: right after the checks it dereferences both
  // numbers and appends them.
  const auto stopAtLine = [&](const std::string& fault) {
    stopRun(fault + " in line " + std::to_string(file->position()) + " of " + file->FILNOM());
  };
  while (const std::optional<std::string> line = file->line()) {
    if (line->find_first_not_of(' ') == std::string::npos) continue;
    // Tested before the line is read, so 200 entries fit and the next line that is not blank stops
    // the run. Blank lines do not count.
    if (countOf(absorption.arguments) == kMaxAbsorptionEntries) {
      stopRun("Too many absorption corrections supplied");
    }
    const std::optional<double> argument = tableField(*line, 0);
    const std::optional<double> factor = tableField(*line, 1);
    if (!argument || !factor) stopAtLine("cannot read two numbers of 10 columns each");
    // Compared as Real, the form in which the arguments are stored, so two that become equal on
    // conversion are refused as well.
    if (!absorption.arguments.empty() &&
        static_cast<Real>(*argument) <= absorption.arguments.back()) {
      stopAtLine("the arguments of the absorption corrections do not ascend");
    }
    absorption.arguments.push_back(static_cast<Real>(*argument));
    absorption.factors.push_back(static_cast<Real>(*factor));
  }
}

}  // namespace

void TTHMLX::read(const LCard& card, SourceType source, MonochromatorParameters& monochromator,
                  Listing& listing) {
  const double angle = LCardNumbers(card, listing).real("the monochromator's 2 theta");
  // After an unreadable number this stores 0. The angle is kept and listed even when the source
  // makes it ineffective.
  monochromator.twoTheta.value = static_cast<Real>(angle);
  listing.line("\n Monochromator 2 theta angle = " + field::F(angle, 10, 5));
  if (source != SourceType::kLabXray) warnWithoutEffect(card, "its source is not LX", listing);
}

void TTHMLX::listDefault(Listing& listing) {
  MESS(listing, 1, "No L TTHM card - assuming monochromator 2 theta = 0");
}

std::string TTHMLX::newCard(const std::string& head, const MonochromatorParameters& monochromator) {
  return CardWriter(head).fixed(monochromator.twoTheta, 10, 5).card();
}

void PREFOR::read(const LCard& card, int phase, PreferredOrientation& texture, Listing& listing) {
  auto numbers = numbersAfterType(card, "L PROR *Sn TYPE n coeff h k l", listing);
  if (!numbers) return;
  // Replaces the whole record, so nothing of an earlier card survives. An unreadable type gives 0
  // and is therefore listed as no preferred orientation, after its error.
  texture = {.type = numbers->whole("the type")};
  if (texture.type != 1) {
    MESS(listing, 1, "No preferred orientation for " + qualifierText(card.source, phase));
    return;
  }
  texture.coefficient.value = static_cast<Real>(numbers->real("the coefficient"));
  const std::vector<double> given = numbers->list(countOf(texture.axis));
  // One test covers the coefficient too, since `list` returns nothing once an earlier number has
  // failed.
  if (!numbers->ok()) return;
  // Cleared first so that indices left off the card become 0: "1 1" gives the direction 1 1 0. A
  // card with none is caught by the last check.
  texture.axis = {};
  std::ranges::copy(given, texture.axis.begin());
  listing.line("\n Preferred orientation for phase " + field::I(phase + 1, 2) + " source " +
               field::I(card.source + 1, 2));
  listing.line(" coefficient=" + field::F(texture.coefficient.value, 12, 4));
  listing.line(" direction=" + field::eachF(texture.axis, 4, 0));
  if (texture.coefficient.value <= 0) {
    reportCardNeeds(card, "a coefficient above 0 (1 is a random powder)", listing);
  }
  if (GMSAME(texture.axis, Vec3(), 0)) reportCardNeeds(card, "h k l of the direction", listing);
}

void PREFOR::listDefault(Listing& listing) {
  MESS(listing, 1, "No L PROR card - assuming no preferred orientation correction");
}

std::string PREFOR::newCard(int source, int phase, const PreferredOrientation& texture) {
  // Both qualifiers are written out, whatever the card read had, followed by the word TYPE,
  // without which numbersAfterType refuses the card.
  CardWriter writer("L PROR " + qualifierText(source, phase) + " TYPE");
  writer.integer(texture.type, 2).fixed(texture.coefficient, 10, 4);
  for (const double component : texture.axis) writer.fixed(component, 4, 0);
  return writer.card();
}

void EXCRPR::read(const LCard& card, SourceType source, ExtinctionCorrection& extinction,
                  Listing& listing) {
  auto numbers = numbersAfterType(card, "L EXTN *Sn *Pn TYPE n coeff", listing);
  if (!numbers) return;
  extinction.type = numbers->whole("the type");
  listing.line("\n Type " + field::I(extinction.type, 2) +
               " extinction correction -- simple Bragg model, should be ToF only?");
  listing.line(" Sabine, Von Dreele and Jorgensen, Acta Cryst. A44 (1988) 374-379");
  extinction.coefficient.value = static_cast<Real>(numbers->real("the block size"));
  listing.line("\n Extinction parameter for source " + field::I(card.source + 1, 2) +
               " and phase " + field::I(card.phase + 1, 2) + " =" +
               field::F(extinction.coefficient.value, 10, 4) + " microns");
  if (!isNeutron(source)) warnWithoutEffect(card, "its source is not of neutrons", listing);
}

std::string EXCRPR::newCard(int source, int phase, const ExtinctionCorrection& extinction) {
  return CardWriter("L EXTN " + qualifierText(source, phase) + " TYPE")
      .integer(extinction.type, 2)
      .fixed(extinction.coefficient, 11, 4)
      .card();
}

void ABCRPR::read(const LCard& card, AbsorptionCorrection& absorption, FileTable& files,
                  Listing& listing) {
  using Type = AbsorptionCorrection::Type;
  LCardNumbers numbers(card, listing);
  const int type = numbers.whole("the type");
  // A number out of range leaves `absorption` as it was. An unreadable one has become 0 and passes
  // as type 0, with its error already counted.
  if (type < 0 || type > static_cast<int>(Type::kTable)) {
    reportCardNeeds(card, "type 0 (none), 1 (formula) or 2 (table)", listing);
    return;
  }
  // Must come before the table is read: readAbsorptionTable appends, and would hold the first new
  // argument against the last of an older table.
  absorption = {};
  absorption.type = static_cast<Type>(type);
  if (absorption.type == Type::kNone) {
    MESS(listing, 1, "No absorption correction");
  } else if (absorption.type == Type::kTable) {
    readAbsorptionTable(absorption, files);
  } else {
    // Coefficients that the card leaves out keep the defaults from the reset above; only those
    // given are listed.
    const std::vector<double> given = numbers.list(countOf(absorption.coefficients));
    for (int i = 0; i < countOf(given); ++i) {
      absorption.coefficients[i].value = static_cast<Real>(given[i]);
    }
    listing.line("\n Absorption coefficient(s)=" + field::eachF(given, 12, 4));
  }
}

void ABCRPR::listDefault(Listing& listing) {
  MESS(listing, 1, "No L ABSC card - assuming no absorption correction");
}

std::string ABCRPR::newCard(const LCard& card, const AbsorptionCorrection& absorption) {
  CardWriter writer(card.head());
  writer.integer(static_cast<int>(absorption.type), 2);
  // The entries of a table are not written, as they stay in their own file.
  for (const Refinable& coefficient : absorption.coefficients) writer.fixed(coefficient, 10, 4);
  return writer.card();
}

}  // namespace talvex
