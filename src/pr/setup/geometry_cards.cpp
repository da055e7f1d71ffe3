/*
 * Picks the slack settings of the run and the constraint cards of a phase out of the walked L
 * cards, and leaves their interpretation to GEOMIN.
 */
#include "pr/setup/geometry_cards.h"

#include "lib/lsq/constraint_cards.h"

namespace talvex {

SlackOptions readSlackOptions(const LCardGroups& cards, Listing& listing) {
  std::optional<CardReader> values;
  const auto search = [&](const std::vector<LCard>& section) {
    for (const LCard& card : section) {
      if (card.word != "SLAK") continue;
      if (!values) {
        values = card.values();
      } else {
        warnWithoutEffect(card, "the first L SLAK card holds for every phase", listing);
      }
    }
  };
  // The source-level section is searched first, so a card there wins over one in a phase.
  search(cards.sourceLevel);
  for (const std::vector<LCard>& section : cards.phases) search(section);

  // `values` is still empty here if no section has an L SLAK card.
  const SlackOptions options = GEOMIN::readOptions(values, listing);
  if (options.constraintsOnly) {
    ERRMES(listing, Message::kWarning, Action::kPrint,
           "the profile is still read and fitted, but the esds are scaled by the chi squared of "
           "the geometric constraints alone");
  }
  return options;
}

GeometryConstraintLists readGeometricConstraints(const std::vector<LCard>& cards,
                                                 const Crystal& crystal,
                                                 const SlackOptions& options, Listing& listing) {
  std::vector<ConstraintCard> readable;
  readable.reserve(cards.size());
  // Every card of the phase is handed on, whatever its word; nothing is filtered here.
  for (const LCard& card : cards) readable.push_back({card.word, card.values()});
  return GEOMIN::readConstraints(readable, crystal, options, listing);
}

}  // namespace talvex
