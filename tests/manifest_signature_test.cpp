// The publisher's signature of the manifest: a detached CMS signature served
// beside it, made here with the openssl command line as a publisher would,
// and by orvane-publish.
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "download/download_task.h"
#include "platform/detached_signature.h"
#include "tests/support/sandbox.h"
#include "tests/support/signing_fixture.h"
#include "tests/support/task_fixture.h"
#include "tests/support/zip_fixture.h"
#include "tools/demo_server/demo_server.h"

namespace {

using testing_support::Certs;
using testing_support::CertPair;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Carries both size= and sha256=, which the manifest must hold when a signature is required. The
// signature covers these exact bytes, the \r\n line ends included.
const char kManifest[] =
    "[section]\r\nurl=http://127.0.0.1:1/files/client.zip\r\nfile=client.zip\r\nsize=10\r\n"
    "sha256=01ba4719c80b6fe911b091a7c05124b64eeece964e09c058ef8f9805daca546b\r\n";
// Signed, but without the hash: it vouches for nothing that gets installed.
const char kManifestWithoutHash[] = "[section]\r\nurl=http://127.0.0.1:1/files/client.zip\r\nfile=client.zip\r\n";

// What `openssl cms -sign -binary -md sha256 -outform DER` writes for `content`.
std::string CmsSignature(const testing_support::Sandbox& box, const std::string& content,
                         const CertPair& signer) {
  // Each call overwrites the same two files in the box and returns the signature by value, so one
  // sandbox can serve several calls. -binary keeps openssl from converting line ends, which
  // matters because the signature has to cover the bytes as served. In these expressions / binds
  // tighter than +, so box / "signed.txt" is a whole path before it is joined to the text.
  WriteFile(box / "signed.txt", content);
  const std::string command = "openssl cms -sign -binary -md sha256 -outform DER -in '" + box / "signed.txt" +
                              "' -signer '" + signer.cert + "' -inkey '" + signer.key + "' -out '" +
                              box / "signed.txt.p7s" + "'";
  // EXPECT, as gtest's ASSERT macros return without a value and so can't be used in a function
  // that returns a string. After a failed run the function still goes on to read the output file.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadFile(box / "signed.txt.p7s");
}

// What the test serves as the manifest's signature. A new value needs a branch in the test's
// switch, or the server is started with no signature set.
enum class Signature {
  kNone,
  kValid,
  kValidWithoutHash,
  kUntrustedSigner,
  kWebServerCert,
  kExpiredCert,
  kOtherManifest,
  kGarbage,
  kPage,
  kTooLarge,
};

// The last two members have defaults, so a row can leave them out. The values are positional,
// though: a row that gives why must also give status, as 0 when no error is wanted.
struct SignatureCase {
  const char* name;
  bool required;
  Signature signature;
  bool accepted;
  int status = 0;  // the .p7s answered with this error status instead
  const char* why = "";  // what the reason for a refusal says
};

void PrintTo(const SignatureCase& c, std::ostream* out) { *out << c.name; }

class ManifestSignatureTest : public ::testing::TestWithParam<SignatureCase> {};

// Builds the signature for the case, starts a server with it, sets the mode and the trusted
// certificates on a reset task and lets FetchManifest decide. The options are handed over at
// Start, so the switch has to come before it; the faults are set on the running server.
TEST_P(ManifestSignatureTest, AcceptsOnlyWhatTheRuleAllows) {
  const SignatureCase& c = GetParam();
  testing_support::Sandbox box;
  demo::Options options;
  options.virtualSize = 10;
  // The body must match what the signature is made over: kValidWithoutHash signs
  // kManifestWithoutHash. Served with kManifest, that case would be a changed manifest and not one
  // without a hash.
  options.manifestBody = c.signature == Signature::kValidWithoutHash ? kManifestWithoutHash : kManifest;
  // There is no default branch, so a compiler that checks switches over an enum can point out a
  // value left unhandled.
  switch (c.signature) {
    case Signature::kNone: break;
    case Signature::kValid: options.manifestSignature = CmsSignature(box, kManifest, Certs().signer); break;
    case Signature::kValidWithoutHash:
      options.manifestSignature = CmsSignature(box, kManifestWithoutHash, Certs().signer);
      break;
    // Served with 200 and an HTML page: nothing there can be parsed.
    case Signature::kPage: break;
    // A real signature followed by more than the 64 KiB a signature may take.
    case Signature::kTooLarge:
      // The 65536 zero bytes push the answer past the limit by the signature's own length. The
      // front part is a complete valid signature, so a reader that merely cut the answer off at 64
      // KiB could accept it; the cases expect a refusal in both modes.
      options.manifestSignature = CmsSignature(box, kManifest, Certs().signer) + std::string(64 * 1024, '\0');
      break;
    case Signature::kUntrustedSigner:
      // Made over the very manifest that is served, so the signer is the one thing wrong: the task
      // below trusts Certs().caCert, and the cases expect this signer to be refused under it.
      options.manifestSignature = CmsSignature(box, kManifest, Certs().stranger);
      break;
    case Signature::kWebServerCert:
      options.manifestSignature = CmsSignature(box, kManifest, Certs().webServer);
      break;
    case Signature::kExpiredCert:
      options.manifestSignature = CmsSignature(box, kManifest, Certs().expired);
      break;
    case Signature::kOtherManifest:
      // A valid signature of another manifest: the one served was changed.
      options.manifestSignature =
          CmsSignature(box, "[section]\r\nurl=http://127.0.0.1:1/files/other.zip\r\nfile=client.zip\r\n",
                       Certs().signer);
      break;
    case Signature::kGarbage: options.manifestSignature = "not a signature"; break;
  }
  demo::Server server;
  ASSERT_TRUE(server.Start(options));
  // 0, the default, leaves the server to answer as its options say; a row with 500 or 403 hides a
  // valid signature behind that error. The kPage line has to come after this one, or its 200 would
  // be overwritten with 0.
  server.faults().signatureStatus = c.status;
  if (c.signature == Signature::kPage) server.faults().signatureStatus = 200;
  DownloadTask& task = testing_support::ResetTask();
  task.settings.manifestUrl = server.BaseUrl() + "/JWDownload.txt";
  task.settings.trustedCerts = platform::TrustedCerts::File(Certs().caCert);
  task.settings.manifestSignatureRequired = c.required;
  task.settings.traceManifestFetch = false;

  EXPECT_EQ(task.FetchManifest(), c.accepted);
  // Nothing of a refused manifest is taken, and the refusal says why.
  if (!c.accepted) {
    EXPECT_EQ(task.url, "");
    // Finding an empty string gives position 0, not npos, so a row without why passes here with
    // whatever text there is, even none. The next check makes sure that such a row still has a
    // reason.
    EXPECT_NE(task.manifestFailure.find(c.why), std::string::npos) << task.manifestFailure;
    EXPECT_FALSE(task.manifestFailure.empty());
  }
}

// Before any signature is looked at: the manifest's own address fails.
TEST(ManifestFailureTest, SaysWhyTheManifestCouldNotBeFetched) {
  demo::Options options;
  options.virtualSize = 10;
  demo::Server server;
  ASSERT_TRUE(server.Start(options));
  // The failures differ in how far the request gets: nothing is expected to listen on port 1,
  // while the second address reaches the running server and asks for a path it doesn't have. The
  // table is built after Start because it uses the server's address.
  const struct {
    std::string address;
    const char* why;
  } cases[] = {
      {"http://127.0.0.1:1/JWDownload.txt", "Couldn't connect"},
      {server.BaseUrl() + "/missing/JWDownload.txt", "HTTP 404"},
  };
  for (const auto& c : cases) {
    // Reset for each address, so the reason left by the first can't be what the second check
    // finds.
    DownloadTask& task = testing_support::ResetTask();
    task.settings.manifestUrl = c.address;
    task.settings.traceManifestFetch = false;
    EXPECT_FALSE(task.FetchManifest());
    EXPECT_NE(task.manifestFailure.find(c.why), std::string::npos) << task.manifestFailure;
  }
}

// A signature that is there but bad is refused in both modes. The modes part where there is none:
// that is accepted when optional and refused when required, and 410 counts as none. They also part
// on a validly signed manifest without size= and sha256=, which the required mode refuses and the
// optional one takes.
INSTANTIATE_TEST_SUITE_P(
    Rules, ManifestSignatureTest,
    ::testing::Values(SignatureCase{"required_none", true, Signature::kNone, false, 0, "no signature at"},
                      SignatureCase{"required_valid", true, Signature::kValid, true},
                      SignatureCase{"required_untrusted_signer", true, Signature::kUntrustedSigner, false, 0,
                                    "was refused: signature by an untrusted publisher"},
                      // Told apart from an untrusted signer: the publisher used the wrong certificate.
                      SignatureCase{"required_web_server_certificate", true, Signature::kWebServerCert, false, 0,
                                    "was refused: signer's certificate does not allow code signing"},
                      SignatureCase{"required_expired_certificate", true, Signature::kExpiredCert, false, 0,
                                    "was refused: signer's certificate out of date"},
                      SignatureCase{"required_changed_manifest", true, Signature::kOtherManifest, false, 0,
                                    "was refused: signature does not verify"},
                      SignatureCase{"required_garbage", true, Signature::kGarbage, false, 0,
                                    "was refused: malformed signature"},
                      SignatureCase{"optional_none", false, Signature::kNone, true},
                      SignatureCase{"optional_valid", false, Signature::kValid, true},
                      SignatureCase{"optional_untrusted_signer", false, Signature::kUntrustedSigner, false},
                      SignatureCase{"optional_changed_manifest", false, Signature::kOtherManifest, false},
                      SignatureCase{"optional_garbage", false, Signature::kGarbage, false},
                      SignatureCase{"required_valid_without_hash", true, Signature::kValidWithoutHash, false, 0,
                                    "no size= and sha256="},
                      SignatureCase{"optional_valid_without_hash", false, Signature::kValidWithoutHash, true},
                      // Only 404 and 410 say there is no signature; any other
                      // failure could be an attacker hiding one.
                      SignatureCase{"optional_gone", false, Signature::kNone, true, 410},
                      SignatureCase{"required_gone", true, Signature::kNone, false, 410},
                      SignatureCase{"optional_server_error", false, Signature::kValid, false, 500, "HTTP 500"},
                      SignatureCase{"optional_forbidden", false, Signature::kValid, false, 403},
                      SignatureCase{"optional_page_instead", false, Signature::kPage, false},
                      SignatureCase{"optional_too_large", false, Signature::kTooLarge, false, 0, "longer than 64 KiB"},
                      SignatureCase{"required_too_large", true, Signature::kTooLarge, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Signatures that verify, by a signer that chains to the trusted
// certificates, but with what collides or is meant for something else.
struct StrengthCase {
  const char* name;
  // A function, so Certs() is called when the test body runs and not while the table is built. The
  // test calls it twice, once for the certificate and once for the key.
  const CertPair& (*signer)();
  // Pasted unquoted into a shell command, so several options can be given, separated by spaces.
  const char* options;  // more options of openssl cms -sign
  bool rsaCa;           // trust the RSA CA instead of the CA
  platform::SignatureCheck expected;
};

void PrintTo(const StrengthCase& c, std::ostream* out) { *out << c.name; }

class ManifestSignatureStrength : public ::testing::TestWithParam<StrengthCase> {};

// Signs kManifest with the case's signer and options, then judges the result twice: through
// FetchManifest, and by CheckDetachedSignature with the same manifest, signature and certificates.
// Comparing the reason as well keeps a case from passing because it was refused for something
// else.
TEST_P(ManifestSignatureStrength, OnlyStrongSignaturesOverDataPass) {
  const StrengthCase& c = GetParam();
  testing_support::Sandbox box;
  WriteFile(box / "signed.txt", kManifest);
  const std::string command = std::string("openssl cms -sign -binary -outform DER ") + c.options + " -in '" +
                              box / "signed.txt" + "' -signer '" + c.signer().cert + "' -inkey '" +
                              c.signer().key + "' -out '" + box / "signed.txt.p7s" + "' 2>/dev/null";
  // ASSERT, as without a signature file there is nothing to test. The command's error output is
  // discarded, so on failure the message gives the command line instead.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  demo::Options options;
  options.virtualSize = 10;
  options.manifestBody = kManifest;
  options.manifestSignature = ReadFile(box / "signed.txt.p7s");
  demo::Server server;
  ASSERT_TRUE(server.Start(options));
  DownloadTask& task = testing_support::ResetTask();
  task.settings.manifestUrl = server.BaseUrl() + "/JWDownload.txt";
  // This has to be the CA the signer chains to. With the other one a refusal could be for an
  // untrusted signer, and the digest or the certificate's strength would not be what is tested.
  task.settings.trustedCerts = platform::TrustedCerts::File(c.rsaCa ? Certs().rsaCaCert : Certs().caCert);
  task.settings.manifestSignatureRequired = true;
  task.settings.traceManifestFetch = false;
  EXPECT_EQ(task.FetchManifest(), c.expected == platform::SignatureCheck::kValid);
  // The check itself, and the reason the refusal gives.
  EXPECT_EQ(platform::ToString(platform::CheckDetachedSignature(kManifest, options.manifestSignature,
                                                                task.settings.trustedCerts)),
            platform::ToString(c.expected));
  if (c.expected != platform::SignatureCheck::kValid) {
    EXPECT_NE(task.manifestFailure.find(std::string("was refused: ") + platform::ToString(c.expected)),
              std::string::npos)
        << task.manifestFailure;
  }
}

using platform::SignatureCheck;

// The lambdas capture nothing, so they convert to the function pointer in StrengthCase. Their
// written return type is needed: without it they would return a CertPair by value and no longer
// fit. The rows with rsaSigner or md5Signed set rsaCa to true, the others false. sha256 and sha512
// differ in the digest alone and show that both pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestSignatureStrength,
    ::testing::Values(
        StrengthCase{"sha256", []() -> const CertPair& { return Certs().signer; }, "-md sha256", false,
                     SignatureCheck::kValid},
        StrengthCase{"sha512", []() -> const CertPair& { return Certs().signer; }, "-md sha512", false,
                     SignatureCheck::kValid},
        StrengthCase{"rsa_sha256", []() -> const CertPair& { return Certs().rsaSigner; }, "-md sha256", true,
                     SignatureCheck::kValid},
        StrengthCase{"sha1", []() -> const CertPair& { return Certs().signer; }, "-md sha1", false,
                     SignatureCheck::kUnsupportedDigest},
        StrengthCase{"md5", []() -> const CertPair& { return Certs().rsaSigner; }, "-md md5", true,
                     SignatureCheck::kUnsupportedDigest},
        StrengthCase{"content_type_not_data", []() -> const CertPair& { return Certs().signer; },
                     "-md sha256 -econtent_type 1.2.840.113549.1.9.16.1.4", false,
                     SignatureCheck::kNotOverData},
        StrengthCase{"rsa_1024_signer", []() -> const CertPair& { return Certs().weakKey; }, "-md sha256", false,
                     SignatureCheck::kWeakCertificate},
        StrengthCase{"certificate_signed_with_sha1", []() -> const CertPair& { return Certs().sha1Signed; },
                     "-md sha256", false, SignatureCheck::kWeakCertificate},
        StrengthCase{"certificate_signed_with_md5", []() -> const CertPair& { return Certs().md5Signed; },
                     "-md sha256", true, SignatureCheck::kWeakCertificate}),
    [](const auto& info) { return std::string(info.param.name); });

// What orvane-publish writes verifies with openssl and is what the downloader accepts.
TEST(Publish, WritesAManifestWithSizeAndHashAndItsSignature) {
  // Runs orvane-publish on a zip made here and checks the output three ways: the manifest text
  // against values worked out separately, the signature with openssl, and both together through
  // FetchManifest.
  testing_support::Sandbox box;
  // A game as published: its launcher signed, which orvane-publish checks.
  ASSERT_TRUE(testing_support::WriteZip(
      box / "game.zip",
      {{"RODudirade.exe", testing_support::MinimalPeSignedBy(box.path().string(), &Certs().signer)},
       {"data.bin", testing_support::RandomBytes(100000)}}));
  // --out names a directory, where JWDownload.txt and JWDownload.txt.p7s are then expected beside
  // game.zip. The manifest takes its names from --url and --name, so it says client.zip while the
  // file on disk is game.zip.
  const std::string command = std::string(ORVANE_PUBLISH) + " --file '" + box / "game.zip" +
                              "' --url http://127.0.0.1:1/files/client.zip --name client.zip --signer '" +
                              Certs().signer.cert + "' --key '" + Certs().signer.key + "' --out '" +
                              box.path().string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  const std::string manifest = ReadFile(box / "JWDownload.txt");
  // Taken from the sha256sum program and not from the project's own hashing, so a mistake there
  // can't cancel itself out. Its output line starts with the 64 hex digits, followed by the file
  // name, hence substr(0, 64).
  const std::string sha256 = [&] {
    const std::string sum = box / "sum";
    EXPECT_EQ(std::system(("sha256sum '" + box / "game.zip" + "' > '" + sum + "'").c_str()), 0);
    return ReadFile(sum).substr(0, 64);
  }();
  // The whole text is compared, so the order of the keys, the \r\n after the last line and the
  // absence of further keys are all fixed here.
  EXPECT_EQ(manifest, "[section]\r\nurl=http://127.0.0.1:1/files/client.zip\r\nfile=client.zip\r\nsize=" +
                          std::to_string(std::filesystem::file_size(box / "game.zip")) + "\r\nsha256=" + sha256 +
                          "\r\n");
  // The signature is detached, so -content has to supply the signed bytes. -purpose any is there
  // because openssl otherwise wants a certificate fit for signing mail, and this one is for
  // signing code.
  const std::string verify = "openssl cms -verify -binary -inform DER -in '" + box / "JWDownload.txt.p7s" +
                             "' -content '" + box / "JWDownload.txt" + "' -CAfile '" + Certs().caCert +
                             "' -purpose any -out /dev/null 2>/dev/null";
  EXPECT_EQ(std::system(verify.c_str()), 0);

  demo::Options options;
  // Need not match the manifest's size=, which is that of game.zip: the test fetches the manifest
  // alone and expects that to succeed.
  options.virtualSize = 10;
  options.manifestBody = manifest;
  options.manifestSignature = ReadFile(box / "JWDownload.txt.p7s");
  demo::Server server;
  ASSERT_TRUE(server.Start(options));
  DownloadTask& task = testing_support::ResetTask();
  task.settings.manifestUrl = server.BaseUrl() + "/JWDownload.txt";
  task.settings.trustedCerts = platform::TrustedCerts::File(Certs().caCert);
  // The stricter mode, so success shows that the signature verified and that size= and sha256=
  // were found.
  task.settings.manifestSignatureRequired = true;
  task.settings.traceManifestFetch = false;
  EXPECT_TRUE(task.FetchManifest());
  EXPECT_EQ(task.fileName, "client.zip");
}

}  // namespace
