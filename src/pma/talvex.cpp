#include "pma/talvex.h"

#include <new>
#include <ostream>

#include "lib/io/start_up.h"
#include "pma/refinement_cycles.h"
#include "pr/extraction/intensity_eigenvalues.h"
#include "pr/model/large_array.h"
#include "pr/output/new_crystal_data.h"
#include "pr/output/reflection_files.h"
#include "pr/setup/run_setup.h"

namespace talvex {
namespace {

void refine(Listing& listing, FileTable& files) {
  Run run(listing, files);
  SETUP_TALVEX(run);
  RefinementCycles cycles(run);
  const std::optional<NormalMatrix> inverse = cycles.runAll();
  if (run.control.calculateOnly) return;

  const std::unique_ptr<OutputFile> newCards = NWINPR(run);
  if (inverse) {
    MATCOR(*inverse, run.control.correlationThreshold, run.variables, run.vocabulary, listing);
  }
  for (int phase = 0; phase < countOf(run.phases); ++phase) HKLEBO(run, phase, newCards != nullptr);
  // Only now is every reflection file that the new cards read in place.
  if (newCards) newCards->CLOFIL();
  if (inverse) EIGEN(run, *inverse);
  // A card that could not be written has been reported, and every other file is written.
  stopOnInputErrors(listing, "- the new crystal data file was not written");
  if (cycles.stopReason()) throw RunStopped(*cycles.stopReason());
}

/// Does `work`, and tells whether it completed. If not, the reason is on the terminal, and on the
/// listing too unless that is what failed.
template <class Work>
bool completes(Listing& listing, Work work) {
  std::string reason;
  try {
    work();
    return true;
  } catch (const RunStopped& stop) {
    if (stop.reported()) return false;
    reason = stop.what();
  } catch (const std::bad_alloc&) {
    reason = kNoMemory;
  }
  listing.terminal().line(reason);
  try {
    listing.line(reason);
  } catch (const RunStopped&) {
    return false;
  }
  return false;
}

}  // namespace

int TALVEX(std::istream& keyboard, std::ostream& screen, std::span<const std::string> arguments) {
  Terminal terminal(keyboard, screen);
  terminal.line(" This is TALVEX version 03.08.19");
  if (!arguments.empty()) {
    // A user who gave a file, or asked for help, would otherwise wait for a prompt they miss.
    std::string unused;
    for (const std::string& argument : arguments) unused += " " + argument;
    terminal.line(" TALVEX takes no arguments, and has not used" + unused +
                  ".\n It asks for each file in turn, the listing first; answer each question "
                  "with a file name.");
  }
  Listing listing(terminal);
  FileTable files(listing);
  std::unique_ptr<OutputFile> listingFile;

  const bool refined = completes(listing, [&] {
    listingFile = INITIL("TALVEX", files, listing);
    refine(listing, files);
  });
  const bool listed = !listingFile || completes(listing, [&] { listingFile->CLOFIL(); });
  screen.flush();
  return refined && listed ? 0 : 1;
}

}  // namespace talvex
