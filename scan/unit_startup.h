#pragma once
// The start-up steps of the screen kit and its mouse unit, each with the exit
// procedure it installs, the units' start-up in their order, and the reset of
// every unit's state before a run.
namespace kestrum {

// The kit: the whole screen as its window, grey on black, the speaker quiet.
void StartKitUnit();
// The mouse unit: looks for the driver (sets MousePresent) and keeps the
// pointer on the whole screen; its exit procedure resets the driver.
void StartMouseUnit();

// The units that own the screen, in the program's order: the kit, the mouse
// unit, then the screen itself.
void StartScreenUnits();
// Every unit's start-up before the program body, in the program's order: the
// screen's units, then the system facts.
void StartUnits();

// Puts the program state of every unit, and the run time's, back to the
// values a freshly loaded program has.
void ResetAllUnits();

}  // namespace kestrum
