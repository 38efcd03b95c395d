// The archive reader, as a program uses it. The reader serves every file
// that the platform's loaders open out of an archive named after one of the
// file's folders (data\map.png out of data.dat), or from the plain folder
// when no folder of its path has one; the program names it as the platform's
// file layer before the platform starts:
//
//     setFileLayer(installArchiveFileLayer, uninstallArchiveFileLayer);
//
// Everything else of the reader is its own; the archive tool, the fuzz
// targets and the reader's tests see inside through archive/internal.h.
#pragma once

// The extension of archive files, without its point: text of 1 to 63
// characters becomes the extension; null, empty or longer text brings back
// "DXA". Touches neither the cache of open archives nor the archive that
// the last resolution found. Returns 0.
int setArchiveExtension(const char16_t* text);

// The file layer: at the platform's start, start the reader, install its
// file-operation table and remember the current directory (saying on
// standard error when files under it cannot be found by their full paths);
// at its stop, give that directory back and stop the reader.
void installArchiveFileLayer();
void uninstallArchiveFileLayer();
