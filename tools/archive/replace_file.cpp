// The temporary file lies in the target's folder, so that rename(2) replaces
// the target at once: on one file system it is atomic, and a reader sees the
// old file or the new one, never a part. Its name is made unique and it is
// created exclusively (mkostemps), so that two packs to one archive never
// write into one file.
#include "tools/archive/replace_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <vector>

namespace {

// The temporary file while it exists, for the signal handler; null when
// there is none. Set and cleared with the signals blocked.
const char* volatile temporaryFile = nullptr;

constexpr int cleanedUpSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary file goes, and the signal then does what it would have done.
extern "C" void removeTemporaryAndRaise(int signal) {
    const char* path = temporaryFile;
    if (path != nullptr) unlink(path);
    struct sigaction standard{};
    standard.sa_handler = SIG_DFL;
    sigaction(signal, &standard, nullptr);
    raise(signal);
}

// The three signals blocked for as long as it lives.
struct SignalsBlocked {
    sigset_t previous;
    SignalsBlocked() {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int signal : cleanedUpSignals) sigaddset(&blocked, signal);
        sigprocmask(SIG_BLOCK, &blocked, &previous);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
};

// While the temporary file exists: the three signals remove it, and a file
// beyond the size limit fails its write (EFBIG) instead of ending the
// process with SIGXFSZ.
struct TemporaryFileHandlers {
    struct sigaction previous[std::size(cleanedUpSignals)];
    struct sigaction previousSizeLimit;

    explicit TemporaryFileHandlers(const char* path) {
        temporaryFile = path;
        struct sigaction removing{};
        removing.sa_handler = removeTemporaryAndRaise;
        sigemptyset(&removing.sa_mask);
        for (size_t i = 0; i < std::size(cleanedUpSignals); ++i) {
            sigaction(cleanedUpSignals[i], &removing, &previous[i]);
        }
        struct sigaction ignoring{};
        ignoring.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignoring, &previousSizeLimit);
    }
    ~TemporaryFileHandlers() {
        for (size_t i = 0; i < std::size(cleanedUpSignals); ++i) {
            sigaction(cleanedUpSignals[i], &previous[i], nullptr);
        }
        sigaction(SIGXFSZ, &previousSizeLimit, nullptr);
        temporaryFile = nullptr;
    }
};

std::string systemReason(int error) { return std::strerror(error); }

// The folder's entry of the new name is flushed too, so that it outlasts a
// crash; a folder that cannot be flushed leaves the file whole all the same.
void flushFolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    int handle = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return;
    fsync(handle);
    close(handle);
}

}  // namespace

std::string replaceFileWhole(const std::string& path, const FileFiller& fill) {
    const std::string suffix = ".partial";
    const std::string pattern = path + ".XXXXXX" + suffix;
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back(0);

    int file = -1;
    int created = 0;
    std::optional<TemporaryFileHandlers> handlers;
    {
        SignalsBlocked blocked;
        file = mkostemps(temporary.data(), int(suffix.size()), O_CLOEXEC);
        created = errno;
        if (file >= 0) handlers.emplace(temporary.data());
    }
    if (file < 0) return "cannot write " + path + ": " + systemReason(created);
    // mkostemps makes the file for its owner alone; an archive is read as
    // any file the user makes.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(file, 0644 & ~mask);

    int writeError = 0;
    ArchiveOutput output = [&](uint64_t offset, const uint8_t* from, size_t count) {
        for (size_t done = 0; done < count;) {
            ssize_t n = pwrite(file, from + done, count - done, off_t(offset + done));
            if (n <= 0) {
                writeError = n < 0 ? errno : EIO;
                return false;
            }
            done += size_t(n);
        }
        return true;
    };
    std::string problem = fill(output);
    if (problem.empty() && writeError == 0 && fsync(file) != 0) writeError = errno;
    if (close(file) != 0 && writeError == 0) writeError = errno;
    if (writeError != 0) problem = "cannot write " + path + ": " + systemReason(writeError);

    bool replaced = false;
    {
        SignalsBlocked blocked;
        if (problem.empty()) {
            replaced = std::rename(temporary.data(), path.c_str()) == 0;
            if (!replaced) problem = "cannot write " + path + ": " + systemReason(errno);
        }
        if (!replaced) unlink(temporary.data());
        handlers.reset();
    }
    if (replaced) flushFolderOf(path);
    return problem;
}
