#pragma once

#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tools/dev-assistant/DevCertificate.h"

// A unique temporary folder, removed with the object.
class URLSessionTempDir {
 public:
  URLSessionTempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kb-urlsession-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~URLSessionTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// An HTTPS server on 127.0.0.1 and a free port, with a certificate of its own. Add handlers
// through server() before start().
class URLSessionTestServer {
 public:
  explicit URLSessionTestServer(std::vector<std::string> dnsNames = {"localhost"},
                                std::vector<std::string> ipAddresses = {"127.0.0.1"}) {
    std::string error;
    auto cert = DevCertificate::create(dir_.path(), dnsNames, ipAddresses, error);
    if (!cert) throw std::runtime_error(error);
    certificatePath_ = cert->certificatePath();
    server_ = std::make_unique<httplib::SSLServer>(cert->certificatePath().c_str(),
                                                   cert->keyPath().c_str());
    server_->set_tcp_nodelay(true);
    // One request per connection, so that stopping never waits for an idle kept-alive one.
    server_->set_keep_alive_max_count(1);
  }
  ~URLSessionTestServer() { stop(); }

  httplib::SSLServer& server() { return *server_; }
  void start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running()) {
      if (std::chrono::steady_clock::now() > giveUp)
        throw std::runtime_error("server did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void stop() {
    stopping_.store(true);
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }
  // For handlers that hold a response open: true once the test is over.
  bool stopping() const { return stopping_.load(); }
  // Sleeps up to `d`, returning early (false) when the server stops.
  bool pause(std::chrono::milliseconds d) const {
    auto until = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < until) {
      if (stopping()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !stopping();
  }

  int port() const { return port_; }
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(port_) + path;
  }
  const std::filesystem::path& certificatePath() const { return certificatePath_; }

 private:
  URLSessionTempDir dir_;
  std::filesystem::path certificatePath_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  int port_ = 0;
};
