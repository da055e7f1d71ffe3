#include <gtest/gtest.h>

#include "pr/model/calculated_profile.h"
#include "support/crystal_cards.h"

namespace talvex {
namespace {

/// A phase that sees the same reflections in two neutron sources with the same lengths.
Phase phaseInTwoSources() {
  Phase phase;
  phase.type = RefinementType::kRIET;
  phase.crystal = CrystalFromCards(
                      "S GRUP 199\nC 10.25 10.25 10.25 90 90 90\nA PB .11 .23 .37 0.8\n"
                      "A O 0 0 0 1.1\nF PB 1 .94\nF O 1 .58\nF *S2 PB 1 .94\nF O 1 .58\n",
                      2)
                      .crystal;
  phase.sources.resize(2);
  for (int source = 0; source < 2; ++source) {
    phase.sources[source].firstReflection = countOf(phase.reflections);
    for (const Vec3& h : {Vec3(2, 1, 1), {3, 1, 0}, {4, 3, 1}}) {
      Reflection reflection;
      reflection.indices = h;
      phase.reflections.push_back(reflection);
    }
    phase.sources[source].endReflection = countOf(phase.reflections);
  }
  return phase;
}

// What source 1 found serves source 2 only while both see the same factors: a refined length
// belongs to source 1 alone, and after its first shift source 2 must work out its own.
TEST(SharedStructureFactors, ServeALaterSourceOnlyWhileItsFactorsAreTheSame) {
  Phase phase = phaseInTwoSources();
  SharedStructureFactors shared(phase);
  const VariableRange none{1, 0};
  for (const bool lengthShifted : {false, true}) {
    if (lengthShifted) phase.crystal.factors.bySource[0][0].multiplier.value = 1.2;
    shared.beginPass(phase);
    NuclearSfResults found;
    LFCALC(phase.crystal, 0, phase.reflections[0].indices, none, found);
    shared.keep(0, 0, found);
    NuclearSfResults taken;
    EXPECT_EQ(shared.take(phase, 1, 3, none, taken), !lengthShifted);
    if (!lengthShifted) {
      EXPECT_EQ(taken.value, found.value);
    }
  }
}

}  // namespace
}  // namespace talvex
