#pragma once

#include <memory>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLSessionDataDelegate.h"
#include "platform/foundation/URLSessionConfiguration.h"
#include "platform/foundation/URLSessionDataTask.h"
#include "platform/runtime/NSObject.h"

// Loads URLs over HTTP(S) with libcurl. A session makes its own serial delegate queue (a thread of
// its own); the transfers run on it and the delegate is called on it, one call at a time.
//
// libcurl and OpenSSL live in a module of their own (libkb_url_transport.so) that the first task
// of the process loads on its delegate queue: the file KB_URL_TRANSPORT_MODULE names, else the
// one next to the program, else the one of the build that made it. When it cannot be loaded the
// task fails with NSURLErrorCannotLoadFromNetwork, and the next task tries again.
//
// TLS peers are always verified, host name included, against the system trust store; the
// SSL_CERT_FILE environment variable (read when a task is resumed) replaces that store.
// A request's timeout interval bounds the wait for the connection and for further data.
// Redirects are not followed, and nothing is cached.
//
// A body comes as the service sent it: a request that asks for no encoding (no Accept-Encoding
// of its own) sends "identity" and fails when the service compresses anyway, since a small
// compressed body can decode to gigabytes. A body that ends before the service finished it
// (short of its Content-Length, without its last chunk, or closed over TLS without close_notify)
// fails as cut off. Trailers are read within a bound and ignored.
class URLSession : public NSObject {
  struct Private {};

 public:
  // The session keeps the delegate until it is invalidated.
  static std::shared_ptr<URLSession> sessionWithConfiguration(
      const URLSessionConfiguration& configuration,
      std::shared_ptr<NSURLSessionDataDelegate> delegate);

  URLSession(Private, const URLSessionConfiguration& configuration,
             std::shared_ptr<NSURLSessionDataDelegate> delegate);
  ~URLSession() override;

  // A suspended task for `request`; call `resume` to start it.
  std::shared_ptr<URLSessionDataTask> dataTaskWithRequest(const NSURLRequest& request);

  const URLSessionConfiguration& configuration() const { return configuration_; }
  const std::shared_ptr<DispatchQueue>& delegateQueue() const { return queue_; }

  // Cancels every task and lets go of the delegate once their completions are delivered.
  // Making a task afterwards is a programming error.
  void invalidateAndCancel();
  // invalidateAndCancel, then waits until the completions are delivered and the delegate
  // queue's thread has ended. A program calls it before it exits: a transfer thread that runs on
  // while the process tears its libraries down may crash it. The delegate must not hold a call
  // back for longer than a moment. Not on the delegate queue.
  void invalidateAndWait();

 private:
  friend class URLSessionTask;
  friend struct URLSessionTransfer;
  struct Engine;

  void startTask(std::shared_ptr<URLSessionTask> task);
  void wakeUp();
  void schedulePump();
  void pump();

  const URLSessionConfiguration configuration_;
  const std::shared_ptr<DispatchQueue> queue_;
  std::unique_ptr<Engine> engine_;
};
