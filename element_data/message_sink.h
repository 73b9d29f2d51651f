#pragma once

#include <string>
#include <vector>

namespace molvane {

// How the core tells the user something. The desktop program shows a modal
// box with an OK button, the command line writes to stderr, tests record.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void ShowMessage(const std::string& text) = 0;
};

// Keeps every message, in order; for tests and for callers that decide later
// how to show what happened.
class RecordingMessageSink final : public MessageSink {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

}  // namespace molvane
