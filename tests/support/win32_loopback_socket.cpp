#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "support/loopback_socket.h"

namespace zelvo::test::loopback {
namespace {

// Winsock is started once, before the first socket, and stays for the program.
void StartWinsock() {
    // The function-local static runs WSAStartup once, even with several threads; a failure is
    // stored too, so every later call throws.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("WSAStartup failed");
}

SOCKET Native(Socket socket) {
    return static_cast<SOCKET>(socket);
}

int Clamp(std::size_t size) {
    // recv and send take an int length, so larger sizes are cut to INT_MAX and the caller sees a
    // partial count.
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

long Failure() {
    const int error = ::WSAGetLastError();
    // Would-block and interrupted calls are kept apart from real errors so the caller can wait and
    // try again.
    return error == WSAEWOULDBLOCK || error == WSAEINTR ? kTryAgain : kFailed;
}

}  // namespace

Socket BindLoopback(std::uint16_t& port) {
    StartWinsock();
    // Not inherited: a child process started meanwhile must not hold a
    // connection open after the server closed it.
    const SOCKET fd = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                   WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (fd == INVALID_SOCKET) throw std::runtime_error("socket failed");
    // No SO_REUSEADDR: on Windows it would let another socket take the port.
    BOOL exclusive = TRUE;
    ::setsockopt(fd, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof exclusive);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname then reports which one it chose.
    address.sin_port = 0;
    int length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::closesocket(fd);
        throw std::runtime_error("bind on 127.0.0.1 failed");
    }
    port = ntohs(address.sin_port);
    return static_cast<Socket>(fd);
}

bool Listen(Socket socket, int backlog) {
    return ::listen(Native(socket), backlog) == 0;
}

Socket Accept(Socket listener) {
    const SOCKET fd = ::accept(Native(listener), nullptr, nullptr);
    if (fd == INVALID_SOCKET) return kNoSocket;
    ::SetHandleInformation(reinterpret_cast<HANDLE>(fd), HANDLE_FLAG_INHERIT, 0);
    u_long non_blocking = 1;
    ::ioctlsocket(fd, FIONBIO, &non_blocking);
    return static_cast<Socket>(fd);
}

bool WaitFor(Socket socket, Event event, int millis) {
    WSAPOLLFD waiting{};
    waiting.fd = Native(socket);
    waiting.events = event == Event::kReadable ? POLLRDNORM : POLLWRNORM;
    // True when anything is reported; WSAPoll also reports hangups and errors, so a closed peer
    // ends the wait too, while a timeout or a failure gives false.
    return ::WSAPoll(&waiting, 1, millis) > 0;
}

long Receive(Socket socket, char* buffer, std::size_t size) {
    const int got = ::recv(Native(socket), buffer, Clamp(size), 0);
    return got == SOCKET_ERROR ? Failure() : static_cast<long>(got);
}

long Send(Socket socket, const char* bytes, std::size_t size) {
    const int sent = ::send(Native(socket), bytes, Clamp(size), 0);
    return sent == SOCKET_ERROR ? Failure() : static_cast<long>(sent);
}

// SD_BOTH stops both directions, so the peer sees the end of the data while the socket stays open
// until Close.
void Shutdown(Socket socket) {
    ::shutdown(Native(socket), SD_BOTH);
}

void Close(Socket socket) {
    ::closesocket(Native(socket));
}

}  // namespace zelvo::test::loopback
