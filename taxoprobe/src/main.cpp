// taxoprobe: benchmarks the taxonomy knowledge base. Reads the counts from the command
// line, sets up logging from the environment and runs the driver, printing to standard
// output. Running out of memory, an interrupt or a standard output that refuses the lines
// end the run with one line on standard error counting the stored facts.
#include <cstdio>

#include "taxoprobe/src/driver.h"
#include "taxoprobe/src/kb.h"
#include "taxoprobe/src/logging.h"
#include "taxoprobe/src/stops.h"

int main(int argc, char** argv) {
  taxoprobe::install_stops("taxoprobe");
  const taxoprobe::Opt opt = taxoprobe::parse_options(argc, argv);
  taxoprobe::init_logging("taxoprobe");
  taxoprobe::run_benchmark<taxoprobe::IsaGen>(opt, stdout, &taxoprobe::count_facts_of);
}
