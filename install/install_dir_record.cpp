#include "install/install_dir_record.h"

#include "platform/registry_store.h"

bool RecordInstallDir(const std::string& registryRoot, const std::string& installDir) {
  platform::RegistryKey key(registryRoot, kInstallHive, kInstallKey);
  return key.ok() && key.SetString(kInstallDirValue, installDir);
}
