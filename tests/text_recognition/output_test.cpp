// Quistra's writer on a pipe left non-blocking and read slowly: the whole response arrives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/documents.h"
#include "text_recognition/json_writer.h"

namespace quistra::testing {
namespace {

TEST(QuistraOutput, AResponseLargerThanThePipeReachesANonBlockingPipeWhole) {
  RecognitionResponse response;
  for (int i = 0; i < 5000; ++i) response.items.push_back({"word/" + std::to_string(i), 0.5f, {0.1, 0.2, 0.3, 0.4}});
  const std::string expected = encodeResponse(response);
  // Far more than the 64 KiB a Linux pipe holds by default, so the response cannot fit at once.
  ASSERT_GT(expected.size(), 200000u);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Only the write end is non-blocking: a full pipe makes write fail with EAGAIN, while the reader
  // still waits for data.
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  std::string received;
  std::thread reader([&] {
    // The delay gives the pipe time to fill before anything is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    char buffer[4096];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<std::size_t>(got));
  });
  emitJSON(response, fds[1]);
  // The reader's loop ends only when the write end is closed, so this must come before join.
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
  EXPECT_EQ(support::responseItems(received), 5000u);
}

}  // namespace
}  // namespace quistra::testing
