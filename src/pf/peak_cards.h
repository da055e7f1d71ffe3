#pragma once

#include <string>

#include "pf/peak_shape.h"

namespace talvex {

/// The L PKFN cards. `word` is the card's word after any qualifiers, and `values` stands after it.
namespace PFALL {

/// Reads and lists one card for a source (from 0). TYPE cards are passed over.
void read(const std::string& word, CardReader values, const ShapeDeclaration& shape, int source,
          PeakFunctionTable& table, int& NFFT, Listing& listing);

/// Counts an input error for each parameter that did not get its number of coefficients.
void check(const ShapeDeclaration& shape, const PeakFunctionTable& table, Listing& listing);

/// The new form of the card: a copy, unless its word is a parameter of the shape.
std::string newCard(const std::string& word, CardReader values, const ShapeDeclaration& shape,
                    const PeakFunctionTable& table);

}  // namespace PFALL

}  // namespace talvex
