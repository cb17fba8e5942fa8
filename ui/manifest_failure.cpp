#include "ui/manifest_failure.h"

#include "platform/files.h"

std::string ManifestFailureReason(const Settings& settings) {
  std::string reason = settings.manifestUrl + ": not fetched, or its content or signature was refused";
  if (settings.trustedCerts.form == platform::TrustedCerts::Form::kFile &&
      !platform::OpenFileForRead(settings.trustedCerts.value)) {
    reason += "; certificate file unreadable: " + settings.trustedCerts.value;
  }
  return reason;
}
