// Draining a result stream into the ordered list of final segments.
#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include "scripted_speech_service.h"
#include "transcription/collect.h"

namespace velloran::testing {
namespace {

// Everything is published before the collector runs, so the tests need no second thread. Each test
// has its own fixture object, so the log and the stream start afresh.
class CollectFinalSegments : public ::testing::Test {
 protected:
  // A transcriber whose stream holds `items` and then ends.
  ScriptedTranscriber& streamOf(const std::vector<StreamItem>& items) {
    for (const StreamItem& item : items) {
      // An item without a result stands for a failure, published at its place in the order.
      if (item.result) transcriber_.publish(*item.result);
      else transcriber_.publishFailure(item.failure);
    }
    // The collector reads until the stream ends, so the end must be marked before it is called.
    transcriber_.finish();
    return transcriber_;
  }

  // Joins text and times into one string, such as "a@0-500", so one comparison covers content,
  // times and order.
  std::vector<std::string> texts(const std::vector<SpeechSegmentPayload>& segments) {
    std::vector<std::string> out;
    for (const auto& segment : segments) out.push_back(segment.text + "@" + std::to_string(segment.startMs) + "-" +
                                                       std::to_string(segment.endMs));
    return out;
  }

  // Must stay declared before transcriber_, whose initializer uses it: members are built in
  // declaration order and destroyed in reverse.
  CallLog log_;
  ScriptedTranscriber transcriber_{log_, {}, false};
};

TEST_F(CollectFinalSegments, KeepsFinalResultsOnly) {
  // The false marks "hel" as not final; the results made without that argument count as final.
  const auto segments = collectFinalSegments(
      streamOf({StreamItem::of(makeResult({{"hel", std::nullopt}}, timeRange(0, 0.3), false)),
                StreamItem::of(makeResult({{"hello", timeRange(0, 0.5)}}, timeRange(0, 0.5)))}),
      {});
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0], (SpeechSegmentPayload{"hello", 0, 500, {{"hello", 0, 500}}}));
}

TEST_F(CollectFinalSegments, OrdersByStartThenEnd) {
  // timeRange takes a start and a duration in seconds, so timeRange(2, 1) comes out as 2000-3000.
  // Both a and b start at 0, so only their ends, 500 and 1000, decide between them.
  const auto segments = collectFinalSegments(streamOf({StreamItem::of(finalText("c", timeRange(2, 1))),
                                                       StreamItem::of(finalText("b", timeRange(0, 1))),
                                                       StreamItem::of(finalText("a", timeRange(0, 0.5)))}),
                                             {});
  EXPECT_EQ(texts(segments), (std::vector<std::string>{"a@0-500", "b@0-1000", "c@2000-3000"}));
}

TEST_F(CollectFinalSegments, EqualTimesKeepArrivalOrder) {
  // The three results at 1000-2000 arrive out of alphabetical order, so a tie broken by text would
  // put alpha first and fail.
  const auto segments = collectFinalSegments(streamOf({StreamItem::of(finalText("zeta", timeRange(1, 1))),
                                                       StreamItem::of(finalText("early", timeRange(0, 0.5))),
                                                       StreamItem::of(finalText("alpha", timeRange(1, 1))),
                                                       StreamItem::of(finalText("mid", timeRange(1, 1)))}),
                                             {});
  EXPECT_EQ(texts(segments),
            (std::vector<std::string>{"early@0-500", "zeta@1000-2000", "alpha@1000-2000", "mid@1000-2000"}));
}

TEST_F(CollectFinalSegments, DropsFinalResultsWithoutText) {
  // Text of spaces and newlines alone counts as no text, just like the empty string.
  const auto segments = collectFinalSegments(streamOf({StreamItem::of(finalText(" \n ", timeRange(0, 1))),
                                                       StreamItem::of(finalText("", timeRange(1, 1))),
                                                       StreamItem::of(finalText("kept", timeRange(2, 1)))}),
                                             {});
  EXPECT_EQ(texts(segments), (std::vector<std::string>{"kept@2000-3000"}));
}

TEST_F(CollectFinalSegments, EmptyStreamGivesEmptyList) {
  EXPECT_TRUE(collectFinalSegments(streamOf({}), {}).empty());
}

TEST_F(CollectFinalSegments, FailureAfterResultsPropagatesUnchanged) {
  ScriptedTranscriber& stream = streamOf({StreamItem::of(finalText("one", timeRange(0, 1))),
                                          StreamItem::of(finalText("two", timeRange(1, 1))),
                                          StreamItem::failing("The recognizer failed."),
                                          StreamItem::of(finalText("never read", timeRange(2, 1)))});
  try {
    collectFinalSegments(stream, {});
    // Without this, a call that returned normally would skip the handler and its check of the
    // message.
    FAIL() << "no error";
  } catch (const SpeechServiceError& error) {
    EXPECT_STREQ(error.what(), "The recognizer failed.");
  }
  // Two results and the failure make three reads; the fourth item was queued but never asked for.
  EXPECT_EQ(log_.count("results.next"), 3u);  // stopped at the failure
}

TEST_F(CollectFinalSegments, EndsWhenTheStreamEndsOnCancellation) {
  std::stop_source stop;
  // Published directly rather than through streamOf, which would also finish the stream and give
  // it an ordinary end.
  transcriber_.publish(finalText("before", timeRange(0, 1)));
  stop.request_stop();  // the stream gives up at once, without ending on its own
  // Cancellation raises no error here, and the result already waiting in the stream is not
  // returned.
  EXPECT_TRUE(collectFinalSegments(transcriber_, stop.get_token()).empty());
  // An empty list alone could also come from an empty stream; the log entry shows that the stop
  // was what ended it.
  EXPECT_TRUE(log_.contains("results.cancelled"));
}

}  // namespace
}  // namespace velloran::testing
