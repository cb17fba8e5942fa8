// A TCP proxy on 127.0.0.1 that makes the loopback behave like a long link,
// for scripts/bench links. Every byte reaches the other side DELAY_MS after
// the proxy read it, in both directions; a new connection carries its first
// byte only after one round trip, as the handshake of a real link costs; and
// each direction holds at most WINDOW_KIB unacknowledged (written, and its
// acknowledgement not yet back a delay later), starting at ten segments and
// growing by what is acknowledged, as TCP's slow start does. Without that
// window a single connection would see no round trip at all once its data
// flowed, which is not what a far server is like.
//
// The delay is a timestamp on each queued chunk, not a sleep, so any number of
// connections and chunks are in flight at once and the proxy itself caps
// nothing: one thread, epoll, edge-triggered.
//
// usage: orvane-delay-proxy LISTEN_PORT TARGET_PORT DELAY_MS WINDOW_KIB
// Prints "listening on 127.0.0.1:PORT" (LISTEN_PORT 0 picks a free one) and
// runs until it is killed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "platform/linux/unique_fd.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::UniqueFd;

constexpr std::size_t kInitialWindow = 10 * 1448;  // ten segments of an Ethernet path
constexpr std::size_t kReadSize = 256 * 1024;

struct Chunk {
  Clock::time_point due;
  std::vector<char> bytes;
  std::size_t written = 0;
};

struct Acknowledgement {
  Clock::time_point at;
  std::size_t bytes;
};

// Readiness of one socket as edge-triggered epoll last reported it; cleared
// when a call would block.
struct Socket {
  UniqueFd fd;
  bool readable = false;
  bool writable = false;
};

// What one side sent and the other has not yet received or acknowledged.
struct Direction {
  std::deque<Chunk> queue;
  std::deque<Acknowledgement> unacknowledged;
  std::size_t inFlight = 0;  // queued plus unacknowledged bytes
  std::size_t window = kInitialWindow;
  bool ended = false;  // the sender closed its side; passed on after the queue
  Clock::time_point endDue;
  bool shut = false;
};

struct Link {
  Clock::duration delay;
  std::size_t maxWindow;
};

struct Connection {
  Socket client;
  Socket server;
  Clock::time_point firstDue;  // the handshake's round trip
  Direction up;                // client to server
  Direction down;              // server to client
};

// Moves one direction along at `now`: takes back acknowledged bytes, reads
// what the window allows, writes what is due, passes the end on. False when a
// socket failed (a reset, or a peer that went away), which ends the connection.
bool Advance(Direction& d, Socket& from, Socket& to, Clock::time_point firstDue, const Link& link,
             Clock::time_point now) {
  while (!d.unacknowledged.empty() && d.unacknowledged.front().at <= now) {
    d.inFlight -= d.unacknowledged.front().bytes;
    d.window = std::min(link.maxWindow, d.window + d.unacknowledged.front().bytes);
    d.unacknowledged.pop_front();
  }
  const Clock::time_point due = std::max(now, firstDue) + link.delay;
  while (from.readable && !d.ended && d.inFlight < d.window) {
    Chunk chunk{due, std::vector<char>(std::min(kReadSize, d.window - d.inFlight))};
    const ssize_t n = ::read(from.fd.get(), chunk.bytes.data(), chunk.bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      from.readable = false;
    } else if (n < 0) {
      return false;
    } else if (n == 0) {
      d.ended = true;
      d.endDue = due;
    } else {
      chunk.bytes.resize(static_cast<std::size_t>(n));
      // Small reads (requests) should not keep a whole read buffer each.
      if (chunk.bytes.size() < chunk.bytes.capacity() / 2) chunk.bytes.shrink_to_fit();
      d.inFlight += chunk.bytes.size();
      d.queue.push_back(std::move(chunk));
    }
  }
  while (to.writable && !d.queue.empty() && d.queue.front().due <= now) {
    Chunk& chunk = d.queue.front();
    const ssize_t n = ::send(to.fd.get(), chunk.bytes.data() + chunk.written,
                             chunk.bytes.size() - chunk.written, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      to.writable = false;
    } else if (n < 0) {
      return false;
    } else {
      chunk.written += static_cast<std::size_t>(n);
      d.unacknowledged.push_back({now + link.delay, static_cast<std::size_t>(n)});
      if (chunk.written == chunk.bytes.size()) d.queue.pop_front();
    }
  }
  if (d.ended && !d.shut && d.queue.empty() && d.endDue <= now) {
    ::shutdown(to.fd.get(), SHUT_WR);
    d.shut = true;
  }
  return true;
}

// When this direction next has something to do without a socket event.
Clock::time_point NextDeadline(const Direction& d, const Socket& to) {
  Clock::time_point next = Clock::time_point::max();
  if (!d.unacknowledged.empty()) next = d.unacknowledged.front().at;
  // A chunk waiting for a full socket waits for its event, not for a time.
  if (!d.queue.empty() && to.writable) next = std::min(next, d.queue.front().due);
  if (d.ended && !d.shut && d.queue.empty()) next = std::min(next, d.endDue);
  return next;
}

UniqueFd Listen(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  const int on = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.get(), 128) != 0) {
    return UniqueFd();
  }
  return fd;
}

std::uint16_t LocalPort(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

// A connection to the target, still being made when it returns.
UniqueFd ConnectTo(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
      errno != EINPROGRESS) {
    return UniqueFd();
  }
  return fd;
}

// The delay is the proxy's to add: the kernel must not hold back small writes.
void SendAtOnce(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

class Proxy {
 public:
  Proxy(UniqueFd listener, std::uint16_t targetPort, Link link)
      : listener_(std::move(listener)), targetPort_(targetPort), link_(link) {}

  // Does not return.
  void Run() {
    Watch(listener_.get(), kListenerId, EPOLLIN);
    epoll_event events[64];
    for (;;) {
      const int n = ::epoll_wait(epoll_.get(), events, 64, TimeoutMs());
      for (int i = 0; i < n; ++i) {
        if (events[i].data.u64 == kListenerId) {
          AcceptAll();
          continue;
        }
        const auto found = connections_.find(events[i].data.u64 >> 1);
        if (found == connections_.end()) continue;
        Socket& socket = (events[i].data.u64 & 1) ? found->second->server : found->second->client;
        // An error or hang-up is found out by the next read or write.
        if (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) socket.readable = true;
        if (events[i].events & (EPOLLOUT | EPOLLHUP | EPOLLERR)) socket.writable = true;
      }
      AdvanceAll();
    }
  }

 private:
  static constexpr std::uint64_t kListenerId = ~std::uint64_t{0};

  void Watch(int fd, std::uint64_t id, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = id;
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &event);
  }

  void AcceptAll() {
    for (;;) {
      UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (client.get() < 0) return;
      UniqueFd server = ConnectTo(targetPort_);
      if (server.get() < 0) continue;
      SendAtOnce(client.get());
      SendAtOnce(server.get());
      auto connection = std::make_unique<Connection>();
      connection->client.fd = std::move(client);
      connection->server.fd = std::move(server);
      connection->firstDue = Clock::now() + 2 * link_.delay;
      const std::uint64_t id = nextId_++;
      const std::uint32_t events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
      Watch(connection->client.fd.get(), id << 1, events);
      Watch(connection->server.fd.get(), id << 1 | 1, events);
      connections_.emplace(id, std::move(connection));
    }
  }

  void AdvanceAll() {
    const Clock::time_point now = Clock::now();
    for (auto it = connections_.begin(); it != connections_.end();) {
      Connection& c = *it->second;
      const bool alive = Advance(c.up, c.client, c.server, c.firstDue, link_, now) &&
                         Advance(c.down, c.server, c.client, c.firstDue, link_, now);
      // Closing the sockets also takes them out of the epoll set.
      if (!alive || (c.up.shut && c.down.shut)) {
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }

  int TimeoutMs() const {
    Clock::time_point next = Clock::time_point::max();
    for (const auto& [id, c] : connections_) {
      next = std::min({next, NextDeadline(c->up, c->server), NextDeadline(c->down, c->client)});
    }
    if (next == Clock::time_point::max()) return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
  }

  UniqueFd listener_;
  std::uint16_t targetPort_;
  Link link_;
  UniqueFd epoll_{::epoll_create1(EPOLL_CLOEXEC)};
  std::map<std::uint64_t, std::unique_ptr<Connection>> connections_;
  std::uint64_t nextId_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: orvane-delay-proxy LISTEN_PORT TARGET_PORT DELAY_MS WINDOW_KIB\n");
    return 2;
  }
  UniqueFd listener = Listen(static_cast<std::uint16_t>(std::atoi(argv[1])));
  if (listener.get() < 0) {
    std::perror("orvane-delay-proxy: listen");
    return 1;
  }
  std::printf("listening on 127.0.0.1:%u\n", LocalPort(listener.get()));
  std::fflush(stdout);
  const Link link{std::chrono::milliseconds(std::atol(argv[3])),
                  static_cast<std::size_t>(std::atol(argv[4])) * 1024};
  Proxy(std::move(listener), static_cast<std::uint16_t>(std::atoi(argv[2])), link).Run();
}
