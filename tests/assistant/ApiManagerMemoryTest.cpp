// The client's memory stays bounded whatever the service declares: a compressed answer that
// would decode to a gigabyte is not decoded at all. Each request runs in a client process of its
// own, so that the peak read from its resource use is the client's alone.

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <string>

#include "tests/assistant/RawTlsService.h"
#include "tests/support/ChildProcess.h"

namespace {

// `megabytes` MB of line feeds, compressed: empty lines, which carry no text, so that no limit
// on the answer's text ever stops them.
std::string zstdBomb(std::size_t megabytes) {
  const std::string block(1 << 20, '\n');
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  std::string out;
  std::string buffer(ZSTD_CStreamOutSize(), '\0');
  for (std::size_t i = 0; i <= megabytes; ++i) {
    const bool last = i == megabytes;
    ZSTD_inBuffer in{block.data(), last ? 0 : block.size(), 0};
    bool done = false;
    while (!done) {
      ZSTD_outBuffer o{buffer.data(), buffer.size(), 0};
      std::size_t left = ZSTD_compressStream2(cctx, &o, &in, last ? ZSTD_e_end : ZSTD_e_continue);
      out.append(buffer.data(), o.pos);
      done = last ? left == 0 : in.pos == in.size;
    }
  }
  ZSTD_freeCCtx(cctx);
  return out;
}

std::string gzipBomb(std::size_t megabytes) {
  const std::string block(1 << 20, '\n');
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
  std::string out;
  std::string buffer(1 << 16, '\0');
  for (std::size_t i = 0; i <= megabytes; ++i) {
    const bool last = i == megabytes;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
    z.avail_in = last ? 0 : static_cast<uInt>(block.size());
    int result = Z_OK;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer.data());
      z.avail_out = static_cast<uInt>(buffer.size());
      result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(buffer.data(), buffer.size() - z.avail_out);
    } while (last ? result != Z_STREAM_END : z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

std::string response(const std::string& encoding, const std::string& body) {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/x-ndjson\r\n";
  if (!encoding.empty()) head += "Content-Encoding: " + encoding + "\r\n";
  return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct ClientRun {
  int status = -1;
  std::string out;
  long peakKilobytes = 0;
};

ClientRun runClient(const std::string& answer) {
  RawTlsService service([&](RawTlsService::Connection& c) { c.send(answer); });
  ChildProcess::Options options;
  options.environment = {{"SSL_CERT_FILE", service.certificatePath().string()}};
  options.output = ChildProcess::Output::separate;
  std::string error;
  auto child = ChildProcess::start({KB_CHAT_CLIENT, service.chatUrl()}, options, error);
  if (!child) {
    ADD_FAILURE() << error;
    return {};
  }
  ClientRun run;
  run.status = child->wait();
  run.out = child->output() + child->errorOutput();
  run.peakKilobytes = child->usage().ru_maxrss;
  service.stop();
  return run;
}

TEST(ApiManagerMemoryTest, ACompressedAnswerIsNotDecoded) {
  const std::string normal = R"({"choices":[{"delta":{"content":"Hello"}}]})"
                             "\n";
  const ClientRun baseline = runClient(response("", normal));
  ASSERT_EQ(baseline.status, 0) << baseline.out;
  ASSERT_NE(baseline.out.find("finished"), std::string::npos) << baseline.out;

  struct Case {
    const char* name;
    std::string encoding;
    std::string body;
  };
  const Case cases[] = {
      {"zstd", "zstd", zstdBomb(1024)},
      {"gzip", "gzip", gzipBomb(256)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(c.body.size(), std::size_t(1) << 20) << "a bomb: small on the wire";
    const ClientRun bomb = runClient(response(c.encoding, c.body));
    EXPECT_EQ(bomb.status, 0) << bomb.out;
    EXPECT_NE(bomb.out.find(
                  "the service sent a compressed answer (Content-Encoding: " + c.encoding + ")"),
              std::string::npos)
        << bomb.out;
    // Within a few MB of a normal request's peak. Under ThreadSanitizer the client's resident
    // memory is mostly the sanitizer's own (17 MB more on the failure path, whatever was sent),
    // so the bound is checked in the other builds only.
#if defined(__SANITIZE_THREAD__)
    continue;
#endif
    EXPECT_LT(bomb.peakKilobytes, baseline.peakKilobytes + 6 * 1024)
        << "normal " << baseline.peakKilobytes << " kB, " << c.name << " " << bomb.peakKilobytes
        << " kB";
  }
}

}  // namespace
