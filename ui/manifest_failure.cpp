/*
 * Joins the manifest's address, the recorded failure or a general text, and an unreadable
 * certificate file into one explanation.
 */
#include "ui/manifest_failure.h"

#include "platform/files.h"
#include "platform/translation.h"

std::string ManifestFailureReason(const Settings& settings, const std::string& failure) {
  std::string reason =
      settings.manifestUrl + ": " +
      (failure.empty() ? std::string(platform::Translated("not fetched, or its content or signature was refused"))
                       : failure);
  // Opening is only a probe, made for the file form alone; the content is not examined.
  if (settings.trustedCerts.form == platform::TrustedCerts::Form::kFile &&
      !platform::OpenFileForRead(settings.trustedCerts.value)) {
    reason += platform::Translated("; certificate file unreadable: %s", settings.trustedCerts.value);
  }
  return reason;
}
