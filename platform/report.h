// Failures that whoever started the program must hear of, whether or not
// the error log is on: the game checks nothing once the platform runs (a
// picture that fails is drawn as nothing), so without these lines a missing
// display, font or file would show only as a black or empty window.
// Internal to platform/.
#pragma once

#include <string>

// One line on standard error: the program's name, then the text (UTF-8).
void reportFailure(const std::string& text);

// A picture, sound or music file that failed to load: "picture data\map.png:
// reason". Told once per file while the platform runs, since the game asks
// for its music again at every piece.
void reportFileFailure(const char* kind, const char16_t* path, const std::string& reason);
// The platform stops: every file may be told again after the next start.
void forgetReportedFiles();

// One line on standard error, as the error log writes it: line breaks
// inside become spaces, so that one call is one line.
void writeStandardErrorLine(std::string line);
