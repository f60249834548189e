#pragma once
// INT 10h, the video BIOS: the cursor shape and position calls the program
// makes, and the mode query.
namespace machine {

class Interrupts;
class Memory;
class Video;

void InstallVideoBios(Interrupts& interrupts, Memory& memory, Video& video);

}  // namespace machine
