#pragma once
// The operator at the diskette drives. Each of A: and B: has a queue of
// diskettes from the launcher's drive list. When the program asks "Another
// Diskette [Yes/No]?" and the answer is Yes, the operator takes the diskette
// out of the drive the program reset before it asked and puts in the next one
// of the queue (after the last, the drive stays empty), before the program
// reads the answer: the program only sees the new disk.
#include <cstdint>

namespace machine {

class DiskSystem;
class Video;

class DisketteOperator {
 public:
  DisketteOperator(Video& video, DiskSystem& disks) : video_(video), disks_(disks) {}
  // A key or mouse click that the program is about to read.
  void Answer(uint16_t code);

 private:
  Video& video_;
  DiskSystem& disks_;
};

}  // namespace machine
