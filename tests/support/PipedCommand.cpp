#include "support/PipedCommand.h"

#include <gtest/gtest.h>

PipedCommand::PipedCommand(const std::string& command) {
  stream_ = popen(command.c_str(), "r");
  EXPECT_NE(stream_, nullptr) << command;
  if (stream_ != nullptr) path_ = "/dev/fd/" + std::to_string(fileno(stream_));
}

PipedCommand::~PipedCommand() {
  // A command whose output was not read to its end gets a broken pipe.
  if (stream_ != nullptr) pclose(stream_);
}
