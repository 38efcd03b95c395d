// Windows paths on the POSIX file system, which is drive Z:. Internal to
// platform/; the rules are written down in docs/platform.md.
#pragma once

#include <string>
#include <string_view>

// The absolute POSIX path that a Windows-style path names, with "." and ".."
// folded as Windows folds them (by the text alone, never above the root).
// The components are not yet looked up on disk. False for other drives, UNC
// and device paths, a colon anywhere but after the drive letter, an empty
// path, and a lone surrogate.
bool windowsPathToPosix(const char16_t* path, std::string& posix);

// The path as it is spelled on disk: each component is taken as it stands
// when it exists, else the folder is scanned for a name that differs only in
// ASCII case (the first such name in byte order, so the choice is stable).
// A folder read for such a match is remembered while it stays unchanged.
// False when some component can't be found.
bool findOnDisk(const std::string& posix, std::string& actual);

// A POSIX name or path as a Windows path spells it: slashes become
// backslashes, and a backslash or a colon inside a name, which a Windows
// path gives a meaning of its own, becomes U+F05C or U+F03A (as WSL and
// Cygwin spell them); windowsPathToPosix turns them back.
std::u16string windowsSpelling(const std::string& posix);

// Both steps: the on-disk POSIX path of an existing file or folder.
bool resolveWindowsPath(const char16_t* path, std::string& actual);

// The current directory as a POSIX path; false when it can't be read.
bool currentPosixDirectory(std::string& directory);

// Equal but for ASCII case; bytes from 0x80 up compare as they are.
bool equalIgnoringAsciiCase(std::string_view a, std::string_view b);
