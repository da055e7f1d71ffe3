#include "lib/crystal/group_structure.h"

#include <algorithm>
#include <string>
#include <utility>

#include "lib/cards/lists.h"
#include "lib/io/fields.h"
#include "lib/numerics/small_numerics.h"

namespace talvex {
namespace {

/// What the search for generators makes of an operator.
enum class Role {
  kNone,      ///< the identity, the inversion, or not yet looked at
  kAxis,      ///< stands for its axis
  kPower,     ///< a power of one that does
  kInverted,  ///< one of those two times the inversion
};

/// The closed group while its operators are being chosen and renumbered.
struct Selection {
  const ClosedGroup& closed;
  std::optional<int> inversion;
  std::vector<int> orders = {};
  std::vector<Role> roles = {};
  std::vector<int> generators = {};
  std::vector<int> kept = {0};  ///< in their final order

  int count() const { return countOf(closed.operators); }
  bool complete() const { return countOf(kept) == (inversion ? count() / 2 : count()); }
  bool keeps(int op) const { return NFIND(op, kept).has_value(); }
  /// The index that an operator will have in the finished group.
  int placeOf(int op) const { return NFIND(op, kept).value(); }
};

void listNumbers(Listing& listing, std::string_view heading, const std::vector<int>& numbers) {
  if (!heading.empty()) listing.both(heading);
  std::string line;
  for (int i = 0; i < countOf(numbers); ++i) {
    line += field::I(numbers[i], 5);
    if (i % 16 == 15 || i + 1 == countOf(numbers)) listing.both(std::exchange(line, ""));
  }
}

/// Finds the inversion through the origin, and lists which kind of group this is.
std::optional<int> SYMCEN(const ClosedGroup& closed, Listing& listing) {
  const int count = countOf(closed.operators);
  const auto centre =
      std::ranges::find(closed.operators, -Mat3::identity(), &SymmetryOperator::rotation);
  std::optional<int> inversion;
  if (centre != closed.operators.end()) {
    SymmetryOperators lattice;
    lattice.centring = closed.centring;
    if (LATVEC(lattice, centre->translation)) {
      inversion = static_cast<int>(centre - closed.operators.begin());
    } else {
      MESS(listing, 1,
           "Centre at:" + field::eachF(centre->translation / 2, 10, 4) + " Fcs complex");
    }
  }
  MESS(listing, 1,
       std::string(inversion ? "    C" : "Non-c") + "entrosymmetric space group with" +
           field::I(count, 3) + " operator(s)");
  if (!inversion && count > kMaxKeptOperators) {
    ERRMES(listing, Message::kError, Action::kPrint,
           "this group needs its origin moved to the centre of symmetry");
    ERRCHK::withinLimit(listing, count, kMaxKeptOperators, Action::kStop, "symmetry operators");
  }
  return inversion;
}

/// Finds every operator's order, and lets the earliest operator of each axis stand for it.
void classify(Selection& selection) {
  const std::vector<std::vector<int>>& product = selection.closed.product;
  selection.roles.assign(selection.count(), Role::kNone);
  for (int op = 0; op < selection.count(); ++op) {
    std::vector<int> powers;
    for (int power = op; power != 0; power = product[op][power]) powers.push_back(power);
    selection.orders.push_back(countOf(powers) + 1);
    if (selection.roles[op] != Role::kNone) continue;
    if (std::ranges::any_of(powers, [&](int p) { return p == selection.inversion; })) continue;
    for (const int power : powers) {
      selection.roles[power] = power == op ? Role::kAxis : Role::kPower;
      if (selection.inversion) {
        selection.roles[product[*selection.inversion][power]] = Role::kInverted;
      }
    }
  }
}

/// Takes `op` as a generator, unless that would bring in the inversion.
void tryGenerator(Selection& selection, int op) {
  selection.generators.push_back(op);
  std::vector<int> members = generatedBy(selection.closed.product, selection.generators);
  if (std::ranges::any_of(members, [&](int member) { return member == selection.inversion; })) {
    selection.generators.pop_back();
  } else {
    selection.kept = std::move(members);
  }
}

/// Takes the axes from the highest order down. After the first of an order, the generator is the
/// step that leads to the axis from the previous generator.
void chooseGenerators(Selection& selection) {
  for (const int order : {6, 4, 3, 2}) {
    bool first = true;
    for (int op = 1; op < selection.count() && !selection.complete(); ++op) {
      if (selection.roles[op] != Role::kAxis || selection.orders[op] != order) continue;
      if (selection.keeps(op)) continue;
      if (std::exchange(first, false)) {
        tryGenerator(selection, op);
        continue;
      }
      const std::vector<int>& row = selection.closed.product[selection.generators.back()];
      const int step = NFIND(op, row).value();
      if (selection.roles[step] == Role::kAxis) tryGenerator(selection, step);
    }
  }
}

/// For some orders of the S cards no step between two axes stands for an axis itself. Any operator
/// that is still missing then serves as a generator.
void addMissingGenerators(Selection& selection, Listing& listing) {
  if (BINDIG(listing.diagnosticLevel, kSymmetryDiagnostics)) {
    std::vector<int> newNumbers, oldNumbers;
    for (int op = 0; op < selection.count(); ++op) {
      newNumbers.push_back(selection.keeps(op) ? selection.placeOf(op) + 1 : 0);
    }
    for (const int op : selection.kept) oldNumbers.push_back(op + 1);
    listNumbers(listing, " NNORD:", selection.orders);
    listNumbers(listing, " JTAB:", newNumbers);
    listNumbers(listing, "ITAB:", oldNumbers);
  }
  for (int op = 1; op < selection.count() && !selection.complete(); ++op) {
    if (!selection.keeps(op)) tryGenerator(selection, op);
  }
  if (!selection.complete()) stopOnProgramError("in SYMGEN - generators do not make the group");
}

void listGenerators(const SymmetryOperators& group, Listing& listing) {
  std::string line = "The group is generated by the";
  if (!group.generators.empty()) {
    line += "  " + field::I(countOf(group.generators), 3) + " element(s) numbered:";
    for (const int generator : group.generators) line += field::I(generator + 1, 3);
  }
  MESS(listing, 1, line);
  if (!group.centric) return;
  if (group.keptCount() > 1) MESS(listing, 0, "and the");
  MESS(listing, 0, "centre of symmetry.");
}

/// Stores the kept operators under their new numbers, with what they demand of the cell.
SymmetryOperators SYMTID(const Selection& selection, Listing& listing) {
  const ClosedGroup& closed = selection.closed;
  SymmetryOperators group;
  group.centring = closed.centring;
  group.centric = selection.inversion.has_value();
  for (const int old : selection.kept) {
    std::vector<int>& row = group.product.emplace_back();
    for (const int other : selection.kept) {
      row.push_back(selection.placeOf(closed.product[old][other]));
    }
    const bool inverted = selection.roles[old] == Role::kInverted;
    const int classified = inverted ? closed.product[*selection.inversion][old] : old;
    SymmetryOperator& op = group.operators.emplace_back(closed.operators[old]);
    op.order = selection.orders[old];
    op.improper = DETER3(op.rotation) < 0;
    op.isPower = selection.roles[classified] == Role::kPower;
    op.inverse = NFIND(0, row).value();
  }
  for (const int old : selection.generators) group.generators.push_back(selection.placeOf(old));

  listGenerators(group, listing);
  if (BINDIG(listing.diagnosticLevel, kSymmetryDiagnostics)) listGroupTables(group, listing);
  for (const int generator : group.generators) {
    RELSM6(group.cellRelations, group.operators[generator].rotation);
  }
  return group;
}

/// Does Friedel's law hold? Without a centre at the origin, FRIE on an I card decides.
bool SYMFRI(bool centric, const InstructionCardValues& instructions, Listing& listing) {
  if (centric) return true;
  const bool assumed = instructions.find("FRIE").value_or(0) != 0;
  MESS(listing, 1,
       assumed ? "Friedel's law assumed - hkl equivalent to -h-k-l"
               : "Friedel's law NOT assumed - hkl distinct from -h-k-l");
  return assumed;
}

}  // namespace

void listGroupTables(const SymmetryOperators& group, Listing& listing) {
  listing.both(" MULTAB:");
  for (std::vector<int> row : group.product) {
    for (int& entry : row) ++entry;
    listNumbers(listing, "", row);
  }
  std::vector<int> inverses, orders;
  for (const SymmetryOperator& op : group.operators) {
    inverses.push_back(op.inverse + 1);
    orders.push_back((op.improper ? -1 : 1) * (op.order + (op.isPower ? 100 : 0)));
  }
  listNumbers(listing, " INVERS:", inverses);
  listNumbers(listing, " NORD:", orders);
}

SymmetryOperators SYMGEN(const ClosedGroup& closed, const InstructionCardValues& instructions,
                         Listing& listing) {
  Selection selection{closed, SYMCEN(closed, listing)};
  classify(selection);
  if (selection.count() == 1) selection.generators = {0};
  chooseGenerators(selection);
  if (!selection.complete()) addMissingGenerators(selection, listing);
  SymmetryOperators group = SYMTID(selection, listing);
  group.friedel = SYMFRI(group.centric, instructions, listing);
  return group;
}

}  // namespace talvex
