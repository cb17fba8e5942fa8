// Programs signed by real signing services, from Debian's packages: fetched
// with `apt-get download` and unpacked with `dpkg-deb -x` into a directory
// that lives as long as the test program, once per run.
#pragma once

#include <string>

namespace testing_support {

struct DebianSigned {
  std::string unavailable;  // why the files could not be had; empty when they are there
  std::string shim;         // shimx64.efi.signed: Microsoft's signatures, RFC 3161 timestamped
  std::string fwupd;        // fwupdx64.efi.signed: signed by Debian's Secure Boot signer with sbsign
};

const DebianSigned& DebianSignedPrograms();

}  // namespace testing_support
