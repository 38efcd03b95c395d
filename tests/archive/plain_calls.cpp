/*
 * Defines the counters and the --wrap entry points. Each __wrap_ function bumps its count in
 * plainCalls, may fail on a chosen call or redirect one path, and otherwise forwards to its
 * __real_ twin, which the linker binds to the platform's or the system's own code.
 */
#include "tests/archive/plain_calls.h"

#include "platform/platform.h"

#include <dirent.h>
#include <sys/stat.h>

PlainCalls plainCalls;

// Assigning a fresh PlainCalls also clears the failure numbers and the redirect, so a test sets
// those after calling this.
void resetPlainCalls() { plainCalls = PlainCalls{}; }

// The mangled names of openPlainFile(const char16_t*, int, int, int),
// seekPlainFile(void*, int, int), identifyOpenPlainFile(void*,
// PlainFileIdentity*) and allocateMemory(size_t, const char*, int).
extern "C" {
// The linker binds each __real_ name to the unwrapped definition, so calling these never re-enters
// the wrappers.
PlainFile __real__Z13openPlainFilePKDsiii(const char16_t*, int, int, int);
int __real__Z13seekPlainFilePvii(PlainFile, int32_t, int);
bool __real__Z21identifyOpenPlainFilePvP17PlainFileIdentity(PlainFile, PlainFileIdentity*);
void* __real__Z14allocateMemorymPKci(size_t, const char*, int);
int __real_stat(const char*, struct stat*);
int __real_lstat(const char*, struct stat*);
DIR* __real_opendir(const char*);

int __wrap_stat(const char* path, struct stat* info) {
    ++plainCalls.stats;
    return __real_stat(path, info);
}

int __wrap_lstat(const char* path, struct stat* info) {
    ++plainCalls.stats;
    return __real_lstat(path, info);
}

DIR* __wrap_opendir(const char* path) {
    ++plainCalls.folderReads;
    return __real_opendir(path);
}

PlainFile __wrap__Z13openPlainFilePKDsiii(const char16_t* path, int cacheFlag, int shared,
                                           int asyncFlag) {
    ++plainCalls.opens;
    // Only an exact match of the whole path is redirected, and an empty openedAs turns the
    // redirect off.
    if (!plainCalls.openedAs.empty() && plainCalls.openedAs == path) path = plainCalls.openedFrom.c_str();
    return __real__Z13openPlainFilePKDsiii(path, cacheFlag, shared, asyncFlag);
}

int __wrap__Z13seekPlainFilePvii(PlainFile file, int32_t offset, int origin) {
    // Pre-increment counts from 1, so failSeek 3 makes the third seek return -1 while later ones
    // go through; 0 never matches.
    if (++plainCalls.seeks == plainCalls.failSeek) return -1;
    return __real__Z13seekPlainFilePvii(file, offset, origin);
}

bool __wrap__Z21identifyOpenPlainFilePvP17PlainFileIdentity(PlainFile file, PlainFileIdentity* identity) {
    if (++plainCalls.identifies == plainCalls.failIdentify) return false;
    return __real__Z21identifyOpenPlainFilePvP17PlainFileIdentity(file, identity);
}

void* __wrap__Z14allocateMemorymPKci(size_t size, const char* source, int line) {
    if (++plainCalls.allocations == plainCalls.failAllocation) return nullptr;
    return __real__Z14allocateMemorymPKci(size, source, line);
}
}
