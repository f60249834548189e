#pragma once
// The clean-boot hand-off to the family scanner through C:\CONFIG.SYS.
namespace kestrum {

void CleanBootHandoff();

}  // namespace kestrum
