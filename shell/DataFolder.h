// Where the demo's data stands. The engine opens its four files by their plain names, so the
// folder that holds them becomes the working directory before anything else runs.
//
// Looked in, in this order, from the executable's own folder: that folder (the build tree, where
// the data is made beside the programs), then ../share/kelvarn (an installed program: bin/ and
// share/kelvarn/ under one prefix, whichever prefix that is). A folder counts only when it holds
// all four files.
#pragma once

#include <string>
#include <vector>

// Scene.dat, Textures.dat, Text1.txt, track1.mp3.
extern const char* const kDemoDataFiles[4];

// The folders looked in for an executable at `executablePath` (absolute), in order, written
// without "..": for /usr/games/kelvarn they are /usr/games and /usr/share/kelvarn.
std::vector<std::string> DataFolderCandidates(const std::string& executablePath);

// The first candidate that holds every data file, or empty with `message` saying what was looked
// for, where, and which files a folder that holds only some of them lacks.
std::string FindDataFolder(const std::vector<std::string>& candidates, std::string& message);

// Finds the data from the running executable's path and enters its folder. When there is none,
// shows the message (a message box, or one line on stderr without a display) and returns false.
bool EnterDataFolder();
