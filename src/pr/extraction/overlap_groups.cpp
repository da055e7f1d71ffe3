/*
 * Finds neighbouring reflections whose peaks overlap and ties their parameters, strictly through
 * constraints or loosely through weighted observations. The limits in `phase.pawley` have to be
 * set, by `readLimits` or `defaultLimits`, before `groupOverlaps` compares peaks with them. Loose
 * ties go through `ADDPAW` into the phase's list of pairs, from which `PAWLS` adds them to the
 * normal equations. Phases that iterate their intensities are passed over when limits are set and
 * groups formed, and `PAWLS` returns at once if there are no pairs.
 */
#include "pr/extraction/overlap_groups.h"

#include <algorithm>
#include <cmath>

#include "lib/io/fields.h"

namespace talvex {
namespace {

constexpr int kMaxPawleyPairs = 1000;
constexpr double kIntensityPairWeight = 3;
constexpr double kWidthPairWeight = 400;
constexpr auto kPawley = SlackConstraintCounts::Type::kPawley;

// A genus other than the intensity is taken as a width, counted from `kFirstWidth` as place 0, so
// no other kind may be passed.
const Refinable& parameterOf(const Reflection& reflection, int genus) {
  return genus == family::kIntensity ? reflection.intensity
                                     : reflection.widths[genus - family::kFirstWidth];
}

void listLimits(const PawleyConstraints& limits, std::string_view before, Listing& listing) {
  listing.line(std::string(before) +
               "\n Limit for strict constraints=" + field::F(limits.strictLimit, 10, 3));
  listing.line("        for slack constraints=" + field::F(limits.slackLimit, 10, 3));
}

void tieLoosely(Phase& phase, int genus, int first, int second, double weight, Listing& listing) {
  const double sum = parameterOf(phase.reflections[first], genus).value +
                     parameterOf(phase.reflections[second], genus).value;
  // Dividing by the squared sum makes the tie act on the relative difference: intensities 40 and
  // 60 with an overlap of 0.5 get 3 * 0.5 / 10000 = 0.00015. A sum of 0 has no such scale, and the
  // pair is left untied.
  if (sum != 0) ADDPAW(phase, {genus, {first, second}, {1, 1}, weight / square(sum)}, listing);
}

/// Ties two neighbouring groups by the reflections that lead them.
void tieGroups(Phase& phase, int first, int second, double overlap, Listing& listing) {
  tieLoosely(phase, family::kIntensity, first, second, kIntensityPairWeight * overlap, listing);
  const auto strong = [&phase](int r) {
    const Refinable& intensity = phase.reflections[r].intensity;
    // At the default criterion of 3, an intensity with an esd of 2 must reach 6.
    return intensity.value >= phase.pawley.intensityOverEsd * intensity.esd;
  };
  if (phase.refinesWidths() && strong(first) && strong(second)) {
    tieLoosely(phase, family::kFirstWidth, first, second, kWidthPairWeight * overlap, listing);
  }
}

void listGroups(const Phase& phase, const std::vector<std::string>& flags, Listing& listing) {
  const bool whole = !phase.hasFractionalIndices();
  const bool widths = phase.refinesWidths();
  if (whole) {
    listing.line(widths ? " No.  h    k    l  INTENSITY     Posn    SIGS     Flags "
                        : " No.  h    k    l  INTENSITY     Posn         Flags ");
  } else {
    listing.line(widths ? " No.   h       k       l     INTENSITY     Posn    SIGS     "
                        : " No.   h       k       l     INTENSITY     Posn         Flag");
  }
  for (int r = 0; r < countOf(phase.reflections); ++r) {
    const Reflection& reflection = phase.reflections[r];
    std::string line = field::I(r + 1, 4);
    for (const double index : reflection.indices) {
      line += whole ? field::I(rounded(index), 3) + "  " : field::F(index, 8, 3);
    }
    line += field::G(reflection.intensity.value, 11, 4) + field::F(reflection.position, 10, 2);
    if (widths) line += field::F(reflection.widths[0].value, 9, 4);
    listing.line(line + "    " + flags[r]);
  }
}

}  // namespace

void FAM4PR::readLimits(Phase& phase, CardReader values, Listing& listing) {
  if (phase.iteratesIntensities()) return;
  PawleyConstraints& limits = phase.pawley;
  // A limit not given is 0; one that cannot be read is a counted input error.
  const auto limit = [&] {
    // Each call reads on from the last, so the order of the calls below is the order of the
    // numbers on the card.
    const Item<double> number = values.RDREAL();
    if (number.faulty()) {
      ERRIN2(listing, values.column(), Action::kCount, "cannot interpret L SLIM card at point", " ",
             values.text());
    }
    return number.value;
  };
  limits.strictLimit = limit();
  limits.slackLimit = limit();
  if (phase.refinesWidths()) {
    limits.intensityOverEsd = limit();
    listing.line("\n Intensity/ESD slack constraint criterion = " +
                 field::F(limits.intensityOverEsd, 10, 3));
  }
  listLimits(limits, "", listing);
}

void FAM4PR::defaultLimits(Phase& phase, Listing& listing) {
  if (phase.iteratesIntensities()) return;
  // Resetting the whole structure also empties the list of pairs.
  phase.pawley = {};
  listLimits(phase.pawley, "\n No L SLIM card read -", listing);
  listing.line("        for intensity/ESDs   =" + field::F(phase.pawley.intensityOverEsd, 10, 3));
}

void FAM4PR::groupOverlaps(Run& run, int index, FixAndConstraintLists& constraints) {
  Phase& phase = run.phases[index];
  if (phase.iteratesIntensities()) return;
  constraints.DELCON({family::kReflection, 0, 0, index + 1, 0});
  // The pairs and their count are cleared together because `ADDPAW` raises them together;
  // otherwise a second grouping would add to the first.
  phase.pawley.pairs.clear();
  phase.slack.of(kPawley).count = 0;
  const auto tieStrictly = [&](int genus, int first, int second) {
    constraints.ADDCON({{{family::kReflection, genus, first + 1, index + 1, 1}, 1},
                        {{family::kReflection, genus, second + 1, index + 1, 1}, -1}},
                       Origin::kSymmetry);
  };

  std::vector<std::string> flags(phase.reflections.size());
  for (int source = 0; source < countOf(run.sources); ++source) {
    const PhaseInSource& pair = phase.sources[source];
    const PeakSetting setting = run.peakSetting(index, source);
    const PeakPosition& position = *run.sources[source].position;
    // The leader is the first reflection of the current strict group. If 1 coincides with 0, and 2
    // overlaps 1 loosely, the loose tie joins 2 to leader 0, and 2 then leads the next group. Just
    // neighbours in the list are compared, so the result depends on the order of the reflections.
    int leader = pair.firstReflection;
    for (int r = pair.firstReflection + 1; r < pair.endReflection; ++r) {
      const std::optional<Peak> before = peakOf(phase.reflections[r - 1], position, setting);
      const std::optional<Peak> peak = peakOf(phase.reflections[r], position, setting);
      PairOverlap overlap;
      if (before && peak) {
        overlap = pair.shape->overlap(setting, *peak,
                                      std::abs(peak->centre.position - before->centre.position),
                                      phase.pawley.strictLimit, phase.pawley.slackLimit);
      }
      if (overlap.coincide) {
        flags[r] = "strict";
        tieStrictly(family::kIntensity, r - 1, r);
        if (phase.is(RefinementType::kSAPS)) tieStrictly(family::kFirstWidth, r - 1, r);
        // Skips the change of leader below, so the group keeps the one it has.
        continue;
      }
      if (overlap.weight != 0) {
        flags[r] = "slack";
        tieGroups(phase, leader, r, overlap.weight, run.listing);
      }
      leader = r;
    }
  }
  listGroups(phase, flags, run.listing);
}

void ADDPAW(Phase& phase, const PawleyPair& pair, Listing& listing) {
  // The limit applies to the pairs of this phase alone, and is checked before the list grows.
  ERRCHK::roomForAnother(listing, countOf(phase.pawley.pairs), kMaxPawleyPairs, Action::kStop,
                         "Pawley-type slack constraiints");
  phase.pawley.pairs.push_back(pair);
  ++phase.slack.of(kPawley).count;
}

void PAWLS(Run& run, int index, NormalMatrix& matrix) {
  Phase& phase = run.phases[index];
  if (phase.pawley.pairs.empty()) return;
  const bool listed = run.control.fires(run.control.print.slackConstraints);
  if (listed) run.listing.line("  Slack Constraints\n  No.   Obs      Calc      Diff      Weight");

  std::vector<double> byBasic(run.variables.basicCount());
  int number = 0;
  for (const PawleyPair& pair : phase.pawley.pairs) {
    // Made anew for each pair, since just the refined ends are set and the rest must be 0.
    std::vector<double> byVariable(run.variables.variableCount());
    double value = 0;
    for (const int end : {0, 1}) {
      const Refinable& parameter =
          parameterOf(phase.reflections[pair.reflections[end]], pair.genus);
      // The second coefficient is subtracted, so the default 1 and 1 make a difference. Values of
      // 60 and 40 give 20, listed as both observed and calculated with a difference of 0.
      const double coefficient = end == 0 ? pair.coefficients[0] : -pair.coefficients[1];
      value += coefficient * parameter.value;
      if (parameter.refined()) byVariable[parameter.variable] = coefficient;
    }
    RELATE(run.variables, byVariable, byBasic);
    // `MATTOT` is given the root of the weight, while the statistics below take the weight itself.
    matrix.MATTOT(byBasic, std::sqrt(pair.weight), 0);
    RFACS::add(phase.slack, kPawley, 0, pair.weight);
    if (listed) {
      run.listing.line(field::I(++number, 5) + field::eachF(Vec3(value, value, 0), 10, 3) +
                       field::G(pair.weight, 12, 4));
    }
  }
  RFACS::print(phase.slack, kPawley, run.listing);
}

}  // namespace talvex
