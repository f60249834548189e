#pragma once
// The program's file primitives over the machine's DOS: files of bytes
// (record size 1), text files with line ends CR LF, names, attributes, stamps
// and directories. Every operation records its failure in the pending
// input/output result (io_result.h); nothing throws.
#include <cstdint>
#include <string>

namespace kestrum::rtl {

// The access and sharing mode with which Reset opens a file of bytes: 0 read
// only, 2 read/write, 42h read/write with deny-none sharing. The run time's
// default is 2.
// Modes of FileOpenMode (INT 21h 3Dh AL): access in bits 0-2, sharing in 4-6.
enum OpenMode : uint8_t {
  kOpenRead = 0,
  kOpenWrite = 1,
  kOpenReadWrite = 2,
  kOpenReadWriteDenyNone = 0x42,
};
inline uint8_t FileOpenMode = kOpenReadWrite;

// A file of bytes with record size 1.
struct File {
  std::string name;  // as assigned: a DOS path, relative or full
  uint16_t handle = 0;
  bool open = false;
};

void Assign(File& f, const std::string& name);
void Reset(File& f);    // open an existing file with FileOpenMode
void Rewrite(File& f);  // create or truncate, read/write
void Close(File& f);    // closing a file that is not open records 103
uint32_t BlockRead(File& f, void* buffer, uint32_t count);         // returns bytes read
uint32_t BlockWrite(File& f, const void* buffer, uint32_t count);  // a short write records 101
void Seek(File& f, uint32_t position);
uint32_t FilePos(File& f);
int32_t FileSize(File& f);  // -1 on failure
void Truncate(File& f);     // cut at the current position
// File stamps packed as DOS keeps them: time in the low 16 bits, date in the
// high 16 bits.
uint32_t GetFTime(File& f);
void SetFTime(File& f, uint32_t stamp);

// A text file: whole lines, CR LF line ends, 1Ah read as the end of the file.
struct TextFile {
  std::string name;
  uint16_t handle = 0;
  bool open = false;
  bool writing = false;
  std::string readBuffer;
  uint32_t readPos = 0;
  bool eof = false;
};

void Assign(TextFile& f, const std::string& name);
void Reset(TextFile& f);    // open for reading
void Rewrite(TextFile& f);  // create or truncate for writing
void Append(TextFile& f);   // open for writing at the end
void Close(TextFile& f);
void WriteLine(TextFile& f, const std::string& text);
// Reads one line; at most maxLength characters are kept, the rest of the line
// is passed over.
std::string ReadLine(TextFile& f, size_t maxLength = 255);
bool Eof(TextFile& f);

// Names, attributes and directories. These record failures like the others.
void Erase(const std::string& name);
void Rename(const std::string& from, const std::string& to);
uint8_t GetFAttr(const std::string& name);  // 0 on failure
void SetFAttr(const std::string& name, uint8_t attributes);
// ChDir with a drive letter selects that drive, as DOS programs expect.
void ChDir(const std::string& path);
// drive 0 = current, 1 = A. "X:\DIR" (a root gives "X:\").
std::string GetDir(uint8_t drive = 0);
// Free bytes of a drive (0 = current, 1 = A); -1 when DOS rejects the drive.
int64_t DiskFree(uint8_t drive);

}  // namespace kestrum::rtl
