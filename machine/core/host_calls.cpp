/*
 * Prints the host call totals through a C exit handler, registered only when the environment asks
 * for it.
 */
#include "machine/core/host_calls.h"

#include <stdio.h>
#include <stdlib.h>

namespace machine::host_calls {

namespace {

void Report() {
  const Counts counts = Now();
  ::fprintf(stderr, "host calls: program %llu, workers %llu\n",
            static_cast<unsigned long long>(counts.program),
            static_cast<unsigned long long>(counts.workers));
}

}  // namespace

void ReportAtExitWhenAsked() {
  // Keeps a repeated call from registering Report again, which would print the line twice.
  static bool registered = false;
  if (registered || ::getenv("KESTRUM_HOST_CALLS") == nullptr) return;
  registered = true;
  ::atexit(Report);
}

}  // namespace machine::host_calls
