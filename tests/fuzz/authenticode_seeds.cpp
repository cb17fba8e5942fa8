// First inputs for authenticode_fuzzer, made at run time with the tests'
// signing fixture: real signatures (plain, with either kind of timestamp,
// with a nested signature) get the fuzzer past the signature's own checks
// into the timestamps and nested signatures, which no signature covers.
// Each program is written twice, in the fuzzer's two forms: the whole file,
// and its signature alone.
//   authenticode_seeds DIR
#include <cstdio>
#include <string>

#include "tests/support/minimal_pe.h"
#include "tests/support/sandbox.h"
#include "tests/support/signing_fixture.h"
#include "tests/support/timestamp_server.h"

namespace {

using namespace testing_support;

bool WriteSeeds(const std::string& dir, const std::string& name, const std::string& program) {
  const std::string image = ReadFile(program);
  const std::string table = CertificateTable(image);
  if (table.size() <= 8) return false;
  WriteFile(dir + "/" + name + "-file", std::string(1, '\0') + image);
  WriteFile(dir + "/" + name + "-signature", std::string(1, '\1') + table.substr(8));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: authenticode_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  Sandbox box;
  const std::string plain = box / "plain.exe";
  WriteFile(plain, MinimalPe());

  SignOptions rfc3161;
  rfc3161.rfc3161Authority = &Certs().timestamper;
  rfc3161.time = kPastSigningTime;
  const TimestampServer server(Certs().timestamper, kPastSigningTime);
  SignOptions countersigned;
  countersigned.timestampUrl = server.Url();
  countersigned.time = kPastSigningTime;
  SignOptions nested = rfc3161;
  nested.nest = true;

  const bool made =
      SignFile(plain, box / "signed.exe", Certs().signer) &&
      SignFile(plain, box / "rfc3161.exe", Certs().lapsed, rfc3161) &&
      SignFile(plain, box / "countersigned.exe", Certs().lapsed, countersigned) &&
      SignFile(box / "countersigned.exe", box / "nested.exe", Certs().lapsed, nested) &&
      WriteSeeds(dir, "signed", box / "signed.exe") && WriteSeeds(dir, "rfc3161", box / "rfc3161.exe") &&
      WriteSeeds(dir, "countersigned", box / "countersigned.exe") &&
      WriteSeeds(dir, "nested", box / "nested.exe");
  if (!made) std::fprintf(stderr, "authenticode_seeds: osslsigncode could not sign\n");
  return made ? 0 : 1;
}
