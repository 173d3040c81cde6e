/*
 * Makes and keeps a self-signed P-256 certificate and its key as PEM files for a local HTTPS
 * service. ensure holds a lock on the directory, asks usable whether the kept pair loads, matches
 * and stays valid for at least another day, and otherwise calls create. create builds and signs
 * the certificate, then writes the key before the certificate, each through writePem's temporary
 * file and rename. readPem reads each file with a size limit before OpenSSL parses it, and
 * sslError turns the OpenSSL error queue into the caller's error text.
 */
#include "tools/dev-assistant/DevCertificate.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>

#include "platform/foundation/BoundedFile.h"

namespace fs = std::filesystem;

namespace {

// Lets unique_ptr call the matching OpenSSL free function, so every early return in create
// releases the key, the certificate and the extensions.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

// Takes the oldest queued OpenSSL error, if there is one, and appends its text. The queue is then
// cleared so a later call cannot report a stale error. With an empty queue (code 0) the result is
// just `what`.
std::string sslError(const std::string& what) {
  unsigned long code = ERR_get_error();
  char buf[256] = {};
  if (code) ERR_error_string_n(code, buf, sizeof buf);
  ERR_clear_error();
  return what + (code ? std::string(": ") + buf : std::string());
}

// The extension is built from OpenSSL's configuration-string syntax. The certificate serves as
// both subject and issuer in the context, which the "hash" subject key identifier needs to find
// the public key. ExtPtr frees the built extension once it has been added.
bool addExtension(X509* cert, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

// Writes through a temporary file and a rename, so a reader never sees half a file. The
// temporary is always a new file (O_EXCL, and no link followed): whatever already has its name,
// a link planted to catch the key or a readable file left behind, is passed over for the next
// name, and the mode is set whatever the umask.
bool writePem(const fs::path& path, bool secret, const std::function<bool(FILE*)>& write,
              std::string& error) {
  // Only the private key is limited to its owner.
  const mode_t mode = secret ? 0600 : 0644;
  fs::path tmp;
  int fd = -1;
  // Tries at most 100 names: path.tmp<pid>, then path.tmp<pid>.1 up to .99. Only EEXIST moves on
  // to the next name; any other open error stops at once.
  for (int n = 0; fd < 0 && n < 100; ++n) {
    tmp = path;
    tmp += ".tmp" + std::to_string(::getpid()) + (n ? "." + std::to_string(n) : "");
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  // fchmod sets the mode again because the umask has masked the mode given to open.
  if (fd < 0 || ::fchmod(fd, mode) != 0) {
    error = "cannot write " + tmp.string() + ": " + std::strerror(errno);
    if (fd >= 0) {
      ::close(fd);
      fs::remove(tmp);
    }
    return false;
  }
  FILE* f = ::fdopen(fd, "w");
  bool ok = f && write(f);
  // The flush and fsync run even after a failed write, but `ok` stays false then. The bytes must
  // reach the disk before the rename makes the file visible under its real name.
  ok = f && std::fflush(f) == 0 && ::fsync(fd) == 0 && ok;
  // fclose also closes fd, so close is called only when fdopen failed.
  if (f) {
    std::fclose(f);
  } else {
    ::close(fd);
  }
  if (!ok) {
    // sslError is used because both writer callbacks fail through OpenSSL.
    error = sslError("cannot write " + path.string());
    fs::remove(tmp);
    return false;
  }
  std::error_code ec;
  // The temporary file sits beside `path` in the same directory, so the rename replaces the target
  // in one step.
  fs::rename(tmp, path, ec);
  if (ec) {
    error = "cannot write " + path.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// The kept files are read as any resource is: a FIFO in their place must not hold the start at
// its open, nor a device be read without end. A PEM pair is a few kB.
constexpr std::size_t kMaxPemBytes = std::size_t(1) << 20;

// Read is one of OpenSSL's PEM_read_bio_* functions. The whole file is read under kMaxPemBytes
// before anything is parsed. The caller owns the returned object, and the result is null when
// reading or parsing fails.
template <class T, T* (*Read)(BIO*, T**, pem_password_cb*, void*)>
T* readPem(const fs::path& path) {
  std::string why;
  auto pem = readRegularFile(path, kMaxPemBytes, why);
  if (!pem) return nullptr;
  BIO* bio = BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size()));
  if (!bio) return nullptr;
  T* read = Read(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return read;
}

// Whether the pair in `directory` loads, matches and is still valid for a day.
bool usable(const fs::path& certPath, const fs::path& keyPath) {
  // The key is read only if the certificate loaded.
  CertPtr cert(readPem<X509, PEM_read_bio_X509>(certPath));
  KeyPtr key(cert ? readPem<EVP_PKEY, PEM_read_bio_PrivateKey>(keyPath) : nullptr);
  // X509_check_private_key rejects a key that does not belong to the certificate's public key,
  // such as one left over from another run.
  bool ok = cert && key && X509_check_private_key(cert.get(), key.get()) == 1;
  if (ok) {
    // X509_cmp_time above 0 means notAfter lies after tomorrow. For example, a certificate that
    // expires in 12 hours counts as unusable and is replaced.
    time_t tomorrow = std::time(nullptr) + 24 * 3600;
    ok = X509_cmp_time(X509_get0_notAfter(cert.get()), &tomorrow) > 0;
  }
  // Drops any errors the failed reads queued, so a later sslError in create does not report them.
  ERR_clear_error();
  return ok;
}

}  // namespace

std::optional<DevCertificate> DevCertificate::create(const fs::path& directory,
                                                     const std::vector<std::string>& dnsNames,
                                                     const std::vector<std::string>& ipAddresses,
                                                     std::string& error) {
  std::error_code ec;
  fs::create_directories(directory, ec);
  if (ec) {
    error = "cannot make " + directory.string() + ": " + ec.message();
    return std::nullopt;
  }
  // A new P-256 elliptic-curve key on every call.
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) {
    error = sslError("cannot make a key");
    return std::nullopt;
  }
  CertPtr cert(X509_new());
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the 16 random bytes a positive DER integer.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  // Version value 2 means X.509 v3, which the extensions below need.
  bool ok = cert && bn && X509_set_version(cert.get(), 2) == 1 &&
            BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr;
  BN_free(bn);
  // The certificate is valid from one day in the past, so small clock differences do no harm,
  // until 3650 days ahead.
  ok = ok && X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600) &&
       X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3650L * 24 * 3600) &&
       X509_set_pubkey(cert.get(), key.get()) == 1;
  if (ok) {
    X509_NAME* name = X509_get_subject_name(cert.get());
    // The issuer is set to the subject name, which makes the certificate self-signed.
    ok = X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                    reinterpret_cast<const unsigned char*>("Corvan dev-assistant"),
                                    -1, -1, 0) == 1 &&
         X509_set_issuer_name(cert.get(), name) == 1;
  }
  std::string altNames;
  for (const auto& n : dnsNames) altNames += (altNames.empty() ? "DNS:" : ",DNS:") + n;
  for (const auto& ip : ipAddresses) altNames += (altNames.empty() ? "IP:" : ",IP:") + ip;
  // CA:TRUE with keyCertSign lets clients take the certificate as its own trust anchor. The
  // subject alternative name extension is left out when there are no names at all.
  ok = ok && addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") &&
       addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") &&
       addExtension(cert.get(), NID_ext_key_usage, "serverAuth") &&
       addExtension(cert.get(), NID_subject_key_identifier, "hash") &&
       (altNames.empty() || addExtension(cert.get(), NID_subject_alt_name, altNames)) &&
       X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
  if (!ok) {
    error = sslError("cannot make a certificate");
    return std::nullopt;
  }
  fs::path certPath = directory / kCertificateFile;
  fs::path keyPath = directory / kKeyFile;
  // The key is written first. If writing the certificate then fails, the new key sits beside an
  // old certificate, and on the next ensure usable rejects that pair because they do not match.
  if (!writePem(
          keyPath, true,
          [&](FILE* f) {
            return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
          },
          error) ||
      !writePem(
          certPath, false, [&](FILE* f) { return PEM_write_X509(f, cert.get()) == 1; }, error)) {
    return std::nullopt;
  }
  return DevCertificate(certPath, keyPath);
}

std::optional<DevCertificate> DevCertificate::ensure(const fs::path& directory,
                                                     std::string& error) {
  std::error_code ec;
  fs::create_directories(directory, ec);
  if (ec) {
    error = "cannot make " + directory.string() + ": " + ec.message();
    return std::nullopt;
  }
  // Two services starting at once must not end up with one's certificate and the other's key.
  int lock = ::open((directory / ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  // flock waits until another process's lock is released, and closing the descriptor releases it
  // again. If the lock file cannot be opened, the code goes on without a lock.
  if (lock >= 0) ::flock(lock, LOCK_EX);
  std::optional<DevCertificate> result;
  fs::path certPath = directory / kCertificateFile;
  fs::path keyPath = directory / kKeyFile;
  if (usable(certPath, keyPath)) {
    result = DevCertificate(certPath, keyPath);
  } else {
    // The certificate is made for exactly localhost and 127.0.0.1.
    result = create(directory, {"localhost"}, {"127.0.0.1"}, error);
  }
  if (lock >= 0) ::close(lock);
  return result;
}

fs::path DevCertificate::defaultDirectory() {
  // A variable that is set but empty counts as unset.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) {
    return fs::path(xdg) / "corvan-dev-assistant";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return fs::path(home) / ".cache" / "corvan-dev-assistant";
  }
  return fs::temp_directory_path() / "corvan-dev-assistant";
}
