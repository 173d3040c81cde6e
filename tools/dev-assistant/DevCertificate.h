#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A self-signed TLS certificate and its private key, as PEM files. The certificate is its own
// trust anchor: clients trust it by pointing SSL_CERT_FILE at it.
class DevCertificate {
 public:
  static constexpr const char* kCertificateFile = "dev-assistant-cert.pem";
  static constexpr const char* kKeyFile = "dev-assistant-key.pem";

  // Writes a new certificate for the given DNS names and IP addresses (as subject alternative
  // names) into `directory`, replacing what is there. None and `error` set on failure.
  static std::optional<DevCertificate> create(const std::filesystem::path& directory,
                                              const std::vector<std::string>& dnsNames,
                                              const std::vector<std::string>& ipAddresses,
                                              std::string& error);
  // The certificate kept in `directory` for localhost and 127.0.0.1, made on first use (or when
  // the kept one cannot be read).
  static std::optional<DevCertificate> ensure(const std::filesystem::path& directory,
                                              std::string& error);
  // $XDG_CACHE_HOME/corvan-dev-assistant, else ~/.cache/corvan-dev-assistant, else a folder in
  // the temporary directory.
  static std::filesystem::path defaultDirectory();

  const std::filesystem::path& certificatePath() const { return certificatePath_; }
  const std::filesystem::path& keyPath() const { return keyPath_; }

 private:
  DevCertificate(std::filesystem::path certificatePath, std::filesystem::path keyPath)
      : certificatePath_(std::move(certificatePath)), keyPath_(std::move(keyPath)) {}

  std::filesystem::path certificatePath_;
  std::filesystem::path keyPath_;
};
