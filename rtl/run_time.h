#pragma once
// The run time as it is when a program is loaded: no exit procedure, exit
// code 0, no pending result, the default file-open mode.
namespace kestrum::rtl {

void ResetRunTimeState();

}  // namespace kestrum::rtl
