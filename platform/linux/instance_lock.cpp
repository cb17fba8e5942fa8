#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

#include "platform/linux/unique_fd.h"
#include "platform/own_program.h"

namespace platform {
namespace {

// FNV-1a: a stable name for the executable's lock files.
std::uint64_t HashPath(const std::string& text) {
  std::uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// How long a start waits for another copy that is joining at the same moment.
// Only a process of the same user can hold the gate; one that keeps it (a
// stopped process, say) must not freeze every later start.
constexpr int kGateAttempts = 500;
constexpr useconds_t kGateRetryMicroseconds = 10000;

// The directory and the start of the lock files' names. Without the user's
// own runtime directory they go to the shared /tmp under a name of the user,
// so that users do not block each other.
std::string LockBase() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info {};
  if (runtime != nullptr && *runtime == '/' && ::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) {
    return std::string(runtime) + "/orvane-";
  }
  return "/tmp/orvane-" + std::to_string(::geteuid()) + "-";
}

// A lock file of this user's, or -1. O_NOFOLLOW and the owner check: in a
// shared /tmp another user must neither point us at a file of theirs nor
// plant a file under our name to lock us out.
int OpenLockFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != ::geteuid()) {
    return -1;
  }
  return fd.release();
}

// The executable's own name for its locks and its show requests.
std::string ExecutableKey() {
  char name[32];
  std::snprintf(name, sizeof(name), "%016llx", static_cast<unsigned long long>(HashPath(OwnProgramPath())));
  return name;
}

// Show requests go to an abstract socket: nothing on disk to clean up, and
// another user's copy has another name. Whoever else could reach it can only
// bring a window forward.
std::string ShowSocketName() { return "orvane-" + std::to_string(::geteuid()) + "-" + ExecutableKey() + ".show"; }

GSocketAddress* ShowSocketAddress() {
  const std::string name = ShowSocketName();
  return g_unix_socket_address_new_with_type(name.c_str(), static_cast<gint>(name.size()),
                                             G_UNIX_SOCKET_ADDRESS_ABSTRACT);
}

bool TakeGate(int gate) {
  for (int attempt = 0; attempt < kGateAttempts; ++attempt) {
    if (::flock(gate, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    ::usleep(kGateRetryMicroseconds);
  }
  return false;
}

}  // namespace

bool ClaimSoleInstance() {
  const std::string base = LockBase() + ExecutableKey();

  // Every process of the executable holds a shared lock on the presence file
  // for its whole life, so the file is locked while any of them lives, refused
  // copies included. The gate serialises the test-and-join of two copies that
  // start at the same moment.
  UniqueFd presence(OpenLockFile(base + ".lock"));
  UniqueFd gate(OpenLockFile(base + ".gate"));
  if (presence.get() < 0 || gate.get() < 0) {
    // Without a lock file nothing can be told; refusing would lock the user
    // out of the program for good, so the start goes on.
    return true;
  }
  // As above: a gate that cannot be had tells nothing, so the start goes on.
  if (!TakeGate(gate.get())) return true;
  const bool alone = ::flock(presence.get(), LOCK_EX | LOCK_NB) == 0;
  // Under the gate, the drop from exclusive to shared cannot let anyone in.
  ::flock(presence.get(), LOCK_SH);
  ::flock(gate.get(), LOCK_UN);
  // Kept open until the process ends; the kernel drops the lock with it.
  presence.release();
  return alone;
}

void AskRunningInstanceToShow() {
  GSocketAddress* address = ShowSocketAddress();
  GSocket* socket = g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr);
  // Connecting is the request; nothing is sent.
  if (socket != nullptr && address != nullptr) g_socket_connect(socket, address, nullptr, nullptr);
  if (socket != nullptr) {
    g_socket_close(socket, nullptr);
    g_object_unref(socket);
  }
  if (address != nullptr) g_object_unref(address);
}

struct ShowRequests::State {
  std::function<void()> show;
  GSocketService* service = nullptr;
};

namespace {

gboolean OnShowRequest(GSocketService* /*service*/, GSocketConnection* /*connection*/, GObject* /*source*/,
                       gpointer data) {
  const auto* show = static_cast<const std::function<void()>*>(data);
  if (*show) (*show)();
  // The connection is closed once this returns.
  return FALSE;
}

}  // namespace

ShowRequests::ShowRequests(std::function<void()> show) : state_(std::make_unique<State>()) {
  state_->show = std::move(show);
  GSocketAddress* address = ShowSocketAddress();
  GSocketService* service = g_socket_service_new();
  // Another copy's name in use (the kernel keeps abstract names only while
  // bound) means no requests for this one; the program goes on without.
  if (address != nullptr &&
      g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                    G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr)) {
    g_signal_connect(service, "incoming", G_CALLBACK(&OnShowRequest), &state_->show);
    g_socket_service_start(service);
    state_->service = service;
  } else {
    g_object_unref(service);
  }
  if (address != nullptr) g_object_unref(address);
}

ShowRequests::~ShowRequests() {
  if (state_->service == nullptr) return;
  g_socket_service_stop(state_->service);
  g_socket_listener_close(G_SOCKET_LISTENER(state_->service));
  g_signal_handlers_disconnect_by_data(state_->service, &state_->show);
  g_object_unref(state_->service);
}

}  // namespace platform
