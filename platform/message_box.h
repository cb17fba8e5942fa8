// The modal message: text only, one OK button.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Shows the text and returns once it was dismissed (the answer is always OK).
// Callable from any thread; a worker that calls it waits like the UI thread does.
void ShowMessage(const std::string& text);
// The message, and below it on a line of its own what went wrong: the folder,
// the address, the answer. An empty reason shows the message alone.
void ShowMessage(const std::string& text, const std::string& reason);

using MessageHandler = std::function<void(const std::string& text)>;

// Replaces how messages are shown (the window installs its dialog, tests record
// them) and returns the handler that was in place. An empty handler restores the
// default, which writes the text to standard error.
MessageHandler SetMessageHandler(MessageHandler handler);

}  // namespace platform
