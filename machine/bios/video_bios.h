#pragma once
// INT 10h, the video BIOS: the cursor shape and position calls the program
// makes, and the mode query.
namespace machine {

class Machine;
class Video;

void InstallVideoBios(Machine& machine, Video& video);

}  // namespace machine
