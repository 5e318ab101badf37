#pragma once

// Tells the desktop what it shows for the program: its icon in eight sizes and its desktop
// entry. Called once the application object is initialised.
void SetProgramIdentity();

// Gives the skin the font it carries for the program's own Chinese texts. Called once the
// application object is initialised, before the first form.
void LoadSkinFont();

struct TCommandLine;
// What the program answers to --help and --version.
const TCommandLine& ProgramCommandLine();
