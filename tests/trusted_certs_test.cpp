// Which certificates the program trusts: ORVANE_TRUSTED_CERTS at run time, then
// the certificates compiled in, then the build's default file; checked by
// whether a signed program passes with the choice.
#include <string>

#include <gtest/gtest.h>

#include "app/settings.h"
#include "install/code_trust.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "tests/support/signing_fixture.h"

namespace {

using testing_support::Certs;
using testing_support::ReadFile;

// A certificate file, by what it holds.
enum class Pem { kNone, kCa, kStranger, kNoCertificate, kMissing };

struct SourceCase {
  const char* name;
  const char* variable;  // ORVANE_TRUSTED_CERTS; null: unset
  Pem variableFile;      // the file it names when it is set and not empty
  Pem compiledIn;        // the text the build embedded (kNone: nothing)
  Pem defaultFile;       // the build's default file
  bool trusted;          // the program signed by the CA's publisher passes
};

void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.name; }

class TrustSource : public ::testing::TestWithParam<SourceCase> {
 protected:
  std::string PathOf(Pem pem) const {
    switch (pem) {
      case Pem::kCa: return Certs().caCert;
      case Pem::kStranger: return Certs().stranger.cert;
      case Pem::kNoCertificate: return Certs().emptyFile;
      case Pem::kNone:
      case Pem::kMissing: break;
    }
    return box_ / "missing.pem";
  }
  std::string TextOf(Pem pem) const { return pem == Pem::kNone ? std::string() : ReadFile(PathOf(pem)); }

  testing_support::Sandbox box_;
};

TEST_P(TrustSource, TheVariableThenTheCompiledInCertificatesThenTheDefaultFile) {
  const SourceCase& c = GetParam();
  const std::string program = box_ / "program.exe";
  testing_support::WriteFile(program, testing_support::MinimalPeSignedBy(box_.path().string(), &Certs().signer));
  std::string variable;
  if (c.variable != nullptr) variable = *c.variable == '\0' ? std::string() : PathOf(c.variableFile);

  const platform::TrustedCerts chosen = ChooseTrustedCerts(c.variable != nullptr ? variable.c_str() : nullptr,
                                                           TextOf(c.compiledIn), PathOf(c.defaultFile));
  EXPECT_EQ(HasTrustedSignature(program, chosen, ""), c.trusted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrustSource,
    ::testing::Values(
        SourceCase{"compiled_in_without_variable", nullptr, Pem::kNone, Pem::kCa, Pem::kMissing, true},
        SourceCase{"empty_variable_is_unset", "", Pem::kNone, Pem::kCa, Pem::kMissing, true},
        SourceCase{"compiled_in_before_default_file", nullptr, Pem::kNone, Pem::kStranger, Pem::kCa, false},
        SourceCase{"variable_overrides_compiled_in", "set", Pem::kStranger, Pem::kCa, Pem::kMissing, false},
        SourceCase{"variable_trusts_what_compiled_in_does_not", "set", Pem::kCa, Pem::kStranger,
                   Pem::kMissing, true},
        SourceCase{"variable_naming_a_missing_file", "set", Pem::kMissing, Pem::kCa, Pem::kCa, false},
        SourceCase{"default_file_without_compiled_in", nullptr, Pem::kNone, Pem::kNone, Pem::kCa, true},
        SourceCase{"nothing_usable", nullptr, Pem::kNone, Pem::kNone, Pem::kMissing, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrustSource, ReadSettingsTakesTheFileTheVariableNames) {
  {
    testing_support::ScopedEnv variable("ORVANE_TRUSTED_CERTS", Certs().caCert);
    const platform::TrustedCerts chosen = ReadSettings().trustedCerts;
    EXPECT_EQ(chosen.form, platform::TrustedCerts::Form::kFile);
    EXPECT_EQ(chosen.value, Certs().caCert);
  }
  testing_support::ScopedEnv unset("ORVANE_TRUSTED_CERTS", "");
  const platform::TrustedCerts build = BuildDefaultSettings().trustedCerts;
  const platform::TrustedCerts read = ReadSettings().trustedCerts;
  EXPECT_EQ(read.form, build.form);
  EXPECT_EQ(read.value, build.value);
}

}  // namespace
