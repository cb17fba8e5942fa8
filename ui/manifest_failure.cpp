#include "ui/manifest_failure.h"

#include "platform/files.h"

std::string ManifestFailureReason(const Settings& settings, const std::string& failure) {
  std::string reason = settings.manifestUrl + ": " +
                       (failure.empty() ? "not fetched, or its content or signature was refused" : failure);
  if (settings.trustedCerts.form == platform::TrustedCerts::Form::kFile &&
      !platform::OpenFileForRead(settings.trustedCerts.value)) {
    reason += "; certificate file unreadable: " + settings.trustedCerts.value;
  }
  return reason;
}
