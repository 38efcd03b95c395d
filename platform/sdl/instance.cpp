// One copy of the program at a time for each user, keyed by the window's
// caption: another user of the machine plays a copy of their own, as a
// window class is looked up in the user's own session on Windows.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/sdl/state.h"
#include "platform/utf8.h"

namespace sdl {

int claimInstance(const std::u16string& caption) {
    std::string name = "shichiyu-window:" + std::to_string(getuid()) + ":" + utf8FromWide(caption.c_str());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Abstract names start with a zero byte and live in the kernel only.
    name.resize(std::min(name.size(), sizeof(address.sun_path) - 1));
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());

    int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Without a socket the question can't be asked; the program runs.
    if (socket < 0) return -2;
    if (bind(socket, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        int error = errno;
        close(socket);
        return error == EADDRINUSE ? -1 : -2;
    }
    return socket;
}

void releaseInstance(int socket) {
    if (socket >= 0) close(socket);
}

}  // namespace sdl
