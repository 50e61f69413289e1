// taxoprobe: benchmarks the taxonomy knowledge base. Reads the counts from the command
// line, sets up logging from the environment and runs the driver, printing to standard
// output.
#include <cstdio>

#include "taxoprobe/src/driver.h"
#include "taxoprobe/src/kb.h"
#include "taxoprobe/src/logging.h"

int main(int argc, char** argv) {
  const taxoprobe::Opt opt = taxoprobe::parse_options(argc, argv);
  taxoprobe::init_logging("taxoprobe");
  taxoprobe::run_benchmark<taxoprobe::IsaGen>(opt, stdout);
}
