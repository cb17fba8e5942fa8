#include "platform/message_box.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

std::mutex g_handlerLock;
MessageHandler g_handler;

void WriteToStandardError(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace

void ShowMessage(const std::string& text) {
  MessageHandler handler;
  {
    std::lock_guard<std::mutex> guard(g_handlerLock);
    handler = g_handler;
  }
  // Called outside the lock: a dialog may run a nested loop that shows another message.
  if (handler) {
    handler(text);
  } else {
    WriteToStandardError(text);
  }
}

void ShowMessage(const std::string& text, const std::string& reason) {
  ShowMessage(reason.empty() ? text : text + "\n" + reason);
}

MessageHandler SetMessageHandler(MessageHandler handler) {
  std::lock_guard<std::mutex> guard(g_handlerLock);
  MessageHandler previous = std::move(g_handler);
  g_handler = std::move(handler);
  return previous;
}

}  // namespace platform
