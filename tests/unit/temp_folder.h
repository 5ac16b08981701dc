// A fresh folder of a test's own (0700) under the system's temporary
// folder, removed with all it holds when the test is done.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace tovarin {

class TempFolder {
 public:
  // `prefix` starts the folder's name: "tovarin-instance-test-" and six
  // random characters.
  explicit TempFolder(const std::string& prefix = "tovarin-test-") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // The folder's path, empty where it could not be made.
  const std::string& path() const { return path_; }
  // A path in the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace tovarin
