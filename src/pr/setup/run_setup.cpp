#include "pr/setup/run_setup.h"

#include <algorithm>

#include "lib/io/fields.h"
#include "lib/magnetic/magnetic_cards.h"
#include "lib/magnetic/moment_constraints.h"
#include "pr/setup/background_cards.h"
#include "pr/setup/geometry_cards.h"
#include "pr/setup/observations.h"
#include "pr/setup/phase_cards.h"
#include "pr/setup/profile_instructions.h"
#include "pr/setup/refinement_types.h"
#include "pr/setup/reflection_list.h"
#include "pr/setup/source_cards.h"
#include "pr/setup/variable_setup.h"

namespace talvex {
namespace {

/// Reads the crystal data file into the card store.
void PREFAS(Run& run) {
  Listing& listing = run.listing;
  // The new crystal data file may replace it once the user agrees: the run has all its cards in
  // the store.
  run.cards = readCrystalDataFile(*run.files.openInput({.description = "Crystal data file",
                                                        .extension = ".KDF",
                                                        .renewal = kCrystalDataRenewal}),
                                  run.files, listing);
  if (!run.cards.hasSourceSection()) {
    // After an error the rest of the file has not been read, and may well hold more sections.
    if (listing.inputErrors == 0) {
      ERRMES(listing, Message::kError, Action::kCount,
             "the crystal data file has only one section - put L SORC and the other L cards of the "
             "sources first, then a line of ** before the cards of each phase");
    }
    stopOnInputErrors(listing, "for Profile Refinement");
  }
  WRLINE(listing, 2, kRuleWidth, '*', 0);
  listing.line("\n\n" + field::X(15) + " RQT Multiphase refinement on" +
               field::I(countOf(run.cards.phases), 3) + " phases\n\n");
  WRLINE(listing, 0, kRuleWidth, '*', 2);
}

/// Reads what holds for every phase. Returns the L cards, each with its source and phase.
LCardGroups RDPHA0(Run& run) {
  REFSET::readSources(run);
  LCardGroups cards = walkLCards(run.cards, countOf(run.sources), run.listing);
  run.slackOptions = readSlackOptions(cards, run.listing);
  const bool includeZeroPeakPoints = REFSET::readTypes(run, cards);
  run.control = IICD2(run.cards.sourceLevel.instructions, includeZeroPeakPoints, run.listing);
  STLSP0(run, cards.sourceLevel);
  // Otherwise the reader of the first cards of a phase would be blamed for them.
  stopOnInputErrors(run.listing, "for Profile Refinement");
  return cards;
}

/// Brings the moments into line with the symmetry, and lists them.
void settleMoments(MagneticStructure& magnetism, const Crystal& crystal,
                   const std::vector<Source>& sources, Listing& listing) {
  MAGCNC(magnetism, crystal, listing);
  for (int source = 0; source < countOf(sources); ++source) {
    if (!sources[source].instrument.usesNeutrons()) continue;
    DOMAG::checkFormFactors(magnetism, crystal, source, listing);
  }
  DOMAG::checkAndList(magnetism, crystal, listing);
}

/// A run on constraints alone may leave out a phase's F cards. The counts must then have no say in
/// where its atoms go.
void switchOffScattering(FormFactorTables& factors) {
  for (std::vector<ScatteringFactor>& ofSource : factors.bySource) {
    for (ScatteringFactor& factor : ofSource) factor.multiplier.value = 0;
  }
}

void readStructure(Run& run, int phase) {
  const CardSection& cards = run.cards.phases[phase];
  Crystal& crystal = run.phases[phase].crystal;
  Listing& listing = run.listing;
  crystal.title = INPUTN(cards, listing.terminal());
  crystal.symmetry = SYMOP(cards, listing);
  OPSYM::listPositions(crystal.symmetry, listing);
  crystal.cell = RECIP(cards, crystal.symmetry, listing);
  ATOPOS(crystal, cards, listing);
  std::optional<MagneticStructure>& magnetism = run.phases[phase].magnetism;
  if (!cards.group('Q').empty()) magnetism = DOMAG::read(crystal, cards, listing);
  const Qualifiers start{
      .phaseCount = countOf(run.phases), .sourceCount = countOf(run.sources), .phase = phase};
  PSTFOR(crystal, cards, start, /*required=*/!run.slackOptions.constraintsOnly, listing);
  if (cards.group('F').empty()) switchOffScattering(crystal.factors);
  SETANI(crystal, cards, listing);
  stopOnInputErrors(listing, "in SETFCM");
  if (magnetism) settleMoments(*magnetism, crystal, run.sources, listing);
}

/// A phase whose intensities are extracted needs only the places of its reflections.
void readLattice(Run& run, int phase) {
  const CardSection& cards = run.cards.phases[phase];
  Crystal& crystal = run.phases[phase].crystal;
  crystal.symmetry = SYMOP(cards, run.listing);
  crystal.cell = RECIP(cards, crystal.symmetry, run.listing);
  OPSYM::listPositions(crystal.symmetry, run.listing);
  if (const auto propagation = PROPAG::read(cards, crystal.symmetry, run.listing)) {
    run.phases[phase].magnetism.emplace().propagation = *propagation;
  }
}

/// Reads the cards of one phase. Any input error so far stops the run at its end.
void SETPR(Run& run, int phase, const std::vector<LCard>& lCards) {
  if (run.phases[phase].hasStructure()) {
    readStructure(run, phase);
  } else {
    readLattice(run, phase);
  }
  Crystal& crystal = run.phases[phase].crystal;
  crystal.unit = SYMUNI(run.cards.phases[phase], crystal.symmetry, crystal.cell, run.listing);
  STLSPR(run, phase, lCards);
}

void listPhaseHeading(int phase, Listing& listing) {
  WRLINE(listing, 2, kRuleWidth, '*', 0);
  listing.line("\n\n" + field::X(21) + "*** READING PHASE " + field::I(phase + 1, 3) + " ***");
}

void makeReflectionLists(Run& run, int phase) {
  for (int source = 0; source < countOf(run.sources); ++source) {
    INRFPD(run, phase, source);
    REFOUT(run, phase, source);
  }
}

void readObservations(Run& run) {
  for (int k = 0; k < countOf(run.sources); ++k) {
    INOBPD(run.sources[k], k, run.control.calculateOnly, run.files, run.listing);
    warnOfPointsBeyondSpline(run.sources[k], k, run.listing);
  }
}

}  // namespace

void SETUP_TALVEX(Run& run) {
  PREFAS(run);
  const LCardGroups lCards = RDPHA0(run);
  for (int phase = 0; phase < countOf(run.phases); ++phase) {
    listPhaseHeading(phase, run.listing);
    PHMOVE(run, phase);
    SETPR(run, phase, lCards.phases[phase]);
    makeReflectionLists(run, phase);
  }
  readRequests(run);
  readObservations(run);
  makeVariables(run);
}

void WRLINE(TextOutput& output, int linesBefore, int count, char character, int linesAfter) {
  constexpr int kLongestRow = 120;
  for (int i = 0; i < linesBefore; ++i) NEWLIN(output);
  output.line(" " + std::string(std::clamp(count, 0, kLongestRow), character));
  for (int i = 0; i < linesAfter; ++i) NEWLIN(output);
}

}  // namespace talvex
