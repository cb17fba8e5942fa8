/*
 * Keeps two directory strings under the same key path, each in its own hive. Reading turns a
 * missing key or value into an empty string, so callers test only for that. RememberedDirectory
 * checks on disk what it returns; RecordedInstallDir gives the stored text as it is.
 */
#include "install/install_dir_record.h"

#include "platform/directories.h"
#include "platform/files.h"
#include "platform/registry_store.h"

namespace {

// A string value as SetString stored it, without its terminating zero.
std::string ReadString(const std::string& root, const char* hive, const char* name) {
  const platform::RegistryKey key(root, hive, kInstallKey, platform::RegistryKey::Access::kRead);
  std::string data;
  if (!key.ok() || !key.ReadData(name, data)) return std::string();
  // Data without a zero is taken whole.
  const std::size_t zero = data.find('\0');
  return zero == std::string::npos ? data : data.substr(0, zero);
}

std::string ExistingDirectory(const std::string& path) {
  return !path.empty() && platform::LookUpPath(path) == platform::PathKind::kDirectory ? path : std::string();
}

// With '/' as separator, "/games/orv2" gives "/games" and "/orv2" gives "/"; a name without a
// separator has no parent.
std::string ParentOf(const std::string& path) {
  const std::size_t separator = path.rfind(platform::kPathSeparator);
  if (separator == std::string::npos) return std::string();
  // The root keeps its separator.
  return path.substr(0, separator == 0 ? 1 : separator);
}

}  // namespace

bool RecordInstallDir(const std::string& registryRoot, const std::string& installDir, std::string& error) {
  platform::RegistryKey key(registryRoot, kInstallHive, kInstallKey);
  if (key.ok() && key.SetString(kInstallDirValue, installDir)) return true;
  // key.ok() is asked again to tell a failed write from a key that never opened.
  error = platform::RegistryValueLocation(registryRoot, kInstallHive, kInstallKey, kInstallDirValue) +
          (key.ok() ? ": not written" : ": its key cannot be created or opened");
  return false;
}

std::string RecordedInstallDir(const std::string& registryRoot) {
  return ReadString(registryRoot, kInstallHive, kInstallDirValue);
}

bool RecordChosenDirectory(const std::string& registryRoot, const std::string& chosen) {
  platform::RegistryKey key(registryRoot, kChoiceHive, kInstallKey);
  return key.ok() && key.SetString(kChosenDirValue, chosen);
}

std::string RememberedDirectory(const std::string& registryRoot) {
  // A chosen folder deleted since then comes back empty here, which lets the recorded game's
  // parent take its place.
  const std::string chosen = ExistingDirectory(ReadString(registryRoot, kChoiceHive, kChosenDirValue));
  if (!chosen.empty()) return chosen;
  return ExistingDirectory(ParentOf(RecordedInstallDir(registryRoot)));
}
