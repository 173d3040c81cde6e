#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/foundation/URLSessionTestServer.h"
#include "tests/support/TestSupport.h"

// An HTTPS service on 127.0.0.1 that writes whatever bytes a test's script gives it, so that a
// test can send what no well-behaved server library would: informational responses without end,
// a header line of a megabyte, a status code of 22 digits, a body after a 204. Each connection
// reads the request (headers and a Content-Length body), then runs the script, then closes.
class RawTlsService {
 public:
  class Connection {
   public:
    // False once the client has gone (or the service stops).
    bool send(const std::string& bytes) {
      if (owner_.stopping()) return false;
      std::size_t done = 0;
      while (done < bytes.size()) {
        int n = SSL_write(ssl_, bytes.data() + done, static_cast<int>(bytes.size() - done));
        if (n <= 0) {
          int e = SSL_get_error(ssl_, n);
          // A client that reads slowly holds the write back; only its going away ends it.
          if ((e == SSL_ERROR_WANT_WRITE || (e == SSL_ERROR_SYSCALL && errno == EAGAIN)) &&
              !owner_.stopping())
            continue;
          owner_.clientLeft_.store(true);
          return false;
        }
        done += std::size_t(n);
      }
      owner_.sentBytes_ += bytes.size();
      return true;
    }
    // Waits `d` of real time; false when the service stops meanwhile.
    bool pause(std::chrono::milliseconds d) {
      auto until = std::chrono::steady_clock::now() + d;
      while (std::chrono::steady_clock::now() < until) {
        if (owner_.stopping()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return true;
    }
    bool stopping() const { return owner_.stopping(); }
    // Ends the connection with a bare TCP close, without TLS close_notify.
    void cutOff() {
      SSL_set_quiet_shutdown(ssl_, 1);
      ::shutdown(SSL_get_fd(ssl_), SHUT_RDWR);
    }
    // Sends nothing more and waits until the client closes the connection (or the service
    // stops).
    void awaitClose() {
      while (!stopping()) {
        pollfd p{SSL_get_fd(ssl_), POLLRDHUP, 0};
        if (::poll(&p, 1, 5) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
          owner_.clientLeft_.store(true);
          return;
        }
      }
    }

   private:
    friend class RawTlsService;
    Connection(RawTlsService& owner, SSL* ssl) : owner_(owner), ssl_(ssl) {}
    RawTlsService& owner_;
    SSL* ssl_;
  };
  using Script = std::function<void(Connection&)>;

  explicit RawTlsService(Script script) : script_(std::move(script)) {
    // A write to a client that has gone fails instead of ending the test.
    ::signal(SIGPIPE, SIG_IGN);
    std::string error;
    auto cert = DevCertificate::create(dir_.path(), {"localhost"}, {"127.0.0.1"}, error);
    if (!cert) throw std::runtime_error(error);
    certificatePath_ = cert->certificatePath();
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_, cert->certificatePath().c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, cert->keyPath().c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("cannot load the test certificate");
    }
    listener_ = listeningSocket(8, port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawTlsService() { stop(); }

  void stop() {
    stopping_.store(true);
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
    if (ctx_) SSL_CTX_free(ctx_);
    ctx_ = nullptr;
  }
  bool stopping() const { return stopping_.load(); }
  std::string chatUrl() const { return "https://127.0.0.1:" + std::to_string(port_) + "/chat"; }
  const std::filesystem::path& certificatePath() const { return certificatePath_; }
  int requests() const { return requests_.load(); }
  bool clientLeft() const { return clientLeft_.load(); }
  std::size_t sentBytes() const { return sentBytes_.load(); }

 private:
  void serve() {
    while (!stopping()) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      timeval limit{0, 100 * 1000};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
      SSL* ssl = SSL_new(ctx_);
      SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
      SSL_set_fd(ssl, fd);
      if (acceptTls(ssl) && readRequest(ssl)) {
        ++requests_;
        Connection connection(*this, ssl);
        script_(connection);
        SSL_shutdown(ssl);
      }
      SSL_free(ssl);
      ::close(fd);
    }
  }
  bool acceptTls(SSL* ssl) {
    while (!stopping()) {
      int r = SSL_accept(ssl);
      if (r == 1) return true;
      int e = SSL_get_error(ssl, r);
      if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) return false;
    }
    return false;
  }
  bool readRequest(SSL* ssl) {
    std::string text;
    char buffer[4096];
    std::size_t bodyStart = std::string::npos, length = 0;
    while (!stopping()) {
      if (bodyStart != std::string::npos && text.size() >= bodyStart + length) return true;
      int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) {
        int e = SSL_get_error(ssl, n);
        if (e == SSL_ERROR_WANT_READ || (e == SSL_ERROR_SYSCALL && errno == EAGAIN)) continue;
        return false;
      }
      text.append(buffer, std::size_t(n));
      if (bodyStart == std::string::npos) {
        auto end = text.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        bodyStart = end + 4;
        auto at = text.find("Content-Length:");
        if (at == std::string::npos) at = text.find("content-length:");
        if (at != std::string::npos && at < end) length = std::stoul(text.substr(at + 15));
      }
    }
    return false;
  }

  URLSessionTempDir dir_;
  std::filesystem::path certificatePath_;
  Script script_;
  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::atomic<bool> clientLeft_{false};
  std::atomic<std::size_t> sentBytes_{0};
};
