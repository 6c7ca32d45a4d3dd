/*
 * Supplies entries with identities loaded from disk, a TCP peer that replays fixed bytes, and
 * files for parsers that take a path. The peer listens before its constructor returns, so a client
 * can connect as soon as it knows the port. Its thread then waits in short polls, and the
 * destructor ends them through a shared atomic flag. A fixture that can't be set up aborts the
 * program.
 */
#include "fixtures.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "core/file_io.h"
#include "core/log_base.h"
#include "entry.h"

namespace vantrel::fuzz {

namespace {

constexpr int kPollMs = 5;
/// How long the peer waits for the connection, and then for the other side to close.
constexpr int kPatienceMs = 3000;

bool becomesReadable(int descriptor, const std::atomic<bool>& stopping) {
    pollfd waiting{descriptor, POLLIN, 0};
    // At most 3000 / 5 = 600 polls, with the flag checked before each, so a stop is noticed after
    // about one poll.
    for (int waited = 0; waited < kPatienceMs && !stopping; waited += kPollMs) {
        if (::poll(&waiting, 1, kPollMs) != 0) return true;
    }
    return false;
}

Ref<Certificate> loadIdentity(const std::string& name) {
    LogNull log;
    const auto identity = Certificate::createFromFile(IDENTITIES_FOLDER "/" + name, nullptr, log);
    if (!identity || !identity->hasPrivateKey()) std::abort();
    return identity;
}

}  // namespace

const Ref<Certificate>& rsaIdentity() {
    static const auto identity = loadIdentity("rsa.pem");
    return identity;
}

const Ref<Certificate>& ecIdentity() {
    static const auto identity = loadIdentity("ec.pem");
    return identity;
}

LoopbackPeer::LoopbackPeer(ByteView bytes) : bytes_(bytes.begin(), bytes.end()) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port in the address is still zero, so bind() picks a free one; getsockname() must follow
    // it to learn which.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::abort();
    }
    port_ = ntohs(address.sin_port);
    // Started last, because serve() uses the listener and the bytes at once.
    thread_ = std::thread(&LoopbackPeer::serve, this);
}

LoopbackPeer::~LoopbackPeer() {
    // The order matters: the flag cuts the waiting short, and the listener may be closed only
    // after the thread that uses it has ended.
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

void LoopbackPeer::serve() {
    if (!becomesReadable(listener_, stopping_)) return;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;
    // The bytes fit in the socket's buffer, so this returns before the other side reads.
    ignore(::send(connection, bytes_.data(), bytes_.size(), MSG_NOSIGNAL));
    ::shutdown(connection, SHUT_WR);
    // Incoming bytes are read and thrown away because closing a socket with unread data can reset
    // the connection, and the client could then lose bytes it hasn't read yet.
    char discarded[4096];
    while (becomesReadable(connection, stopping_) && ::recv(connection, discarded, sizeof discarded, 0) > 0) {
    }
    ::close(connection);
}

std::string asFile(ByteView content, std::string name) {
    LogNull log;
    if (!writeFileUtf8(name, content, log)) std::abort();
    return name;
}

}  // namespace vantrel::fuzz
