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
set(ORVANE_TRUSTED_CERTS_PEM "" CACHE FILEPATH
  "PEM file of trusted certificates compiled into the program (ORVANE_TRUSTED_CERTS overrides them at run time)")
set(ORVANE_TIMESTAMP_CERTS "" CACHE STRING
  "PEM file of timestamp authorities trusted besides ORVANE_TRUSTED_CERTS (empty: none)")
# Builds configured before kept the record where only root may write; players
# are not root.
if(ORVANE_REGISTRY_DIR STREQUAL "/var/lib/orvane/registry")
  unset(ORVANE_REGISTRY_DIR CACHE)
endif()
set(ORVANE_REGISTRY_DIR "" CACHE STRING
  "Root directory of the key-value store that keeps the install record (empty: the player's data folder, orvane/registry)")
set(ORVANE_MANIFEST_SIGNATURE "" CACHE STRING
  "required: refuse a manifest without a valid signature, size and SHA-256; optional: accept one without (never an invalid one); empty: required when ORVANE_TRUSTED_CERTS_PEM is set, else optional")
# Windows opens a file or address with the shell's own handler (ShellExecuteW)
# when no program is named.
if(WIN32)
  set(default_open_command "")
else()
  set(default_open_command "xdg-open")
endif()
set(ORVANE_OPEN_COMMAND "${default_open_command}" CACHE STRING
  "Program (and fixed arguments) that opens files and addresses")
set(ORVANE_WINE "" CACHE STRING
  "Program that runs the game's Windows programs on Linux, a path or a name on PATH (empty: wine)")
set(ORVANE_WINE_PREFIX "" CACHE STRING
  "Wine prefix of the game's Windows programs (empty: the player's data folder, orvane/wine)")
set(ORVANE_CONNECTIONS "16" CACHE STRING
  "Connections at most for one file (1 to 64); 1 fetches it over one connection")
if(NOT ORVANE_CONNECTIONS MATCHES "^[0-9]+$" OR ORVANE_CONNECTIONS LESS 1 OR ORVANE_CONNECTIONS GREATER 64)
  message(FATAL_ERROR "ORVANE_CONNECTIONS: a number from 1 to 64, not \"${ORVANE_CONNECTIONS}\"")
endif()

# The certificates are read at configure time, and a change to the file
# configures again. Every byte goes into the C string as a \x escape, so
# nothing in the file can end the literal early.
set(ORVANE_COMPILED_IN_TRUSTED_CERTS "")
if(ORVANE_TRUSTED_CERTS_PEM)
  if(NOT EXISTS "${ORVANE_TRUSTED_CERTS_PEM}" OR IS_DIRECTORY "${ORVANE_TRUSTED_CERTS_PEM}")
    message(FATAL_ERROR "ORVANE_TRUSTED_CERTS_PEM: no such file: ${ORVANE_TRUSTED_CERTS_PEM}")
  endif()
  file(READ "${ORVANE_TRUSTED_CERTS_PEM}" trusted_certs_text)
  if(NOT trusted_certs_text MATCHES "-----BEGIN CERTIFICATE-----")
    message(FATAL_ERROR "ORVANE_TRUSTED_CERTS_PEM: no PEM certificate in ${ORVANE_TRUSTED_CERTS_PEM}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ORVANE_TRUSTED_CERTS_PEM}")
  file(READ "${ORVANE_TRUSTED_CERTS_PEM}" trusted_certs_hex HEX)
  string(REGEX REPLACE "(..)" "\\\\x\\1" ORVANE_COMPILED_IN_TRUSTED_CERTS "${trusted_certs_hex}")
elseif(NOT EXISTS "${ORVANE_TRUSTED_CERTS}" OR IS_DIRECTORY "${ORVANE_TRUSTED_CERTS}")
  # A note, not a warning: a development build or the demo names its
  # certificates at run time, and scripts/package refuses a player's package
  # without them.
  message(STATUS "No trusted certificates: ORVANE_TRUSTED_CERTS_PEM names no file to compile in, and "
    "the default ORVANE_TRUSTED_CERTS file \"${ORVANE_TRUSTED_CERTS}\" does not exist on this machine. "
    "The program will refuse every installer and launcher unless that file is put in place on the "
    "player's machine or the ORVANE_TRUSTED_CERTS environment variable names one at run time.")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/ManifestSignatureMode.cmake)
orvane_manifest_signature_mode(ORVANE_MANIFEST_SIGNATURE "${ORVANE_MANIFEST_SIGNATURE}" "${ORVANE_TRUSTED_CERTS_PEM}")

set(ORVANE_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/app/build_settings.h.in
  ${ORVANE_GENERATED_DIR}/build_settings.h @ONLY)
