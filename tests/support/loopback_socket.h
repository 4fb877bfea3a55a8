// TCP sockets on 127.0.0.1 for the test servers: the few calls they make, the
// same on every system (POSIX sockets, or Winsock on Windows).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelvo::test::loopback {

using Socket = std::intptr_t;
constexpr Socket kNoSocket = -1;

// A TCP socket bound to a free port of 127.0.0.1, not handed to child
// processes; its port in `port`. Throws std::runtime_error when it cannot be made.
Socket BindLoopback(std::uint16_t& port);

bool Listen(Socket socket, int backlog);

// A connection that waits on `listener`, made non-blocking (and not handed to
// child processes); kNoSocket when there is none.
Socket Accept(Socket listener);

enum class Event { kReadable, kWritable };
// Whether `socket` is readable (data, the peer's hang-up or an error to read)
// or writable within `millis`.
bool WaitFor(Socket socket, Event event, int millis);

// What Receive and Send return besides a count of bytes.
constexpr long kTryAgain = -1;  // nothing now on a non-blocking socket
constexpr long kFailed = -2;    // the connection broke
// Receive: bytes read, 0 when the peer closed, or kTryAgain / kFailed.
long Receive(Socket socket, char* buffer, std::size_t size);
// Send: bytes taken (never a signal for a closed peer), or kTryAgain / kFailed.
long Send(Socket socket, const char* bytes, std::size_t size);

// Ends both directions, so that a thread waiting on the socket returns.
void Shutdown(Socket socket);
void Close(Socket socket);

}  // namespace zelvo::test::loopback
