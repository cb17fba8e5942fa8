// Starting a program the downloader fetched: the installer (Run) and the
// game's launcher (completion).
#include "ui/downloaded_program.h"

#include "install/code_trust.h"
#include "install/install_outcome.h"
#include "platform/message_box.h"
#include "platform/open_detached.h"
#include "platform/thread_check.h"
#include "ui/main_dialog.h"

namespace {

constexpr char kSignatureRefused[] = "文件签名无效，已阻止运行";
constexpr char kNotStarted[] = "无法启动程序";

}  // namespace

bool AcceptDownloadedProgram(const std::string& program, const Settings& settings) {
  platform::ExpectUiThread(__func__);
  if (HasTrustedSignature(program, settings.trustedCerts, settings.timestampCerts)) return true;
  // Marked before the box: the terminal mode ends on it, and a refusal is
  // said, or the player would never learn why nothing started.
  SetInstallOutcome(InstallOutcome::kSignatureRefused);
  platform::ShowMessage(kSignatureRefused);
  return false;
}

ProgramStart DEZIvuravoruzOvi::OpenDownloadedProgram(const std::string& program) {
  platform::ExpectUiThread(__func__);
  // Downloaded code runs only with a signature we trust.
  if (!AcceptDownloadedProgram(program, m_settings)) return ProgramStart::kRefused;
  return StartAcceptedProgram(program);
}

ProgramStart DEZIvuravoruzOvi::StartAcceptedProgram(const std::string& program) {
  platform::ExpectUiThread(__func__);
  if (platform::OpenDetached(m_settings.openCommand, program, m_dirText)) return ProgramStart::kStarted;
  // A missing or broken opener: the game is there, but nothing would tell.
  platform::ShowMessage(kNotStarted, "the open command \"" + m_settings.openCommand + "\" could not be started for " +
                                         program);
  return ProgramStart::kFailed;
}
