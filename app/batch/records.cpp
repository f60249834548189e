/*
 * Turns what a child run wrote and how it ended into a verdict, and builds the JSON records of the
 * batch. ReadChildLine checks one line of a child's output, tags it with its item and pulls out
 * the facts a run record holds. Judge weighs such facts, gathered in a RunSeen, against the way
 * the child ended; JudgeUnopenedImages can then lower a clean verdict, and Combine reduces several
 * verdicts to the worst. ItemRecord and PassedOverRecord assemble their lines by hand, which fixes
 * the order of the keys, with free text going through JsonString for escaping.
 */
#include "app/batch/records.h"

#include <string.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/batch/shown_text.h"

namespace kestrum::batch {

using nlohmann::json;

// The `replace` handler puts U+FFFD in place of bytes that are not UTF-8; the default handler
// would throw on a host file name with such bytes.
std::string JsonString(const std::string& text) {
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string ItemFields(const std::string& item) {
  std::string out = "\"item\":" + JsonString(item);
  // The replaced text may no longer tell such names apart, so the bytes go along in a second
  // field.
  if (!IsUtf8(item)) out += ",\"item_bytes\":\"" + HexBytes(item) + "\"";
  return out;
}

namespace {

// The first host error met inside an image (an entry with "image"), as
// "IMAGE_PATH: ERROR"; empty when there is none.
std::string FirstImageDamage(const json& run) {
  const auto errors = run.find("host_errors");
  if (errors == run.end() || !errors->is_array()) return {};
  for (const json& e : *errors) {
    if (!e.is_object() || !e.contains("image")) continue;
    auto text = [&e](const char* key) {
      const auto it = e.find(key);
      return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::string where = text("image_path");
    if (where.empty()) where = text("image");
    const std::string error = text("error");
    return where + (error.empty() ? "" : ": " + error);
  }
  return {};
}

// The first entry of "not_scanned", as "WHERE: REASON": a container's layer
// by its `//` string, a partition by its slot and disk, an image (cut short)
// or a disk's logical drives by the host file; empty when there is none.
std::string FirstNotScanned(const json& run) {
  const auto entries = run.find("not_scanned");
  if (entries == run.end() || !entries->is_array()) return {};
  for (const json& e : *entries) {
    if (!e.is_object()) continue;
    auto text = [&e](const char* key) {
      const auto it = e.find(key);
      return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::string where = text("layer_path");
    // The most exact place wins: a layer path first, then a partition, so slot 2 of `hd.img` reads
    // `partition 2 of hd.img`, then the image, and `what` alone when no image is named.
    if (where.empty()) {
      const std::string what = text("what");
      const auto slot = e.find("slot");
      const std::string image = text("image");
      if (slot != e.end() && slot->is_number_integer() && slot->get<long>() > 0) {
        where = "partition " + std::to_string(slot->get<long>()) + " of " + image;
      } else if (what == "logical drives") {
        where = "the logical drives of " + image;
      } else {
        where = image.empty() ? what : image;
      }
    }
    const std::string reason = text("reason");
    // An entry that names neither place nor reason is skipped, so that it does not hide a later
    // one that does.
    if (where.empty() && reason.empty()) continue;
    return where + (reason.empty() ? "" : ": " + reason);
  }
  return {};
}

}  // namespace

// The tag is spliced into the child's own text rather than written out again from the parsed
// value, so the rest of the line stays as the child wrote it. For item `a.img`,
// `{"schema":1,"type":"run"}` becomes `{"schema":1,"item":"a.img","type":"run"}`. A line that is
// no JSON object comes back as a default ChildLine.
ChildLine ReadChildLine(const std::string& line, const std::string& item) {
  ChildLine out;
  const json parsed = json::parse(line, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return out;
  out.record = true;
  const std::string tag = ItemFields(item);
  const size_t open = line.find('{');
  static const std::string kSchemaFirst = "\"schema\":1,";
  // The match is on exact bytes, trailing comma included, so another field is sure to follow the
  // inserted tag.
  if (line.compare(open + 1, kSchemaFirst.size(), kSchemaFirst) == 0) {
    const size_t at = open + 1 + kSchemaFirst.size();
    out.tagged = line.substr(0, at) + tag + "," + line.substr(at);
  } else {
    // An empty object gets no comma after the tag, since `{"item":"a.img",}` would not be valid
    // JSON.
    out.tagged =
        line.substr(0, open + 1) + tag + (parsed.empty() ? "" : ",") + line.substr(open + 1);
  }
  const auto typeAt = parsed.find("type");
  const std::string type =
      typeAt != parsed.end() && typeAt->is_string() ? typeAt->get<std::string>() : std::string();
  out.finding = type == "finding";
  out.run = type == "run";
  if (out.run) {
    auto number = [&parsed](const char* key) {
      const auto it = parsed.find(key);
      return it != parsed.end() && it->is_number_integer() ? it->get<long>() : 0L;
    };
    out.infections = number("infections");
    out.filesProcessed = number("files_processed");
    const auto messages = parsed.find("messages");
    if (messages != parsed.end() && messages->is_array()) {
      for (const json& m : *messages) {
        if (m.is_object() && m.contains("text") && m["text"].is_string()) {
          out.messages.push_back(m["text"].get<std::string>());
        }
      }
    }
    out.imageDamage = FirstImageDamage(parsed);
    out.notScanned = FirstNotScanned(parsed);
    if (const auto sig = parsed.find("signal"); sig != parsed.end() && sig->is_string()) {
      out.signal = sig->get<std::string>();
    }
  }
  return out;
}

// There is no default label, so a compiler can point out a new Result that has no name here; a
// value that matches no case reads as failed.
const char* ResultName(Result result) {
  switch (result) {
    case Result::kClean:
      return "clean";
    case Result::kInfected:
      return "infected";
    case Result::kRefused:
      return "refused";
    case Result::kIncomplete:
      return "incomplete";
    case Result::kInterrupted:
      return "interrupted";
    case Result::kUnopened:
      return "unopened";
    case Result::kFailed:
      break;
  }
  return "failed";
}

namespace {

constexpr int kImageUnusable = 65;
constexpr int kNoSuchPath = 66;

std::string WithoutPrefix(std::string line) {
  for (const std::string prefix : {"kestrum batch: ", "kestrum: "}) {
    if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
  }
  return line;
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += (out.empty() ? "" : " / ") + t;
  return out;
}

std::string SignalName(int sig) {
  // sigabbrev_np, a glibc extension, gives `KILL` for 9 and null for a number it does not know.
  const char* name = ::sigabbrev_np(sig);
  return name ? std::string("SIG") + name : "signal " + std::to_string(sig);
}

}  // namespace

// The tests go from how the child ended, over its exit status, to what its records say, and the
// first that settles the matter decides. Branches that set no result leave the one a new Verdict
// starts with.
Verdict Judge(const RunSeen& seen) {
  Verdict v;
  const std::string error =
      seen.errorLines.empty() ? std::string() : WithoutPrefix(seen.errorLines.back());
  // A child that exited and has no stopping signal noted is judged by the tests below, even though
  // the batch was stopping.
  if (seen.stoppedByBatch && (!seen.end.exited || !seen.stoppedSignal.empty())) {
    // Cut short by the batch's own stop: what the run counted so far is
    // kept, but nothing says the rest of the item is clean.
    v.result = Result::kInterrupted;
    // A signal is given as 128 plus its number, as shells do: SIGTERM, 15, becomes 143.
    v.status = seen.end.exited ? seen.end.status : 128 + seen.end.signal;
    v.why = kStoppedBeforeEnd;
    return v;
  }
  if (!seen.end.exited) {
    v.why = "the child was ended by " + SignalName(seen.end.signal);
    v.status = 128 + seen.end.signal;
    return v;
  }
  v.status = seen.end.status;
  if (v.status == kImageUnusable || v.status == kNoSuchPath) {
    v.result = Result::kRefused;
    v.why = error.empty() ? "the child could not use it (status " + std::to_string(v.status) + ")"
                          : error;
    return v;
  }
  if (v.status > 2) {
    v.why = error.empty() ? "the child ended with status " + std::to_string(v.status) : error;
    return v;
  }
  // A line that could not be read might have been a finding, so even status 0 does not pass as
  // clean here.
  if (!seen.unreadable.empty()) {
    v.why = "the child wrote a line that is no record: " + seen.unreadable.substr(0, 80);
    return v;
  }
  if (!seen.runRecord) {
    v.why = "the child ended with status " + std::to_string(v.status) + " and no run record";
    return v;
  }
  // Damage changes the verdict for status 0 alone: with status 1 something was found, and the item
  // stays infected.
  if (v.status == 0 && !seen.imageDamage.empty()) {
    // Nothing found, but not everything was read: no clean bill.
    v.result = Result::kIncomplete;
    v.status = 2;
    v.why = "part of the image could not be read: " + seen.imageDamage;
  } else if (v.status == 2 && !seen.notScanned.empty()) {
    // The run scanned what it could read; what it could not (a member of a
    // container, a partition it does not mount, sectors past the end of a
    // truncated image) is named.
    v.result = Result::kIncomplete;
    v.why = "not scanned: " + seen.notScanned;
  } else if (v.status == 0) {
    v.result = Result::kClean;
  } else if (v.status == 1) {
    v.result = Result::kInfected;
  } else {
    v.result = Result::kRefused;
    // The run record's messages come first; the screen lines stand in when it has none.
    std::vector<std::string> said = seen.messages;
    if (said.empty()) {
      for (const std::string& line : seen.screenLines) said.push_back(WithoutPrefix(line));
    }
    v.why = said.empty() ? "nothing was scanned" : Joined(said);
  }
  return v;
}

// The comparison below is strict, so among equals the first verdict is kept with its reason and
// status: infected, refused, refused gives the first refused. An empty list gives clean with
// status 0.
Verdict Combine(const std::vector<Verdict>& verdicts) {
  auto rank = [](Result r) {
    switch (r) {
      case Result::kFailed:
        return 5;
      case Result::kInterrupted:
        return 4;
      case Result::kRefused:
        return 3;
      case Result::kInfected:
        return 2;
      case Result::kIncomplete:
      case Result::kUnopened:
        return 1;
      case Result::kClean:
        break;
    }
    return 0;
  };
  Verdict worst;
  worst.result = Result::kClean;
  worst.status = 0;
  for (const Verdict& v : verdicts) {
    if (rank(v.result) > rank(worst.result)) worst = v;
  }
  return worst;
}

// Must run after Judge, as it changes a clean verdict and leaves the others as they are. One image
// and three containers give `holds 1 disk image and 3 containers`, followed by the note on what
// containers are and how to open them.
void JudgeUnopenedImages(const Item& item, ItemOutcome& outcome) {
  if ((item.unopenedImages == 0 && item.unopenedContainers == 0) ||
      outcome.verdict.result != Result::kClean) {
    return;
  }
  auto counted = [](int n, const char* one, const char* more) {
    return std::to_string(n) + " " + (n == 1 ? one : more);
  };
  std::string what;
  if (item.unopenedImages > 0) what = counted(item.unopenedImages, "disk image", "disk images");
  if (item.unopenedContainers > 0) {
    what += (what.empty() ? "" : " and ") +
            counted(item.unopenedContainers, "container", "containers") +
            " (archives, compressed files, CD images)";
  }
  outcome.verdict.result = Result::kUnopened;
  outcome.verdict.status = 2;
  outcome.verdict.why =
      "holds " + what + ", read as plain files and not opened (kestrum batch --images opens them)";
}

// `format` is left out when empty, while `size` and `not_scanned` are written each time.
std::string PassedOverRecord(const PassedOver& passed) {
  std::string out = "{\"schema\":1,\"type\":\"passed_over\",\"item\":" + JsonString(passed.path) +
                    ",\"why\":" + JsonString(passed.why);
  if (!passed.format.empty()) out += ",\"format\":" + JsonString(passed.format);
  out += ",\"size\":" + std::to_string(passed.size);
  out += std::string(",\"not_scanned\":") + (passed.notScanned ? "true" : "false");
  return out + "}";
}

std::string ItemRecord(const Item& item, const ItemOutcome& outcome) {
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%.3f", outcome.elapsed);
  std::string out = "{\"schema\":1,\"type\":\"item\"," + ItemFields(item.given) + ",\"result\":\"" +
                    ResultName(outcome.verdict.result) + "\"";
  if (!outcome.verdict.why.empty()) out += ",\"why\":" + JsonString(outcome.verdict.why);
  out += ",\"status\":" + std::to_string(outcome.verdict.status);
  out += ",\"files_processed\":" + std::to_string(outcome.filesProcessed);
  out += ",\"infections\":" + std::to_string(outcome.infections);
  // Discover sets no size on a folder item, and a 0 here would read as a measured one.
  if (item.kind != ItemKind::kFolder && item.kind != ItemKind::kUnusable) {
    out += ",\"size\":" + std::to_string(item.size);
  }
  // Goes in without escaping, so it must be plain text such as hex digits.
  if (!outcome.sha256.empty()) out += ",\"sha256\":\"" + outcome.sha256 + "\"";
  if (!item.formats.empty()) {
    out += ",\"formats\":[";
    for (size_t i = 0; i < item.formats.size(); ++i) {
      out += (i ? "," : "") + JsonString(item.formats[i]);
    }
    out += "]";
  }
  out += ",\"elapsed_s\":" + std::string(elapsed);
  if (outcome.peakRssKb > 0) out += ",\"peak_rss_kb\":" + std::to_string(outcome.peakRssKb);
  if (item.unopenedImages > 0) out += ",\"unopened_images\":" + std::to_string(item.unopenedImages);
  if (item.unopenedContainers > 0) {
    out += ",\"unopened_containers\":" + std::to_string(item.unopenedContainers);
  }
  return out + "}";
}

}  // namespace kestrum::batch
