/*
 * Scales the inverse of the normal matrix to correlations in per cent and lists them. The
 * threshold chooses the form: negative lists nothing, zero the whole matrix, and a positive value
 * only the pairs that reach it in either sign. Rows, columns and names all go by the index of the
 * basic variable.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "lib/io/fields.h"
#include "lib/lsq/normal_matrix.h"
#include "lib/numerics/small_numerics.h"

namespace talvex {
namespace {

/// In whole per cent, rounded towards zero; 0 for a variable that was fudged.
int correlation(const NormalMatrix& inverse, int i, int j) {
  // Diagonal elements 4 and 9 give a scale of 6, so an element of -5 between them is -83.3, listed
  // as -83.
  const double scale = std::sqrt(inverse.ELEMAT(i, i)) * std::sqrt(inverse.ELEMAT(j, j));
  // Written as a negation so that a NaN, from the root of a negative diagonal element, also gives
  // 0.
  if (!(scale > 0)) return 0;
  // The diagonal is set outright, as rounding could otherwise truncate it to 99.
  return i == j ? 100 : truncated(100 * inverse.ELEMAT(i, j) / scale);
}

void listWholeMatrix(const NormalMatrix& inverse, const std::vector<ParameterName>& names,
                     Listing& listing) {
  constexpr int kColumnsPerBlock = 20;
  constexpr int kColumnWidth = 5;
  MESS(listing, 1, "Correlation matrix :");
  // With 45 variables the blocks hold columns 0-19, 20-39 and 40-44, and each block runs through
  // all the rows.
  for (int first = 0; first < inverse.order(); first += kColumnsPerBlock) {
    const int end = std::min(first + kColumnsPerBlock, inverse.order());
    std::string upper = field::X(10);
    std::string lower = field::X(12);
    for (int j = first; j < end; ++j) {
      upper += " " + names[j].first;
      lower += " " + names[j].second;
    }
    NEWLIN(listing);
    listing.line(upper);
    listing.line(lower);
    for (int i = 0; i < inverse.order(); ++i) {
      std::string row;
      for (int j = first; j < end; ++j) row += field::I(correlation(inverse, i, j), kColumnWidth);
      // The row is padded to the width of a full block, so the names on the right line up in a
      // short last block too.
      listing.line("  " + names[i].joined() + field::A(row, kColumnsPerBlock * kColumnWidth) + " " +
                   names[i].joined());
    }
  }
}

void listLargest(const NormalMatrix& inverse, int threshold,
                 const std::vector<ParameterName>& names, Listing& listing) {
  const std::string above = " above" + field::I(threshold, 4) + " per cent";
  bool found = false;
  for (int i = 0; i < inverse.order(); ++i) {
    for (int j = i + 1; j < inverse.order(); ++j) {
      const int percent = correlation(inverse, i, j);
      // At a threshold of 50, both 50 and -50 are listed. A correlation of 49.9 is not, since it
      // has already been cut to 49.
      if (percent > -threshold && percent < threshold) continue;
      // The heading waits for the first pair found, so that the message below can replace it when
      // there is none.
      if (!found) MESS(listing, 1, "Correlations" + above + ":");
      found = true;
      listing.line("  " + names[i].joined() + " -  " + names[j].joined() + field::X(4) +
                   field::I(percent, 4));
    }
  }
  if (!found) MESS(listing, 1, "No correlations found" + above);
}

}  // namespace

void MATCOR(const NormalMatrix& inverse, int threshold, const LsqParameterTable& table,
            const LsqVocabulary& vocabulary, Listing& listing) {
  if (threshold < 0) return;
  std::vector<ParameterName> names;
  for (int i = 0; i < inverse.order(); ++i) {
    names.push_back(PARNAM(vocabulary, table.codeOfBasic(i)));
  }
  if (threshold == 0) {
    listWholeMatrix(inverse, names, listing);
  } else {
    listLargest(inverse, threshold, names, listing);
  }
}

}  // namespace talvex
