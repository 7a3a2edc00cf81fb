// Throw-away Minisign keys made with the minisign tool at test time.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace corvella::core::testing {

// Binary mode returns the bytes as stored. A file that cannot be opened reads as an empty string.
inline std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Truncates any earlier content and writes by explicit size, so embedded NUL bytes are kept.
inline void write_whole(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvella-XXXXXX").string();
    // mkdtemp fills in the XXXXXX inside pattern's own buffer and creates the directory, so each
    // TempFolder gets a fresh folder.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing. Removal failures are ignored.
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class MinisignKey {
 public:
  MinisignKey() {
    // -G makes a key pair and -W leaves the secret key without a password, so later signing runs
    // unattended. Output is discarded, and only the exit status sets ok_.
    std::string command = "minisign -G -W -p '" + public_path().string() + "' -s '" +
                          secret_path().string() + "' >/dev/null 2>&1";
    ok_ = std::system(command.c_str()) == 0;
  }
  bool ok() const { return ok_; }
  // The public-key file as written by the tool (two lines).
  std::string public_file() const { return read_whole(public_path()); }
  // The key line alone: the text a trusted key list holds.
  std::string key_text() const {
    std::string file = public_file();
    // Skips the first line, the tool's untrusted comment, and returns the second line without its
    // newline.
    auto start = file.find('\n') + 1;
    return file.substr(start, file.find('\n', start) - start);
  }
  // The signature file's text over the bytes.
  std::string sign(std::string_view bytes, bool legacy = false,
                   const std::string& comment = "test bundle") const {
    auto message = folder_.path() / "message";
    write_whole(message, bytes);
    // Removing the earlier .minisig means the file read after a successful run is this call's own.
    // -t sets the trusted comment and -l asks for a legacy signature.
    std::filesystem::remove(message.string() + ".minisig");
    std::string command = "minisign -S -s '" + secret_path().string() + "' -m '" +
                          message.string() + "' -t '" + comment + "'" + (legacy ? " -l" : "") +
                          " >/dev/null 2>&1";
    // An empty string marks a failed run.
    if (std::system(command.c_str()) != 0) return {};
    return read_whole(message.string() + ".minisig");
  }

 private:
  std::filesystem::path public_path() const { return folder_.path() / "key.pub"; }
  std::filesystem::path secret_path() const { return folder_.path() / "key.sec"; }
  // Each key has its own folder holding its key pair and the messages it signs, removed together
  // with the key.
  TempFolder folder_;
  bool ok_ = false;
};

}  // namespace corvella::core::testing
