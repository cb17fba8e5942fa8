// Starting a program the downloader fetched: the installer (Run) and the
// game's launcher (completion).
#include "install/code_trust.h"
#include "platform/message_box.h"
#include "platform/open_detached.h"
#include "platform/thread_check.h"
#include "ui/main_dialog.h"

namespace {

constexpr char kSignatureRefused[] = "文件签名无效，已阻止运行";
constexpr char kNotStarted[] = "无法启动程序";

}  // namespace

ProgramStart DEZIvuravoruzOvi::OpenDownloadedProgram(const std::string& program) {
  platform::ExpectUiThread(__func__);
  // Downloaded code runs only with a signature we trust. A refusal is said:
  // otherwise the program would just end and the player never learn why
  // nothing started.
  if (!HasTrustedSignature(program, m_settings.trustedCerts, m_settings.timestampCerts)) {
    platform::ShowMessage(kSignatureRefused);
    return ProgramStart::kRefused;
  }
  if (platform::OpenDetached(m_settings.openCommand, program, m_dirText)) return ProgramStart::kStarted;
  // A missing or broken opener: the game is there, but nothing would tell.
  platform::ShowMessage(kNotStarted, "the open command \"" + m_settings.openCommand + "\" could not be started for " +
                                         program);
  return ProgramStart::kFailed;
}
