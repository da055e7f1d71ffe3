#pragma once

#include <memory>
#include <optional>
#include <span>

#include "pr/model/calculated_profile.h"

namespace talvex {

/// The output that print controls ask for during the cycles. Each file is asked for when it is
/// first needed and takes the lines of every later cycle as well.
class CycleOutput {
 public:
  explicit CycleOutput(const Run& run);

  /// Decides what the pass of this phase writes, and opens the files for it.
  void beginPass(int phase);

  /// A point that was fitted. `byBasic` holds its derivatives once the last phase has had its turn.
  void fittedPoint(int source, const ObservationRecord& point, double background, double calculated,
                   std::span<const double> byBasic, const CALPRD& profile);

  /// A point in an excluded region, for which nothing is calculated.
  void excludedPoint(int source, const ObservationRecord& point);

  /// The refined-values file, if this cycle writes to it; else null.
  TextOutput* refinedValues();

  void close();

 private:
  /// A file that the user may have declined by giving no name.
  struct OptionalFile {
    FileRequest request;
    bool asked = false;
    std::unique_ptr<OutputFile> file = {};
  };

  OutputFile* openIfFiring(OptionalFile& optional, int printControl);
  void writeRecords(int source, const ObservationRecord& point, double background,
                    double calculated, std::span<const double> byBasic);
  void listPoint(const ObservationRecord& point, double calculated, double difference, int first,
                 int last);

  const Run& run_;
  OptionalFile fourier_{{"File for h k l Fc Fo", ".FOU"}};
  OptionalFile profile_{{"File to output Profiles", ".PRO"}};
  OptionalFile derivatives_{{"File for derivatives", ".DER"}};
  OptionalFile values_{{"File for refined values", ".VAL"}};
  std::optional<int> profileSource_;  ///< of the latest record of the profile file

  bool listsPoints_ = false;
  OutputFile* profileOfPass_ = nullptr;
  OutputFile* derivativesOfPass_ = nullptr;
};

}  // namespace talvex
