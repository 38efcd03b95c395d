// The platform layer: everything the game and the archive reader ask of the
// machine, as free functions, grouped below by seam. Who supplies each:
//   [backend]  each device backend has its own: platform/sdl/ (a real
//              window) and platform/headless/ (tests and tools). A program
//              links one of them.
//   [devices]  platform/devices/, defined once and shared by both backends,
//              which bring it along.
//   unmarked   the core (platform/*.cpp), which needs no device. A program
//              that links the core alone (the archive tool, the fuzz
//              targets) has these only.
//
// Nothing outside platform/ includes SDL. Wide text is UTF-16 (char16_t).
//
// Paths follow Windows rules (drive letter, either separator, names matched
// without regard to case). The POSIX file system is drive Z:, so the current
// directory /home/ann/game reads as Z:\home\ann\game. Other drives and UNC
// paths do not exist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// ---------------------------------------------------------------------------
// Start and stop. The settings calls are made before startPlatform.

// [devices] The window's caption; also the name that keeps a second copy
// from starting.
int setWindowCaption(const char16_t* caption);
// [devices] 1: a window (the only mode there is). Returns 0.
int ChangeWindowMode(int windowed);
// [devices] Client size, colour depth and refresh rate; the game asks for
// 640x480x32@60.
int setScreenMode(int width, int height, int colorBits, int refreshRate);
// The file layer that startPlatform brings up, once its own start has
// succeeded, and stopPlatform takes down: a program that reads its files
// through a layer of its own (the archive reader: install puts its
// file-operation table in place) names it here, before the start. Without
// one, the plain table serves. Either function may be null.
void setFileLayer(void (*install)(), void (*uninstall)());
// [backend] Opens the window and starts the platform (and the file layer).
// 0, or -1 when the window can't be made or another copy of the program
// already runs.
int startPlatform();
// [backend] Stops everything startPlatform started, the file layer last,
// and releases every picture, sound and music. Returns 0.
int stopPlatform();
// What main returns: exitCode, unless a termination signal (SIGTERM, SIGINT,
// SIGHUP) ended the program through the window's pump; then, its shut-down
// done, the process ends here by that signal's default action, so that
// whoever sent it sees the program ended by it (a shell: 128 + the signal).
int finishProgram(int exitCode);

// ---------------------------------------------------------------------------
// Text: formatting, wide strings and code pages.

// One argument of a printf-style wide format: %d takes an integer, %s a wide
// text. Built implicitly, so callers pass ints and texts as they are.
struct FormatArg {
    enum Kind : uint8_t { Int, Text } kind;
    int32_t number;
    const char16_t* text;
    FormatArg(int value) : kind(Int), number(value), text(nullptr) {}
    FormatArg(const char16_t* value) : kind(Text), number(0), text(value) {}
};

// Formats into buffer (capacity in char16_t, terminator included), never
// writing past it: an overlong result is cut and terminated. Understands %d,
// %Nd (right-aligned in N places), %s and %%. Returns the characters written,
// without the terminator.
int formatWide(char16_t* buffer, size_t capacity, const char16_t* format,
               std::initializer_list<FormatArg> args);

// wsprintfW bounded by the array it writes into.
template <size_t N, typename... Args>
int wsprintfW(char16_t (&buffer)[N], const char16_t* format, Args... args) {
    return formatWide(buffer, N, format, {FormatArg(args)...});
}

char16_t* lstrcpyW(char16_t* destination, const char16_t* source);
int lstrcmpW(const char16_t* a, const char16_t* b);
size_t lstrlenW(const char16_t* text);

// Code pages: every Windows code page that iconv knows (iconv's CPnnnn, and
// the Windows numbers of UTF-8, GB18030, EUC, ISO 8859, KOI8 and two Mac
// code pages), and 0 for the platform's own (932). Fails (0) for one it
// does not know.
// count -1: the text up to and with its terminator. outSize 0: return the
// size needed. Returns the units written (or needed), 0 on failure, which
// includes an output buffer too small for the whole result.
int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* wide, int count,
                        char* out, int outSize);
int MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* bytes, int count,
                        char16_t* out, int outSize);

// The platform's code page (932) and its lead-byte rule (charset 1).
uint32_t currentCodePage();
int currentCharset();
// The charset of names in which no byte begins a two-byte character: single-
// byte code pages, and those (UTF-8, EUC) whose multi-byte characters hold no
// ASCII byte.
constexpr int noLeadByteCharset = 5;
// Whether byte begins a two-byte character under charset: 2, 3 and 4 every
// byte from 0x80; noLeadByteCharset none; any other value 0x81-0x9F and
// 0xE0-0xFC (Shift-JIS).
bool isLeadByte(uint8_t byte, int charset);

// ---------------------------------------------------------------------------
// Window and drawing.

// [devices] -2: the back buffer, shown by presentFrame. Returns 0.
int setDrawTarget(int target);
// [devices] The transparent colour of pictures loaded after this call.
int setColorKey(int red, int green, int blue);
// [backend] Clears the whole back buffer; 0 on success.
int clearScreen();
// [backend] Shows the back buffer.
int presentFrame();
// [backend] Handles the window's messages: 0 normally, non-zero once the
// window has been closed, at that call and every later one. A termination
// signal (SIGTERM, SIGINT, SIGHUP) that arrived since startPlatform counts as
// closing the window. While the window has lost focus or is minimised it
// does not return until the window is active again (or closed).
int pumpMessages();
// [backend] Loads a picture through the file-operation table; a handle
// >= 0, or -1.
int loadPicture(const char16_t* path, int flags);
// [backend] Draws the whole picture with its top-left corner at (x, y).
// transparent 1 leaves out pixels of the colour key; 0 draws opaque. A
// handle of -1 (or any handle that is not loaded) draws nothing.
int drawPicture(int x, int y, int handle, int transparent);
// [devices] A colour value for renderText.
uint32_t packColor(int red, int green, int blue);
// [devices] Size in pixels of the default font for texts drawn afterwards
// (15 at start).
int setTextSize(int size);
// [backend] Draws text formatted as formatWide does with its top-left
// corner at (x, y).
int renderTextArgs(int x, int y, uint32_t color, const char16_t* format,
                   std::initializer_list<FormatArg> args);
template <typename... Args>
int renderText(int x, int y, uint32_t color, const char16_t* format, Args... args) {
    return renderTextArgs(x, y, color, format, {FormatArg(args)...});
}

// ---------------------------------------------------------------------------
// Input. Everything reports what is held now, never a press. Two things a
// hand does are kept for the game all the same: a press that was released
// before the frame read it counts as held for that frame, and a button or
// key held when a modal box or report closes counts as released until it is
// let go and pressed again.

constexpr int keyEscape = 1;
constexpr int keySpace = 57;

// [backend] Cursor position in client pixels of the 640x480 screen.
int readCursorPosition(int* x, int* y);
// [devices] Bits of the buttons held now: 1 left, 2 right, 4 middle.
int getMouseButtons();
// [backend] Wheel notches since the last clearing call: +1 per notch away
// from the user. With clear 1 the count is reset after it is read.
int takeWheelCount(int clear);
// [devices] Non-zero while the key with this code (keySpace, keyEscape) is
// held.
int isKeyDown(int keyCode);
// [devices] The buttons and keys held now count as released until they are
// let go and pressed again: for a modal screen of the game's own at its
// close. MessageBoxW does the same for its box. Returns 0.
int forgetHeldInput();

// ---------------------------------------------------------------------------
// Sound and music. With no audio device every call is a silent no-op.

// [backend] Loads a whole sound file through the file-operation table; a
// handle or -1.
int loadSound(const char16_t* path, int bufferCount, int unused);
// [backend] Plays the sound in the background from its start; returns at
// once.
int startSound(int handle, int background, int fromStart);
// [backend] Plays a music file once in the background; returns at once.
int startMusicFile(const char16_t* path, int background);
// [backend] 0 when no music plays: none started, finished, stopped or
// failed to start.
int isMusicPlaying();
// [backend] Volume of the music now playing, 0 to 255.
int setMusicVolume(int volume);
// [backend] Stops the music; nothing happens when none plays.
int endMusic();

// ---------------------------------------------------------------------------
// Message boxes.

constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// [backend] A modal box: MB_OK reports or a MB_YESNO question. Returns the
// button. A box that can't be shown is reported on standard error and
// answers IDNO to a question, IDOK to a report. The buttons and keys held
// when it closes count as released until pressed again, so the press that
// opened it does not open it again. Once a termination signal has arrived
// (see pumpMessages), a box closes, or does not open, as if closed
// unanswered.
int MessageBoxW(void* owner, const char16_t* text, const char16_t* caption, unsigned flags);

// ---------------------------------------------------------------------------
// Clock. The machine's monotonic clock, until a backend puts its own in
// place (the headless backend's virtual one).

// Milliseconds, 31 bits wide: wraps to 0 after 2^31 - 1.
int32_t currentMilliseconds();
void Sleep(uint32_t milliseconds);

// ---------------------------------------------------------------------------
// Memory.

// Null when no memory is left; the block is not cleared.
void* allocateMemory(size_t size, const char* source = "", int line = 0);
// Accepts null.
void freeMemory(void* block);

// ---------------------------------------------------------------------------
// Error log and reports on standard error.

// 0: no log file and nothing written by writeErrorLog. Always returns 0.
int setLogEnabled(int enabled);
// Appends one line of text to the error log; nothing while the log is off.
void writeErrorLog(const char16_t* text);
// One line on standard error, after the name the program was started by,
// whether or not the error log is on: what whoever started the program must
// hear of, such as why it does not start, or what it runs on without.
void reportFailure(const char16_t* text);

// ---------------------------------------------------------------------------
// Paths and the current directory.

// A program started from its icon on Windows runs in its own folder, where
// its data lies; started from a shell in another folder, or through a link,
// it finds its data by the folder of its own file. That folder (links
// followed) as a path on drive Z:, written as GetCurrentDirectoryW writes
// the current directory: the characters written without the terminator,
// or, when the buffer is too small, the length needed with it (nothing
// written). 0 when it cannot be read, or when its POSIX name has no Windows
// name that leads back to it (see currentDirectoryHasWindowsName).
uint32_t getProgramFolder(uint32_t length, char16_t* buffer);
// Writes the current directory (Z:\...) into buffer of length characters.
// A backslash or a colon in a POSIX name reads as U+F05C or U+F03A, which a
// path turns back into them.
// Returns the characters written without the terminator, or, when the buffer
// is too small, the length needed with the terminator (nothing written).
uint32_t GetCurrentDirectoryW(uint32_t length, char16_t* buffer);
// Non-zero on success.
int SetCurrentDirectoryW(const char16_t* path);
// Whether the current directory's Windows name leads back to it. Not so when
// its POSIX name is no UTF-8 (the bytes read as U+FFFD) or holds U+F03A or
// U+F05C itself.
bool currentDirectoryHasWindowsName();

// ---------------------------------------------------------------------------
// Plain files. A path may be relative or on drive Z:, with either separator;
// every component is matched without regard to ASCII case.

using PlainFile = void*;

// Opens an existing file (not a folder) for shared reading; null on failure.
PlainFile openPlainFile(const char16_t* path, int cacheFlag, int shared, int asyncFlag);
int closePlainFile(PlainFile file);
// origin 0 start, 1 current, 2 end; any other origin means position 0.
// 0, or -1 when the system call fails. A seek that succeeds clears the end
// flag, as it does for an archived file.
int seekPlainFile(PlainFile file, int32_t offset, int origin);
int32_t tellPlainFile(PlainFile file);
// Reads only the whole blocks that fit before the end and returns their
// number. A read that finds nothing left sets the end flag, and while it is
// set every read answers 0, as for an archived file.
size_t readPlainFile(void* buffer, size_t blockSize, size_t blockCount, PlainFile file);
// Non-zero once a read has found nothing left.
int endOfPlainFile(PlainFile file);
// Non-zero when no deferred operation runs (always, here).
int isPlainFileIdle(PlainFile file);

// Which file, and which state of it. A file replaced, or a case variant
// that a path now leads to, is another file (device and inode); a file
// written in place shows another size or a later modification and change
// time, since a change made after the file's times were last read always
// gets times of its own (see docs/platform.md for where that fails).
struct PlainFileIdentity {
    uint64_t device;
    uint64_t inode;
    int64_t size;
    int64_t modified;  // nanoseconds since 1970
    int64_t changed;   // of the last change of content or status
    friend bool operator==(const PlainFileIdentity&, const PlainFileIdentity&) = default;
};
// The regular file that the path leads to now, found as openPlainFile finds
// it; false when it leads to none.
bool identifyPlainFile(const char16_t* path, PlainFileIdentity* identity);
// An open file as it is now, whatever its path leads to since.
bool identifyOpenPlainFile(PlainFile file, PlainFileIdentity* identity);
// Another handle on the file that `file` opened, with a position of its own
// at 0, even once its path leads elsewhere; null when no memory is left.
PlainFile reopenPlainFile(PlainFile file);

// A date in local time.
struct FileDate {
    int32_t year, month, day, hour, minute, second;
};

// One search result.
struct FoundFileInfo {
    char16_t fileName[260];
    int32_t isDirectory;
    int64_t fileSize;
    FileDate creationDate;
    FileDate lastWriteDate;
};

// Plain search over one folder with a * and ? pattern in its last component.
// findFirstPlainFile returns -1 when nothing matches.
intptr_t findFirstPlainFile(const char16_t* pattern, FoundFileInfo* found);
// 0 with the next match, or -1.
int findNextPlainFile(intptr_t search, FoundFileInfo* found);
// 0, or -1 when the handle is not a search.
int findClosePlainFile(intptr_t search);
// A FILETIME (100 ns since 1601-01-01 UTC) as a local date. 0, or -1 (and
// the date all zero) for a time from 2^63 on, which Windows refuses too.
int fileTimeToLocalDate(uint64_t fileTime, FileDate* date);

// ---------------------------------------------------------------------------
// The file-operation table. Every loader reads its files through the table
// that is installed: the plain table until a file layer installs its own
// (the archive reader's). Each slot's contract holds for every table, and
// the loaders rely on it: they open with the flags 0, 1, 0, keep a handle
// in 32 bits and widen it again with its sign, and read a file whole (seek
// to the end, tell, seek to 0, one block of the whole size).

using FileHandle = uintptr_t;

struct FileAccessTable {
    // 0: a handle for the file at path, or 0 when it can't be opened. A
    // handle is never 0 and still names its file after the loaders' cut to
    // 32 bits. cacheFlag and asyncFlag go on to a plain file; ignoredFlag
    // is not read.
    FileHandle (*open)(const char16_t* path, int32_t cacheFlag, int32_t ignoredFlag, int32_t asyncFlag);
    // Slots 1 to 6 answer -1 (a read all bits set) for a handle that is not
    // open, and touch nothing.
    // 1: closes the file; 0.
    int32_t (*close)(FileHandle file);
    // 2: the position; after a seek to the end, the file's size.
    int32_t (*tell)(FileHandle file);
    // 3: origin 0 start, 1 current, 2 end; 0, or -1 when the position can't
    // be taken. A seek that succeeds clears the end flag.
    int32_t (*seek)(FileHandle file, int32_t offset, int32_t origin);
    // 4: the number of whole blocks read; one block of n bytes is read whole
    // when n bytes remain. Block size 0 reads nothing and answers 0. Only a
    // read that finds nothing left sets the end flag, never a seek or a tell.
    // Whether a trailing part of a block is consumed is the table's own.
    uint64_t (*read)(void* buffer, uint64_t blockSize, uint64_t blockCount, FileHandle file);
    // 5: -1 once a read has found nothing left (until a seek), else 0.
    int32_t (*endOfFile)(FileHandle file);
    // 6: 1 when no deferred read of the file runs, 0 while one does.
    int32_t (*poll)(FileHandle file);
    // 7: makes path the process's current directory; 0 whatever happens.
    int32_t (*changeDirectory)(const char16_t* path);
    // 8: the current directory into buffer, 256 characters at most; 0.
    int32_t (*currentDirectory)(char16_t* buffer);
    // 9: a search handle with the first match of pattern (* and ? in its
    // last component) in found, or -1 when nothing matches or the search
    // can't be made.
    intptr_t (*findFirst)(const char16_t* pattern, FoundFileInfo* found);
    // 10: 0 with the next match in found, or -1 when no further entry
    // matches.
    int32_t (*findNext)(intptr_t search, FoundFileInfo* found);
    // 11: ends the search and frees what it held; 0 for a search.
    int32_t (*findClose)(intptr_t search);
};

// The table that serves plain files only.
const FileAccessTable& plainFileAccessTable();
// Installs a table; the loaders use it from then on.
void installFileAccessTable(const FileAccessTable& table);
const FileAccessTable& installedFileAccessTable();
