#pragma once

// Tells the desktop what it shows for the program: its icon in eight sizes and its desktop
// entry. Called once the application object is initialised.
void SetProgramIdentity();
