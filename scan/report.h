#pragma once
// HALDOR.RPT: its creation with the header, the summary, and the viewer.
namespace kestrum {

void OpenReport();
void ShowSummary();
void ViewReport();

}  // namespace kestrum
