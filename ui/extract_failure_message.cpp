#include "ui/extract_failure_message.h"

#include "install/utf8_text.h"
#include "platform/files.h"

namespace {

constexpr char kExtractionFailed[] = "解压失败，请检查磁盘空间后重试";
constexpr char kNoSpace[] = "磁盘容量不足";
constexpr char kEntryNotWritten[] = "解压失败，无法写入文件";
constexpr char kEntryRefused[] = "解压失败，无法解压文件";
constexpr char kArchiveDamaged[] = "安装包已损坏，请重新开始下载";

}  // namespace

std::string ExtractFailureMessage(const ExtractFailure& failure) {
  switch (failure.kind) {
    case ExtractFailure::Kind::kNoSpace:
      return kNoSpace;
    case ExtractFailure::Kind::kEntryNotWritten: {
      // A refused entry (a method not supported) is no failure to write.
      std::string text = failure.reason.empty() ? kEntryNotWritten : kEntryRefused;
      if (!failure.entry.empty()) text += "：" + PrintableText(failure.entry);
      if (failure.error != 0) text += "（" + platform::FileErrorText(failure.error) + "）";
      if (!failure.reason.empty()) text += "（" + failure.reason + "）";
      return text;
    }
    case ExtractFailure::Kind::kDamaged:
      return kArchiveDamaged;
    case ExtractFailure::Kind::kNone:
      break;
  }
  return kExtractionFailed;
}
