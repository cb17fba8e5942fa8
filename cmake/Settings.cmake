# Values fixed at build time; each one can be overridden at run time by the
# environment variable of the same name (see app/settings.h).
set(ORVANE_MANIFEST_URL "http://manifest.example.com/JWDownload.txt" CACHE STRING
  "Address of the download manifest")
set(ORVANE_ACTIVITY_URL "http://activity.example.com" CACHE STRING
  "Scheme, host and port of the activity service")
set(ORVANE_SITE_URL "http://www.example.com/" CACHE STRING
  "Official web site, opened when the file cannot be reached")
set(ORVANE_SIGNING_KEY "Q7M2X9KD4PL8W3ZT6RBN1VHC5YJF0GSE" CACHE STRING
  "Key shared with the activity service (32 uppercase letters and digits)")
set(ORVANE_TRUSTED_CERTS "/etc/orvane/trusted-certs.pem" CACHE STRING
  "PEM file of the certificates whose code signatures are trusted")
set(ORVANE_TIMESTAMP_CERTS "" CACHE STRING
  "PEM file of timestamp authorities trusted besides ORVANE_TRUSTED_CERTS (empty: none)")
set(ORVANE_REGISTRY_DIR "/var/lib/orvane/registry" CACHE STRING
  "Root directory of the key-value store that stands in for the registry")
set(ORVANE_OPEN_COMMAND "xdg-open" CACHE STRING
  "Program (and fixed arguments) that opens files and addresses")

set(ORVANE_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/app/build_settings.h.in
  ${ORVANE_GENERATED_DIR}/build_settings.h @ONLY)
