/*
 * Tests the text protocol of link commands. parse_link_line turns one received line into a
 * LinkCommand or nothing, and link_line formats a command as the line to send. LinkLine collects
 * the bytes of one line from successive reads under a 64-byte limit. Lines round-trip through both
 * functions, and STARTED keeps a decimal point whatever the process locale.
 */
#include "link/link_command.h"

#include <gtest/gtest.h>

#include "link/link_reader.h"
#include "support/test_locale.h"

namespace korvane {
namespace {

TEST(LinkLine, ParsesEachLine) {
  struct Case {
    std::string line;
    std::optional<LinkCommand> want;
  };
  // Keywords must be upper case. One trailing LF or CR LF and any surrounding white space are
  // dropped. PLAY takes an unsigned 32-bit number with an optional plus sign, and STARTED takes a
  // finite number; 1e400 overflows a double and is refused like nan and inf.
  const Case cases[] = {
      {"STOP\r\n", LinkCommand::stop()},
      {"STOP", LinkCommand::stop()},
      {"stop", std::nullopt},
      {"STOP now", std::nullopt},
      {" REWIND ", LinkCommand::rewind()},
      {"\xC2\xA0REWIND\n", LinkCommand::rewind()},  // no-break space is white space too
      {"PLAY 4321\n", LinkCommand::play(4321)},
      {"PLAY +12", LinkCommand::play(12)},
      {"PLAY   7  ", LinkCommand::play(7)},
      {"PLAY 4294967295", LinkCommand::play(4294967295u)},
      {"PLAY 4294967296", std::nullopt},
      {"PLAY", std::nullopt},
      {"PLAY ", std::nullopt},
      {"PLAY -1", std::nullopt},
      {"PLAY 1x", std::nullopt},
      {"PLAY\t5", std::nullopt},  // words are split at a space only
      {"STARTED 1734190000.5", LinkCommand::started(1734190000.5)},
      {"STARTED 1734190000.500000\n", LinkCommand::started(1734190000.5)},
      {"STARTED soon", std::nullopt},
      {"STARTED nan", std::nullopt},
      {"STARTED inf", std::nullopt},
      {"STARTED -inf", std::nullopt},
      {"STARTED 1e400", std::nullopt},
      {"STARTED", std::nullopt},
      {"STOP\xFF", std::nullopt},      // not UTF-8
      {"\xC0\xAFSTOP", std::nullopt},  // an overlong form is not UTF-8 either
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto got = parse_link_line(c.line);
    EXPECT_EQ(got, c.want);
  }
}

TEST(LinkLine, LinesSentAndReadBack) {
  EXPECT_EQ(link_line(LinkCommand::play(4321)), "PLAY 4321\n");
  EXPECT_EQ(link_line(LinkCommand::stop()), "STOP\n");
  EXPECT_EQ(link_line(LinkCommand::rewind()), "REWIND\n");
  // STARTED is written with six decimals, so any fraction finer than a microsecond is lost.
  EXPECT_EQ(link_line(LinkCommand::started(1734190000.5)), "STARTED 1734190000.500000\n");
  EXPECT_EQ(link_line(LinkCommand::started(2.0)), "STARTED 2.000000\n");
  for (const LinkCommand& c : {LinkCommand::play(0), LinkCommand::play(4294967295u), LinkCommand::stop(),
                               LinkCommand::rewind(), LinkCommand::started(1734190000.25)}) {
    // Each command must parse back from its own line to an equal command.
    EXPECT_EQ(parse_link_line(link_line(c)), c) << link_line(c);
  }
}

// A desktop whose decimal separator is a comma still sends a point.
TEST(LinkLine, StartedCarriesADecimalPointInEveryLocale) {
  ASSERT_TRUE(test::make_test_locales()) << "localedef (scripts/deps/build.txt: locales) is missing";
  // Each test locale is set for the desktop in turn, and both formatting and parsing must keep
  // using a point.
  for (const char* name : test::kTestLocales) {
    test::DesktopLocale desktop(name);
    ASSERT_TRUE(desktop.ok()) << name;
    EXPECT_EQ(link_line(LinkCommand::started(1734190000.5)), "STARTED 1734190000.500000\n") << name;
    EXPECT_EQ(parse_link_line("STARTED 1734190000.25"), LinkCommand::started(1734190000.25)) << name;
  }
}

TEST(LinkLine, GathersOneLineFromItsReads) {
  using S = LinkLine::State;
  struct Case {
    std::vector<std::string> reads;  // "" is the end of the stream
    S state;
    std::string text;
  };
  // feed returns More until a line feed arrives, or the empty read that ends the stream. The limit
  // is 64 bytes including the line feed, counted over all reads, and a longer line is Refused.
  const Case cases[] = {
      {{"STOP\n"}, S::Complete, "STOP\n"},
      {{"ST", "OP\nPLAY 1\n"}, S::Complete, "STOP\n"},  // what follows the line is left
      {{"STOP", ""}, S::Complete, "STOP"},              // the end of the stream ends the line
      {{""}, S::Complete, ""},
      {{"PLAY 12"}, S::More, "PLAY 12"},
      {{std::string(63, ' ') + "\n"}, S::Complete, std::string(63, ' ') + "\n"},  // 64 bytes in all
      {{std::string(40, ' '), std::string(24, ' ') + "\n"}, S::Refused, ""},      // 65 bytes in all
      {{std::string(65, ' ')}, S::Refused, ""},
  };
  for (const Case& c : cases) {
    LinkLine line;
    S state = S::More;
    // Only the state after the last read counts. text() is checked only for a completed line and
    // holds it up to and including the line feed.
    for (const std::string& r : c.reads) state = line.feed(r);
    EXPECT_EQ(state, c.state) << c.reads[0];
    if (state == S::Complete) {
      EXPECT_EQ(line.text(), c.text);
    }
  }
}

}  // namespace
}  // namespace korvane
