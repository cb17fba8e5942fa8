/*
 * Writes the install directory into the store's registry key, and returns false without writing
 * when the key did not open.
 */
#include "app/install_dir_record.h"

#include "app/settings.h"
#include "platform/registry_store.h"

bool RecordInstallDir(const std::string& installDir) {
  platform::RegistryKey key(settings::RegistryDir(), kInstallHive, kInstallKey);
  return key.ok() && key.SetString(kInstallDirValue, installDir);
}
