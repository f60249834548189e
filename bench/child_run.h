#pragma once
// Runs one measured child, a program or a function in a forked process, and
// reports its wall time, processor time and peak memory.
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Measure {
  double wallSeconds = 0;
  double userSeconds = 0;
  double sysSeconds = 0;
  long peakRssKb = 0;
  int exitStatus = -1;  // the child's exit code, or 128 + signal
  std::string output;   // what the child wrote to standard output
};

// Runs argv[0] with its arguments; standard output is captured, standard error
// goes to errPath ("" keeps it).
Measure RunProgram(const std::vector<std::string>& argv, const std::string& errPath = "");
// Runs argv[0] with its arguments on the standard streams it inherits (a
// terminal stays its terminal); standard error goes to errPath ("" keeps it).
Measure RunInPlace(const std::vector<std::string>& argv, const std::string& errPath = "");
// Runs fn in a forked child; what it returns becomes `output`.
Measure RunFunction(const std::function<std::string()>& fn);

}  // namespace bench
