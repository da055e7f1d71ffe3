#pragma once

#include <span>
#include <string>

#include "lib/lsq/constraint_lists.h"

namespace talvex {

/// An L card whose word has been read.
struct ConstraintCard {
  std::string word;
  CardReader values;  ///< stands after the word
};

/// The cards of the geometric slack constraints.
namespace GEOMIN {
/// Reads and lists the values of the L SLAK card, if the run has one.
SlackOptions readOptions(std::optional<CardReader> values, Listing& listing);

/// Reads and lists the L ATOM, BOND, ANGL, EQUB, LINE, TORS, EQUA and PLAN cards among `cards`.
GeometryConstraintLists readConstraints(std::span<const ConstraintCard> cards,
                                        const Crystal& crystal, const SlackOptions& options,
                                        Listing& listing);
}  // namespace GEOMIN

namespace GEOMCO {
/// Lists when the constraints of a phase with these I-card items are to be printed, and returns
/// that print control.
int printControl(const InstructionCardValues& instructions, Listing& listing);

/// The new form of an L ATOM card. It names the operation and not the coordinates, which would no
/// longer be those of an image of the shifted atom.
std::string newAtomCard(CardReader values, const GeometryConstraintLists& lists,
                        const Crystal& crystal);
}  // namespace GEOMCO

}  // namespace talvex
