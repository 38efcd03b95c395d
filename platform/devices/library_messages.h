// The libraries under SDL write messages of their own on standard error: ALSA
// when there is no sound card, libwayland when there is no display, the MP3
// decoder on files it finds odd. Whoever started the game hears only the
// game's own lines (report.h), which say what failed in its words, so these
// are kept off standard error at their source. What the libraries write when
// something breaks after the start, and every crash or sanitizer report,
// still reaches it.
#pragma once

// Sets the libraries' message hooks; each backend calls it before anything
// of SDL starts. Safe to call again.
void quietLibraryMessages();
