#include "app/run_record.h"

#include <nlohmann/json.hpp>

#include "machine/core/stop_signals.h"

#include <cerrno>
#include <cstring>
#include <ostream>

#include "machine/core/host_error.h"
#include "machine/pc/layer_path.h"

namespace kestrum::app {

namespace {

using Json = nlohmann::ordered_json;

constexpr int kSchema = 1;

// The ordered JSON type keeps insertion order, so schema and type lead every record.
Json Record(const char* type) {
  Json j;
  j["schema"] = kSchema;
  j["type"] = type;
  return j;
}

// Host names need not be UTF-8; what is not comes out as U+FFFD rather than
// failing the line.
std::string Dump(const Json& j) {
  // An indent of -1 puts the whole value on one line, and newlines inside strings are escaped, as
  // JSON Lines needs.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// `withImage`: the image file itself is named too (a rename stays in it).
void PutPlace(Json& j, const machine::PlaceReport& place, const char* hostKey, const char* imageKey,
              bool withImage) {
  if (!place.hostPath.empty()) j[hostKey] = place.hostPath;
  if (place.image.empty()) return;
  if (withImage) j["image"] = place.image;
  if (withImage && place.slot != 0) j["slot"] = place.slot;
  j[imageKey] = place.imagePath;
  if (!place.longName.empty()) j[withImage ? "long_name" : "new_long_name"] = place.longName;
}

// Removes blanks only, not tabs. For "  Done " the first other character is at 2 and the last at
// 5, so 5 - 2 + 1 = 4 characters are kept; a text of blanks alone gives an empty string.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A partition type byte as DOS tools write it: "0Ch".
std::string TypeByteText(int type) {
  static const char kHex[] = "0123456789ABCDEF";
  return std::string{kHex[(type >> 4) & 15], kHex[type & 15], 'h'};
}

}  // namespace

RunRecorder::RunRecorder(int records, std::ostream* screenLines, std::string parameters,
                         std::string recordsName)
    : records_(records),
      lines_(records),
      screenLines_(screenLines),
      parameters_(std::move(parameters)),
      recordsName_(std::move(recordsName)),
      started_(std::chrono::steady_clock::now()) {}

void RunRecorder::Emit(const std::string& line) {
  if (records_ < 0 || !writeError_.empty()) return;
  // Written straight to the file, so that a reader sees each event as it
  // happens; a line a full disk cuts short is taken back.
  std::string error;
  if (!lines_.Write(line, error)) {
    writeError_ = "cannot write the findings record " + recordsName_ + ": " + error;
  }
}

void RunRecorder::DriveAttached(const machine::DriveReport& drive) {
  drives_.push_back(drive);
}

void RunRecorder::Finding(const machine::FindingReport& f) {
  ++findings_;
  Json j = Record("finding");
  j["drive"] = std::string(1, f.drive);
  j["dos_path"] = f.dosPath;
  PutPlace(j, f.place, "host_path", "image_path", true);
  if (!f.place.layers.empty()) {
    j["layers"] = f.place.layers;
    j["layer_path"] = machine::JoinLayers(f.place.layers);
  }
  if (f.size) {
    j["size"] = *f.size;
    j["sha256"] = f.sha256;
  }
  if (!f.sinceExamined.empty()) j["since_examined"] = f.sinceExamined;
  if (!f.error.empty()) j["error"] = f.error;
  j["outcome"] = f.outcome;
  if (!f.newDosPath.empty()) {
    j["new_dos_path"] = f.newDosPath;
    PutPlace(j, f.newPlace, "new_host_path", "new_image_path", false);
  }
  Emit(Dump(j));
}

void RunRecorder::MessageShown(int row, const std::string& text) {
  messages_.emplace_back(row, text);
  if (screenLines_) *screenLines_ << "kestrum: screen: " << Trimmed(text) << std::endl;
}

void RunRecorder::FolderLeftOut(const std::string& dosPath) {
  skippedFolders_.push_back(dosPath);
}

void RunRecorder::WalkBegins(const std::string&) {
  walkBegan_ = true;
  passOpen_ = true;
  findingsBeforePass_ = findings_;
}

void RunRecorder::PassEnded(const machine::PassReport& pass) {
  passOpen_ = false;
  filesProcessed_ += pass.filesProcessed;
  infections_ += pass.infections;
  // Only passes on A and B get a record of their own; those on other drives show up just in the
  // run's totals.
  if (pass.drive != 'A' && pass.drive != 'B') return;
  Json j = Record("diskette");
  j["drive"] = std::string(1, pass.drive);
  if (!pass.image.empty()) j["image"] = pass.image;
  j["files_processed"] = pass.filesProcessed;
  j["infections"] = pass.infections;
  Emit(Dump(j));
}

void RunRecorder::Alarm(machine::GuestAlarm alarm) {
  switch (alarm) {
    case machine::GuestAlarm::kPiggyback:
      alarms_.emplace_back("piggyback");
      if (passOpen_ && interrupted_.empty()) interrupted_ = "piggyback";
      virusAtWork_ = true;
      break;
    case machine::GuestAlarm::kVirusActive:
      alarms_.emplace_back("virus active");
      virusAtWork_ = true;
      break;
    case machine::GuestAlarm::kMemoryWarningDeclined:
      memoryWarningDeclined_ = true;
      break;
  }
}

void RunRecorder::WalkQuit(machine::GuestQuit how) {
  if (interrupted_.empty()) interrupted_ = how == machine::GuestQuit::kEsc ? "esc" : "quit";
}

void RunRecorder::RunEnds(uint32_t filesProcessed, uint32_t infections) {
  // A pass cut short (Esc, Quit, an alarm) counts with what it had done.
  if (!passOpen_) return;
  passOpen_ = false;
  // Cut short without the user's word or an alarm: the program stopped it
  // (a report medium it cannot use).
  if (interrupted_.empty()) interrupted_ = "halted";
  filesProcessed_ += filesProcessed;
  infections_ += infections;
}

void RunRecorder::HostProblem(const std::string& path, const std::string& error) {
  // The empty image path marks a problem on the host itself; Finish goes by it when it chooses
  // between the path and image fields.
  NoteHostError({path, {}, error});
}

void RunRecorder::ImageProblem(const std::string& image, const std::string& imagePath,
                               const std::string& error) {
  imageProblem_ = true;
  NoteHostError({image, imagePath, error});
}

void RunRecorder::NotScanned(const machine::NotScannedReport& what) {
  notScanned_.push_back(what);
}

void RunRecorder::Notice(const std::string& line) {
  if (notices_) *notices_ << "kestrum: " << line << std::endl;
}

void RunRecorder::NoteHostError(HostErrorLine line) {
  // A folder listed again meets the same refusal again: it is told once.
  for (const HostErrorLine& known : hostErrors_) {
    if (known == line) return;
  }
  hostErrors_.push_back(std::move(line));
}

int RunRecorder::FindingsStatus() const {
  if (findings_ > 0 || infections_ > 0 || virusAtWork_) return 1;
  return walkBegan_ && interrupted_.empty() && !passOpen_ && notScanned_.empty() && !imageProblem_
             ? 0
             : 2;
}

void RunRecorder::Finish(std::optional<int> exitCode, int status, const std::string& error,
                         int stoppedBy) {
  if (passOpen_) {
    // The machine ended the run in the middle of a walk (a signal, the input
    // ran out, an error): the program's counts of the pass never came, so
    // the pass counts what the record saw of it, its findings.
    passOpen_ = false;
    interrupted_ = stoppedBy != 0                             ? "signal"
                   : status == machine::host_status::kIoError ? "input"
                                                              : "error";
    const uint64_t found = findings_ - findingsBeforePass_;
    infections_ += found;
    filesProcessed_ += found;
  } else if (stoppedBy != 0 && interrupted_ == "halted") {
    // The stop made the program end its walk (its counts came): a signal
    // stopped it, not the program.
    interrupted_ = "signal";
  }
  Json j = Record("run");
  j["parameters"] = parameters_;
  Json drives = Json::array();
  for (const machine::DriveReport& d : drives_) {
    Json drive;
    drive["drive"] = std::string(1, d.letter);
    drive["kind"] = d.kind;
    if (!d.path.empty()) drive["path"] = d.path;
    if (d.slot != 0) drive["slot"] = d.slot;
    drive["read_only"] = d.readOnly;
    if (d.program) drive["program"] = true;
    if (!d.queue.empty()) drive["queue"] = d.queue;
    if (!d.layers.empty()) {
      drive["layers"] = d.layers;
      drive["formats"] = d.formats;
    }
    drives.push_back(std::move(drive));
  }
  j["drives"] = std::move(drives);
  j["files_processed"] = filesProcessed_;
  j["infections"] = infections_;
  j["findings"] = findings_;
  j["scanned"] = walkBegan_;
  if (!interrupted_.empty()) j["interrupted"] = interrupted_;
  if (exitCode) j["exit_code"] = *exitCode;
  j["status"] = status;
  j["elapsed_s"] =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  Json messages = Json::array();
  for (const auto& [row, text] : messages_) messages.push_back({{"row", row}, {"text", text}});
  j["messages"] = std::move(messages);
  j["skipped_folders"] = skippedFolders_;
  Json hostErrors = Json::array();
  for (const HostErrorLine& e : hostErrors_) {
    if (e.imagePath.empty()) {
      hostErrors.push_back({{"path", e.path}, {"error", e.error}});
    } else {
      hostErrors.push_back({{"image", e.path}, {"image_path", e.imagePath}, {"error", e.error}});
    }
  }
  j["host_errors"] = std::move(hostErrors);
  Json notScanned = Json::array();
  for (const machine::NotScannedReport& n : notScanned_) {
    Json entry;
    entry["what"] = n.what;
    if (!n.image.empty()) entry["image"] = n.image;
    if (n.slot != 0) entry["slot"] = n.slot;
    if (n.type >= 0) entry["type"] = TypeByteText(n.type);
    if (!n.layerPath.empty()) entry["layer_path"] = n.layerPath;
    entry["reason"] = n.reason;
    notScanned.push_back(std::move(entry));
  }
  j["not_scanned"] = std::move(notScanned);
  if (!alarms_.empty()) j["alarms"] = alarms_;
  if (memoryWarningDeclined_) j["memory_warning"] = "declined";
  if (!error.empty()) j["error"] = error;
  if (stoppedBy != 0) j["signal"] = machine::stop_signals::Name(stoppedBy);
  Emit(Dump(j));
}

}  // namespace kestrum::app
