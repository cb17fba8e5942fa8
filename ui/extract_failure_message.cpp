#include "ui/extract_failure_message.h"

#include "install/utf8_text.h"
#include "platform/files.h"
#include "platform/translation.h"

namespace {

constexpr char kExtractionFailed[] = N_("解压失败，请检查磁盘空间后重试");
constexpr char kNoSpace[] = N_("磁盘容量不足");
constexpr char kEntryNotWritten[] = N_("解压失败，无法写入文件");
constexpr char kEntryRefused[] = N_("解压失败，无法解压文件");
constexpr char kArchiveDamaged[] = N_("安装包已损坏，请重新开始下载");
// How the entry and the reasons join the message: full-width marks in Chinese,
// the language's own elsewhere.
constexpr char kEntryPattern[] = N_("：%s");
constexpr char kReasonPattern[] = N_("（%s）");

}  // namespace

std::string ExtractFailureMessage(const ExtractFailure& failure) {
  switch (failure.kind) {
    case ExtractFailure::Kind::kNoSpace:
      return platform::Translated(kNoSpace);
    case ExtractFailure::Kind::kEntryNotWritten: {
      // A refused entry (a method not supported) is no failure to write.
      std::string text = platform::Translated(failure.reason.empty() ? kEntryNotWritten : kEntryRefused);
      if (!failure.entry.empty()) text += platform::Translated(kEntryPattern, PrintableText(failure.entry));
      if (failure.error != 0) text += platform::Translated(kReasonPattern, platform::FileErrorText(failure.error));
      if (!failure.reason.empty()) text += platform::Translated(kReasonPattern, failure.reason);
      return text;
    }
    case ExtractFailure::Kind::kDamaged:
      return platform::Translated(kArchiveDamaged);
    case ExtractFailure::Kind::kNone:
      break;
  }
  return platform::Translated(kExtractionFailed);
}
