/*
 * Thin POSIX wrappers for the loopback socket calls, with the integer descriptor carried in Socket
 * and errno folded into kTryAgain or kFailed.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "support/loopback_socket.h"

namespace zelvo::test::loopback {

Socket BindLoopback(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 has the kernel pick a free port, which getsockname reads back.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind on 127.0.0.1 failed");
    }
    port = ntohs(address.sin_port);
    return fd;
}

bool Listen(Socket socket, int backlog) {
    return ::listen(static_cast<int>(socket), backlog) == 0;
}

Socket Accept(Socket listener) {
    const int fd =
        ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return fd < 0 ? kNoSocket : fd;
}

bool WaitFor(Socket socket, Event event, int millis) {
    const short wanted = event == Event::kReadable ? POLLIN : POLLOUT;
    pollfd waiting{static_cast<int>(socket), wanted, 0};
    // poll reports an error or hang-up even when not asked, so such a socket counts as ready; an
    // interrupted or failed poll gives false.
    return ::poll(&waiting, 1, millis) > 0;
}

long Receive(Socket socket, char* buffer, std::size_t size) {
    const ssize_t got = ::recv(static_cast<int>(socket), buffer, size, 0);
    if (got >= 0) return static_cast<long>(got);
    // An interrupted call counts as nothing to read yet, so callers try again.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? kTryAgain : kFailed;
}

long Send(Socket socket, const char* bytes, std::size_t size) {
    // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE failure instead of SIGPIPE.
    const ssize_t sent = ::send(static_cast<int>(socket), bytes, size, MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<long>(sent);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? kTryAgain : kFailed;
}

void Shutdown(Socket socket) {
    ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void Close(Socket socket) {
    ::close(static_cast<int>(socket));
}

}  // namespace zelvo::test::loopback
