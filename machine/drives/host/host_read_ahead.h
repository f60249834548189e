#pragma once
// Reading a host drive's files ahead of the program: worker threads list the
// folders the walk comes to next and, once the program reads the files it
// lists, open their plain files and read their first bytes with the listing;
// they also read the files of a folder the program searches. What they hold
// lets the program's next listings, opens and reads go without a call to
// the host.
//
// What keeps it sound:
// - a worker opens only a plain file inside the drive, through the same
//   sandbox as the program (or by one name, following no link, in a folder
//   it opened so), and its bytes are handed out only for the device and
//   inode that the program's listing shows;
// - every change the drive makes (a write, create, rename, delete, attribute)
//   drops what is held of the file or folder it touches (by path and by
//   inode, so a second link to a file is dropped too), and every read under
//   way when the change came is thrown away: bytes are handed out only when
//   the drive has not written their file since they were read;
// - what is held and queued has a fixed bound; the oldest goes first;
// - the threads end with the object, which its drive owns, and have a table
//   of descriptors of their own that holds only the drive's root.
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "machine/drives/host/host_sandbox.h"

namespace machine {

class HostReadAhead {
 public:
  static constexpr uint32_t kHeadBytes = 128;
  // Files held or queued at most, whatever the size of their folders.
  static constexpr size_t kMaxHeads = 4096;

  // The first bytes of one file as a worker read them.
  struct Head {
    dev_t dev = 0;
    ino_t ino = 0;
    uint32_t size = 0;  // the file's size when it was read
    struct timespec mtime {};
    uint32_t length = 0;  // bytes held: min(size, kHeadBytes)
    uint8_t bytes[kHeadBytes];
  };
  struct Job {
    std::string rel;  // link-free path from the drive's root
    dev_t dev = 0;    // what the listing showed there
    ino_t ino = 0;
  };

  // A folder as a worker listed it: its plain files and folders in the order
  // the host gave them, each with what the listing of the program needs.
  struct RawEntry {
    std::string name;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime {};
    std::optional<uint8_t> kept;  // the stored attribute byte
    bool hasHead = false;         // its first bytes came with the listing, in `heads`
  };
  struct RawListing {
    dev_t dev = 0;  // the folder when the listing began
    ino_t ino = 0;
    struct timespec mtime {};
    struct timespec started {};  // the clock before the folder was looked at
    std::vector<RawEntry> entries;
    // The first bytes of its plain files, once the program reads files: one
    // for each entry that has them, in the entries' order.
    std::vector<Head> heads;
    uint64_t way = 0;  // the way it was listed on
  };
  // Entries of folders listed ahead and not yet taken, at most, by default
  // (HostDriveBounds).
  static constexpr size_t kMaxListedEntries = 4096;

  // What an earlier listing of a folder found of its attribute bytes, the
  // folder then unchanged since before it began: valid
  // while the folder is the same and unchanged (device, inode, mtime), for
  // entries whose ctime is before `built` (storing a byte changes the ctime).
  struct KnownAttribs {
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime {};
    struct timespec built {};
    std::vector<std::pair<ino_t, uint8_t>> attribs;
  };

  // Reads the first bytes of the plain file open as `fd`, whose fstat is `st`.
  // False when its size changed under the read.
  static bool ReadHeadOf(int fd, const struct stat& st, Head& out);

  // Worker threads for this process: as many as the processors it may run
  // on (sched_getaffinity), at most kMostWorkers; none on one processor.
  // More than a few do not make a walk faster: the program's thread is the
  // one all wait on, and more workers only contend with it and each other
  // for the processors and the queue (side by side on 15 processors, 8 and
  // 16 workers took more processor time and more wall time than 3 or 4).
  static constexpr unsigned kMostWorkers = 4;
  static unsigned WorkersForThisProcess();

  // The workers start once `startFiles` files of a folder are wanted, or a
  // folder with subfolders is listed.
  HostReadAhead(const HostSandbox& sandbox, unsigned workers, size_t startFiles,
                size_t maxListedEntries = kMaxListedEntries);
  ~HostReadAhead();
  HostReadAhead(const HostReadAhead&) = delete;
  HostReadAhead& operator=(const HostReadAhead&) = delete;

  // The files of one folder to read, in the order the program will want them.
  void Want(std::vector<Job> jobs);
  // Holds the first bytes a worker read with a folder's listing, which the
  // program has taken: `jobs[i]` is the file `heads[i]` was read from.
  void HoldRead(std::vector<Job> jobs, std::vector<Head> heads);
  // Hands over the bytes of `rel` when they were read for the device and
  // inode given; each only once. A read of it under way is waited for; one
  // no worker has begun is taken off their queue, so that the caller's own
  // open is the file's only one. False when nothing matching is ready.
  bool Take(const std::string& rel, dev_t dev, ino_t ino, Head& out);
  // The drive changes `rel` (a file, or a folder and all below it; "" is the
  // whole drive), and the file `dev`/`ino` when not 0: nothing of them read
  // or being read is handed out any more.
  void Drop(const std::string& rel, dev_t dev = 0, ino_t ino = 0);

  // Whether the workers have `rel` queued or are listing it: the walk is on
  // the way they guessed.
  bool OnPath(const std::string& rel);
  // The program listed `rel` itself, on the way: its folders are next.
  void ListedOnPath(const std::string& rel, std::vector<std::string> subfolders);
  // The program listed a folder off the way: `next` are the folders the
  // walk lists next, in order; what was listed ahead goes.
  void ListFrom(std::vector<std::string> next);
  // The listing read ahead of `rel`, when the folder is still the one the
  // program's stat `dirStat` shows and nothing changed it since; null otherwise.
  std::unique_ptr<RawListing> TakeListing(const std::string& rel, const struct stat& dirStat);

  // Whether the program reads the files it lists: the folders listed ahead
  // then come with their files' first bytes.
  bool ReadsFiles() const { return readsFiles_.load(std::memory_order_relaxed); }
  // Whether there are threads to read ahead; without, what the program's own
  // listings read is held all the same.
  bool HasWorkers() const { return workers_ > 0; }
  void ReadFilesFromNowOn() { readsFiles_.store(true, std::memory_order_relaxed); }

  // Files queued or held now (tests).
  size_t Held() const;
  // Files whose first bytes came with listings not yet taken (tests).
  size_t HeadsListed() const;
  // Waits until every file and folder queued has been read or given up
  // (tests).
  void Settle();

 private:
  // A slot's state: queued, being read by a worker, read, not readable, or
  // taken off the queue by the program, which opens the file itself.
  enum : uint32_t { kQueued, kReading, kReady, kFailed, kOwnOpen };
  // A folder to list. One being listed keeps its place, so that its folders
  // go there, before the folders after it, whichever worker ends first.
  struct Pending {
    std::string rel;
    bool listing = false;
  };
  struct Slot {
    Job job;
    std::atomic<uint32_t> state{kQueued};
    Head head;
    bool gone = false;  // taken or dropped (the program's thread only)
  };
  // One folder's files. Workers claim runs of slots by `next`, then each
  // slot by its state, and fill them without a lock; the program reads a
  // slot only once it is marked ready.
  struct Batch {
    explicit Batch(size_t n) : slots(n) {}
    std::vector<Slot> slots;
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
  };
  // Starts the workers once; false when none could start.
  bool Start();
  void Work();
  // Reads the slots of `batch` that a worker claims, opening each file by
  // its name in its folder, the folder opened through the sandbox once for
  // the slots of it in a row.
  void ReadBatch(Batch& batch);
  // Indexes a batch the program holds now, and lets the oldest go past the bound.
  void Hold(std::shared_ptr<Batch> batch);
  // A worker's turn at listing the first folder of folders_ that nobody
  // lists yet; called and left with the lock held.
  void ListNext(std::unique_lock<std::mutex>& lock);
  std::list<Pending>::iterator FindPending(const std::string& rel);
  // Queues `rels`, in order, before `at`.
  void QueueBefore(std::list<Pending>::iterator at, std::vector<std::string> rels);
  // The listings read ahead of the folder that holds `rel`, of all below
  // `rel`, and of any folder that shows the file `dev`/`ino` (when not 0)
  // go; so does every listing under way that they touch.
  void DropListings(const std::string& rel, dev_t dev, ino_t ino);
  // Whether a change since drops_ was `drops` touched what `raw`, a listing
  // of `folder`, holds: the folder itself, a name in it, a folder above it,
  // or a file it shows under another name.
  bool ChangedSince(const std::string& folder, const RawListing& raw, uint64_t drops) const;
  // Within the bound, or with listings left from before the walk left the
  // way, which go first.
  bool MayList() const {
    return waiting_ > 0 && (listedEntries_ < maxListedEntries_ || offWayEntries_ > 0);
  }
  // Takes a listing out, and its entries out of the counts.
  std::unique_ptr<RawListing> Unlist(
      std::unordered_map<std::string, std::unique_ptr<RawListing>>::iterator it);

  const HostSandbox& sandbox_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::condition_variable listedWake_;        // a worker ended a listing
  std::deque<std::shared_ptr<Batch>> queue_;  // batches with slots to claim
  bool stop_ = false;
  // The folders the workers list next, in the order of the walk, and what
  // they listed.
  std::list<Pending> folders_;
  size_t waiting_ = 0;                // of folders_, those nobody lists yet
  std::vector<std::string> listing_;  // being listed now
  std::vector<std::string> voided_;   // of those, listed by the program meanwhile
  std::unordered_map<std::string, std::unique_ptr<RawListing>> listed_;
  // The attribute bytes that the workers' listings found, by folder: a
  // folder listed again (for the walk, after the count) reads none of them
  // again while it is unchanged. At most kMostKnown folders and
  // kMostKnownBytes stored bytes; past that, no more are kept.
  static constexpr size_t kMostKnown = 8192;
  static constexpr size_t kMostKnownBytes = 65536;
  std::unordered_map<std::string, std::shared_ptr<const KnownAttribs>> known_;
  size_t knownBytes_ = 0;
  std::deque<std::string> listedOrder_;  // oldest first; may name listings gone
  size_t listedEntries_ = 0;
  size_t offWayEntries_ = 0;  // of listings made before the walk last left the way
  uint64_t way_ = 0;          // moves on when the walk leaves the way guessed
  uint64_t drops_ = 0;        // moves on at every change of the drive
  // The latest changes: the value drops_ took, what changed.
  static constexpr size_t kDropsLogged = 64;
  struct Dropped {
    uint64_t seq = 0;
    std::string rel;
    dev_t dev = 0;
    ino_t ino = 0;
  };
  std::deque<Dropped> dropLog_;
  // The program's thread only: the batches held, oldest first.
  std::deque<std::shared_ptr<Batch>> held_;
  size_t heldSlots_ = 0;
  // The slot of each file held, by inode: a number hashes for less than a
  // path, and the slot's own job tells the rest.
  std::unordered_map<ino_t, Slot*> index_;
  // The slot held for `rel`, the file `dev`/`ino`; null when none is.
  Slot* Indexed(const std::string& rel, dev_t dev, ino_t ino) const;
  // A folder with fewer files than this to read does not start the workers.
  const size_t startFiles_;
  const size_t maxListedEntries_;
  const unsigned workers_;
  bool started_ = false;
  std::atomic<bool> readsFiles_{false};
  std::vector<std::thread> threads_;
};

}  // namespace machine
