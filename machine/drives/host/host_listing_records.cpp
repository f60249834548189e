// Which listings a host drive holds: the most recently used ones, up to the
// bound, and a compact record of the folders let go, so that a next listing
// keeps their names and order; the records have a bound of their own, and
// the oldest go first. Changes the drive makes mark listings stale.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "machine/drives/host/host_listing.h"

namespace machine {

HostListings::Cached& HostListings::Hold(const std::string& rel) {
  if (auto it = cache_.find(rel); it != cache_.end()) {
    Touch(it->second);
    return it->second;
  }
  ++generation_;
  Cached& cached = cache_[rel];
  uses_.push_front(rel);
  cached.use = uses_.begin();
  if (auto it = records_.find(rel); it != records_.end()) {
    cached.pins = std::move(it->second.pins);
    cached.record = std::make_unique<Record>(std::move(it->second));
    EraseRecord(it);
  }
  return cached;
}

void HostListings::Touch(Cached& cached) {
  if (cached.use != uses_.begin()) uses_.splice(uses_.begin(), uses_, cached.use);
}

void HostListings::Drop(const std::string& rel) {
  ++generation_;
  if (auto r = records_.find(rel); r != records_.end()) EraseRecord(r);
  const auto it = cache_.find(rel);
  if (it == cache_.end()) return;
  heldEntries_ -= it->second.dir.entries.size();
  uses_.erase(it->second.use);
  cache_.erase(it);
}

HostListings::Record HostListings::RecordOf(Cached& cached) const {
  Record r;
  if (!cached.dir.listing && cached.record) r = std::move(*cached.record);
  if (cached.dir.listing) {
    for (const HostEntry& e : cached.dir.entries) {
      r.names += e.hostName;
      r.names += '\0';
      if (e.dosName != e.hostName) r.names += e.dosName;
      r.names += '\0';
    }
    r.attribs = std::move(cached.attribs);
    r.built = cached.built;
    r.mtime = cached.mtime;
    r.dev = cached.dev;
    r.ino = cached.ino;
    r.trusted = cached.trusted && !cached.stale;
  } else {
    r.trusted = false;
  }
  for (auto& [host, pin] : cached.pins) r.pins[host] = std::move(pin);
  r.names.shrink_to_fit();
  r.attribs.shrink_to_fit();
  return r;
}

void HostListings::PutRecord(const std::string& rel, Record record) {
  if (auto old = records_.find(rel); old != records_.end()) EraseRecord(old);
  record.seq = ++recordSeq_;
  record.bytes = sizeof(Record) + 2 * rel.size() + record.names.size() +
                 record.attribs.size() * sizeof(record.attribs[0]) + 64 * record.pins.size();
  recordBytes_ += record.bytes;
  recordOrder_.emplace_back(record.seq, rel);
  records_.emplace(rel, std::move(record));
  // The oldest go; one that pins names a search may still hand out stays.
  for (size_t turns = recordOrder_.size(); turns > 0 && recordBytes_ > maxRecordBytes_; --turns) {
    auto [seq, oldest] = std::move(recordOrder_.front());
    recordOrder_.pop_front();
    const auto it = records_.find(oldest);
    if (it == records_.end() || it->second.seq != seq) continue;
    if (!it->second.pins.empty()) {
      recordOrder_.emplace_back(seq, std::move(oldest));
      continue;
    }
    EraseRecord(it);
  }
  // Names of records gone are let go once they are many.
  if (recordOrder_.size() > 2 * records_.size() + 64) {
    std::erase_if(recordOrder_, [this](const auto& entry) {
      const auto it = records_.find(entry.second);
      return it == records_.end() || it->second.seq != entry.first;
    });
  }
}

std::unordered_map<std::string, HostListings::Record>::iterator HostListings::EraseRecord(
    std::unordered_map<std::string, Record>::iterator it) {
  recordBytes_ -= it->second.bytes;
  return records_.erase(it);
}

void HostListings::Trim(const Cached& keep) {
  // Each held listing is looked at once at most: those all in use stay.
  for (size_t turns = cache_.size();
       turns > 0 && (cache_.size() > maxListings_ || heldEntries_ > kMaxEntries); --turns) {
    const auto it = cache_.find(uses_.back());
    Cached& oldest = it->second;
    // A listing a search holds stays, and counts as used until that search
    // lets it go, so the search keeps its snapshot while the folder is
    // unchanged and the folder's files are found in it afterwards.
    if (&oldest == &keep || oldest.dir.listing.use_count() > 1) {
      Touch(oldest);
      continue;
    }
    ++generation_;
    PutRecord(it->first, RecordOf(oldest));
    heldEntries_ -= oldest.dir.entries.size();
    uses_.pop_back();
    cache_.erase(it);
  }
}

void HostListings::Invalidate(const std::string& rel) {
  ++generation_;
  if (auto it = cache_.find(rel); it != cache_.end()) it->second.stale = true;
  if (auto it = records_.find(rel); it != records_.end()) it->second.trusted = false;
}

bool HostListings::Refresh(const std::string& rel, const std::string& fileRel,
                           const struct stat& st, std::optional<uint8_t> kept,
                           std::string_view dosName) {
  const auto it = cache_.find(rel);
  if (it == cache_.end() || !it->second.dir.listing || it->second.stale) return false;
  Cached& cached = it->second;
  auto& entries = cached.dir.entries;
  auto at = entries.end();
  if (const HostEntry* named = dosName.empty() ? nullptr : cached.dir.Find(dosName)) {
    at = entries.begin() + (named - entries.data());
  }
  if (at == entries.end() || at->rel != fileRel) {
    at = std::find_if(entries.begin(), entries.end(),
                      [&](const HostEntry& e) { return e.rel == fileRel; });
  }
  if (at == entries.end() || at->isDir || at->isLink || !S_ISREG(st.st_mode) ||
      at->dev != st.st_dev || at->ino != st.st_ino) {
    return false;
  }
  // The listing shows "." and ".." first everywhere but in the root.
  const size_t shown = static_cast<size_t>(at - entries.begin()) + (rel.empty() ? 0 : 2);
  const auto& old = cached.dir.listing->entries;
  if (shown >= old.size() || old[shown].name != at->dosName) return false;
  DirEntry now = EntryWith(st, kept);
  now.name = at->dosName;
  at->entry = now;
  const DirEntry& was = old[shown];
  if (was.attr == now.attr && was.time == now.time && was.date == now.date &&
      was.size == now.size) {
    return true;
  }
  // A new snapshot: searches in progress go on with the one they hold.
  auto listing = std::make_shared<DirListing>(*cached.dir.listing);
  listing->entries[shown] = now;
  listing->stamp = nextStamp_++;
  cached.dir.listing = std::move(listing);
  return true;
}

void HostListings::Forget(const std::string& rel) {
  ++generation_;
  const std::string prefix = rel + "/";
  const auto within = [&](const std::string& key) {
    return key == rel || key.compare(0, prefix.size(), prefix) == 0;
  };
  for (auto it = cache_.begin(); it != cache_.end();) {
    if (within(it->first)) {
      heldEntries_ -= it->second.dir.entries.size();
      uses_.erase(it->second.use);
      it = cache_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = records_.begin(); it != records_.end();) {
    it = within(it->first) ? EraseRecord(it) : std::next(it);
  }
}

void HostListings::Pin(const std::string& rel, const std::string& hostName,
                       const std::string& dosName, const std::string& slotOf) {
  ++generation_;
  Cached& cached = Hold(rel);
  cached.pins[hostName] = {dosName, slotOf};
  cached.stale = true;
  Trim(cached);
}

}  // namespace machine
