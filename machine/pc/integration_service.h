#pragma once
// The machine's side of the integration service (integration_calls.h): it
// answers on INT 2Fh in front of the handler in force, maps the DOS paths the
// program names to host files or image paths, reads an infected file's size
// and SHA-256 before anything is done to it, and hands each event on.
#include "machine/drives/host/host_drive.h"

namespace machine {

class Machine;
class GuestReports;

// `options` with the drive's host problems told to `reports` (when there are).
HostDriveOptions TellingProblems(HostDriveOptions options, GuestReports* reports);

void InstallIntegrationService(Machine& machine, GuestReports& reports);

// Tells `reports` about every drive the machine has, in letter order.
void ReportDrives(Machine& machine, GuestReports& reports);

}  // namespace machine
