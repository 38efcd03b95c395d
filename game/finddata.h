// Where the game's data lies, decided before the platform starts: without
// its map and markers the game would open a window that shows nothing to
// play, so it does not start at all.
#pragma once

// Looks in the current directory, then in programFolder (getProgramFolder;
// empty or null when unknown), for the game's data: a data.dat that the
// archive reader opens, else a folder data that holds every file of
// gameFiles needed to play (names matched without regard to ASCII case, as
// every path is). A data.dat found there that the reader refuses is told on
// standard error with the reader's reason and passed over, as the reader
// passes over it; a folder data that holds no such files is passed over
// without a word.
// 0 when found: the folder that holds the data is then the current
// directory. -1 when neither holds it (told on standard error), and the
// current directory stays.
int findGameData(const char16_t* programFolder);
