#pragma once
// Run reports that go nowhere: a test overrides the ones it looks at.
#include <string>

#include "machine/integration/guest_reports.h"

namespace kestrum::test {

struct QuietReports : machine::GuestReports {
  void DriveAttached(const machine::DriveReport&) override {}
  void Finding(const machine::FindingReport&) override {}
  void MessageShown(int, const std::string&) override {}
  void FolderLeftOut(const std::string&) override {}
  void WalkBegins(const std::string&) override {}
  void PassEnded(const machine::PassReport&) override {}
  void Alarm(machine::GuestAlarm) override {}
  void RunEnds(uint32_t, uint32_t) override {}
  void HostProblem(const std::string&, const std::string&) override {}
  void ImageProblem(const std::string&, const std::string&, const std::string&) override {}
};

}  // namespace kestrum::test
