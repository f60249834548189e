#pragma once
// Starts a TestMachine for the video and input tests. Until host directory
// drives land in main the machine cannot be built; those tests are skipped
// then rather than failed. Seam: goes when the host drive work lands.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_machine.h"

#define KESTRUM_START_OR_SKIP(t)                                                   \
  [&]() -> machine::Machine* {                                                     \
    try {                                                                          \
      return &(t).Start();                                                         \
    } catch (const machine::HostError& e) {                                        \
      if (std::string(e.what()).find("not built yet") == std::string::npos) throw; \
      return nullptr;                                                              \
    }                                                                              \
  }()

#define START_MACHINE(var, t)                                               \
  machine::Machine* var##Ptr = KESTRUM_START_OR_SKIP(t);                    \
  if (!var##Ptr) GTEST_SKIP() << "host directory drives are not built yet"; \
  machine::Machine& var = *var##Ptr
