// Writes KESTRUM.EXE: a small, genuine DOS program in MZ form. Run under DOS it
// says where KESTRUM really runs and ends with exit code 0. The build embeds
// the same bytes in the machine (as an include of comma-separated bytes), and
// the program checks itself against this file's header.
//
// Usage: mzgen OUT.EXE OUT.INC
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr char kMessage[] =
    "KESTRUM runs on its host machine: start it with kestrum on Linux.\r\n$";
constexpr uint16_t kHeaderBytes = 32;  // 28 bytes of fields and one relocation entry
constexpr uint16_t kStackBytes = 4096;

void PutWord(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Emit(std::vector<uint8_t>& image, std::initializer_list<uint8_t> code) {
  image.insert(image.end(), code);
}

struct LoadImage {
  std::vector<uint8_t> bytes;
  uint16_t relocationOffset = 0;  // offset in the image of the word to relocate
  uint16_t entryIp = 0;
  uint16_t stackSegment = 0;  // paragraphs from the image start
};

LoadImage BuildImage() {
  LoadImage out;
  std::vector<uint8_t>& image = out.bytes;
  // A near jump over the message opens the image, so the word at offset 1 (the
  // jump's distance) is characteristic of this build's layout.
  const size_t messageLength = sizeof(kMessage) - 1;
  const uint16_t codeStart = static_cast<uint16_t>(3 + messageLength);
  Emit(image, {0xE9});
  Emit(image,
       {static_cast<uint8_t>(messageLength & 0xFF), static_cast<uint8_t>(messageLength >> 8)});
  image.insert(image.end(), kMessage, kMessage + messageLength);

  out.entryIp = codeStart;
  Emit(image, {0xB8, 0x00, 0x00});  // mov ax, seg image (relocated by the loader)
  out.relocationOffset = static_cast<uint16_t>(codeStart + 1);
  Emit(image, {0x8E, 0xD8});        // mov ds, ax
  Emit(image, {0xBA, 0x03, 0x00});  // mov dx, offset message
  Emit(image, {0xB4, 0x09});        // mov ah, 09h: print a $-terminated string
  Emit(image, {0xCD, 0x21});        // int 21h
  Emit(image, {0xB8, 0x00, 0x4C});  // mov ax, 4C00h: end with exit code 0
  Emit(image, {0xCD, 0x21});        // int 21h

  // The stack lives in the image, paragraph-aligned after the code.
  while (image.size() % 16 != 0) image.push_back(0x90);
  out.stackSegment = static_cast<uint16_t>(image.size() / 16);
  image.resize(image.size() + kStackBytes, 0);
  return out;
}

std::vector<uint8_t> BuildProgramFile() {
  const LoadImage image = BuildImage();
  std::vector<uint8_t> file(kHeaderBytes, 0);
  file.insert(file.end(), image.bytes.begin(), image.bytes.end());
  const size_t size = file.size();

  PutWord(file, 0x00, 0x5A4D);                                     // "MZ"
  PutWord(file, 0x02, static_cast<uint16_t>(size % 512));          // bytes in the last page
  PutWord(file, 0x04, static_cast<uint16_t>((size + 511) / 512));  // pages
  PutWord(file, 0x06, 1);                                          // relocation entries
  PutWord(file, 0x08, kHeaderBytes / 16);                          // header paragraphs
  PutWord(file, 0x0A, 0);                                          // minimum extra paragraphs
  PutWord(file, 0x0C, 0xFFFF);                                     // maximum extra paragraphs
  PutWord(file, 0x0E, image.stackSegment);                         // SS
  PutWord(file, 0x10, kStackBytes);                                // SP
  PutWord(file, 0x14, image.entryIp);                              // IP
  PutWord(file, 0x16, 0);                                          // CS
  PutWord(file, 0x18, 0x1C);                                       // relocation table
  PutWord(file, 0x1A, 0);                                          // overlay number
  PutWord(file, 0x1C, image.relocationOffset);                     // relocation: offset
  PutWord(file, 0x1E, 0);                                          //             segment

  // Header checksum: the words of the whole file sum to FFFFh.
  uint16_t sum = 0;
  for (size_t i = 0; i < size; i += 2) {
    const uint16_t word = static_cast<uint16_t>(file[i] | (i + 1 < size ? file[i + 1] << 8 : 0));
    sum = static_cast<uint16_t>(sum + word);
  }
  PutWord(file, 0x12, static_cast<uint16_t>(~sum));
  return file;
}

bool WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mzgen OUT.EXE OUT.INC\n";
    return 64;
  }
  const std::vector<uint8_t> file = BuildProgramFile();
  std::string inc;
  char item[8];
  for (size_t i = 0; i < file.size(); ++i) {
    std::snprintf(item, sizeof item, "0x%02X,", file[i]);
    inc += item;
    inc += (i % 16 == 15) ? '\n' : ' ';
  }
  inc += '\n';
  if (!WriteAll(argv[1], std::string(file.begin(), file.end())) || !WriteAll(argv[2], inc)) {
    std::cerr << "mzgen: cannot write " << argv[1] << " or " << argv[2] << "\n";
    return 74;
  }
  return 0;
}
