/*
 * Sends notes about findings, messages, alarms and the course of a walk to a resident service
 * through interrupt 2Fh. Each note loads its values into a register set: text as a buffer with its
 * length, counts as register pairs, small values as single bytes. All of them pass through Send,
 * which makes the install check first and stays silent without the right answer. No state is kept
 * between notes, and only the install check reads an answer back.
 */
#include "rtl/integration.h"

#include "machine/core/registers.h"
#include "machine/integration/integration_calls.h"
#include "rtl/dos_calls.h"

namespace kestrum::rtl {

namespace integration = machine::integration;

// The program's names for the service's numbers.
constexpr bool Same(auto ours, auto theirs) {
  // The two enums are distinct types that cannot be compared directly, so both are reduced to
  // their byte.
  return static_cast<uint8_t>(ours) == static_cast<uint8_t>(theirs);
}
// The notes send these enums as plain numbers, so a value that differs from the service's has to
// stop the build.
static_assert(Same(Fate::kReported, integration::Fate::kReported) &&
              Same(Fate::kRenamed, integration::Fate::kRenamed) &&
              Same(Fate::kSkipped, integration::Fate::kSkipped) &&
              Same(Fate::kNotRestored, integration::Fate::kNotRestored));
static_assert(Same(Alarm::kPiggyback, integration::Alarm::kPiggyback) &&
              Same(Alarm::kVirusActive, integration::Alarm::kVirusActive) &&
              Same(Alarm::kMemoryWarningDeclined, integration::Alarm::kMemoryWarningDeclined));
static_assert(Same(Quit::kEsc, integration::Quit::kEsc) &&
              Same(Quit::kDisposal, integration::Quit::kDisposal));

namespace {

machine::Registers Call(uint8_t function) {
  machine::Registers r;
  // By the multiplex convention AH carries the service's number and AL the function.
  r.ax = machine::Registers::Join(integration::kMultiplexId, function);
  return r;
}

// Each note asks first: on a PC where another resident program owns the
// number, or none does, nothing is sent.
void Send(machine::Registers& r) {
  // The check uses a register set of its own, so the values prepared in r reach the service
  // unchanged.
  if (IntegrationPresent()) Intr(0x2F, r);
}

// The caller may preload other registers in r, such as BL or DL; AX, CX and the transfer buffer
// are set here.
void SendText(uint8_t function, const std::string& text, machine::Registers r) {
  // The transfer buffer needs writable bytes, hence the copy. It lives only until this function
  // returns, so a handler has to take what it needs during the call.
  std::string buffer = text;
  r.ax = machine::Registers::Join(integration::kMultiplexId, function);
  r.transferBuffer = reinterpret_cast<uint8_t*>(buffer.data());
  r.transferBufferBytes = static_cast<uint32_t>(buffer.size());
  r.cx = static_cast<uint16_t>(buffer.size());
  Send(r);
}

// A note whose one value is a byte in BL.
void SendByte(uint8_t function, uint8_t value) {
  machine::Registers r = Call(function);
  r.set_bl(value);
  Send(r);
}

// Each 32-bit count is split over two registers, files in DX:CX and infections in DI:BX. 70000
// files give DX = 1 and CX = 0x1170.
void SendCounts(uint8_t function, uint32_t files, uint32_t infections) {
  machine::Registers r = Call(function);
  r.dx = static_cast<uint16_t>(files >> 16);
  r.cx = static_cast<uint16_t>(files & 0xFFFF);
  r.di = static_cast<uint16_t>(infections >> 16);
  r.bx = static_cast<uint16_t>(infections & 0xFFFF);
  Send(r);
}

}  // namespace

bool IntegrationPresent() {
  machine::Registers r = Call(integration::kInstallCheck);
  Intr(0x2F, r);
  // AL = FFh only says that some program answers to this number; the signature in BX tells that it
  // is this service.
  return r.al() == 0xFF && r.bx == integration::kSignature;
}

void NoteFindingFound(const std::string& dosPath) {
  SendText(integration::kFindingFound, dosPath, {});
}

// Without a new path the text is empty and CX is 0, while BL still carries the fate.
void NoteFindingFate(Fate fate, const std::string& newDosPath) {
  machine::Registers r;
  r.set_bl(static_cast<uint8_t>(fate));
  SendText(integration::kFindingFate, newDosPath, r);
}

void NoteMessageShown(uint8_t row, const std::string& text) {
  machine::Registers r;
  r.set_dl(row);
  SendText(integration::kMessageShown, text, r);
}

void NoteFolderLeftOut(const std::string& dosPath) {
  SendText(integration::kFolderLeftOut, dosPath, {});
}

void NoteWalkBegins(const std::string& target) {
  SendText(integration::kWalkBegins, target, {});
}

void NotePassEnded(uint32_t filesProcessed, uint32_t infections) {
  SendCounts(integration::kPassEnded, filesProcessed, infections);
}

void NoteAlarm(Alarm alarm) {
  SendByte(integration::kAlarm, static_cast<uint8_t>(alarm));
}

void NoteRunEnds(uint32_t filesProcessed, uint32_t infections) {
  SendCounts(integration::kRunEnds, filesProcessed, infections);
}

void NoteWalkQuit(Quit how) {
  SendByte(integration::kWalkQuit, static_cast<uint8_t>(how));
}

}  // namespace kestrum::rtl
