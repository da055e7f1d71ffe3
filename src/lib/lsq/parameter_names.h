#pragma once

#include <string>

#include "lib/io/listing.h"
#include "lib/lsq/parameter_code.h"

namespace talvex {

/// The two words that name a parameter in listings, each of four characters.
struct ParameterName {
  std::string first;
  std::string second;
};

/// Which parameters the run has, and the words for them.
struct LsqVocabulary {};

/// The name of a parameter.
ParameterName PARNAM(const LsqVocabulary& vocabulary, const ParameterCode& code);

}  // namespace talvex
