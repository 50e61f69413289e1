// taxoprobe: benchmarks the taxonomy knowledge base. Reads the counts from the command
// line, sets up logging from the environment and runs the driver, printing to standard
// output. Running out of memory, an interrupt or a standard output that refuses the lines
// end the run with one line on standard error counting the stored facts.
#include "corrax/src/util/failure.h"
#include "taxoprobe/src/driver.h"
#include "taxoprobe/src/kb.h"
#include "taxoprobe/src/logging.h"
#include "taxoprobe/src/output.h"
#include "taxoprobe/src/stops.h"

namespace {

// Logs the knowledge base's records at the levels the environment asks for, and counts its
// stored facts in the stops.
void on_made(taxoprobe::KB* kb) {
  taxoprobe::count_facts_of(kb);
  if (kb != nullptr) kb->set_events(taxoprobe::knowledge_log());
}

}  // namespace

int main(int argc, char** argv) {
  taxoprobe::install_stops("taxoprobe");
  const taxoprobe::Opt opt = taxoprobe::parse_options(argc, argv);
  taxoprobe::init_logging("taxoprobe");
  try {
    taxoprobe::run_benchmark<taxoprobe::IsaGen>(opt, taxoprobe::standard_output(), &on_made);
  } catch (const corrax::Failure& failure) {
    taxoprobe::stop(failure.message());
  }
}
