/*
 * Runs nginx as a child process on a loopback port and lets tests read what it logged. Start()
 * picks a port, writes a configuration around it, launches the process and polls until the port
 * accepts a connection. The URLs and logs depend on the port and folder that Start() stores, so it
 * has to come first.
 */
#include "tests/support/nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "tests/support/sandbox.h"

namespace testing_support {

namespace {

// A port the kernel just handed out and took back, free for the server.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port is left at 0, which makes bind() take any free one; getsockname() then tells which it
  // was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  // Still 0 when bind() or getsockname() failed.
  return port;
}

// A completed connection is the proof that the server is up; it is closed without sending a
// request.
bool Listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

bool NginxServer::Start(const std::string& root, const std::string& workDir, const std::string& directives) {
  workDir_ = workDir;
  port_ = FreePort();
  std::filesystem::create_directories(workDir + "/temp");
  const std::string conf = workDir + "/nginx.conf";
  // With the daemon and master process off, nginx stays in the very process started below, so
  // killing that one ends the server. Both access logs get a line for each request. The
  // `perserver` zone is there for a limit_conn among the caller's directives.
  WriteFile(conf, "daemon off;\nmaster_process off;\npid " + workDir + "/nginx.pid;\nerror_log " +
                      workDir + "/error.log;\nevents { worker_connections 256; }\nhttp {\n"
                      "  log_format ranges '$http_range';\n  access_log " + workDir + "/ranges.log ranges;\n"
                      "  log_format requests '$msec $request_time $request_method $uri $status $body_bytes_sent "
                      "$http_range';\n  access_log " + workDir + "/requests.log requests;\n"
                      "  client_body_temp_path " + workDir + "/temp/body;\n  proxy_temp_path " + workDir +
                      "/temp/proxy;\n  fastcgi_temp_path " + workDir + "/temp/fastcgi;\n  uwsgi_temp_path " +
                      workDir + "/temp/uwsgi;\n  scgi_temp_path " + workDir + "/temp/scgi;\n"
                      "  limit_conn_zone $server_name zone=perserver:1m;\n"
                      "  server {\n    listen 127.0.0.1:" + std::to_string(port_) + ";\n    root " + root +
                      ";\n    " + directives + "\n  }\n}\n");
  // -e names the error log on the command line too, which covers messages from before the
  // configuration is read.
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{ORVANE_NGINX, "-p", workDir, "-c", conf, "-e", workDir + "/error.log"},
      std::map<std::string, std::string>(), workDir, workDir + "/out.log", workDir + "/err.log");
  if (!process_->started()) return false;
  // Up to some seconds for a loaded machine; it is usually there at once.
  for (int i = 0; i < 500; ++i) {
    if (Listening(port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void NginxServer::Stop() {
  // Nothing happens when Start() has not launched a process.
  if (process_) process_->Kill();
}

std::string NginxServer::Url(const std::string& name) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
}

std::string NginxServer::RangesLog() const { return ReadFile(workDir_ + "/ranges.log"); }

std::string NginxServer::RequestsLog() const { return ReadFile(workDir_ + "/requests.log"); }

// FreePort() has closed its socket by now, so connections are refused for as long as nothing else
// takes the port.
std::string DeadUrl(const std::string& name) { return "http://127.0.0.1:" + std::to_string(FreePort()) + "/" + name; }

}  // namespace testing_support
