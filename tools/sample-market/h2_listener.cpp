/*
 * Serves HTTP/2 over TLS on a loopback port and answers each GET request through a caller's
 * handler. Bind opens the listening socket and returns its port. Start launches an accepting
 * thread, which gives every connection its own thread running an nghttp2 session in memory over a
 * blocking SSL. The nghttp2 callbacks build a Stream from each request's headers, call the handler
 * once the request is whole, send the body through ReadBody, and erase the Stream when its stream
 * closes. Reap joins finished connection threads: Accept runs it before taking each new
 * connection, and Stop runs it for all connections after joining the accepting thread.
 */
#include "sample-market/h2_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nghttp2/nghttp2.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <thread>

namespace zelvo::sample {
namespace {

constexpr std::string_view kH2 = "h2";

// Picks "h2" among the protocols the client offers; without it the handshake fails.
int SelectH2(SSL*, const unsigned char** out, unsigned char* out_size, const unsigned char* in,
             unsigned int in_size, void*) {
    // Each entry is a length byte followed by that many bytes. For {8,"http/1.1",2,"h2"} the first
    // pass skips to at = 9 and the second pass matches. An entry whose length runs past in_size
    // ends the search.
    for (unsigned int at = 0; at < in_size;) {
        const unsigned int size = in[at];
        if (at + 1 + size > in_size) break;
        if (std::string_view(reinterpret_cast<const char*>(in + at + 1), size) == kH2) {
            *out = in + at + 1;
            *out_size = static_cast<unsigned char>(size);
            return SSL_TLSEXT_ERR_OK;
        }
        at += 1 + size;
    }
    // With no "h2" offered, the fatal alert aborts the handshake, so SSL_accept in Serve does not
    // succeed.
    return SSL_TLSEXT_ERR_ALERT_FATAL;
}

// One request stream, from its headers to its closing.
struct Stream {
    std::string method;
    std::string path;
    Answer answer;
    size_t sent = 0;  // body bytes handed to the session
};

// One connection's session and its streams; lives on the connection's thread.
struct Session {
    const H2Listener::Handler* handler = nullptr;
    // Keyed by stream id. BeginHeaders adds entries and OnStreamClose erases them. A std::map
    // keeps each Stream at a fixed address while other entries come and go, and ReadBody relies on
    // that through the data provider's pointer.
    std::map<int32_t, Stream> streams;
};

// Points into name and value without copying them, so both must still be alive when the array is
// submitted; Respond keeps its strings as locals across the submit.
nghttp2_nv Header(std::string_view name, const std::string& value) {
    return {reinterpret_cast<uint8_t*>(const_cast<char*>(name.data())),
            reinterpret_cast<uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
            NGHTTP2_NV_FLAG_NONE};
}

// Continues from where the last call stopped, giving at most `length` bytes. A 40000-byte body
// read with length 16384 gives 16384, 16384, then 7232 with EOF. An empty body gives 0 bytes with
// EOF on the first call.
ssize_t ReadBody(nghttp2_session*, int32_t, uint8_t* buffer, size_t length, uint32_t* flags,
                 nghttp2_data_source* source, void*) {
    auto* stream = static_cast<Stream*>(source->ptr);
    const std::string& body = stream->answer.body;
    const size_t count = std::min(length, body.size() - stream->sent);
    std::memcpy(buffer, body.data() + stream->sent, count);
    stream->sent += count;
    if (stream->sent == body.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(count);
}

// The request of `stream_id` is whole: its answer goes out.
int Respond(nghttp2_session* session, Session& state, int32_t stream_id) {
    const auto found = state.streams.find(stream_id);
    // A stream already erased gets no answer.
    if (found == state.streams.end()) return 0;
    Stream& stream = found->second;
    if (stream.method == "GET") {
        stream.answer = (*state.handler)(stream.path);
    } else {
        stream.answer = {405, "text/plain", "GET only\n"};
    }
    const std::string status = std::to_string(stream.answer.status);
    const std::string length = std::to_string(stream.answer.body.size());
    const nghttp2_nv headers[] = {Header(":status", status),
                                  Header("content-type", stream.answer.contentType),
                                  Header("content-length", length)};
    nghttp2_data_provider body{};
    body.source.ptr = &stream;
    body.read_callback = &ReadBody;
    return nghttp2_submit_response(session, stream_id, headers, std::size(headers), &body);
}

int BeginHeaders(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST) {
        // operator[] adds an empty Stream; OnHeader fills only streams made here and ignores
        // trailers.
        static_cast<Session*>(user)->streams[frame->hd.stream_id];
    }
    return 0;
}

int OnHeader(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name, size_t name_size,
             const uint8_t* value, size_t value_size, uint8_t, void* user) {
    if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
    auto& streams = static_cast<Session*>(user)->streams;
    const auto found = streams.find(frame->hd.stream_id);
    if (found == streams.end()) return 0;
    const std::string_view header(reinterpret_cast<const char*>(name), name_size);
    const std::string text(reinterpret_cast<const char*>(value), value_size);
    if (header == ":path") found->second.path = text;
    if (header == ":method") found->second.method = text;
    return 0;
}

int OnFrame(nghttp2_session* session, const nghttp2_frame* frame, void* user) {
    // A request is whole when its HEADERS or its last DATA frame carries END_STREAM. Request body
    // bytes are never kept.
    const bool request_end =
        (frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) &&
        (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0;
    if (!request_end) return 0;
    // A failed submit becomes a callback failure, which makes nghttp2_session_mem_recv return an
    // error and ends the serving loop.
    return Respond(session, *static_cast<Session*>(user), frame->hd.stream_id) == 0
               ? 0
               : NGHTTP2_ERR_CALLBACK_FAILURE;
}

int OnStreamClose(nghttp2_session*, int32_t stream_id, uint32_t, void* user) {
    static_cast<Session*>(user)->streams.erase(stream_id);
    return 0;
}

// All of `bytes` to the peer; false once the connection fails.
bool WriteAll(SSL* ssl, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const int put = SSL_write(ssl, bytes.data() + done, static_cast<int>(bytes.size() - done));
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

// Serves one TLS connection until either side ends it.
void ServeSession(SSL* ssl, const H2Listener::Handler& handler) {
    const unsigned char* protocol = nullptr;
    unsigned int protocol_size = 0;
    SSL_get0_alpn_selected(ssl, &protocol, &protocol_size);
    // A connection without h2 selected (null protocol, size 0) is dropped before any HTTP/2 bytes
    // move.
    if (std::string_view(reinterpret_cast<const char*>(protocol), protocol_size) != kH2) return;

    nghttp2_session_callbacks* callbacks = nullptr;
    if (nghttp2_session_callbacks_new(&callbacks) != 0) return;
    nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, &BeginHeaders);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, &OnHeader);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &OnFrame);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &OnStreamClose);
    Session state;
    state.handler = &handler;
    nghttp2_session* session = nullptr;
    const int made = nghttp2_session_server_new(&session, callbacks, &state);
    nghttp2_session_callbacks_del(callbacks);
    if (made != 0) return;

    // This SETTINGS frame is only queued here; it leaves on the loop's first send, before anything
    // is read.
    const nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 100}};
    bool open =
        nghttp2_submit_settings(session, NGHTTP2_FLAG_NONE, settings, std::size(settings)) == 0;
    std::string out;
    unsigned char in[16384];
    // Each pass sends everything queued, then blocks in a single SSL_read. Answers submitted by
    // callbacks during mem_recv go out on the next pass.
    while (open) {
        // Everything the session has to say, in few TLS records.
        const uint8_t* data = nullptr;
        ssize_t size = 0;
        while ((size = nghttp2_session_mem_send(session, &data)) > 0) {
            out.append(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
            // Frames are batched into writes of about 64 KiB, so that many small frames do not
            // each become a separate TLS record.
            if (out.size() >= 65536) {
                open = WriteAll(ssl, out);
                out.clear();
                if (!open) break;
            }
        }
        if (size < 0 || !open || !WriteAll(ssl, out)) break;
        out.clear();
        // The session has nothing left to read or write, so the connection ends.
        if (!nghttp2_session_want_read(session) && !nghttp2_session_want_write(session)) break;
        const int got = SSL_read(ssl, in, sizeof(in));
        if (got <= 0) break;
        open = nghttp2_session_mem_recv(session, in, static_cast<size_t>(got)) >= 0;
    }
    nghttp2_session_del(session);
}

}  // namespace

struct H2Listener::Impl {
    struct Connection {
        int fd = -1;
        std::thread thread;
        // Set as the serving thread's last step; Reap(false) joins only the threads that have set
        // it.
        std::atomic<bool> ended{false};
    };

    explicit Impl(const ThrowawayCertificate& certificate) {
        context = SSL_CTX_new(TLS_server_method());
        if (context == nullptr) return;
        SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
        SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
        if (SSL_CTX_use_certificate(context, certificate.certificate.get()) != 1 ||
            SSL_CTX_use_PrivateKey(context, certificate.key.get()) != 1) {
            SSL_CTX_free(context);
            context = nullptr;
            return;
        }
        SSL_CTX_set_alpn_select_cb(context, &SelectH2, nullptr);
    }
    ~Impl() {
        Stop();
        if (context != nullptr) SSL_CTX_free(context);
    }

    void Accept();
    void Serve(Connection& connection);
    // Joins and forgets the connections that have ended (`all`: every one,
    // after cutting those still open).
    void Reap(bool all);
    void Stop();

    Handler handler;
    SSL_CTX* context = nullptr;
    int listen_fd = -1;
    std::atomic<bool> stopping{false};
    std::thread accepting;
    std::mutex mutex;
    // Each serving thread holds a reference to its own node. A std::list keeps that reference
    // valid across insertions and across Reap's splicing.
    std::list<Connection> connections;
};

void H2Listener::Impl::Accept() {
    for (;;) {
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        // Checked after accept returns, so a connection taken while stopping is closed rather than
        // served.
        if (stopping.load()) {
            if (fd >= 0) ::close(fd);
            return;
        }
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
        Reap(false);
        std::lock_guard<std::mutex> lock(mutex);
        Connection& connection = connections.emplace_back();
        connection.fd = fd;
        // The lambda keeps a reference to this list node, which stays valid until Reap joins the
        // thread.
        connection.thread = std::thread([this, &connection] { Serve(connection); });
    }
}

void H2Listener::Impl::Serve(Connection& connection) {
    // A peer gone mid-answer must not end the program that holds the
    // listener: the write fails with EPIPE instead.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    SSL* ssl = SSL_new(context);
    if (ssl != nullptr && SSL_set_fd(ssl, connection.fd) == 1 && SSL_accept(ssl) == 1) {
        ServeSession(ssl, handler);
    }
    // SSL_free accepts null, so a failed SSL_new needs no separate branch.
    SSL_free(ssl);
    // The descriptor is closed by Reap, after the join: Stop may still cut it.
    ::shutdown(connection.fd, SHUT_RDWR);
    connection.ended.store(true);
}

void H2Listener::Impl::Reap(bool all) {
    std::list<Connection> ended;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The chosen entries are moved into a local list under the lock. The joins happen after
        // the lock is released, so Accept never waits on a slow thread.
        for (auto it = connections.begin(); it != connections.end();) {
            const auto next = std::next(it);
            // Shutting every socket down wakes threads blocked in SSL_read or SSL_write, which
            // lets the joins below finish.
            if (all) ::shutdown(it->fd, SHUT_RDWR);
            if (all || it->ended.load()) ended.splice(ended.end(), connections, it);
            it = next;
        }
    }
    // The descriptor is closed only after the join, so its number cannot be reused while the
    // thread or a shutdown still refers to it.
    for (Connection& connection : ended) {
        connection.thread.join();
        ::close(connection.fd);
    }
}

void H2Listener::Impl::Stop() {
    if (listen_fd < 0) return;
    // Set before the shutdown, so that Accept, once woken, returns instead of retrying.
    stopping.store(true);
    // Wakes the accept() under way.
    ::shutdown(listen_fd, SHUT_RDWR);
    // The accepting thread is joined before Reap(true), so no connection can be added after the
    // final reap.
    if (accepting.joinable()) accepting.join();
    ::close(listen_fd);
    listen_fd = -1;
    Reap(true);
}

H2Listener::H2Listener(const ThrowawayCertificate& certificate)
    : impl_(std::make_unique<Impl>(certificate)) {}

// Destroying impl_ runs Impl's destructor, which stops the listener and joins every thread before
// freeing the context.
H2Listener::~H2Listener() = default;

int H2Listener::Bind(int port) {
    if (impl_->context == nullptr || impl_->listen_fd >= 0) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a port. getsockname reads back the port actually bound, and
    // that is what Bind returns.
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t size = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        return -1;
    }
    impl_->listen_fd = fd;
    return ntohs(address.sin_port);
}

void H2Listener::Start(Handler handler) {
    // Works only after Bind and only once. After Stop, listen_fd is -1, so Start returns without
    // doing anything.
    if (impl_->listen_fd < 0 || impl_->accepting.joinable()) return;
    impl_->handler = std::move(handler);
    impl_->accepting = std::thread([this] { impl_->Accept(); });
}

void H2Listener::Stop() {
    impl_->Stop();
}

}  // namespace zelvo::sample
